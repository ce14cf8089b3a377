// The room-service manager: one component for the whole process, on its own object, kept alive
// across scene loads and reachable through Instance() and GameManager's playfabManager. This is
// the part the offline road needs: the player's id and room player name, the computer dice script,
// the offline set-up that fills the computer seats, the one load of the game scene, and the slot
// where the room client puts the room of the running match (empty offline).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "match/MatchContext.h"
#include "match/MatchRoom.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Image.h"
#include "platform/engine/Task.h"
#include "platform/net/ChatClient.h"
#include "platform/net/RoomClient.h"

// Makes the room client of an engine (the real one in the app, a loopback one in tests). The
// manager asks it once, the first time it needs the room service.
struct RoomClientFactory {
  std::function<std::shared_ptr<eng::net::RoomClient>(eng::Engine&)> make;
};

class PlayFabManager : public eng::Behaviour {
 public:
  // The live manager, or null when none exists.
  static PlayFabManager* Instance();
  // Creates the manager's object "PlayFabManager" when none exists yet; the scenes call it.
  static PlayFabManager* Ensure(eng::Engine& e);

  // --- state ------------------------------------------------------------------------------
  bool isInMaster = false;
  bool isInLobby = false;
  bool roomOwner = false;
  bool OnJoinRoomCalled = false;
  std::vector<eng::Picture> avatarSprites;  // from "StaticGameVariablesContainer"
  std::string PlayFabId;                    // the backend player id, set at sign-in
  std::string authToken;

  // --- the room of the running match --------------------------------------------------------
  // Set by the room client when a room is joined, cleared when it is left; null offline.
  std::shared_ptr<match::IMatchRoom> room() const { return room_; }
  void SetRoom(std::shared_ptr<match::IMatchRoom> room);

  // What the game screen gets from the lobby: the room (null offline), the local player, this
  // manager as the host of the tasks that outlive the screen, the computer seats of an offline
  // game, the room-owner flag and the sign-out.
  match::MatchContext GameContext();

  // The player id: PlayFabId, or the local key "PID" while no sign-in has set it.
  std::string PlayerId() const;
  // The room player name: the local key "N" (a placeholder when missing), "|", the player id.
  std::string RoomPlayerName() const;

  // --- the computer dice script ("bt") ------------------------------------------------------
  // 100 dice values joined by ",", ";", 100 delays joined by ","; also sets isPlayingWithComputer
  // (and a zero fee in local games) and logs the script.
  std::string generateBotMoves();
  // Replaces GameManager's botDiceValues and botDelays with the script's; false (nothing
  // replaced) when the text is not a script.
  static bool extractBotMoves(const std::string& data);

  // --- offline --------------------------------------------------------------------------------
  // Fills the computer seats of an offline game and loads the game scene.
  void PlayofflineMode();
  // The seat part of it: a fresh dice script and "Computer 1".. in every free opponent slot.
  void FillComputerSeats();
  // Loads the game scene once per match.
  void LoadGameScene();

  // --- the room flow ----------------------------------------------------------------------
  // Event codes of the start of a table.
  static constexpr int kStartGame = 174, kBeginPrivateGame = 171, kStartWithBots = 173;
  // The text shown on the matching screen when the room service cannot be reached.
  static constexpr const char* kUnreachableMessage =
      "Cannot reach the game rooms. Check your connection and try again.";

  // The room client in use (made by the engine's RoomClientFactory on first need); null when the
  // engine has none.
  eng::net::RoomClient* roomClient();
  void UseRoomClient(std::shared_ptr<eng::net::RoomClient> client);
  // Connects unless already connected or connecting.
  void ConnectToRoomService();

  // The random-join filter "m": mode name, type name and fee run together (ClassicTwoPlayer500);
  // the lobby's table count key "c": the same three joined by "/".
  static std::string MatchValue();
  static std::string CountValue();

  // Matchmaking for the chosen public table: join a random open room with the table's "m", or
  // create one when none is open.
  void JoinRoomAndStartGame();

  // --- private tables ---------------------------------------------------------------------------
  // The host's road: a room of 2 or 4 seats (GameManager's Subtype) named by a fresh 8-digit code,
  // the fee in "pc" (its only lobby-visible property). A code the service refuses (taken) is
  // replaced by a new one, at most kPrivateCodeTries codes in all; then the failure window shows.
  void CreatePrivateRoom();
  static constexpr int kPrivateCodeTries = 5;
  // The private room's property that carries the host's rule set (a MyGameMode name) to its
  // guests; not lobby-visible.
  static constexpr const char* kPrivateRuleSetKey = "rs";
  // 8 decimal digits, each drawn uniformly from the operating system's entropy (leading zeros
  // kept).
  static std::string NewPrivateRoomCode();
  // The guest's road (by code or by invitation): joins the named room of a private table
  // (connecting to the room service first, and leaving a room this device is still in), logs
  // "Joined by id!" and shows the matching screen. A join the service refuses (full, closed,
  // gone) shows the matching screen's failure window. The caller has checked the balance.
  void JoinPrivateRoom(const std::string& roomName);
  // The room name used by the guest's join (the typed code).
  std::string roomname;
  void StartGame();        // close the room and start the match in 3 s
  void startGameScene();   // start on every member when the seats are full, else wait again
  void WaitForNewPlayer(); // (master, public table, before the match) restart the 30-second wait
  void StartGameWithBots();
  void LoadBots();
  void AddBots();
  // Cancel / back of the matching screen: stops waiting and leaves the room.
  void StopMatchmaking();
  void CloseGame();        // after a match: leave the room and go back to the menu
  // Closes the room to everyone (not open, not visible); master only.
  void CloseRoom();
  // The first empty opponent slot, or 0 when none is empty.
  int GetFirstFreeSlot() const;
  // Records an arriving person in slot `index` and reports the seat once its picture is fetched
  // (a blank picture when it cannot be).
  void getOpponentData(const std::string& playername, const std::string& id, int index);
  // Counts an arrived seat on the matching screen, or here when no screen exists.
  void ReportArrival(int index, const std::string& id);

  bool matchmaking() const { return matchmaking_; }
  // The remote configuration's "bot_status" (computer players allowed when 1); the menu writes it.
  int botStatus = 0;
  // Players connected to the room service, as last told; -1 before the first count.
  int onlinePlayers = -1;
  // Told on every count and every lobby listing (the menu's figures and table rows).
  std::function<void(int)> onPlayersCount;
  std::function<void(const eng::net::RoomList&)> onRoomList;

  std::vector<int> dexes = std::vector<int>(6, 100), dexe = std::vector<int>(6, 100);
  int y = 0, e = 0;

  // --- coins and sign-out ---------------------------------------------------------------------
  // The coin request of the rename dialog's code: it adds nothing.
  void addCoinsRequest(int amount);
  // Signs out: the persistent managers (this one, the picture store, the Facebook manager) go,
  // the player's avatar and the room state are cleared, every local key is deleted and the
  // start screen "LoginSplash" is loaded, which makes the managers afresh.
  void switchUser();
  // Forgets the signed-in player held in memory: the player id and token here, the room, and
  // GameManager's player state (GameManager::ForgetPlayer). Every sign-out road calls it; the
  // start screen calls it too, since it is shown only to a player who is not signed in yet.
  void ForgetPlayer();

  // --- the chat service (PlayFabManagerChat.cpp) ------------------------------------------------
  // The chat connection, made by the engine's eng::net::ChatClientFactory on the first
  // connectToChat; null before, and when the engine has no factory. GameManager's chatClient
  // refers to the same client.
  std::shared_ptr<eng::net::ChatClient> chatClient;
  // Connects as the player (PlayerId) with authToken; asks the backend for a token first when
  // there is none. Nothing while connected, connecting or waiting to retry, when nobody is signed
  // in or when the setting chatServiceURL is empty.
  void connectToChat();
  // Sends "INVITE_TO_PLAY_PRIVATE;" + nameMy + ";" + message to chat user `id`.
  void challengeFriend(const std::string& id, const std::string& message);
  // What the chat service tells (the chat listener forwards it here).
  void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string& channelName);
  void OnStatusUpdate(const std::string& user, int status);
  // Ends the chat connection (offline first) and forgets the client: sign-out and destruction.
  void StopChat();

  PlayFabManager();
  ~PlayFabManager() override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  class Listener;
  friend class Listener;
  void OnConnected();
  void OnJoinedLobby();
  void OnLeftLobby();
  void OnJoinRandomFailed(int code, const std::string& msg);
  void OnCreateFailed(int code, const std::string& msg);
  void OnJoinFailed(int code, const std::string& msg);
  void OnCreatedRoom();
  void OnJoinedRoom();
  void OnMemberEntered(const eng::net::RoomMember& m);
  void OnMemberLeft(const eng::net::RoomMember& m, bool inactive);
  void OnMasterChanged(int master);
  void OnRoomEvent(int code, int sender);
  void OnLeftRoom();
  void OnDisconnected(int code, const std::string& reason);
  void Unreachable(const std::string& why);
  void DetachClient();
  void CreatePublicRoom();
  void CreatePrivateRoomWithNewCode();
  static void ShowMatchingScreen(bool backButton);
  eng::Task BotArrives(int slot);
  eng::Task FetchOpponent(std::string id, int index);

  std::shared_ptr<eng::net::RoomClient> client_;
  std::unique_ptr<Listener> listener_;
  class ChatHandler;
  friend class ChatHandler;
  std::shared_ptr<ChatHandler> chatHandler_;  // shared: its deleter is made where the type is whole
  bool chatTokenPending_ = false;
  float chatTokenRetry_ = 0;  // seconds before the next token request after a failed one
  void ConnectChatNow();
  void OnChatDisconnected(const eng::net::ChatDrop& why);
  eng::Task FetchChatToken();
  bool matchmaking_ = false;
  bool connecting_ = false;
  bool creatingPrivate_ = false;  // the create in flight is a private table's
  int privateCodesTried_ = 0;
  void TakeAvatars();
  std::shared_ptr<match::IMatchRoom> room_;
  int roomSubscription_ = 0;
};
