/*
 * Turns the live seats, pawns and squares into a Position for the rules core and keeps the last
 * one per thread. SnapshotOfBoard does the full read; CurrentBoard hands out a copy of the kept
 * position while the version counter, the manager and the seat objects still match. BoardChanged
 * makes the kept position stale by raising the counter, so KeepBoard has to come after the
 * BoardChanged calls of the change it describes. SameBoard serves the assertions that compare the
 * two ways of reading.
 */
#include "rules/BoardPosition.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "config/GameManager.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPathObjectController.h"
#include "rules/LudoPawnController.h"
#include "rules/Seats.h"

namespace rules {

RuleSet RuleSetOfMode() {
  switch (GameManager::Instance().mode) {
    case MyGameMode::Master: return RuleSet::Master;
    case MyGameMode::Quick: return RuleSet::Quick;
    default: return RuleSet::Classic;
  }
}

// Compares addresses, so it finds this very pawn; a missing seat, or a pawn beyond the first
// kSeatPawns entries, gives -1.
int PlaceInSeat(const LudoPawnController& pawn) {
  auto* seat = Seat(pawn.playerIndex);
  if (!seat) return -1;
  for (int i = 0; i < int(seat->pawns.size()) && i < kSeatPawns; ++i)
    if (PawnOf(*seat, i) == &pawn) return i;
  return -1;
}

namespace {

// The pawn set a seat plays, read from the start square of its first pawn's path.
int SetOf(const LudoPawnController* first, int fallback) {
  auto* start = first ? first->Square(0) : nullptr;
  if (!start) return fallback % 4;
  // A set's 13 track squares begin with its start square: marker 49 is track index 26, and 26 / 13
  // gives set 2.
  return TrackOfMarker(start->SiblingIndex()) / 13;
}

}  // namespace

Position SnapshotOfBoard(int sixCount) {
  auto& gm = GameManager::Instance();
  Position p;
  p.ruleSet = RuleSetOfMode();
  p.needToKillOpponentToEnterHome = gm.needToKillOpponentToEnterHome;
  p.seatCount = std::min(SeatCount(), kMaxSeats);
  p.turn = CurrentSeatIndex();
  p.sixCount = sixCount;
  p.arrivals = 1u << 16;  // above every rank read from a square's list
  for (int s = 0; s < p.seatCount; ++s) {
    auto* seat = Seat(s);
    auto& st = p.seats[size_t(s)];
    if (!seat) continue;
    LudoPawnController* pawns[kSeatPawns];
    for (int i = 0; i < kSeatPawns; ++i) pawns[i] = PawnOf(*seat, i);
    st.set = SetOf(pawns[0], s);
    st.canEnterHome = seat->canEnterHome;
    st.canMakeJoint = true;
    for (int i = 0; i < kSeatPawns; ++i) {
      auto* pawn = pawns[i];
      if (!pawn) continue;
      // One pawn that may not form joints switches them off for the whole seat; empty places do
      // not count.
      st.canMakeJoint = st.canMakeJoint && pawn->canMakeJoint;
      auto& pw = st.pawns[size_t(i)];
      pw.pos = pawn->isOnBoard ? pawn->currentPosition() : kYard;
      if (pw.pos < kYard || pw.pos >= kPathSquares) pw.pos = kYard;
      if (auto* partner = pawn->Partner(); partner && partner->playerIndex == pawn->playerIndex) {
        // A partner that is not among the seat's first kSeatPawns pawns sets no index here, and
        // without an index the pawn does not lead.
        for (int j = 0; j < kSeatPawns; ++j)
          if (pawns[j] == partner) pw.partner = j;
        pw.leads = pw.partner >= 0 && pawn->mainInJoint;
      }
      // A position alone does not make a pawn standing: it must also be in that square's list. Its
      // place there becomes the stamp, so the third in the list gets arrival 2.
      if (pw.pos >= 0)
        if (auto* sq = pawn->Square(pw.pos))
          for (int k = 0; k < sq->Count(); ++k)
            if (sq->At(k) == pawn) {
              pw.standing = true;
              pw.arrival = uint32_t(k);
              break;
            }
      if (pw.pos == kFinishIndex && pw.standing) ++st.finishedPawns;
    }
  }
  return p;
}

namespace {

// Starts above the 0 in Kept, so a thread that has kept nothing yet reads the board.
thread_local uint64_t boardVersion = 1;

// The pawns' part of the last snapshot, with what it was read from.
struct Kept {
  uint64_t version = 0;  // 0: nothing kept
  const GameManager* gm = nullptr;
  std::array<const PlayerObject*, kMaxSeats> seats{};
  int seatCount = -1;
  Position p;
};
thread_local Kept kept;

}  // namespace

void BoardChanged() { ++boardVersion; }
uint64_t BoardVersion() { return boardVersion; }

void KeepBoard(const Position& p) {
  auto& gm = GameManager::Instance();
  const int n = std::min(SeatCount(), kMaxSeats);
  kept.p = p;
  // Taking the counter as it stands makes the next CurrentBoard reuse p; a later BoardChanged
  // drops it again.
  kept.version = boardVersion;
  kept.gm = &gm;
  kept.seatCount = n;
  kept.seats = {};
  for (int s = 0; s < n; ++s) kept.seats[size_t(s)] = Seat(s);
  assert(SameBoard(CurrentBoard(p.sixCount), SnapshotOfBoard(p.sixCount)) && "the kept position is not the board's");
}

Position CurrentBoard(int sixCount) {
  auto& gm = GameManager::Instance();
  const auto& all = gm.playerObjects;
  const int n = std::min(int(all.size()), kMaxSeats);
  std::array<const PlayerObject*, kMaxSeats> seats{};
  int turn = -1;
  for (int s = 0; s < n; ++s) {
    seats[size_t(s)] = all[size_t(s)].get();
    if (turn < 0 && all[size_t(s)] && all[size_t(s)] == gm.currentPlayer) turn = s;
  }
  // The manager, the seat count and the seat pointers are compared too, so replaced seats force a
  // full read even if the counter stood still.
  if (kept.version != boardVersion || kept.gm != &gm || kept.seatCount != n || kept.seats != seats) {
    kept.p = SnapshotOfBoard(sixCount);
    kept.version = boardVersion;
    kept.gm = &gm;
    kept.seatCount = n;
    kept.seats = seats;
    return kept.p;
  }
  Position p = kept.p;
  p.ruleSet = RuleSetOfMode();
  p.needToKillOpponentToEnterHome = gm.needToKillOpponentToEnterHome;
  // The current seat as CurrentSeatIndex finds it; it may sit beyond the seats read here.
  if (turn < 0)
    for (size_t s = size_t(n); s < all.size(); ++s)
      if (all[s] && all[s] == gm.currentPlayer) {
        turn = int(s);
        break;
      }
  p.turn = turn;
  p.sixCount = sixCount;
  for (int s = 0; s < n; ++s)
    if (seats[size_t(s)]) p.seats[size_t(s)].canEnterHome = seats[size_t(s)]->canEnterHome;
  assert(SameBoard(p, SnapshotOfBoard(sixCount)) && "a change of the board was not told (BoardChanged)");
  return p;
}

bool SameBoard(const Position& a, const Position& b) {
  if (CanonicalBytes(a) != CanonicalBytes(b)) return false;
  for (int s = 0; s < a.seatCount && s < kMaxSeats; ++s)
    for (int i = 0; i < kSeatPawns; ++i) {
      const auto& pa = a.seats[size_t(s)].pawns[size_t(i)];
      const auto& pb = b.seats[size_t(s)].pawns[size_t(i)];
      if (!pa.standing) continue;
      // Equal path positions of two sets are different places, so both are turned into board
      // squares before comparing.
      const int square = SquareOf(a.seats[size_t(s)].set, pa.pos);
      for (int t = 0; t < a.seatCount && t < kMaxSeats; ++t)
        for (int j = 0; j < kSeatPawns; ++j) {
          const auto& qa = a.seats[size_t(t)].pawns[size_t(j)];
          const auto& qb = b.seats[size_t(t)].pawns[size_t(j)];
          if (!qa.standing || SquareOf(a.seats[size_t(t)].set, qa.pos) != square) continue;
          // Stamps 0 and 1 in a agree with 65536 and 65540 in b, because the first pawn is the
          // earlier one in both.
          if ((pa.arrival < qa.arrival) != (pb.arrival < qb.arrival)) return false;
        }
    }
  return true;
}

}  // namespace rules
