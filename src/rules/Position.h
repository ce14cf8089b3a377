// The board position of one match as a plain value, and the rules of Ludo as plain functions
// over it: which pawns may move for a dice value, whether one move is legal, what a move does
// when it lands (captures, joints, home, another roll or the end of the turn), and a stable hash.
// Nothing here knows the engine or the screen: every device that applies the same rolls and moves
// to the same position gets the same position, and the pawns on the screen only animate what
// these functions decide.
//
// Geometry: every seat plays one of four pawn sets; set k starts on track square 13 k of the 52
// shared track squares. A pawn's position is -1 in the yard, otherwise the index in its own path
// of 57 squares: 0 the start square, 1 .. 50 the track, 51 .. 56 the set's own stretch, 56 the
// finish square. Safe squares: each set's start square, the star square eight steps after it,
// and the finish squares.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rules {

enum class RuleSet : uint8_t { Classic = 0, Master = 1, Quick = 2 };

inline constexpr int kMaxSeats = 4;
inline constexpr int kSeatPawns = 4;
inline constexpr int kPathSquares = 57;
inline constexpr int kFinishIndex = kPathSquares - 1;     // 56
inline constexpr int kLastTrackIndex = kPathSquares - 7;  // 50: beyond it lies the home stretch
inline constexpr int kYard = -1;
inline constexpr int kTrackLength = 52;

struct PawnState {
  int pos = kYard;
  int partner = -1;       // the other member's pawn index (same seat) while in a joint
  bool leads = false;     // leads its joint: its arrival formed it
  bool standing = false;  // registered on its square; false in the yard
  uint32_t arrival = 0;   // order of arrival among the pawns on one square (smaller = earlier)
};

struct SeatState {
  int set = 0;  // pawn set 0 .. 3: decides the path
  std::array<PawnState, kSeatPawns> pawns{};
  int finishedPawns = 0;
  bool canEnterHome = false;  // set by the seat's first capture
  bool canMakeJoint = true;   // off in the master rule set
};

struct Position {
  RuleSet ruleSet = RuleSet::Classic;
  bool needToKillOpponentToEnterHome = false;
  int seatCount = 0;
  std::array<SeatState, kMaxSeats> seats{};
  int turn = 0;       // the seat whose turn it is
  int sixCount = 0;   // sixes rolled in a row in this turn
  uint32_t arrivals = 0;  // the next arrival stamp
};

// A new match: every pawn in the yard, seat 0's turn. Two seats sit on sets 0 and 2, more on
// sets 0, 1, 2, 3 in seat order. The capture-before-home rule holds in Master and Quick; Master
// has no joints.
Position NewPosition(RuleSet ruleSet, int seatCount);

// Pawns a seat must bring to the finish square: 1 in Quick, else 4.
int PawnsToFinish(RuleSet ruleSet);
// The square a path index of a set stands for: 0 .. 51 the track, 52 + 6 set + k the stretch
// square k (0 .. 5) of a set; -1 for the yard or an index outside the path.
int SquareOf(int set, int pathIndex);
bool IsSafeSquare(int square);

enum class MoveCheck : uint8_t {
  Legal,
  NoSuchSeat,
  NoSuchPawn,
  BadValue,            // not 1 .. 6
  NotItsTurn,          // the pawn's seat is not the seat whose turn it is
  NeedsSix,            // a pawn in the yard leaves it on a six only
  OddValueForJoint,    // a joint walks half the value, so the value must be even
  JointOnDestination,  // only a joint may land on another seat's joint; nothing on its own seat's
  Blocked,             // a joint on the way (the destination included)
  Finished,            // a pawn on the finish square never moves again
  PastFinish,          // the finish square needs the exact count
  HomeLocked,          // the home stretch needs a capture first
};
const char* ToString(MoveCheck c);

// Whether the pawn of `seat` may move by the dice value `steps` (before a joint halves it).
MoveCheck CheckMove(const Position& p, int seat, int pawn, int steps);
inline bool IsLegal(const Position& p, int seat, int pawn, int steps) {
  return CheckMove(p, seat, pawn, steps) == MoveCheck::Legal;
}
// The same test for any seat, whoever's turn it is.
MoveCheck CheckBoardMove(const Position& p, int seat, int pawn, int steps);
// The movable pawns of a seat for a dice value, in pawn order.
std::vector<int> MovablePawns(const Position& p, int seat, int value);

// The capture-before-home rule lapses for a seat when every one of its pawns not yet finished is
// on the board and has no move left that ends on the track: they all wait before their stretch
// and the seat could never move again. Its pawns then walk into the stretch without a capture.
bool HomeLockLapsed(const Position& p, int seat);

// A roll of the current seat: counts the sixes of the turn. The third six moves nothing.
struct RollResult {
  bool thirdSix = false;
  bool anotherRoll = false;  // a six that is not the third
};
RollResult ApplyRoll(Position& p, int value);

// What a move did when it landed.
struct Landing {
  MoveCheck check = MoveCheck::Legal;  // anything else: nothing was changed
  int seat = -1, pawn = -1;
  int partner = -1;  // the joint partner that walked along, -1 for a single pawn
  int from = kYard, to = kYard;
  std::vector<std::pair<int, int>> captures;  // (seat, pawn) sent back to the yard
  int jointWith = -1;           // the pawn of the own seat a new joint was formed with
  bool jointDissolved = false;  // a joint arriving on a safe square comes apart
  int reachedHome = 0;          // pawns that reached the finish square (0, 1 or 2)
  bool seatFinished = false;    // the seat brought home the pawns it needed
  bool anotherRoll = false;     // a six, a capture or a pawn home without finishing the seat
  bool turnEnds = false;        // neither another roll nor the seat's finish
};

// Checks the move, walks it and lands it. An illegal move changes nothing.
Landing ApplyMove(Position& p, int seat, int pawn, int value);
// The walk of a move without its landing, as the pawns show it while they walk: the pawn (and
// its joint partner) at the destination, on no square yet. Nothing is checked; false (and nothing
// changed) when there is no such pawn or the walk would pass the finish square.
bool Walk(Position& p, int seat, int pawn, int value);
// The landing alone, for a pawn (and its joint partner) that already stand at their destination
// but are not yet on the square: registers them, then captures, joins or dissolves, counts home.
// `value` is the dice value that was played (a six earns another roll).
Landing Land(Position& p, int seat, int pawn, int value);

// The next seat after `from` that has not finished.
int NextSeat(const Position& p, int from);
void StartTurn(Position& p, int seat);  // turn = seat, sixCount = 0

// The canonical encoding that the hash reads, and the hash: 64-bit FNV-1a, the same on every
// platform and run. Sets are encoded relative to seat 0's set, so devices that turn the board
// to show their own player at the bottom agree.
std::vector<uint8_t> CanonicalBytes(const Position& p);
uint64_t Hash(const Position& p);
// A short readable form for test messages and logs.
std::string Describe(const Position& p);

}  // namespace rules
