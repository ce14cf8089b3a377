// Whole online matches between two or four devices in one process: each device is its own engine
// with its own game state, room-service manager and backend, and they talk through a loopback
// room that delays every message by a seeded 0-500 ms, keeping each sender's order as a room does.
// People's seats are played by taps on each device's own screen; computer seats by the room's
// master. After every move the rules-core position is the same on every device, and every match
// ends with the same places everywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticGameVariablesController.h"
#include "config/StaticStrings.h"
#include "lobby/PlayFabManager.h"
#include "match/GameFinishWindowController.h"
#include "match/GameGUIController.h"
#include "match/LudoGameController.h"
#include "match/MatchContext.h"
#include "match/MatchRoom.h"
#include "match/MatchScreen.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Ui.h"
#include "platform/net/LoopbackHttp.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPawnController.h"
#include "rules/Position.h"
#include "rules/GameDiceController.h"
#include "rules/Seats.h"

namespace {

constexpr char kBase[] = "http://backend.test/";

// ---- the loopback room ----------------------------------------------------------------------

class LoopHub;

class LoopRoom : public match::IMatchRoom {
 public:
  LoopRoom(LoopHub& hub, int member, std::string name) : hub_(hub), member_(member), name_(std::move(name)) {}
  void RaiseEvent(uint8_t code, const match::EventContent& content, bool) override;
  void RemoteCall(const std::string& name, match::CallTarget, const std::vector<match::CallArg>& args) override;
  bool IsMasterClient() const override;
  std::string MasterName() const override;
  std::string LocalPlayerName() const override { return name_; }
  std::vector<std::string> MemberNames() const override;
  int ConnectedPlayers() const override;
  void SetBackgroundTimeout(float) override {}
  void LeaveRoom() override;
  int Subscribe(EventHandler e, CallHandler c) override {
    subs_[++next_] = {std::move(e), std::move(c)};
    return next_;
  }
  void Unsubscribe(int id) override { subs_.erase(id); }

  void Event(uint8_t code, const match::EventContent& c, const match::RoomSender& from) {
    auto copy = subs_;
    for (auto& [id, s] : copy)
      if (s.first) s.first(code, c, from);
  }
  void Call(const std::string& n, const std::vector<match::CallArg>& a, const match::RoomSender& from) {
    auto copy = subs_;
    for (auto& [id, s] : copy)
      if (s.second) s.second(n, a, from);
  }
  int member() const { return member_; }
  bool present = true;

 private:
  LoopHub& hub_;
  int member_;
  std::string name_;
  std::map<int, std::pair<EventHandler, CallHandler>> subs_;
  int next_ = 0;
};

class LoopHub {
 public:
  explicit LoopHub(unsigned seed) : rng_(seed) {}
  std::vector<std::shared_ptr<LoopRoom>> members;  // in joining order: the earliest present is master
  double now = 0;

  std::shared_ptr<LoopRoom> Join(const std::string& name) {
    members.push_back(std::make_shared<LoopRoom>(*this, int(members.size()) + 1, name));
    return members.back();
  }
  const LoopRoom* Master() const {
    for (auto& m : members)
      if (m->present) return m.get();
    return nullptr;
  }
  void Send(const LoopRoom& from, bool call, uint8_t code, match::EventContent content, std::string name,
            std::vector<match::CallArg> args) {
    std::uniform_real_distribution<double> delay(0, 0.5);
    for (auto& to : members) {
      if (to.get() == &from || !to->present) continue;
      // Each sender's messages reach a member in the order they were sent.
      double& last = last_[{from.member(), to->member()}];
      const double at = std::max(now + delay(rng_), last);
      last = at;
      pending_.push_back({at, seq_++, to->member(), {from.member(), from.LocalPlayerName()}, call, code,
                          content, name, args});
    }
  }
  // Delivers what is due for one member (called in that device's engine).
  void DeliverDue(LoopRoom& to) {
    for (;;) {
      auto best = pending_.end();
      for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->to == to.member() && it->at <= now && (best == pending_.end() || it->at < best->at ||
                                                        (it->at == best->at && it->seq < best->seq)))
          best = it;
      if (best == pending_.end()) return;
      Msg m = std::move(*best);
      pending_.erase(best);
      if (!to.present) continue;
      if (m.call)
        to.Call(m.name, m.args, m.from);
      else
        to.Event(m.code, m.content, m.from);
    }
  }
  size_t Pending() const { return pending_.size(); }

 private:
  struct Msg {
    double at;
    uint64_t seq;
    int to;
    match::RoomSender from;
    bool call;
    uint8_t code;
    match::EventContent content;
    std::string name;
    std::vector<match::CallArg> args;
  };
  std::mt19937 rng_;
  std::map<std::pair<int, int>, double> last_;
  std::vector<Msg> pending_;
  uint64_t seq_ = 0;
};

void LoopRoom::RaiseEvent(uint8_t code, const match::EventContent& content, bool) {
  hub_.Send(*this, false, code, content, {}, {});
}
void LoopRoom::RemoteCall(const std::string& name, match::CallTarget, const std::vector<match::CallArg>& args) {
  hub_.Send(*this, true, 0, std::monostate{}, name, args);
}
bool LoopRoom::IsMasterClient() const { return hub_.Master() == this; }
std::string LoopRoom::MasterName() const {
  auto* m = hub_.Master();
  return m ? m->LocalPlayerName() : std::string();
}
std::vector<std::string> LoopRoom::MemberNames() const {
  std::vector<std::string> out;
  for (auto& m : hub_.members)
    if (m->present) out.push_back(m->LocalPlayerName());
  return out;
}
int LoopRoom::ConnectedPlayers() const { return int(MemberNames().size()); }
void LoopRoom::LeaveRoom() { present = false; }

// ---- one device ---------------------------------------------------------------------------------

// Plays the device's own seat: taps its dice, then one of its highlighted pawns.
class Tapper : public eng::Behaviour {
 public:
  std::mt19937 rng{1};
  eng::Handle<eng::ScreenObject> dice;
  std::vector<eng::Handle<eng::ScreenObject>> pawns;
  int waitFrames = 0;
  void Update() override {
    if (waitFrames > 0) {
      --waitFrames;
      return;
    }
    waitFrames = int(rng() % 12);
    if (auto* d = dice.get(); d && d->activeInHierarchy() && d->button() && d->button()->interactable) {
      eng::Tap(d);
      return;
    }
    std::vector<eng::ScreenObject*> can;
    for (auto& h : pawns)
      if (h && h->button() && h->button()->interactable && h->activeInHierarchy()) can.push_back(h.get());
    if (!can.empty()) eng::Tap(can[rng() % can.size()]);
  }
};

// The position after every move, as this device's rules core sees it (whose turn it is and the
// six count left out: the devices change turns at different moments).
class Recorder : public rules::IRuleObserver {
 public:
  LudoGameController* ludo = nullptr;
  std::vector<uint64_t> hashes;
  std::vector<std::string> described;
  std::vector<std::string> events;
  void DiceShown(const GameDiceController&, int value) override { events.push_back("dice " + std::to_string(value) + " seat " + std::to_string(GameManager::Instance().currentPlayer ? ludo->MatchHost()->GetCurrentPlayerIndex() : -1)); }
  void MoveStarted(const LudoPawnController& pw, int value, bool local) override { events.push_back("move seat " + std::to_string(pw.playerIndex) + " pawn " + std::to_string(pw.index) + " by " + std::to_string(value) + (local ? " local" : "")); }
  void Landed(const LudoPawnController&) override {
    for (auto& seat : GameManager::Instance().playerObjects)
      for (int i = 0; i < int(seat->pawns.size()); ++i)
        if (auto* p = rules::PawnOf(*seat, i); p && p->IsMoving()) return;
    auto p = ludo->Snapshot();
    p.turn = 0;
    p.sixCount = 0;
    hashes.push_back(rules::Hash(p));
    described.push_back(rules::Describe(p));
    events.push_back("LANDED " + std::to_string(hashes.size() - 1));
  }
};

struct Device {
  std::unique_ptr<eng::Engine> e;
  std::unique_ptr<eng::net::LoopbackHttp> http;
  std::shared_ptr<LoopRoom> room;
  LudoGameController* ludo = nullptr;
  GameGUIController* gui = nullptr;
  match::MatchScreen screen;
  Recorder recorder;
  std::string id;
};

struct TableSpec {
  const char* name;
  MyGameMode mode;
  int seats;
  int people;
  unsigned seed;
};

class ManyDevices : public ::testing::TestWithParam<TableSpec> {
 protected:
  std::vector<std::unique_ptr<Device>> devices;
  std::unique_ptr<LoopHub> hub;
  std::vector<std::string> notes;

  void SetUp() override {
    eng::Log::SetStderr(false);
    eng::Settings::Global().Clear();
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = kBase;
  }
  void TearDown() override {
    devices.clear();
    StaticStrings::ResetDefaults();
  }

  void Build(const TableSpec& t) {
    hub = std::make_unique<LoopHub>(t.seed);
    // Seat ids: the people "p-0".., the computer seats "_BOT0".. (sorted first, as ids sort).
    std::vector<std::string> ids;
    for (int i = 0; i < t.people; ++i) ids.push_back("p-" + std::to_string(i));
    for (int i = 0; i < t.seats - t.people; ++i) ids.push_back(std::to_string(100 + i) + "_BOT");
    for (int k = 0; k < t.people; ++k) {
      auto d = std::make_unique<Device>();
      d->e = std::make_unique<eng::Engine>(eng::Engine::Options{t.seed * 10 + unsigned(k) + 1, {}, false});
      d->id = ids[size_t(k)];
      d->room = hub->Join("Person " + std::to_string(k) + "|" + d->id);
      devices.push_back(std::move(d));
    }
    for (auto& dp : devices) {
      auto& d = *dp;
      eng::Engine::Use use(*d.e);
      d.http = std::make_unique<eng::net::LoopbackHttp>(*d.e);
      d.http->SetFallback([](const eng::net::HttpRequest& r) -> std::optional<eng::net::HttpResult> {
        eng::net::HttpResult ok;
        ok.status = 200;
        if (r.url.find("api/join/game") != std::string::npos)
          ok.body = R"({"notice":"Coin Updated","totalcoin":"900"})";
        else if (r.url.find("api/gameplay/status") != std::string::npos)
          ok.body = R"({"notice":"User Win Status Update","totalcoin":"1800"})";
        else
          ok.body = R"({"notice":"History Added"})";
        return ok;
      });
      d.e->prefs().SetString(PrefKeys::PID, d.id);
      d.e->prefs().SetString(PrefKeys::N, d.room->LocalPlayerName().substr(0, d.room->LocalPlayerName().find('|')));
      d.e->prefs().SetInt(PrefKeys::EN, 500);
      d.e->RegisterScene("MenuScene", [](eng::Engine& en) { en.CreateRoot("MenuScene"); });
      auto& gm = GameManager::Instance();
      gm.isPlayingWithComputer = true;
      gm.mode = t.mode;
      gm.type = t.seats == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
      gm.requiredPlayers = t.seats;
      gm.payoutCoins = 500;
      gm.firstPlayerInGame = int(t.seed % unsigned(t.seats));
      int slot = 0;
      for (auto& other : ids) {
        if (other == d.id) continue;
        gm.opponentsIDs[size_t(slot)] = other;
        gm.opponentsNames[size_t(slot)] = "Name of " + other;
        ++slot;
      }
      auto* statics = d.e->CreateRoot("StaticGameVariablesContainer");
      statics->AddComponent<StaticGameVariablesController>();
      PlayFabManager::Ensure(*d.e)->SetRoom(d.room);
    }
    for (auto& dp : devices) {
      auto& d = *dp;
      eng::Engine::Use use(*d.e);
      auto* root = d.e->CreateRoot("GameScene");
      root->FillParent();
      match::AttachMatchContext(root, PlayFabManager::Instance()->GameContext());
      rules::BoardLook look;
      auto board = rules::BuildBoardObjects(root, look);
      d.ludo = match::AttachLudoController(root, board);
      d.screen = match::BuildMatchScreen(root, board, d.ludo);
      d.gui = d.screen.gui.get();
      d.recorder.ludo = d.ludo;
      d.ludo->observer = &d.recorder;
      auto* tapper = root->CreateChild("Tapper")->AddComponent<Tapper>();
      tapper->rng.seed(t.seed + unsigned(d.room->member()));
      tapper->dice = d.gui->PlayersDices[0];
      tapper->pawns = d.gui->PlayersPawns[0].objectsArray;
    }
  }

  bool AllOver() const {
    for (auto& d : devices)
      if (!d->gui || !d->gui->FinishWindowActive) return false;
    return true;
  }

  // Steps every device frame by frame until every finish window is shown (or a bound).
  void Play(double maxSeconds) {
    const float dt = 1.0f / 30;
    while (!AllOver() && hub->now < maxSeconds) {
      hub->now += dt;
      for (auto& d : devices) {
        {
          eng::Engine::Use use(*d->e);
          hub->DeliverDue(*d->room);
        }
        d->e->Frame(dt);
      }
      for (auto& line : eng::Log::Last(100000))
        if (line.find("dropped") != std::string::npos || line.find("refused") != std::string::npos)
          if (notes.size() < 40) notes.push_back(std::to_string(hub->now) + " " + line);
      eng::Log::Clear();
    }
  }
};

TEST_P(ManyDevices, PlayTheSameMatchEverywhere) {
  const auto& t = GetParam();
  Build(t);
  Play(4000);
  auto state = [&] {
    std::string out = "after " + std::to_string(hub->now) + " s:";
    for (auto& d : devices)
      out += "\n  " + d->id + " seat " + std::to_string(d->gui->myIndex) + " current " +
             std::to_string(d->gui->currentPlayerIndex) + " over " + std::to_string(d->gui->FinishWindowActive) +
             " active " + std::to_string(d->gui->ActivePlayersInRoom) + " waiting " +
             std::to_string(d->gui->WaitingMessages()) + " moves " + std::to_string(d->recorder.hashes.size()) +
             " finished " + std::to_string(d->gui->playersFinished.size());
    for (auto& n : notes) out += "\n  " + n;
    return out;
  };
  ASSERT_TRUE(AllOver()) << "the match did not end within the bound on every device; " << state();
  // The same moves in the same order: the same position after each one.
  const auto& first = devices[0]->recorder.hashes;
  EXPECT_GT(first.size(), 10u) << state();
  for (size_t k = 1; k < devices.size(); ++k) {
    const auto& other = devices[k]->recorder.hashes;
    for (size_t i = 0; i < std::min(other.size(), first.size()); ++i)
      if (other[i] != first[i]) {
        std::printf("first difference at %zu:\n%s\n%s\n", i, devices[0]->recorder.described[i].c_str(), devices[k]->recorder.described[i].c_str());
        for (size_t d = 0; d < 2; ++d) {
          auto& ev = devices[d == 0 ? 0 : k]->recorder.events;
          size_t at = 0;
          for (size_t j = 0; j < ev.size(); ++j) if (ev[j] == "LANDED " + std::to_string(i)) at = j;
          std::printf("device %zu:\n", d);
          for (size_t j = at >= 12 ? at - 12 : 0; j <= at; ++j) std::printf("  %s\n", ev[j].c_str());
        }
        break;
      }
    ASSERT_EQ(other.size(), first.size()) << "device " << k << " saw another number of moves" << state();
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(other[i], first[i]) << "device " << k << " after move " << i;
  }
  // The same places everywhere.
  for (size_t k = 1; k < devices.size(); ++k)
    EXPECT_EQ(devices[k]->screen.finish->rowIds, devices[0]->screen.finish->rowIds) << "device " << k;
  long held = 0, heldTurns = 0;
  for (auto& d : devices) {
    held += d->gui->HeldMessages();
    heldTurns += d->gui->HeldTurnMessages();
  }
  // The race of a turn message overtaking a replayed move that is still walking happened here
  // (and the turn waited for the landing).
  EXPECT_GT(heldTurns, 0);
  RecordProperty("held", std::to_string(held));
  std::string places;
  for (auto& id : devices[0]->screen.finish->rowIds) places += id + " ";
  std::printf("%s: %.0f s, %zu moves, %ld held (%ld turn messages), places %s\n", t.name, hub->now, first.size(), held,
              heldTurns, places.c_str());
}

// The room is served between frames too (a headless device polls it while it waits for its next
// command), so the master's buffered seat names can reach a device whose game screen exists but has
// not started yet. They wait for the start: the device's own seat keeps its player id, and the
// match is played to its end as everywhere.
using ManyDevicesEarlyNames = ManyDevices;
TEST_F(ManyDevicesEarlyNames, NamesHeardBeforeTheScreenStartsKeepTheLocalSeatsId) {
  Build(TableSpec{"ClassicFourPeople", MyGameMode::Classic, 4, 4, 4});
  devices[0]->e->Frame(1.0f / 30);  // the master starts and sends the names
  hub->now += 1;
  for (size_t k = 1; k < devices.size(); ++k) {
    eng::Engine::Use use(*devices[k]->e);
    hub->DeliverDue(*devices[k]->room);
  }
  Play(4000);
  for (auto& d : devices) {
    auto* seat = d->gui->SeatAt(d->gui->myIndex);
    ASSERT_NE(seat, nullptr) << d->id;
    EXPECT_EQ(seat->id, d->id);
    std::set<std::string> ids;
    for (auto& s : d->gui->playerObjects) ids.insert(s->id);
    EXPECT_EQ(ids.size(), 4u) << d->id;
    EXPECT_EQ(ids.count(""), 0u) << d->id;
  }
  ASSERT_TRUE(AllOver());
  for (size_t k = 1; k < devices.size(); ++k)
    EXPECT_EQ(devices[k]->screen.finish->rowIds, devices[0]->screen.finish->rowIds) << "device " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ManyDevices,
    ::testing::Values(TableSpec{"ClassicTwoPeople", MyGameMode::Classic, 2, 2, 1},
                      TableSpec{"QuickTwoPeople", MyGameMode::Quick, 2, 2, 2},
                      TableSpec{"MasterTwoPeople", MyGameMode::Master, 2, 2, 3},
                      TableSpec{"ClassicFourPeople", MyGameMode::Classic, 4, 4, 4},
                      TableSpec{"QuickTwoPeopleTwoComputers", MyGameMode::Quick, 4, 2, 5},
                      TableSpec{"MasterThreePeopleOneComputer", MyGameMode::Master, 4, 3, 6},
                      TableSpec{"ClassicTwoPeopleTwoComputers", MyGameMode::Classic, 4, 2, 7},
                      // A computer seat granted a roll while its last walks end (once announced a move it did not make).
                      TableSpec{"ClassicTwoPeopleTwoComputersRollWhileWalking", MyGameMode::Classic, 4, 2, 33}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
