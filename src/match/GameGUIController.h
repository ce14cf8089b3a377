// The match controller of the game screen: builds the seats in the same order on every device,
// gives and passes the turns, runs the turn timers and the match clock, records the finisher,
// charges the entry fee, reports the win, shows the finish window, sends the history record and
// leaves the screen. It lives and dies with the game screen.
//
// There is no server deciding the turn: every device advances its own copy. The device whose
// player ends a turn announces it (NextPlayerTurn, its own seat) and moves on; the others move on
// when that message arrives. Computer seats are played by every device itself and send nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "config/PlayerObject.h"
#include "match/MatchContext.h"
#include "match/MatchParts.h"
#include "match/MatchRoom.h"
#include "match/PeerProtocol.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"
#include "rules/RuleInterfaces.h"

class LudoGameController;
class PlayerAvatarController;
class UpdatePlayerTimer;
class Sync;
class GameFinishWindowController;
class PlayerInfoController;
class Sync;

namespace match {
class IMiniGame;
}

class GameGUIController : public eng::Behaviour, public rules::IMatchHost {
  // The plain parts the operations below stand on; the fields named after them (playerObjects,
  // currentPlayerIndex, ActivePlayersInRoom, requiredToStart, playersFinished, the prizes, Timer)
  // are views of these parts, and the counters change only through the parts' operations.
  match::SeatTable seats_;
  match::TurnOrder turns_;
  match::Finishers finishers_;
  match::MatchClock clock_;

 public:
  using Obj = eng::Handle<eng::ScreenObject>;

  // The live match controller, or null.
  static GameGUIController* Instance();

  // --- scene data, by slot (0 at the bottom, then clockwise) ------------------------------
  std::vector<Obj> Players;        // the four avatar frames, each with a PlayerAvatarController
  std::vector<Obj> ActivePlayers;  // the frames in use (all four, or two for a two-seat table)
  std::vector<Obj> PlayersTimers, PlayersDices, PlayersChatBubbles, PlayersChatBubblesText, PlayersChatBubblesImage,
      PlayersAvatarsButton, HomeLockObjects;
  struct PawnsHolder {
    std::vector<Obj> objectsArray;
  };
  std::vector<PawnsHolder> PlayersPawns;
  bool SecondPlayerOnDiagonal = true;

  // --- seats -------------------------------------------------------------------------------
  std::vector<std::shared_ptr<PlayerObject>>& playerObjects = seats_.seats;  // by seat index
  std::vector<std::string> PlayersIDs, names;
  std::vector<eng::Picture> avatars;
  int myIndex = 0;
  std::string myId;
  int& currentPlayerIndex = turns_.current;
  int& ActivePlayersInRoom = finishers_.takingPart;
  int& requiredToStart = finishers_.requiredToStart;
  bool AllPlayersReady = false;
  bool seatsBuilt = false;  // Proceed has run

  // --- end of the match ----------------------------------------------------------------------
  std::vector<std::shared_ptr<PlayerObject>>& playersFinished = finishers_.order;  // in finishing order
  bool iFinished = false;
  bool FinishWindowActive = false;
  bool FinishedGamee = false;
  int& firstPlacePrize = finishers_.prizes.first;
  int& secondPlacePrize = finishers_.prizes.second;
  std::string Wintype = "twoplayerwin";
  bool WonApicalled = false;
  Obj PrizeTopBar, firstPrizeText, secondPrizeText, SecondPrizeObject, TIPButtonObject, TIPObject, WinSound,
      GameFinishWindow;
  Obj LeaveButton;
  Obj MatchTitle;  // the rule set and the kind of game, shown where the prizes would be

  // --- match clock -----------------------------------------------------------------------------
  int& Timer = clock_.seconds;
  Obj TimerText;
  Obj ClockObject;  // the clock's frame, shown only in online games

  // --- connection: lost connections, absent opponents, the background ---------------------------
  // Every frame (offline and pass-and-play games too, where only the device's internet route
  // counts) the screen notices a lost route, asks the room to take the kept seat again while the
  // room connection is down, notices the recovery, and watches one opponent for being inactive.
  // A lost connection waits 60 seconds for the recovery (then this device's own player is out);
  // an inactive opponent is waited for 60 seconds (then the local player wins).
  static constexpr int kReconnectWaitSeconds = 60;
  static constexpr int kBackgroundLimitSeconds = 60;  // longer in the background ends the match
  static constexpr float kRecoveryForgetSeconds = 5;  // AbleToSetInternet clears after a rejoin request
  bool WasNetworkIssue = false;
  bool isWaitMeToReconnect = false;
  bool isWaitforOtherPlayer = false;
  bool AbleToSetInternet = false;
  std::string otherPlayer;  // the watched opponent's room player name, empty when none
  bool WasInBG = false;
  bool AllowRejoin = false;
  std::chrono::system_clock::time_point leavetime{};
  Obj MeReconningObject, WaitingMeText;            // the reconnecting panel and its text
  Obj OtherConnectingObject, WaitingOtherText;     // the panel waiting for the opponent, and its text
  uint64_t Coro_WaitMeToReconnect = 0, WaitForPlayerToReconnectCoro = 0;  // the running waits' tasks
  static constexpr const char* kTryingToReconnect = "Trying to reconnect";
  static constexpr const char* kWaitingForOther = "Waiting for other player ";

  // --- chat, player information, sounds ----------------------------------------------------------
  std::vector<eng::Picture> emojiSprites;
  Obj chatWindow, ChatButton;
  Obj PlayerInfoWindow;  // carries a PlayerInfoController
  std::string CurrentPlayerID;
  Obj opponentTurnSound, myTurnSound;
  Obj GameSpecific;  // carries the Ludo controller

  // The room of the match: taken from the screen's match context when the screen is created;
  // null offline.
  std::shared_ptr<match::IMatchRoom> room;

  // --- lifecycle -------------------------------------------------------------------------------
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;
  // Nothing to do between frames unless messages wait or the master may change.
  uint64_t IdleFrames(float dt) const override;
  // Told of every turn given, with its seat (the benchmark's signature); may be empty.
  std::function<void(int seat)> turnObserver;

  // --- seats and turns -------------------------------------------------------------------------
  void Proceed();
  void SetTurn();
  void SetMyTurn();
  void SetOpponentTurn();
  void BotTurn();
  void StartTimer();
  void StopTimers();
  void setCurrentPlayerIndex(int from);
  void BotDelay();

  // --- rules::IMatchHost -----------------------------------------------------------------------
  void restartTimer() override;
  void PauseTimers() override;
  void SendFinishTurn() override;
  void FinishedGame() override;
  int GetCurrentPlayerIndex() override { return currentPlayerIndex; }
  void PlayMyTurnSound() override;

  // --- messages of the other devices -------------------------------------------------------------
  // Every message is decoded with the peer protocol against the seats of this match and checked
  // against its sender (the seat's own device, or the master for what only it sends); whatever
  // fails is dropped whole.
  void OnEvent(uint8_t code, const match::EventContent& content, const match::RoomSender& sender);
  void OnRemoteCall(const std::string& name, const std::vector<match::CallArg>& args, const match::RoomSender& sender);
  // Every event of the room comes in here, in the room's order; it is applied at once unless a
  // pawn is walking, and otherwise as soon as the board stands still.
  void Receive(uint8_t code, const match::EventContent& content, const match::RoomSender& sender);
  size_t WaitingMessages() const { return inbox_.size(); }
  // Messages that had to wait for a walking pawn since the screen opened.
  long HeldMessages() const { return held_; }
  long HeldTurnMessages() const { return heldTurns_; }  // NextPlayerTurn among them
  // Who plays the computer seats: set when the seats are built; followed when the master changes.
  void AssignComputerSeats();
  // A decoded NextPlayerTurn of seat s from its own device.
  void ReceiveNextPlayerTurn(int s);
  // The seats of this match as the peer protocol checks messages against them.
  match::peer::Table PeerTable() const;
  // Whether the room's master plays the computer seats and sends their messages (this device
  // replays them).
  bool MasterPlaysBots() const;
  void SyncNames(const std::vector<std::string>& names, const std::vector<int>& avatarIndexes);
  void SynClock(int ttimer);
  // "TellServerToSync" from the other seated person: answered with "SyncPos" (the fills of the
  // slot-0 and slot-2 rings, "1" when it is this device's turn else "2", and the skips of those
  // two frames), unless this device is itself back from the background or in a local game.
  void AnswerTellServerToSync(const match::RoomSender& sender);

  // --- connection -------------------------------------------------------------------------------
  void OnApplicationPause(bool paused) override;
  // The per-frame checks, in their order (Update runs them).
  void ConnectionChecks();
  // The wait for this device's own connection, and the wait for the watched opponent.
  void StartWaitMeToReconnect();
  void StopWaitMeToReconnect();
  void StartWaitForOtherPlayer();
  void StopWaitForOtherPlayer();
  // The watched opponent is back: the turn announced from this device's own seat, then the
  // position push of the repair.
  void SyncData();
  // A member left the room for good: its seat is closed.
  void setPlayerDisconnected(int seat);
  // Back from the background in time: asks the others to resynchronise where that is done.
  void Rejoin();
  // Seats whose player left the room for good (their turns pass at once).
  const std::set<int>& LeftSeats() const { return leftSeats_; }

  // --- match clock -------------------------------------------------------------------------------
  void Clock();
  void GameOver();

  // --- end of the match --------------------------------------------------------------------------
  void SetFinishGame(const std::string& id, bool me);
  void CheckPlayersIfShouldFinishGame(bool won);
  // A player left or was closed by three skips (the seat's frame tells): one seat fewer.
  void PlayerLeft(bool won);
  // The parts, read-only.
  const match::SeatTable& SeatTable() const { return seats_; }
  const match::Finishers& Finishers() const { return finishers_; }
  void StopAndFinishGame(bool won);
  void WonGame();
  void LostGame();
  void ShowGameFinishWindow();
  void LeaveGame(bool finishWindow);
  int GetPlayerPosition(const std::string& id) const;
  void ButtonClick(const std::string& id);
  void TIPButton();
  void AddFriendButtonClick() {}
  void ShowHideChatWindow();

  // --- backend -----------------------------------------------------------------------------------
  void JoinFees();
  void WinAmount(int win, bool status);
  // The history record; `status` "win" or "loss". Sets GameManager's Historycalled first.
  void SendHistory(const std::string& status, long long winAmount);

  // --- lookups -----------------------------------------------------------------------------------
  PlayerObject* SeatAt(int index) const;
  PlayerAvatarController* FrameOf(int index) const;
  UpdatePlayerTimer* RingOf(int index) const;
  UpdatePlayerTimer* CurrentRing() const { return RingOf(currentPlayerIndex); }
  int SlotOf(int index) const;  // screen slot of a seat, -1 before the seats are built
  LudoGameController* Ludo() const;
  Sync* SyncPart() const;  // the position repair of the screen ("Sync"), or null
  GameFinishWindowController* FinishWindow() const;
  bool MatchOver() const { return FinishWindowActive; }
  // The id part of this device's room player name.
  std::string LocalRoomId() const;

  // Match kinds, from GameManager's flags.
  static bool IsLocalGame();    // offline against the computer, or pass-and-play
  static bool IsPassAndPlay();  // people sharing one device
  static bool IsOfflineVsComputer();

 private:
  void WaitForPlayers();
  void AnnounceTurnEnd();
  eng::Task Countdown(bool me);
  void LocalWaitExpired();
  void OtherWaitExpired();
  void Recovered();
  void OnRoomDisconnected(int code);
  void OnMemberEntered(const std::string& name);
  void OnMemberLeft(const std::string& name, bool inactive);
  Sync* SyncComponent() const;
  bool ConnectionChecksDue() const;
  void ParkPawnsOf(int seat);
  std::set<int> leftSeats_;
  int passingLeft_ = 0;
  bool recordedAsWinner_ = false;
  bool away_ = false;  // paused, and not yet back  // the local player was recorded as finisher with `me`
  double nextOtherLog_ = -1;
  int memberSubscription_ = 0;
  void LaterFinish(int seat, bool me);
  void ShowChatLine(const std::string& id, const std::string& line);
  void ShowChatEmoji(const std::string& id, int number);
  void HistoryFromWindow();
  void Raise(uint8_t code, const match::EventContent& content);
  std::string MasterName() const;
  match::MatchContext context_;
  struct Incoming {
    uint8_t code;
    match::EventContent content;
    match::RoomSender sender;
    std::string call;  // a forced pawn update waiting with the events: its name (else empty)
    std::vector<match::CallArg> args;
  };
  std::deque<Incoming> inbox_;
  // The room is served between frames too (a headless device waiting for its next command), so a
  // message can come after the screen was made and before Start has set the local player and the
  // match: such messages wait here, in their order, and are handled at the end of Start.
  bool started_ = false;
  std::vector<std::function<void()>> beforeStart_;
  bool pumping_ = false;
  long held_ = 0;
  long heldTurns_ = 0;
  bool sharedComputerSeats_ = false;
  bool wasMaster_ = false;
  bool BoardWalking() const;
  void PumpInbox();
  void FollowMaster();
  match::IMiniGame* MiniGame() const;

  int subscription_ = 0;
  bool finishWindowShown_ = false;
  std::shared_ptr<rules::IRoomEvents> roomLink_;
};
