// The rules core's position of the running match, read from the board: GameManager's seats and
// the pawns standing on the squares. The pieces ask the core with it before anything changes.
#pragma once

#include "rules/Position.h"

class LudoPawnController;

namespace rules {

// Finished pawns are counted from the pawns on the finish square, so every device agrees
// whichever device made the move. `turn` is the current seat (-1 when none).
Position SnapshotOfBoard(int sixCount = 0);

// The same position, kept between changes of the board. Reading every pawn and square is the
// costly part of a snapshot and the pawns change only at a few moments of a move, so the pawns
// are read again only after the board changed (BoardChanged); the rule set, the seat count, the
// turn, the sixes and the seats' capture flags are read each time. In a build with assertions
// every answer is compared with a fresh snapshot.
Position CurrentBoard(int sixCount = 0);
// Told by every change of what the snapshot reads of the pieces: a pawn's place or its being on
// the board, a joint formed or undone, a pawn added to or taken off a square's list, the pawns
// or the path of a seat. Counted per thread (the engines of one process run on one thread).
void BoardChanged();
uint64_t BoardVersion();
// Keeps `p` as the position of the board as it is now: the pieces tell it after they made a
// change that the core applied to the position they had read (a walk, a landing), so that the
// next read need not look at the board again.
void KeepBoard(const Position& p);
// Whether two positions say the same: the hashed fields, and on every square the same order of
// arrival (the arrival stamps themselves may differ).
bool SameBoard(const Position& a, const Position& b);
RuleSet RuleSetOfMode();        // GameManager's mode
int PlaceInSeat(const LudoPawnController& pawn);  // the pawn's index in its seat's pawns, -1 if none

}  // namespace rules
