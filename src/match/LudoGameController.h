// The Ludo glue between the turn and the pieces, on the object named "GameSpecific": the rule
// state of the match, the rule step after every roll (which pawns may move, the moves made
// without a tap, the third six, the pass when nothing can move), the computer seats' rolls and
// choices, and the replay of the dice and pawn events of the other devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"
#include "rules/LudoBoard.h"
#include "rules/Position.h"
#include "match/MatchRoom.h"
#include "match/IMiniGame.h"
#include "rules/RuleInterfaces.h"

class LudoPawnController;

class LudoGameController : public rules::ILudoController, public match::IMiniGame {
 public:
  std::vector<eng::Handle<eng::ScreenObject>> dice;  // element 0 is the local player's dice
  eng::Handle<eng::ScreenObject> GameGui;           // carries the match controller (an IMatchHost)
  std::vector<eng::Handle<eng::ScreenObject>> Pawns1, Pawns2, Pawns3, Pawns4;
  eng::Handle<eng::ScreenObject> gameBoard, gameBoardScaler;
  std::weak_ptr<rules::IRoomEvents> room;           // the room service; absent offline

  // Registers as the mini-game and, when the match has a room, subscribes to its events.
  void Awake() override;
  // The board fit: the board takes the width of its scaler.
  void Start() override;
  void OnDestroy() override;

  // --- the rule step and the computer seats ---------------------------------------------
  void HighlightPawnsToMove(int player, int value) override;
  void Unhighlight() override;
  void movePawn(LudoPawnController* pawn, bool delay) override;
  void BotTurn(bool first) override;
  void RollDiceWithDelay() override;
  int MoveFinderCaller(bool opponent) override;
  void sendFinishTurnWithDelay();
  // Pass-and-play: the turn ends 1.5 seconds after the ring ran out.
  void NextPersonTurn();

  // --- pass-and-play -------------------------------------------------------------------------
  // A tap on the dice of another person's seat: that person's roll, when the dice waits for one
  // (not rolling, time not up). Returns whether a roll started.
  bool LocalDiceTap(eng::ScreenObject* diceObject);
  // Whether a person chooses by tapping in the current situation (pass-and-play, a person's
  // seat other than the device owner's).
  static bool PersonChoosesLocally();

  // --- turn starts (called by the match controller): match::IMiniGame ---------------------
  void setMyTurn() override;
  void setOpponentTurn() override;
  void CheckShot() override;

  // --- events of the other devices -------------------------------------------------------
  // Applies DiceRoll, PawnMove and PawnRemove; other codes are ignored. A message that does not
  // decode (peer protocol), names a seat its sender does not own, names this device's own seat or
  // a computer seat played here, or asks for a move the rules refuse, is dropped whole; nothing
  // changes.
  void OnEvent(uint8_t code, const rules::EventContent& content, const match::RoomSender& sender);
  // The room player name of the room's master now (who speaks for the computer seats when this
  // device does not play them); set from the room when the controller subscribes.
  std::function<std::string()> masterName;
  bool ReplayDiceRoll(int value, int seat);
  bool ReplayPawnMove(int pawn, int seat, int value);
  bool ReplayPawnRemove(int seat, int pawn);

  // --- the rules core ------------------------------------------------------------------------
  // The position of the match as the rules core sees it: the seats, the pawns standing on the
  // board, whose turn it is and the sixes of this turn. Devices that applied the same rolls and
  // moves have equal positions, and equal hashes.
  rules::Position Snapshot() const;
  uint64_t PositionHash() const;

  rules::IMatchHost* MatchHost() const override;
  std::shared_ptr<rules::IRoomEvents> RoomEvents() const override { return room.lock(); }

  // The pawn a computer seat moves among several: the first with the highest GetMoveScore.
  LudoPawnController* ChooseBotPawn(int value) const;

 private:
  eng::Task MovePawnTask(eng::Handle<LudoPawnController> pawn, bool delay);
  bool PeerMaySpeakFor(int seat) const;
  void LetPersonChoose(const std::vector<LudoPawnController*>& pawns);
  // What the last pass of Unhighlight left: laying the squares out again over the same board, the
  // same drawing order and the same places and sizes of the pawns changes nothing, so a pass
  // that finds them unchanged only clears the highlights.
  struct Layout {
    uint64_t board = 0;  // rules::BoardVersion; 0: nothing kept
    int me = -1;         // the local seat, whose pawns are drawn on top
    std::vector<const eng::ScreenObject*> order;     // the pawns' parents' children, in order
    std::vector<std::pair<eng::Vec2, eng::Vec2>> looks;  // each pawn's place and size
    bool operator==(const Layout&) const = default;
  };
  void ReadLayout(Layout& out) const;
  bool SameLayout(const Layout& was) const;  // ReadLayout would read `was` now (the board aside)
  Layout laidOut_;
  std::shared_ptr<rules::IRoomEvents> link_;
  std::shared_ptr<match::IMatchRoom> subscribedRoom_;
  int subscription_ = 0;
};

namespace match {

// Creates the object "GameSpecific" under `parent` with the Ludo controller, wired to the board:
// its dice (set 0 first), its pawn sets and the board fit; each dice's LudoController points at it.
LudoGameController* AttachLudoController(eng::ScreenObject* parent, const rules::BoardObjects& board);

}  // namespace match
