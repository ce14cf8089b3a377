// The match benchmark: seeded computer-only matches played through the real match screen (board,
// pawns, dice, Ludo controller and the match controller GameGUIController with its seats, turns,
// rings and game end) on virtual time, with a signature over the seat order, every turn, roll,
// move and capture and the finishing order, so that a change to the rules, the turn order or the
// order of random draws never passes unnoticed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rules {

struct BenchFigures {
  int matches = 0;
  uint64_t signature = 0;     // FNV-1a over every roll, move and capture, and each match's result
  long rolls = 0, moves = 0, captures = 0, turns = 0;
  long frames = 0;
  long framesRun = 0;         // of them, frames that ran (the others were passed over)
  double virtualSeconds = 0;  // of play, summed over the matches
  double realSeconds = 0;
  double cpuSeconds = 0;      // CPU time of the process while the matches ran (start-up left out)
  int unfinished = 0;         // matches that did not end within the time limit (should be none)
};

// Plays `matches` matches in a fresh engine seeded with `seed`. Match i uses rule set i % 3
// (Classic, Master, Quick) and seats 4 or 2 in turn for every three matches. Uses GameManager's
// match fields (seats, rule set, match kind) and leaves them cleared.
// With `jumps`, the engine passes over the frames in which nothing is due (Engine::JumpFrame):
// the same matches, signature and figures (frames counts every frame that went by), in less time.
// `firstSeatShift` moves the first turn of every match that many seats on (the same matches with
// another turn order; the signature must tell them apart). `onlySeats` 4 or 2 plays every match
// with that many seats (the rule sets still in turn); 0 alternates as above. `cosmeticMotion`
// plays them with the hops and pops the window shows (the same matches: they only look).
BenchFigures RunBench(int matches, uint64_t seed, bool jumps = true, int firstSeatShift = 0, int onlySeats = 0,
                      bool cosmeticMotion = false);

// One line of figures, starting with the signature in hexadecimal.
std::string FormatBench(const BenchFigures& f);

}  // namespace rules
