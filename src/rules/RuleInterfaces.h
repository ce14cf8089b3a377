// What the Ludo pieces (squares, pawns, dice) need from the rest of the match: the Ludo
// controller that holds the rule state of the match, the match controller that owns the turn and
// its timer, and the room service that carries events to the other devices. The pieces only know
// these interfaces; the match folder implements them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"

class LudoPawnController;
class GameDiceController;

namespace rules {

// Event codes of the pieces on the room channel.
enum class EnumGame : uint8_t { DiceRoll = 50, PawnMove = 51, PawnRemove = 52 };

// The content of a raised event: none, a 32-bit integer or a text.
using EventContent = std::variant<std::monostate, int, std::string>;

// The room service as the pieces use it: what a person's device tells the other members of the
// room about its own seat. The match folder encodes and raises the messages (PeerProtocol).
class IRoomEvents {
 public:
  virtual ~IRoomEvents() = default;
  virtual void SendDiceRoll(int value, int seat) = 0;            // DiceRoll, before the move is chosen
  virtual void SendPawnMove(int pawn, int seat, int steps) = 0;  // PawnMove, before the pawn changes
};

// The match controller (the component that gives turns and owns the turn timers).
class IMatchHost {
 public:
  virtual ~IMatchHost() = default;
  virtual void restartTimer() = 0;   // the current seat's timer starts again, full
  virtual void PauseTimers() = 0;    // the turn timers stop
  virtual void SendFinishTurn() = 0; // the current seat's turn ends and passes on
  virtual void FinishedGame() = 0;   // the current seat has brought home the pawns it needed
  virtual int GetCurrentPlayerIndex() = 0;
  virtual void PlayMyTurnSound() = 0;
};

// Sees what happens on the board: used by the benchmark's signature and by tests. Every
// function has an empty default.
class IRuleObserver {
 public:
  virtual ~IRuleObserver() = default;
  virtual void DiceShown(const GameDiceController& /*dice*/, int /*value*/) {}
  virtual void MoveStarted(const LudoPawnController& /*pawn*/, int /*value*/, bool /*local*/) {}
  virtual void Landed(const LudoPawnController& /*pawn*/) {}
  virtual void Captured(const LudoPawnController& /*by*/, const LudoPawnController& /*victim*/) {}
};

// The match's Ludo controller as the pieces see it: the rule state of the match and the rule
// operations the pieces call. `LudoGameController` (match folder) is the one implementation; the
// pawns find it on the object named "GameSpecific".
class ILudoController : public eng::Behaviour {
 public:
  int steps = 0;                  // the dice value being played; halved when a joint moves
  bool nextShotPossible = false;  // the current seat rolls again when the move in progress ends
  int SixStepsCount = 0;          // sixes rolled in a row in the current turn
  int botCounter = 0;             // computer-player actions started (read by nothing)
  std::vector<eng::Handle<LudoPawnController>> botPawns;  // movable pawns for the last value
  IRuleObserver* observer = nullptr;
  // Who plays the computer seats. By default every device plays them itself and says nothing.
  // At a table where one device (the room's master) plays them for everyone, that device sets
  // `announceComputerSeats` (its computer seats' rolls and moves are raised like a person's) and
  // the others clear `playsComputerSeats` (a computer seat's shown value starts nothing here,
  // its rolls are not started here, and its peers' DiceRoll and PawnMove are replayed).
  bool playsComputerSeats = true;
  bool announceComputerSeats = false;

  virtual void HighlightPawnsToMove(int player, int value) = 0;
  virtual void Unhighlight() = 0;
  virtual void movePawn(LudoPawnController* pawn, bool delay) = 0;
  virtual void BotTurn(bool first) = 0;
  virtual void RollDiceWithDelay() = 0;
  virtual int MoveFinderCaller(bool opponent) = 0;

  // The match controller and the room service; either may be absent (then nothing is called).
  virtual IMatchHost* MatchHost() const = 0;
  virtual std::shared_ptr<IRoomEvents> RoomEvents() const = 0;
};

}  // namespace rules
