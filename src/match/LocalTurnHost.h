// A small stand-in for the match controller that gives turns round the table on one device:
// seats built from ids (sorted, the local one in slot 0), turns started and passed, a plain
// turn timer, finishers recorded until one seat is left. The benchmark plays its computer-only
// matches with it, and the rules tests use it; the full match controller replaces it in the game.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "rules/LudoBoard.h"
#include "rules/RuleInterfaces.h"

class LudoGameController;

namespace match {

class LocalTurnHost : public eng::Behaviour, public rules::IMatchHost {
 public:
  // Seats of GameManager from `ids` (sorted ascending); the seat with id `myId` is the local
  // player (seat 0 when none has it). Pawn sets by slot: the local seat takes set 0, the others
  // follow in seat order; two seats sit on the diagonal (sets 0 and 2). Applies the rule set of
  // GameManager's mode (joints, capture before home, home locks) and points the Ludo controller
  // at this host.
  void Setup(LudoGameController* ludo, const rules::BoardObjects& board, std::vector<std::string> ids,
             const std::string& myId);
  void Begin(int firstSeat);  // gives the first turn
  void SetTurn();

  // --- IMatchHost ---------------------------------------------------------------------
  void restartTimer() override;
  void PauseTimers() override;
  void SendFinishTurn() override;
  void FinishedGame() override;
  int GetCurrentPlayerIndex() override { return currentPlayerIndex; }
  void PlayMyTurnSound() override { ++myTurnSounds; }

  void Update() override;  // the turn timer
  // Time jumps: the countdown has nothing to do until it runs out.
  uint64_t IdleFrames(float dt) const override;
  void SkipFrames(uint64_t frames, float dt) override;

  int ActiveCount() const;

  int currentPlayerIndex = 0;
  int myIndex = 0;
  std::string myId;
  std::vector<int> slotOfSeat;
  std::vector<bool> active;       // false once the seat has finished
  std::vector<int> finishOrder;   // seats in finishing order; the last seat left is added too
  bool over = false;
  float turnSeconds = 20;
  float timeLeft = 0;
  bool timerRunning = false;
  // Counters for tests and figures.
  int turns = 0, restarts = 0, pauses = 0, finishTurnCalls = 0, expiries = 0, myTurnSounds = 0;

 private:
  void NextSeat(int from);
  eng::Handle<LudoGameController> ludo_;
  bool expired_ = false;
};

}  // namespace match
