// The coin-fly animation: a pool of coin images that fly from where coins were collected to the
// coin counter. All coins of one call start together; calls that overlap share the pool, so a
// call during a flight animates only the coins that are back.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/ScreenObject.h"

class CoinsManager : public eng::Behaviour {
 public:
  struct Vec3 {
    float x = 0, y = 0, z = 0;
  };

  // --- scene values ------------------------------------------------------------------------
  eng::Handle<eng::ScreenObject> CanvasParant;  // parent of the coin images
  eng::Handle<eng::ScreenObject> coinImage;     // the template each coin copies (size, picture)
  eng::Handle<eng::ScreenObject> target;        // where the coins fly to
  int maxCoins = 10;
  float minAnimDuration = 0.5f;
  float maxAnimDuration = 0.9f;
  float spread = 40;
  std::function<float(float)> ease;  // progress 0..1 to eased 0..1; exponential ease-out when unset

  // --- state ---------------------------------------------------------------------------------
  std::deque<eng::Handle<eng::ScreenObject>> coinsQueue;  // idle coin images
  Vec3 targetPosition;                                     // the target's position when created

  void Awake() override;
  void Update() override;

  // Starts the animation from a point (world position; z is carried along).
  void AddCoins(Vec3 collectedCoinPosition);

  size_t Flying() const { return flights_.size(); }

 private:
  struct Flight {
    eng::Handle<eng::ScreenObject> coin;
    eng::Vec2 from;
    float duration;
    float elapsed = 0;
  };
  std::vector<Flight> flights_;
};
