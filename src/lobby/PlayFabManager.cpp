#include "lobby/PlayFabManager.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticGameVariablesController.h"
#include "config/StaticStrings.h"
#include "match/PeerProtocol.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Text.h"
#include "platform/engine/Log.h"

namespace {

constexpr char kPlaceholderName[] = "Player";
constexpr uint8_t kReadyToPlay = 179;

// Dice positions of the script that are always a six.
constexpr int kFixedSixes[] = {3, 6, 14, 21, 25, 26, 30, 36, 37, 40, 44, 45, 49, 55, 56};

eng::Handle<PlayFabManager>& Live() {  // the running engine's manager
  return eng::Engine::CurrentService<eng::Handle<PlayFabManager>>();
}

std::string Decimal(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", double(v));  // "." whatever the locale of the C library
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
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
  ForgetPlayer();
  e.prefs().DeleteAll();
  e.LoadScene("LoginSplash");
  // The start screen makes a new manager; this one no longer answers Instance().
  if (Live().get() == this) Live().reset();
  gm.playfabManager.reset();
  e.Destroy(object());
}

void PlayFabManager::ForgetPlayer() {
  PlayFabId.clear();
  authToken.clear();
  roomOwner = false;
  SetRoom(nullptr);
  GameManager::Instance().ForgetPlayer();
}

void PlayFabManager::OnDestroy() {
  SetRoom(nullptr);
  if (Live().get() == this || !Live()) Live().reset();
}

void PlayFabManager::TakeAvatars() {
  if (!avatarSprites.empty()) return;
  if (auto* o = engine().Find("StaticGameVariablesContainer"))
    if (auto* s = o->GetComponent<StaticGameVariablesController>()) avatarSprites = s->avatars;
}

void PlayFabManager::SetRoom(std::shared_ptr<match::IMatchRoom> room) {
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
    if (std::find(std::begin(kFixedSixes), std::end(kFixedSixes), i) != std::end(kFixedSixes)) {
      v = 6;
    } else {
      v = eng::Random::Range(1, 6);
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
  const float lo = std::max(gm.playerTime / 10, 1.5f), hi = gm.playerTime * 0.125f;
  for (int i = 0; i < 100; ++i) {
    if (i) delays += ",";
    delays += Decimal(eng::Random::Range(lo, hi));
  }
  std::string script = values + ";" + delays;
  eng::Log::Line("BotMoves   " + script);
  return script;
}

bool PlayFabManager::extractBotMoves(const std::string& data) {
  auto parts = Split(data, ';');
  if (parts.size() < 2) return false;
  std::vector<int> values;
  std::vector<float> delays;
  for (auto& f : Split(parts[0], ',')) {
    int v = 0;
    auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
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
  extractBotMoves(generateBotMoves());
  gm.requiredPlayers = gm.type == MyGameType::TwoPlayer ? 2 : 4;
  eng::Log::Line("Required Player    " + std::to_string(gm.requiredPlayers));
  TakeAvatars();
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
  if (gm.gameSceneStarted) return;
  gm.gameSceneStarted = true;
  engine().LoadScene(gm.GameScene);
}
