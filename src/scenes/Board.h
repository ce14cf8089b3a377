// The board of "GameScene": the Ludo board with its squares, pawns and dice (rules::
// BuildBoardObjects), drawn with the client's own artwork, and the object "GameSpecific" with
// the Ludo controller wired to it.
#pragma once

#include <vector>

#include "platform/engine/Engine.h"
#include "rules/LudoBoard.h"

class LudoGameController;

namespace scenes {

struct BoardScene {
  rules::BoardObjects objects;               // board, scaler, squares, pawns and dice by set, home locks
  eng::Handle<eng::ScreenObject> gameSpecific;  // carries the Ludo controller
  eng::Handle<LudoGameController> ludo;
};

// Sits on a dice's rolling picture and gives it its look while the dice rolls.
class DiceSpin : public eng::Behaviour {
 public:
  std::vector<eng::Picture> frames;          // the plain rolling pictures (motion off)
  std::vector<eng::Picture> tumble, settle;  // every face turned (3 each), the settling turns (2 each)
  float frameSeconds = 0.06f;
  float settleFrom = 0.7f;  // the part of the roll after which the rolled face turns square
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  const std::vector<int>& sequence() const { return sequence_; }

 private:
  int Value() const;
  std::vector<int> sequence_;  // the tumbling pictures of this roll
  uint64_t shake_ = 0;
  bool placed_ = false;  // rest_ holds the place
  eng::Vec2 rest_, restScale_{1, 1};
};

// The artwork, drawn once per process.
const rules::BoardLook& BoardArtwork();

// Builds the board under the game screen's root (a 720 x 1280 canvas-sized object). The caller
// (the match controller's scene data) sets the Ludo controller's GameGui and room, and gives each
// seat its set by slot: set 0 (red, bottom left) is this device's player, then clockwise.
BoardScene BuildBoard(eng::Engine& e, eng::ScreenObject* gameRoot);

}  // namespace scenes
