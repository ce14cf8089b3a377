#include "rules/BoardPosition.h"

#include <algorithm>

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
      st.canMakeJoint = st.canMakeJoint && pawn->canMakeJoint;
      auto& pw = st.pawns[size_t(i)];
      pw.pos = pawn->isOnBoard ? pawn->currentPosition() : kYard;
      if (pw.pos < kYard || pw.pos >= kPathSquares) pw.pos = kYard;
      if (auto* partner = pawn->Partner(); partner && partner->playerIndex == pawn->playerIndex) {
        for (int j = 0; j < kSeatPawns; ++j)
          if (pawns[j] == partner) pw.partner = j;
        pw.leads = pw.partner >= 0 && pawn->mainInJoint;
      }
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

}  // namespace rules
