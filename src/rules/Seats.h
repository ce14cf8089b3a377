// Small lookups over the seats of the running match (GameManager's playerObjects), shared by
// the pieces and the Ludo controller.
#pragma once

#include "config/PlayerObject.h"

class LudoPawnController;
class GameDiceController;

namespace rules {

inline constexpr int kPawnsPerSeat = 4;

PlayerObject* Seat(int index);  // null when out of range
int SeatCount();
PlayerObject* CurrentSeat();    // GameManager's currentPlayer, or null
int CurrentSeatIndex();         // its index in playerObjects, or -1
bool CurrentSeatIsBot();
LudoPawnController* PawnOf(const PlayerObject& seat, int i);  // null when absent
GameDiceController* DiceOf(const PlayerObject& seat);
// Pawns a seat must bring to the finish square: 1 in the quick rule set, else 4.
int PawnsToFinish();

}  // namespace rules
