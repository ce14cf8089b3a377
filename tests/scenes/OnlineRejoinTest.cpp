// Two devices of their own engines meet at a two-seat table over the in-process room service and
// play on the client's real game screen; then one device's connection drops (and comes back), its
// route goes for longer than the wait, or its player leaves for good. What each device shows and
// records, with the room adapter and the room client under the screen as the game runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "lobby/PlayFabManager.h"
#include "match/GameFinishWindowController.h"
#include "match/GameGUIController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/LoopbackHttp.h"
#include "platform/net/LoopbackRoom.h"
#include "scenes/Scenes.h"

namespace {

constexpr float kDt = 1.0f / 30;
constexpr char kBase[] = "http://backend.test/";

struct Device {
  std::unique_ptr<eng::Engine> e;
  std::unique_ptr<eng::net::LoopbackHttp> http;
  std::string id;
  template <class F>
  auto On(F f) {
    eng::Engine::Use u(*e);
    return f();
  }
  GameGUIController* gui() {
    return On([] { return GameGUIController::Instance(); });
  }
  eng::net::LoopbackRoomClient* client() {
    return On([] { return dynamic_cast<eng::net::LoopbackRoomClient*>(PlayFabManager::Instance()->roomClient()); });
  }
  size_t WinReports() { return http->RequestsTo(std::string(kBase) + "api/gameplay/status").size(); }
};

class OnlineRejoin : public ::testing::Test {
 protected:
  std::shared_ptr<eng::net::LoopbackRoomService> service = std::make_shared<eng::net::LoopbackRoomService>();
  std::vector<std::unique_ptr<Device>> devices;

  void SetUp() override {
    eng::Log::SetStderr(std::getenv("ROOMLOG") != nullptr);
    eng::Log::Clear();
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = kBase;
  }
  void TearDown() override {
    for (auto& d : devices) d->On([&] {
        d->http.reset();
        GameManager::Instance().ResetForTests();
      });
    devices.clear();
    StaticStrings::ResetDefaults();
  }

  Device& Add(const std::string& id) {
    auto d = std::make_unique<Device>();
    d->id = id;
    d->e = std::make_unique<eng::Engine>(eng::Engine::Options{uint64_t(31 + devices.size()), {}, false});
    eng::Engine::Use u(*d->e);
    d->http = std::make_unique<eng::net::LoopbackHttp>(*d->e);
    d->http->SetFallback([](const eng::net::HttpRequest& r) -> std::optional<eng::net::HttpResult> {
      eng::net::HttpResult ok;
      ok.status = 200;
      if (r.url.find("api/join/game") != std::string::npos) ok.body = R"({"notice":"Coin Updated","totalcoin":"500"})";
      else if (r.url.find("api/gameplay/status") != std::string::npos)
        ok.body = R"({"notice":"User Win Status Update","totalcoin":"1400"})";
      else ok.body = R"({"notice":"History Added"})";
      return ok;
    });
    d->e->Service<RoomClientFactory>().make = [svc = service](eng::Engine& en) {
      return std::make_shared<eng::net::LoopbackRoomClient>(en, svc);
    };
    d->e->prefs().SetString(PrefKeys::PID, id);
    d->e->prefs().SetString(PrefKeys::N, "Name " + id);
    d->e->prefs().SetInt(PrefKeys::EN, 500);
    scenes::RegisterScenes(*d->e);
    // The menu as far as matchmaking needs it: the matching screen.
    d->e->RegisterScene("MenuScene", [](eng::Engine& en) {
      auto* root = en.CreateRoot("MenuScene");
      auto* m = root->CreateChild("MatchPlayers");
      auto* ca = m->AddComponent<ControlAvatars>();
      ca->matchPlayersCanvas = m->handle();
      auto* fail = m->CreateChild("FailedToJoinRoomWindow");
      ca->FailedToJoinRoomWindow = fail->handle();
      ca->FailedToJoinRoomText = fail->CreateChild("Text")->handle();
      ca->cancelGameButton = m->CreateChild("CancelGame")->handle();
      for (size_t i = 0; i < 3; ++i) ca->OppoAvatar[i] = m->CreateChild("Seat" + std::to_string(i))->handle();
      auto* my = root->CreateChild("Me")->AddComponent<SetMyData>();
      my->controlAvatars = m->handle();
      GameManager::Instance().matchPlayerObject = my->object()->handle();
    });
    d->e->LoadSceneNow("MenuScene");
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::TwoPlayer;
    gm.mode = MyGameMode::Classic;
    gm.payoutCoins = 500;
    devices.push_back(std::move(d));
    Step(0.5);
    return *devices.back();
  }

  void Step(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kDt)
      for (auto& d : devices) {
        eng::Engine::Use u(*d->e);
        d->e->Frame(kDt);
      }
  }
  template <class F>
  bool StepUntil(F done, double limit) {
    for (double t = 0; t < limit; t += kDt) {
      if (done()) return true;
      Step(kDt);
    }
    return done();
  }

  // Two people at one table, both on the game screen with the first turn given.
  void Table(Device& a, Device& b) {
    a.On([] { FacebookManager::startRandomGame(); });
    Step(1);
    b.On([] { FacebookManager::startRandomGame(); });
    ASSERT_TRUE(StepUntil(
        [&] {
          auto *ga = a.gui(), *gb = b.gui();
          return ga && gb && ga->AllPlayersReady && gb->AllPlayersReady;
        },
        10));
  }
  static bool Shown(const GameGUIController::Obj& o) { return o && o->activeInHierarchy(); }
};

TEST_F(OnlineRejoin, ADroppedDeviceRejoinsKeepsItsSeatsAndTheMatchGoesOn) {
  auto& a = Add("A");
  auto& b = Add("B");
  Table(a, b);
  auto *ga = a.gui(), *gb = b.gui();
  const auto seatsB = gb->playerObjects;
  const int member = b.client()->room().me;
  b.On([&] { b.client()->Drop(); });
  Step(kDt);
  EXPECT_TRUE(gb->isWaitMeToReconnect);
  // The route is there: the seat is taken again at once; the other device saw the drop.
  ASSERT_TRUE(StepUntil([&] { return b.client()->inRoom() && !gb->isWaitMeToReconnect; }, 3));
  EXPECT_FALSE(Shown(gb->MeReconningObject));
  EXPECT_EQ(b.client()->room().me, member);
  // The master's buffered names came again: they only cleared the issue, the seats stand.
  EXPECT_FALSE(gb->WasNetworkIssue);
  EXPECT_EQ(gb->playerObjects, seatsB);
  // The other device waited for a moment and then resynchronised.
  Step(1.5);
  EXPECT_FALSE(ga->isWaitforOtherPlayer);
  EXPECT_FALSE(Shown(ga->OtherConnectingObject));
  EXPECT_EQ(ga->currentPlayerIndex, gb->currentPlayerIndex);
  EXPECT_FALSE(ga->FinishWindowActive);
  EXPECT_FALSE(gb->FinishWindowActive);
}

TEST_F(OnlineRejoin, SixtyOneSecondsWithoutARouteTheDroppedPlayerIsOutAndTheOtherWinsOnce) {
  auto& a = Add("A");
  auto& b = Add("B");
  Table(a, b);
  auto *ga = a.gui(), *gb = b.gui();
  b.On([&] { b.e->device().SetReachable(false); });
  Step(10);
  EXPECT_EQ(gb->WaitingMeText->text()->text.rfind("Trying to reconnect", 0), 0u);
  EXPECT_TRUE(Shown(ga->OtherConnectingObject));
  Step(51);
  ASSERT_TRUE(gb->FinishWindowActive);
  ASSERT_TRUE(ga->FinishWindowActive);
  ASSERT_FALSE(gb->playersFinished.empty());
  EXPECT_EQ(gb->playersFinished[0]->id, "B");
  EXPECT_FALSE(gb->iFinished);
  EXPECT_TRUE(ga->iFinished);
  EXPECT_EQ(ga->playersFinished[0]->id, "A");
  Step(1);
  EXPECT_EQ(a.WinReports(), 1u);
  EXPECT_EQ(b.WinReports(), 0u);
  b.On([&] { b.e->device().SetReachable(true); });
  Step(1);
  EXPECT_EQ(a.WinReports(), 1u);
}

TEST_F(OnlineRejoin, AnOpponentWhoLeavesForGoodMakesTheOtherTheWinnerAtOnce) {
  auto& a = Add("A");
  auto& b = Add("B");
  Table(a, b);
  auto* ga = a.gui();
  b.On([&] { b.gui()->LeaveGame(false); });
  ASSERT_TRUE(StepUntil([&] { return ga->FinishWindowActive; }, 1));
  EXPECT_TRUE(ga->iFinished);
  EXPECT_FALSE(ga->isWaitforOtherPlayer);
  Step(0.5);
  EXPECT_EQ(a.WinReports(), 1u);
}

}  // namespace
