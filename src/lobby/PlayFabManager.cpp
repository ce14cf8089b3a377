/*
 * Finds or creates a table for the player, seats people and computer players at it, and loads the
 * game scene once the table is ready. Connecting, joining and creating are asynchronous: an entry
 * point sets matchmaking_, a repeating call waits for isInMaster and isInLobby, and the room
 * client's answers come back through Listener to the handlers. The properties of a public room
 * carry the dice script and the first player to its members, while GameManager holds the seats
 * that handlers, timers and the game screen share. An offline game skips the room client, fills
 * its seats here and uses the same scene load.
 */
#include "lobby/PlayFabManager.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "backend/Endpoints.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticGameVariablesController.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/RoomAdapter.h"
#include "match/PeerProtocol.h"
#include "match/ReconnectionManager.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Text.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"

namespace {

constexpr char kPlaceholderName[] = "Player";
constexpr uint8_t kReadyToPlay = 179;

// Dice positions of the script that are always a six.
constexpr int kFixedSixes[] = {3, 6, 14, 21, 25, 26, 30, 36, 37, 40, 44, 45, 49, 55, 56};

eng::Handle<PlayFabManager>& Live() {  // the running engine's manager
  return eng::Engine::CurrentService<eng::Handle<PlayFabManager>>();
}

// Writes a float with at most four decimals and no trailing zeros: 2.5 is printed as "2.5000" and
// becomes "2.5", while 2.0 becomes "2." and then "2".
std::string Decimal(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", double(v));  // "." whatever the locale of the C library
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A comma separates the delays in the script, so a decimal comma left here would make
  // extractBotMoves read one delay as two.
  for (auto& c : s)
    if (c == ',') c = '.';
  return s;
}

using eng::Split;

}  // namespace

PlayFabManager* PlayFabManager::Instance() { return Live().get(); }

PlayFabManager* PlayFabManager::Ensure(eng::Engine& e) {
  if (auto* m = Instance()) return m;
  auto* o = e.CreateRoot("PlayFabManager");
  o->size = {0, 0};
  return o->AddComponent<PlayFabManager>();
}

void PlayFabManager::Awake() {
  // Checked before Live() is set, so the first manager stays registered; the copy returns without
  // touching GameManager or the avatars.
  if (auto* other = Instance(); other && other != this) {
    engine().Destroy(object());  // a second copy made later goes away
    return;
  }
  Live() = handle<PlayFabManager>();
  GameManager::Instance().playfabManager = Live();
  engine().DontDestroyOnLoad(object());
  TakeAvatars();
}

void PlayFabManager::addCoinsRequest(int) {}

void PlayFabManager::switchUser() {
  auto& e = engine();
  for (const char* name : {"StaticGameVariablesContainer", "FB"})
    if (auto* o = e.Find(name)) e.Destroy(o);
  auto& gm = GameManager::Instance();
  if (auto* lost = gm.connectionLost.get()) e.Destroy(lost->object());
  ForgetPlayer();
  // PlayerId falls back to the stored PID when PlayFabId is empty, so the old id is gone only
  // after both ForgetPlayer and this deletion.
  e.prefs().DeleteAll();
  e.LoadScene("LoginSplash");
  // The start screen makes a new manager; this one no longer answers Instance().
  if (Live().get() == this) Live().reset();
  gm.playfabManager.reset();
  e.Destroy(object());
}

void PlayFabManager::ForgetPlayer() {
  StopChat();
  PlayFabId.clear();
  authToken.clear();
  roomOwner = false;
  SetRoom(nullptr);
  GameManager::Instance().ForgetPlayer();
}

void PlayFabManager::OnDestroy() {
  StopChat();
  SetRoom(nullptr);
  DetachClient();
  // If a duplicate sent away by Awake ends here, the comparison keeps it from unregistering the
  // manager that is still live.
  if (Live().get() == this || !Live()) Live().reset();
}

void PlayFabManager::TakeAvatars() {
  // Once filled, the list is kept. A call made before the container exists leaves it empty, and
  // the next user of the pictures tries again.
  if (!avatarSprites.empty()) return;
  if (auto* o = engine().Find("StaticGameVariablesContainer"))
    if (auto* s = o->GetComponent<StaticGameVariablesController>()) avatarSprites = s->avatars;
}

void PlayFabManager::SetRoom(std::shared_ptr<match::IMatchRoom> room) {
  // The subscription number belongs to the old room, so it is given back before room_ is replaced;
  // otherwise ready announcements from that room could still be counted.
  if (room_ && roomSubscription_) room_->Unsubscribe(roomSubscription_);
  roomSubscription_ = 0;
  room_ = std::move(room);
  if (!room_) return;
  room_->SetBackgroundTimeout(StaticStrings::photonDisconnectTimeoutLong);
  // Every device's game screen announces itself once; the match waits for the count.
  roomSubscription_ = room_->Subscribe(
      [](uint8_t code, const match::EventContent& content, const match::RoomSender&) {
        if (code == kReadyToPlay && match::peer::DecodeReadyToPlay(content)) ++GameManager::Instance().readyPlayersCount;
      },
      {});
}

match::MatchContext PlayFabManager::GameContext() {
  match::MatchContext c;
  c.room = room_;
  c.localPlayerId = PlayerId();
  c.localRoomName = room_ ? room_->LocalPlayerName() : RoomPlayerName();
  // The callbacks hold a handle rather than this, because the context can outlive the manager;
  // once the manager is gone they do nothing.
  eng::Handle<PlayFabManager> self = handle<PlayFabManager>();
  c.startLongLivedTask = [self](eng::Task t) {
    if (auto* me = self.get()) me->StartTask(std::move(t));
  };
  c.fillComputerSeats = [self] {
    if (auto* me = self.get()) me->FillComputerSeats();
  };
  c.forgetRoomOwner = [self] {
    if (auto* me = self.get()) me->roomOwner = false;
  };
  c.signOut = [self] {
    if (auto* me = self.get()) me->switchUser();
  };
  return c;
}

std::string PlayFabManager::PlayerId() const {
  if (!PlayFabId.empty()) return PlayFabId;
  return ReadPrefText(eng::prefs(), PrefKeys::PID);
}

// Other devices take this form apart again when the member enters: "Player|42" is shown as
// "Player" by DisplayPart, and match::IdOfRoomPlayerName gives the id for the seat.
std::string PlayFabManager::RoomPlayerName() const {
  std::string name = ReadPrefText(eng::prefs(), PrefKeys::N);
  if (name.empty()) name = kPlaceholderName;
  return name + "|" + PlayerId();
}

// ---- the computer dice script ---------------------------------------------------------------

std::string PlayFabManager::generateBotMoves() {
  auto& gm = GameManager::Instance();
  gm.AllowComputerSeats();
  if (gm.IsLocalGame()) gm.payoutCoins = 0;
  std::string values, delays;
  int counter = 0;
  for (int i = 0; i < 100; ++i) {
    int v;
    // The fixed positions bypass the counter, neither raising nor clearing it; it follows the
    // random throws alone.
    if (std::find(std::begin(kFixedSixes), std::end(kFixedSixes), i) != std::end(kFixedSixes)) {
      v = 6;
    } else {
      v = eng::Random::Range(1, 6);
      // After two random sixes with no other random throw between them, a third is drawn again
      // from 1 to 5. For 6, 6, 6 the counter goes to 1, then 2, then the third throw becomes, say,
      // 4 and the counter falls to 1, so the next random six makes it 2 and the one after that is
      // redrawn.
      if (v == 6 && counter == 2) {
        v = eng::Random::Range(1, 5);
        counter = 1;
      } else if (v == 6) {
        ++counter;
      } else {
        counter = 0;
      }
    }
    if (i) values += ",";
    values += std::to_string(v);
  }
  // A playerTime of 20 gives delays between 2 and 2.5; the lower bound does not go under 1.5.
  const float lo = std::max(gm.playerTime / 10, 1.5f), hi = gm.playerTime * 0.125f;
  for (int i = 0; i < 100; ++i) {
    if (i) delays += ",";
    delays += Decimal(eng::Random::Range(lo, hi));
  }
  std::string script = values + ";" + delays;
  eng::Log::Line("BotMoves   " + script);
  return script;
}

// Parses into local lists and hands them over at the end, so a bad field anywhere leaves both of
// GameManager's lists as they were.
bool PlayFabManager::extractBotMoves(const std::string& data) {
  auto parts = Split(data, ';');
  if (parts.size() < 2) return false;
  std::vector<int> values;
  std::vector<float> delays;
  for (auto& f : Split(parts[0], ',')) {
    int v = 0;
    auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    // The whole field has to be a number: "5" passes, while "5x" stops short of its end and an
    // empty field has nothing to read, so both refuse the script.
    if (f.empty() || ec != std::errc() || p != f.data() + f.size()) return false;
    values.push_back(v);
  }
  for (auto& f : Split(parts[1], ',')) {
    float v = 0;
    auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (f.empty() || ec != std::errc() || p != f.data() + f.size()) return false;
    delays.push_back(v);
  }
  auto& gm = GameManager::Instance();
  gm.botDiceValues = std::move(values);
  gm.botDelays = std::move(delays);
  return true;
}

// ---- offline --------------------------------------------------------------------------------

void PlayFabManager::PlayofflineMode() {
  FillComputerSeats();
  LoadGameScene();
}

void PlayFabManager::FillComputerSeats() {
  auto& gm = GameManager::Instance();
  gm.SetUpOfflineGame();
  // Goes through the same text form as a room's "bt" property, so offline and online games fill
  // the dice and delays by one road.
  extractBotMoves(generateBotMoves());
  gm.requiredPlayers = gm.type == MyGameType::TwoPlayer ? 2 : 4;
  eng::Log::Line("Required Player    " + std::to_string(gm.requiredPlayers));
  TakeAvatars();
  // The local player takes one seat, so 2 players leave slot 0 to fill and 4 players leave slots 0
  // to 2; the second bound keeps the index within the three opponent slots.
  for (int i = 0; i <= gm.requiredPlayers - 2 && i < 3; ++i) {
    if (!gm.opponentsIDs[size_t(i)].empty()) continue;
    if (!avatarSprites.empty()) {
      int a = eng::CosmeticRandom::Range(0, std::max(0, int(avatarSprites.size()) - 2));  // a look, not a rule
      gm.opponentsAvatars[size_t(i)] = avatarSprites[size_t(a)];
      gm.opponentsAvatarsIndex[size_t(i)] = a;
    }
    gm.opponentsIDs[size_t(i)] = "_BOT" + std::to_string(i);
    gm.opponentsNames[size_t(i)] = "Computer " + std::to_string(i + 1);
  }
}

void PlayFabManager::LoadGameScene() {
  auto& gm = GameManager::Instance();
  eng::Log::Line("GameScene is loading");
  gm.GameScene = "GameScene";
  // The room-service start of a match always allows computer seats.
  if (gm.IsOnlineTable())
    gm.SetUpOnlineMatch();
  else
    gm.AllowComputerSeats();
  // From here on, late refusals from the room client are ignored, because their handlers return
  // when matchmaking_ is false.
  matchmaking_ = false;
  CancelInvoke("StartGameWithBots");
  // A start event and this device's own startGameScene can both get here for the same match; the
  // flag stops the second call before LoadScene.
  if (gm.gameSceneStarted) return;
  gm.gameSceneStarted = true;
  engine().LoadScene(gm.GameScene);
}

// ---- the room flow --------------------------------------------------------------------------

class PlayFabManager::Listener : public eng::net::RoomListener {
 public:
  // Keeps a plain reference, so the client must stop calling before the manager dies; DetachClient
  // sees to that in OnDestroy and in the destructor.
  explicit Listener(PlayFabManager& m) : m_(m) {}
  void OnConnected() override { m_.OnConnected(); }
  void OnJoinedLobby() override {
    // The waiting join and create calls look at this flag themselves, so nothing has to be started
    // from here.
    m_.isInLobby = true;
  }
  void OnLeftLobby() override { m_.OnLeftLobby(); }
  void OnRoomList(const eng::net::RoomList& all) override {
    if (m_.onRoomList) m_.onRoomList(all);
  }
  void OnPlayersCount(int n) override {
    m_.onlinePlayers = n;
    if (m_.onPlayersCount) m_.onPlayersCount(n);
  }
  void OnJoinRandomFailed(int code, const std::string& msg) override { m_.OnJoinRandomFailed(code, msg); }
  void OnCreateFailed(int code, const std::string& msg) override { m_.OnCreateFailed(code, msg); }
  void OnJoinFailed(int code, const std::string& msg) override { m_.OnJoinFailed(code, msg); }
  void OnCreatedRoom() override { m_.OnCreatedRoom(); }
  void OnJoinedRoom() override { m_.OnJoinedRoom(); }
  void OnMemberEntered(const eng::net::RoomMember& mem) override { m_.OnMemberEntered(mem); }
  void OnMemberLeft(const eng::net::RoomMember& mem, bool inactive) override { m_.OnMemberLeft(mem, inactive); }
  void OnMasterChanged(int master) override { m_.OnMasterChanged(master); }
  // The start events raised by this manager are sent with empty content, so the code and the
  // sender are enough to act on.
  void OnEvent(int code, const eng::net::RoomValue&, int sender) override { m_.OnRoomEvent(code, sender); }
  void OnPropertiesChanged(const eng::net::RoomProps&) override {
    eng::Log::Line("Custom properties changed: " + std::to_string(eng::Engine::Current().time()));
  }
  void OnLeftRoom() override { m_.OnLeftRoom(); }
  void OnRefused(const std::string& why) override { eng::Log::Line("room refused a message: " + why); }
  void OnDisconnected(int code, const std::string& reason) override { m_.OnDisconnected(code, reason); }

 private:
  PlayFabManager& m_;
};

namespace {

ControlAvatars* Screen() { return GameManager::Instance().controlAvatars.get(); }

// Without a '|' find returns npos, and substr then yields the whole name.
std::string DisplayPart(const std::string& name) { return name.substr(0, name.find('|')); }

// Separates a service that gives no usable answer from one that refuses a request: the first ends
// matchmaking, the second may lead to another try.
bool IsUnreachable(int code) { return code == eng::net::room_code::kUnreachable || code == eng::net::room_code::kBadReply; }

}  // namespace

// Defined here, after Listener, because the unique_ptr member needs the complete type to destroy
// it.
PlayFabManager::PlayFabManager() = default;
PlayFabManager::~PlayFabManager() { DetachClient(); }

void PlayFabManager::Start() {
  // Connects at once when the engine has a room client; the menu's counts follow.
  if (roomClient()) ConnectToRoomService();
}

eng::net::RoomClient* PlayFabManager::roomClient() {
  if (client_ && !lobby::ClientAlive(client_)) {
    // The program's client went away (it is destroyed before the engine): forget it unheard.
    listener_.reset();
    room_.reset();
    client_.reset();
    isInMaster = isInLobby = connecting_ = false;
  }
  if (!client_) {
    // The engine's factory wins over a client that is already current. With neither, the result
    // stays null and the matchmaking entry points end in Unreachable.
    if (auto* f = engine().FindService<RoomClientFactory>(); f && f->make) {
      UseRoomClient(f->make(engine()));
    } else if (auto* current = eng::net::RoomClient::CurrentOrNull()) {
      // The program's own client of this engine: borrowed, not owned.
      UseRoomClient(lobby::Borrow(current));
    }
  }
  return client_.get();
}

void PlayFabManager::DetachClient() {
  if (client_ && listener_ && lobby::ClientAlive(client_)) client_->RemoveListener(listener_.get());
}

void PlayFabManager::UseRoomClient(std::shared_ptr<eng::net::RoomClient> client) {
  // The old client loses the listener and the room before it is replaced, so it can no longer
  // change the flags; these are then cleared because they describe the old connection.
  DetachClient();
  SetRoom(nullptr);
  client_ = std::move(client);
  isInMaster = isInLobby = connecting_ = false;
  if (!client_) return;
  if (!listener_) listener_ = std::make_unique<Listener>(*this);
  client_->AddListener(listener_.get());
}

void PlayFabManager::ConnectToRoomService() {
  auto* c = roomClient();
  if (!c || isInMaster || connecting_) return;
  // Set before Connect, so that an answer arriving during the call can still clear it.
  connecting_ = true;
  c->SetPlayerName(RoomPlayerName());
  c->SetSessionToken(ReadPrefText(eng::prefs(), PrefKeys::session_token));
  c->Connect();
}

void PlayFabManager::OnConnected() {
  connecting_ = false;
  isInMaster = true;
  // Read again here because the name or the token may have been stored while the connection was
  // being made.
  client_->SetPlayerName(RoomPlayerName());
  client_->SetSessionToken(ReadPrefText(eng::prefs(), PrefKeys::session_token));
  client_->JoinLobby();
}

void PlayFabManager::OnLeftLobby() {
  // Clearing isInMaster as well lets ConnectToRoomService below do its work; it returns at once
  // while that flag is set.
  isInLobby = isInMaster = false;
  // Matchmaking that still waits for the lobby connects again: it goes on once the lobby is back,
  // or the player is told that the rooms cannot be reached, instead of waiting for ever.
  if (matchmaking_ && client_ && !client_->inRoom()) ConnectToRoomService();
}

void PlayFabManager::OnDisconnected(int code, const std::string& reason) {
  eng::Log::Line("room service disconnected (" + std::to_string(code) + "): " + backend::LogBody(reason));
  connecting_ = false;
  if (client_ && client_->inRoom()) return;  // the room connection ended; the seat is kept
  isInMaster = isInLobby = false;
  if (matchmaking_) Unreachable(reason);
}

void PlayFabManager::Unreachable(const std::string& why) {
  eng::Log::Line("room service unreachable: " + backend::LogBody(why));
  matchmaking_ = false;
  CancelInvoke("JoinRandom");
  CancelInvoke("CreateRoom");
  // With isInMaster cleared, the player's next attempt connects again instead of relying on the
  // lost session.
  isInMaster = isInLobby = false;
  if (auto* ca = Screen()) ca->ShowJoinFailed(kUnreachableMessage);
}

// Reads GameManager at the moment of the call, so mode, type and fee must be set before. The
// search filter and CreatePublicRoom's "m" both come from here, which is what lets one player's
// search match another's room.
std::string PlayFabManager::MatchValue() {
  auto& gm = GameManager::Instance();
  return std::string(ToString(gm.mode)) + std::string(ToString(gm.type)) + std::to_string(gm.payoutCoins);
}

std::string PlayFabManager::CountValue() {
  auto& gm = GameManager::Instance();
  return std::string(ToString(gm.mode)) + "/" + std::string(ToString(gm.type)) + "/" + std::to_string(gm.payoutCoins);
}

void PlayFabManager::JoinRoomAndStartGame() {
  auto& gm = GameManager::Instance();
  gm.SetUpOnlineMatch();
  matchmaking_ = true;
  OnJoinRoomCalled = false;
  creatingPrivate_ = false;
  CancelInvoke("JoinPrivate");
  if (!roomClient()) {
    Unreachable("no room service is set up");
    return;
  }
  ConnectToRoomService();
  const std::string m = MatchValue();
  CancelInvoke("JoinRandom");
  // Polls every 0.2 s until the connection and the lobby are both ready, then cancels itself and
  // sends one request. The filter is fixed when the polling starts; later changes in GameManager
  // do not alter it.
  InvokeRepeating("JoinRandom", 0.2f, 0.2f, [this, m] {
    if (!isInLobby || !isInMaster) return;
    CancelInvoke("JoinRandom");
    eng::Log::Line("Joinging Random");
    client_->SetPlayerName(RoomPlayerName());
    client_->SetSessionToken(ReadPrefText(eng::prefs(), PrefKeys::session_token));
    client_->JoinRandom(eng::net::RoomValue(m));
  });
}

// ---- private tables ------------------------------------------------------------------------

std::string PlayFabManager::NewPrivateRoomCode() {
  std::string code(8, '0');
  for (auto& c : code) c = char('0' + eng::Entropy::Range(0, 9));
  return code;
}

void PlayFabManager::ShowMatchingScreen(bool backButton) {
  auto& gm = GameManager::Instance();
  SetMyData* my = nullptr;
  if (auto* o = gm.matchPlayerObject.get()) my = o->GetComponent<SetMyData>();
  if (my) {
    my->MatchPlayer();
    if (backButton) my->setBackButton(true);
  } else {
    // With no matching screen to open, the seat count is still worked out from the type, since the
    // room handlers compare against it.
    gm.requiredPlayers = ControlAvatars::RequiredPlayersFor(int(gm.type));
  }
}

void PlayFabManager::CreatePrivateRoom() {
  auto& gm = GameManager::Instance();
  gm.JoinedByID = false;
  gm.type = MyGameType::Private;
  gm.SetUpOnlineMatch();
  matchmaking_ = true;
  OnJoinRoomCalled = false;
  // Starts the count afresh, so refusals met by an earlier table do not use up this one's tries.
  privateCodesTried_ = 0;
  CancelInvoke("JoinRandom");
  CancelInvoke("JoinPrivate");
  if (!roomClient()) {
    Unreachable("no room service is set up");
    return;
  }
  ConnectToRoomService();
  CreatePrivateRoomWithNewCode();
}

void PlayFabManager::CreatePrivateRoomWithNewCode() {
  auto& gm = GameManager::Instance();
  eng::net::CreateOptions o;
  // Seats of members who drop stay theirs and the room's calls stay kept for them: the room
  // service does both for every room, so nothing more is asked here.
  o.maxPlayers = gm.Subtype == MyGameSubType::PrivateFourPlayer ? 4 : 2;
  o.lobbyKeys = {"pc"};
  o.props["pc"] = int32_t(gm.payoutCoins);
  // The rule set travels with the room (not listed): every guest plays the host's.
  o.props[kPrivateRuleSetKey] = ToString(gm.mode);
  o.roomId = NewPrivateRoomCode();
  ++privateCodesTried_;
  eng::Log::Line("Private room name: " + o.roomId);
  // Drops a poll that still carries the previous code, so one room is requested at a time.
  CancelInvoke("CreateRoom");
  InvokeRepeating("CreateRoom", 0.05f, 0.05f, [this, o] {
    if (!isInLobby || !isInMaster || !client_) return;
    CancelInvoke("CreateRoom");
    // Marked as the request leaves, so that OnCreateFailed can tell a refused private code from a
    // refused public table.
    creatingPrivate_ = true;
    client_->Create(o);
  });
}

void PlayFabManager::JoinPrivateRoom(const std::string& roomName) {
  auto& gm = GameManager::Instance();
  gm.type = MyGameType::Private;
  gm.JoinedByID = true;
  gm.SetUpOnlineMatch();
  roomname = roomName;
  matchmaking_ = true;
  OnJoinRoomCalled = false;
  creatingPrivate_ = false;
  // Ends the timers of earlier matchmaking, which could otherwise join, create or start another
  // table while this join is under way.
  for (const char* n : {"JoinRandom", "CreateRoom", "JoinPrivate", "StartGameWithBots", "AddBots", "startGameScene"})
    CancelInvoke(n);
  eng::Log::Line("Joined by id!");
  ShowMatchingScreen(false);
  if (!roomClient()) {
    Unreachable("no room service is set up");
    return;
  }
  // A room this device still sits in (an invitation accepted while waiting elsewhere) is left
  // first; the join goes once the client is back in the lobby.
  if (client_->inRoom()) client_->Leave();
  ConnectToRoomService();
  InvokeRepeating("JoinPrivate", 0.05f, 0.05f, [this, roomName] {
    // The room is checked as well as the flags, because the flags alone do not show that an
    // earlier room has been left.
    if (!isInLobby || !isInMaster || !client_ || client_->inRoom()) return;
    CancelInvoke("JoinPrivate");
    eng::Log::Line("Trying to join room: " + roomName);
    client_->SetPlayerName(RoomPlayerName());
    client_->SetSessionToken(ReadPrefText(eng::prefs(), PrefKeys::session_token));
    client_->JoinById(roomName);
  });
}

void PlayFabManager::OnJoinRandomFailed(int code, const std::string& msg) {
  // An answer that comes after StopMatchmaking is dropped; otherwise it would create a room for a
  // player who has already gone back.
  if (!matchmaking_) return;
  if (IsUnreachable(code)) {
    Unreachable(msg);
    return;
  }
  CreatePublicRoom();
}

void PlayFabManager::CreatePublicRoom() {
  auto& gm = GameManager::Instance();
  eng::net::CreateOptions o;
  o.maxPlayers = gm.requiredPlayers;
  o.lobbyKeys = {"m", "v", "c"};
  o.props["m"] = MatchValue();
  // The creator does not apply the script here. It reads it back from the room in OnJoinedRoom
  // like the other members, so the whole table plays from one script.
  o.props["bt"] = generateBotMoves();
  // The player who begins is drawn once, by the creator, and sent with the room. Members must not
  // draw it themselves, or their devices would disagree about the first turn.
  o.props["fp"] = int32_t(eng::Random::Range(0, std::max(0, gm.requiredPlayers - 1)));
  o.props["c"] = CountValue();
  eng::Log::Line("Create Room: " + MatchValue());
  CancelInvoke("CreateRoom");
  InvokeRepeating("CreateRoom", 0.05f, 0.05f, [this, o] {
    if (!isInLobby || !isInMaster) return;
    CancelInvoke("CreateRoom");
    client_->Create(o);
  });
}

void PlayFabManager::OnCreateFailed(int code, const std::string& msg) {
  eng::Log::Line("Failed to create room");
  const bool privateTable = creatingPrivate_;
  creatingPrivate_ = false;
  if (!matchmaking_) return;
  if (IsUnreachable(code)) {
    Unreachable(msg);
    return;
  }
  // A private room whose code is taken gets a new code; a service that refuses every code ends
  // in the failure window.
  if (privateTable && privateCodesTried_ < kPrivateCodeTries) {
    CreatePrivateRoomWithNewCode();
    return;
  }
  // A public table that cannot be made: the player sees the failure and may try again.
  matchmaking_ = false;
  if (auto* ca = Screen()) ca->ShowJoinFailed();
}

void PlayFabManager::OnJoinFailed(int code, const std::string& msg) {
  eng::Log::Line("Failed to join room");
  if (!matchmaking_) return;
  if (IsUnreachable(code)) {
    Unreachable(msg);
    return;
  }
  if (GameManager::Instance().type == MyGameType::Private) {
    // Full, closed or gone: the guest is told, not sent elsewhere.
    matchmaking_ = false;
    if (auto* ca = Screen()) ca->ShowJoinFailed("This room cannot be joined.");
  } else {
    FacebookManager::startRandomGame();
  }
}

void PlayFabManager::OnCreatedRoom() {
  eng::Log::Line("OnCreatedRoom");
  creatingPrivate_ = false;
  auto& gm = GameManager::Instance();
  // Has to be set before OnJoinedRoom looks at it: that method hides the back button and records
  // the members as opponents when roomOwner is false.
  roomOwner = gm.roomOwner = true;
  gm.currentPlayersCount = 1;
  if (auto* ca = Screen()) ca->updateRoomID(client_->room().id);
}

void PlayFabManager::OnJoinedRoom() {
  // The room object is renewed on each join, but a repeated join stops at the next line, so the
  // seats and the count set up by the first one stay.
  SetRoom(std::make_shared<lobby::ClientMatchRoom>(client_));
  if (OnJoinRoomCalled) return;
  auto& gm = GameManager::Instance();
  const auto& r = client_->room();
  if (auto bt = r.props.find("bt"); bt != r.props.end() && bt->second.IsString()) extractBotMoves(bt->second.Str());
  auto fp = r.props.find("fp");
  gm.firstPlayerInGame = fp != r.props.end() ? fp->second.Int(0) : 0;
  // Bounds the value read from the room: with 2 seats, 0 and 1 are kept, while 2 or -1 becomes 0.
  // If requiredPlayers is 0, the one accepted value is 0.
  if (gm.firstPlayerInGame < 0 || gm.firstPlayerInGame >= std::max(1, gm.requiredPlayers)) gm.firstPlayerInGame = 0;
  eng::Log::Line("Players in room " + std::to_string(r.members.size()));
  if (gm.type == MyGameType::Private)
    if (auto rs = r.props.find(kPrivateRuleSetKey); rs != r.props.end() && rs->second.IsString())
      if (auto mode = ParseMyGameMode(rs->second.Str())) gm.mode = *mode;
  // This is the local player; the others come in through ReportArrival once their pictures have
  // been fetched or replaced by a blank.
  gm.currentPlayersCount = 1;
  if (auto* ca = Screen()) {
    ca->setCancelButton();
    if (gm.type == MyGameType::Private && r.maxPlayers > 0) ca->ShowSeatsOf(r.maxPlayers);
  }
  if (r.members.size() <= 1) {
    gm.roomOwner = true;
    WaitForNewPlayer();
  } else if (int(r.members.size()) >= gm.requiredPlayers && r.IsMaster()) {
    CloseRoom();
  }
  if (!roomOwner) {
    if (auto* b = gm.backButtonMatchPlayers.get()) b->SetActive(false);
    for (auto& m : r.members) {
      if (m.number == r.me) continue;
      // getOpponentData writes the id before it returns, so the next GetFirstFreeSlot moves on:
      // two people already present take slots 0 and 1.
      getOpponentData(DisplayPart(m.name), match::IdOfRoomPlayerName(m.name), GetFirstFreeSlot());
    }
  }
  OnJoinRoomCalled = true;
}

int PlayFabManager::GetFirstFreeSlot() const {
  auto& gm = GameManager::Instance();
  for (int i = 0; i < 3; ++i)
    if (gm.opponentsIDs[size_t(i)].empty()) return i;
  return 0;
}

void PlayFabManager::getOpponentData(const std::string& playername, const std::string& id, int index) {
  if (index < 0 || index >= 3) return;
  auto& gm = GameManager::Instance();
  for (auto* n : {&gm.Name1, &gm.Name2, &gm.Name3})
    if (n->size() <= 1) *n = playername;
  gm.opponentsNames[size_t(index)] = playername;
  gm.opponentsIDs[size_t(index)] = id;
  StartTask(FetchOpponent(id, index));
}

// The id is taken by value because the coroutine goes on after its caller has returned, when a
// referenced string could be gone.
eng::Task PlayFabManager::FetchOpponent(std::string id, int index) {
  eng::Picture pic;
  if (eng::net::HttpClient::CurrentOrNull()) {
    auto reply = backend::DownloadPicture(StaticStrings::PicURl() + "Profile/pp" + eng::net::PercentEncode(id) + ".jpg");
    backend::PictureAnswer a = co_await reply;
    if (a.ok()) pic = a.picture;
  }
  if (!pic) pic = eng::Canvas(64, 64).Done("blank");
  auto& gm = GameManager::Instance();
  // The slot may have been emptied or given to another player meanwhile.
  if (gm.opponentsIDs[size_t(index)] == id) gm.opponentsAvatars[size_t(index)] = pic;
  ReportArrival(index, id);
}

void PlayFabManager::ReportArrival(int index, const std::string& id) {
  if (auto* ca = Screen()) {
    ca->PlayerJoined(index, id);
  } else if (ControlAvatars::CountArrival(id)) {
    ControlAvatars::AfterArrival();
  }
}

void PlayFabManager::OnMemberEntered(const eng::net::RoomMember& m) {
  auto& gm = GameManager::Instance();
  const std::string id = match::IdOfRoomPlayerName(m.name);
  // A member coming back after a drop already has its seat.
  if (std::find(gm.opponentsIDs.begin(), gm.opponentsIDs.end(), id) != gm.opponentsIDs.end()) return;
  if (gm.gameSceneStarted) return;
  CancelInvoke("StartGameWithBots");
  const auto& r = client_->room();
  eng::Log::Line("  New Player  " + m.name + " " + std::to_string(r.members.size()));
  if (int(r.ActiveCount()) >= gm.requiredPlayers && r.IsMaster()) CloseRoom();
  if (auto* ca = Screen())
    if (auto* b = ca->startButtonPrivate.get())
      if (auto* btn = b->button()) btn->interactable = true;
  getOpponentData(DisplayPart(m.name), id, GetFirstFreeSlot());
}

void PlayFabManager::OnMemberLeft(const eng::net::RoomMember& m, bool inactive) {
  // A dropped member keeps its seat until it comes back or leaves for good.
  if (inactive) return;
  auto& gm = GameManager::Instance();
  // Set even when the match is running or no matching screen exists; what follows the next check
  // concerns the waiting table alone.
  gm.opponentDisconnected = true;
  gm.invitationID.clear();
  auto* ca = Screen();
  if (!ca || gm.gameSceneStarted) return;
  eng::Log::Line("PLAYER DISCONNECTED " + m.name);
  // Two active members are the least a private match starts with, the same limit that
  // startGameScene applies.
  if (auto* b = ca->startButtonPrivate.get())
    if (auto* btn = b->button()) btn->interactable = client_->room().ActiveCount() >= 2;
  const std::string id = match::IdOfRoomPlayerName(m.name);
  // Free slots hold an empty id, so a member without an id must not be compared: it would match
  // them and empty seats would be reported as disconnected.
  for (int i = 0; i < 3; ++i)
    if (!id.empty() && gm.opponentsIDs[size_t(i)] == id) ca->PlayerDisconnected(i);
}

void PlayFabManager::OnMasterChanged(int master) {
  auto& gm = GameManager::Instance();
  if (Screen() && gm.type == MyGameType::Private && !gm.gameSceneStarted) {
    // The host of a private table went: the table ends for everyone still waiting.
    matchmaking_ = false;
    for (const char* n : {"startGameScene", "StartGameWithBots"}) CancelInvoke(n);
    client_->Leave();
    Screen()->ShowJoinFailed("Room closed");
    return;
  }
  // The wait for computer players is a timer on the master's device and is lost with it, so the
  // new master starts its own.
  if (client_->room().me == master) WaitForNewPlayer();
}

void PlayFabManager::OnRoomEvent(int code, int sender) {
  if (code == kStartGame || code == kBeginPrivateGame) {
    LoadGameScene();
  } else if (code == kStartWithBots) {
    // The master raised this event in AddBots and seats its computer players one by one in
    // BotArrives; acting on its own event would fill those slots at once.
    if (!client_ || sender == client_->room().me) return;
    LoadBots();
    // The master fills the free seats with computer players; the others hold those seats too, by
    // the same ids ("_BOT" + slot), so that every device builds the same table. Their names and
    // pictures come from the master at the start of the match.
    auto& gm = GameManager::Instance();
    for (int i = 0; i <= gm.requiredPlayers - 2 && i < 3; ++i) {
      const auto slot = size_t(i);
      if (!gm.opponentsIDs[slot].empty()) continue;
      gm.opponentsIDs[slot] = "_BOT" + std::to_string(i);
      gm.opponentsNames[slot] = "Computer " + std::to_string(i + 1);
      ReportArrival(i, gm.opponentsIDs[slot]);
    }
  }
}

void PlayFabManager::OnLeftRoom() {
  // Lets the next OnJoinedRoom do its full set-up instead of treating the join as a repeat.
  OnJoinRoomCalled = false;
  roomOwner = false;
  auto& gm = GameManager::Instance();
  gm.roomOwner = false;
  eng::Log::Line("OnLeftRoom called");
  for (const char* n : {"StartGameWithBots", "AddBots", "startGameScene"}) CancelInvoke(n);
  SetRoom(nullptr);
  gm.resetAllData();
}

void PlayFabManager::CloseRoom() {
  if (client_ && client_->inRoom() && client_->room().IsMaster()) client_->SetProperties({}, false, false);
}

void PlayFabManager::StartGame() {
  CloseRoom();
  CancelInvoke("StartGameWithBots");
  // A second call restarts the 3 s instead of adding a second start.
  CancelInvoke("startGameScene");
  Invoke("startGameScene", 3.f, [this] { startGameScene(); });
}

void PlayFabManager::startGameScene() {
  auto& gm = GameManager::Instance();
  if (!client_ || !client_->inRoom()) return;
  if (gm.type == MyGameType::Private && client_->room().ActiveCount() < 2) {
    // Everyone else left during the last 3 s: the table opens again for the host to wait on.
    if (client_->room().IsMaster()) client_->SetProperties({}, true, true);
    return;
  }
  // A private table starts with whoever is there, at least two by the check above; a public one
  // needs its seats counted up to requiredPlayers.
  if (gm.currentPlayersCount >= gm.requiredPlayers || gm.type == MyGameType::Private) {
    // The others are told first, then this device loads the scene itself without waiting for the
    // event to come back.
    client_->RaiseEvent(gm.type == MyGameType::Private ? kBeginPrivateGame : kStartGame, {});
    LoadGameScene();
  } else if (client_->room().IsMaster()) {
    WaitForNewPlayer();
  }
}

void PlayFabManager::WaitForNewPlayer() {
  auto& gm = GameManager::Instance();
  // Only while the table is being filled: a master change during the match starts no wait.
  if (!matchmaking_ || gm.gameSceneStarted) return;
  if (!client_ || !client_->inRoom() || !client_->room().IsMaster() || gm.type == MyGameType::Private) return;
  CancelInvoke("StartGameWithBots");
  Invoke("StartGameWithBots", StaticStrings::WaitTimeUntilStartWithBots, [this] { StartGameWithBots(); });
}

void PlayFabManager::StartGameWithBots() {
  if (!client_ || !client_->inRoom()) return;
  if (!client_->room().IsMaster()) {
    eng::Log::Line("Not Master client");
    return;
  }
  if (client_->room().ActiveCount() < GameManager::Instance().requiredPlayers) LoadBots();
}

void PlayFabManager::LoadBots() {
  y = e = 0;
  // 100 marks a place not used yet. Resetting the lists and their positions lets a new table draw
  // from the full choice of pictures and names again.
  dexes.assign(6, 100);
  dexe.assign(6, 100);
  eng::Log::Line("Close room - add bots");
  // Closing comes before the 3 s delay, so that new people are not let in while the free seats are
  // about to be filled.
  CloseRoom();
  if (client_ && client_->inRoom() && client_->room().IsMaster() && botStatus == 1) {
    CancelInvoke("AddBots");
    Invoke("AddBots", 3.f, [this] { AddBots(); });
  }
}

void PlayFabManager::AddBots() {
  eng::Log::Line("Add Bots with delay");
  auto& gm = GameManager::Instance();
  if (!client_ || !client_->inRoom()) return;
  // Checked again because a member may have come back during the delay.
  if (client_->room().ActiveCount() >= gm.requiredPlayers) return;
  client_->RaiseEvent(kStartWithBots, {});
  for (int i = 0; i <= gm.requiredPlayers - 2 && i < 3; ++i)
    if (gm.opponentsIDs[size_t(i)].empty()) StartTask(BotArrives(i));
}

eng::Task PlayFabManager::BotArrives(int slot) {
  // Slot 0 arrives within about 0.9 s, slot 1 after 1 to 1.9 s and slot 2 after 2 to 2.9 s, so the
  // computer players come in slot order.
  co_await eng::Wait(float(slot) + eng::Random::Range(0.f, 0.9f));
  auto& gm = GameManager::Instance();
  if (!gm.opponentsIDs[size_t(slot)].empty() || gm.gameSceneStarted) co_return;  // a person took it
  TakeAvatars();
  // Draws an index that is not in taken and writes it over the next 100. When the list is shorter
  // than the number of computer players, the 1000 tries run out and the last index drawn is used
  // again: with two pictures and three computer players, one picture repeats.
  auto draw = [](int count, std::vector<int>& taken, int& next) {
    // An empty list gives 0, which the code below does not use as an index, since it checks for
    // the empty list itself.
    if (count <= 0) return 0;
    int v = 0;
    for (int tries = 0; tries < 1000; ++tries) {
      v = eng::Random::Range(0, count - 1);
      if (std::find(taken.begin(), taken.end(), v) == taken.end()) break;
    }
    if (next < int(taken.size()) && taken[size_t(next)] == 100) taken[size_t(next++)] = v;
    return v;
  };
  const auto i = size_t(slot);
  if (!avatarSprites.empty()) {
    int a = draw(int(avatarSprites.size()), dexes, y);
    gm.opponentsAvatars[i] = avatarSprites[size_t(a)];
    gm.opponentsAvatarsIndex[i] = a;
  }
  gm.opponentsIDs[i] = "_BOT" + std::to_string(slot);
  // Names have their own list and position, apart from those of the pictures, so a picture's index
  // does not block the same index among the names.
  int n = draw(int(gm.botsName.size()), dexe, e);
  const std::string name = gm.botsName.empty() ? "Computer " + std::to_string(slot + 1) : gm.botsName[size_t(n)];
  gm.opponentsNames[i] = name;
  (slot == 0 ? gm.Name1 : slot == 1 ? gm.Name2 : gm.Name3) = name;
  eng::Log::Line("Name: " + name);
  ReportArrival(slot, gm.opponentsIDs[i]);
}

void PlayFabManager::StopMatchmaking() {
  // Cleared before Leave, so that OnLeftLobby does not connect again and late refusals show no
  // failure window.
  matchmaking_ = false;
  for (const char* n : {"JoinRandom", "CreateRoom", "JoinPrivate", "StartGameWithBots", "AddBots", "startGameScene"})
    CancelInvoke(n);
  if (room_) room_->SetBackgroundTimeout(StaticStrings::photonDisconnectTimeoutLong);
  if (client_ && client_->inRoom()) client_->Leave();
}

void PlayFabManager::CloseGame() {
  auto& p = engine().prefs();
  // A missing key counts as 1, so the first match closed stores 2.
  p.SetInt(PrefKeys::GamesPlayed, p.GetInt(PrefKeys::GamesPlayed, 1) + 1);
  matchmaking_ = false;
  if (client_ && client_->inRoom()) client_->Leave();
  // Reset here as well as in OnLeftRoom, since there may be no room to leave and then nothing
  // would call that handler.
  roomOwner = false;
  auto& gm = GameManager::Instance();
  gm.roomOwner = false;
  gm.resetAllData();
  engine().LoadScene("MenuScene");
}
