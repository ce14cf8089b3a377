/*
 * Looks up seats, pawns and dice afresh from GameManager on each call and keeps no state here, so
 * a result can go stale once the seats or the current player change.
 */
#include "rules/Seats.h"

#include "config/GameManager.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPawnController.h"

namespace rules {

PlayerObject* Seat(int index) {
  auto& seats = GameManager::Instance().playerObjects;
  if (index < 0 || index >= int(seats.size())) return nullptr;
  return seats[size_t(index)].get();
}

int SeatCount() { return int(GameManager::Instance().playerObjects.size()); }

PlayerObject* CurrentSeat() { return GameManager::Instance().currentPlayer.get(); }

int CurrentSeatIndex() {
  auto& gm = GameManager::Instance();
  // An empty entry is skipped before comparing, so with no current player it can't match and the
  // result is -1.
  for (size_t i = 0; i < gm.playerObjects.size(); ++i)
    if (gm.playerObjects[i] && gm.playerObjects[i] == gm.currentPlayer) return int(i);
  return -1;
}

bool CurrentSeatIsBot() {
  auto* s = CurrentSeat();
  return s && s->isBot;
}

LudoPawnController* PawnOf(const PlayerObject& seat, int i) {
  // Bounded by the seat's own list, not kPawnsPerSeat; an empty entry also gives null.
  if (i < 0 || i >= int(seat.pawns.size())) return nullptr;
  auto* o = seat.pawns[size_t(i)].get();
  return o ? o->GetComponent<LudoPawnController>() : nullptr;
}

GameDiceController* DiceOf(const PlayerObject& seat) {
  auto* o = seat.dice.get();
  return o ? o->GetComponent<GameDiceController>() : nullptr;
}

int PawnsToFinish() { return GameManager::Instance().mode == MyGameMode::Quick ? 1 : 4; }

}  // namespace rules
