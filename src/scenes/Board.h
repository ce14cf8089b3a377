// The board of "GameScene": the Ludo board with its squares, pawns and dice (rules::
// BuildBoardObjects), drawn with the client's own artwork, and the object "GameSpecific" with
// the Ludo controller wired to it.
#pragma once

#include "platform/engine/Engine.h"
#include "rules/LudoBoard.h"

class LudoGameController;

namespace scenes {

struct BoardScene {
  rules::BoardObjects objects;               // board, scaler, squares, pawns and dice by set, home locks
  eng::Handle<eng::ScreenObject> gameSpecific;  // carries the Ludo controller
  eng::Handle<LudoGameController> ludo;
};

// The artwork, drawn once per process.
const rules::BoardLook& BoardArtwork();

// Builds the board under the game screen's root (a 720 x 1280 canvas-sized object). The caller
// (the match controller's scene data) sets the Ludo controller's GameGui and room, and gives each
// seat its set by slot: set 0 (red, bottom left) is this device's player, then clockwise.
BoardScene BuildBoard(eng::Engine& e, eng::ScreenObject* gameRoot);

}  // namespace scenes
