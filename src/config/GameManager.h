// The game state of one device: the chosen table, the opponents by slot, the seats of the running
// match and references to the live components. One per engine (made on first use, it outlives
// every scene load and goes with its engine); Instance() answers for the engine that is running.
// Touched only from the engine's main thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameEnums.h"
#include "MyPlayerData.h"
#include "PlayerObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Image.h"
#include "platform/engine/ScreenObject.h"

// Live components that register themselves here when they are created.
class PlayFabManager;
class FacebookManager;
class InitMenuScript;
class ControlAvatars;
class ConnectionLostController;
class EasyPlayLogin;
namespace eng::net {
class ChatClient;
}

class GameManager {
 public:
  static GameManager& Instance();

  GameManager(const GameManager&) = delete;
  GameManager& operator=(const GameManager&) = delete;

  // Clears the room part of the state when a room is left, the game is closed or the user signs
  // out. The chosen table (type, mode, fee, seat count), the avatar indexes, the names seen so far,
  // the room-owner and joined-by-code flags and the last invitation stay as they are.
  void resetAllData();

  // Signing out: the room part as resetAllData, and everything held in memory about the player
  // (name, picture, balance copy, player data, the names seen so far), so that the next sign-in
  // or offline game starts with nothing of the previous account.
  void ForgetPlayer();

  // Puts every field back to its initial value (tests).
  void ResetForTests();

  // --- the table ------------------------------------------------------------------------
  MyGameType type = MyGameType::TwoPlayer;
  MyGameMode mode = MyGameMode::Classic;
  MyGameSubType Subtype = MyGameSubType::PrivateTwoPlayer;
  int payoutCoins = 15000000;  // entry fee of the chosen table
  int tableNumber = 0;
  int requiredPlayers = 4;  // seats at the table

  // --- the local player -----------------------------------------------------------------
  int TotalCoins = 0;  // balance last reported by the backend
  std::string nameMy;
  eng::Picture avatarMy;
  MyPlayerData myPlayerData;

  // --- the room -------------------------------------------------------------------------
  bool roomOwner = false;
  bool JoinedByID = false;
  std::string privateRoomID;
  std::string invitationID;
  // The chat users whose status the chat service told, with that status as text ("2" online).
  std::vector<std::pair<std::string, std::string>> friendsStatuses;
  int currentPlayersCount = 0;
  int readyPlayersCount = 1;
  int readyPlayers = 0;
  int firstPlayerInGame = 0;

  // --- opponents by slot (0..2); an empty id is a free slot ------------------------------
  std::vector<std::string> opponentsIDs = std::vector<std::string>(3);
  std::vector<std::string> opponentsNames = std::vector<std::string>(3);
  std::vector<eng::Picture> opponentsAvatars = std::vector<eng::Picture>(3);
  std::vector<int> opponentsAvatarsIndex = {5, 5, 5};
  std::string Name1, Name2, Name3;  // the first three opponent names seen since start

  // --- computer players -----------------------------------------------------------------
  std::vector<std::string> botsName = DefaultBotNames();
  std::vector<int> botDiceValues;
  std::vector<float> botDelays;  // seconds

  // --- scene and match ------------------------------------------------------------------
  bool gameSceneStarted = false;
  std::string GameScene;
  bool opponentDisconnected = false;
  bool opponentActive = true;
  // Seats are shared records: currentPlayer is one of the entries of playerObjects, so what is
  // changed through one is seen through the other.
  std::vector<std::shared_ptr<PlayerObject>> playerObjects;
  std::shared_ptr<PlayerObject> currentPlayer;
  int myPlayerIndex = 0;
  float playerTime = 20;  // seconds per turn
  bool isMyTurn = false;
  bool diceShot = false;
  bool MadeLocalMove = false;
  bool needToKillOpponentToEnterHome = false;
  bool WonBySkip = false;
  bool CountedSkip = false;
  bool Historycalled = false;
  std::vector<std::string> PlayersIDs;
  // The four match-kind flags. The game writes them only through the set-up steps below and
  // resetAllData, and reads them only through the predicates.
  bool offlineMode = false;
  bool isLocalMultiplayer = false;
  bool isLocalPLay = false;
  bool isPlayingWithComputer = false;

  // --- the kind of match: set-up steps ----------------------------------------------------
  void SetUpOnlineMatch();   // a table through the room service (computer seats may fill it)
  void SetUpOfflineGame();   // against computer seats on this device
  void SetUpPassAndPlay();   // people sharing this device
  void ClearMatchKind();     // the menu: no match set up
  void AllowComputerSeats() { isPlayingWithComputer = true; }  // the computer dice script is made

  // --- the kind of match: predicates ------------------------------------------------------
  bool MatchKindSet() const { return offlineMode || isLocalMultiplayer || isLocalPLay || isPlayingWithComputer; }
  // An online table: none of the kinds played on this device alone.
  bool IsOnlineTable() const { return !offlineMode && !isLocalMultiplayer && !isLocalPLay; }
  bool ClockRuns() const { return IsOnlineTable(); }          // the match clock and its SynClock
  bool SendsToPeers() const { return IsOnlineTable(); }       // chat, resynchronisation
  bool SkipsCount() const { return !isLocalPLay && !isLocalMultiplayer; }  // expiries count skips
  bool IsLocalGame() const { return (isLocalMultiplayer && isPlayingWithComputer) || isLocalPLay; }
  bool IsPassAndPlay() const { return isLocalPLay; }
  bool OnOneDevice() const { return isLocalMultiplayer; }  // every seat is played on this device
  bool IsOfflineVsComputer() const { return isLocalMultiplayer && isPlayingWithComputer && !isLocalPLay; }
  bool ComputerSeatsAllowed() const { return isPlayingWithComputer; }
  // Pass-and-play's own rule step for a computer-marked seat: neither computer seats nor offline.
  bool PeopleOnlyGame() const { return !isPlayingWithComputer && !offlineMode; }
  // A received skip count is not shown (every kind of match of this client).
  bool HidesReceivedSkips() const { return isLocalPLay || isPlayingWithComputer; }

  // --- live components ------------------------------------------------------------------
  eng::Handle<PlayFabManager> playfabManager;
  eng::Handle<FacebookManager> facebookManager;
  eng::Handle<InitMenuScript> initMenuScript;
  eng::Handle<ControlAvatars> controlAvatars;  // empty while no matching screen exists
  eng::Handle<ConnectionLostController> connectionLost;
  eng::Handle<eng::ScreenObject> reconnectingWindow;  // the process-wide reconnecting window
  std::weak_ptr<eng::net::ChatClient> chatClient;  // the chat connection, owned by PlayFabManager
  eng::Handle<EasyPlayLogin> easyLogin;  // the start screen's dialog holder
  eng::Handle<eng::ScreenObject> easyLoginDialog;

  // --- screen objects registered by the menu --------------------------------------------
  eng::Handle<eng::ScreenObject> dialog;
  eng::Handle<eng::ScreenObject> dialogFails;
  eng::Handle<eng::ScreenObject> matchPlayerObject;
  eng::Handle<eng::ScreenObject> backButtonMatchPlayers;
  eng::Handle<eng::ScreenObject> MatchPlayersCanvas;
  eng::Handle<eng::ScreenObject> invitationDialog;

  // The 39 display names given to computer players.
  static std::vector<std::string> DefaultBotNames();

 private:
  friend class eng::Engine;  // makes the one of each engine
  GameManager() = default;
  GameManager(GameManager&&) = default;
  GameManager& operator=(GameManager&&) = default;
};
