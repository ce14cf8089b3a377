// The rules core's position of the running match, read from the board: GameManager's seats and
// the pawns standing on the squares. The pieces ask the core with it before anything changes.
#pragma once

#include "rules/Position.h"

class LudoPawnController;

namespace rules {

// Finished pawns are counted from the pawns on the finish square, so every device agrees
// whichever device made the move. `turn` is the current seat (-1 when none).
Position SnapshotOfBoard(int sixCount = 0);
RuleSet RuleSetOfMode();        // GameManager's mode
int PlaceInSeat(const LudoPawnController& pawn);  // the pawn's index in its seat's pawns, -1 if none

}  // namespace rules
