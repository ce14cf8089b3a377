// Motion of the menu: coins flying to the balance when it rises, with the figure counting up,
// and an arriving player's seat sliding into its place on the matching screen. Look only: the
// menu's figures are set before any of this starts, and with cosmetic motion off (headless runs)
// nothing here moves or starts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

class ControlAvatars;
class InitMenuScript;

namespace scenes {

class BalanceMotion : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> label;  // the balance figure
  eng::Handle<eng::ScreenObject> icon;   // where the coins land
  eng::Handle<eng::ScreenObject> layer;  // the coins fly above everything in it
  eng::Picture coinPicture;
  int coins = 6;
  float countSeconds = 0.9f;

  void Awake() override;
  // A menu opened on a higher balance than the last menu showed (a match won meanwhile) counts up
  // from that one.
  void Start() override;
  // The menu shows `balance` (its label already reads it): when it is more than the figure shown
  // before, the coins fly and the figure counts up from the old one.
  void Shown(long long balance);
  long long shownBefore() const { return shown_; }
  const std::vector<eng::Handle<eng::ScreenObject>>& pool() const { return pool_; }

 private:
  void Fly();
  long long shown_ = 0;
  bool known_ = false;
  uint64_t count_ = 0;
  std::vector<eng::Handle<eng::ScreenObject>> pool_;
  std::vector<uint64_t> flights_;
};

// The balance the menu showed last, kept across scene loads (one per engine).
struct ShownBalance {
  bool known = false;
  long long value = 0;
};

// On a seat frame of the matching screen: Arrive() slides it in from the side with a pop, ending
// exactly on the place the scene gave it.
class SeatArrival : public eng::Behaviour {
 public:
  float seconds = 0.35f;
  float from = 90;  // units to the right of its place
  void Arrive();
  eng::Vec2 rest() const { return rest_; }

 private:
  eng::Vec2 rest_, restScale_{1, 1};
  uint64_t tween_ = 0;
};

// The menu's wiring: the balance label's motion (coins fly into `icon`, over everything in
// `layer`), and the seat frames of the matching screen sliding in as players arrive.
void AttachBalanceMotion(InitMenuScript* menu, eng::ScreenObject* layer, eng::ScreenObject* icon,
                         eng::ScreenObject* label);
void ArriveAtSeat(const eng::Handle<ControlAvatars>& avatars, int slot);

// A coin for the flights: a gold disc with a rim and a mark.
eng::Picture CoinPicture();

}  // namespace scenes
