// The process-wide connection watchdog in the client's own scenes: the panel when the room
// connection or the internet route is gone, the restart offered when the route is back, the
// restart itself, its silence while a match runs its own waits, and the debug credit key.
#include <gtest/gtest.h>

#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "lobby/PlayFabManager.h"
#include "match/GameGUIController.h"
#include "match/ReconnectionManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ui.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"
#include "platform/net/LoopbackRoom.h"
#include "scenes/Scenes.h"

namespace {

class Watchdog : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{7, {}, false}};
  eng::net::LoopbackHttp http{e};
  std::shared_ptr<eng::net::LoopbackRoomService> service = std::make_shared<eng::net::LoopbackRoomService>();
  std::unique_ptr<eng::net::LoopbackRoomClient> client = std::make_unique<eng::net::LoopbackRoomClient>(e, service);

  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
    StaticStrings::ResetDefaults();
    StaticStrings::baseURL = "http://backend.test/";
    http.SetFallback([](const eng::net::HttpRequest&) -> std::optional<eng::net::HttpResult> {
      eng::net::HttpResult r;
      r.status = 200;
      r.body = R"({"notice":"User Win Status Update","totalcoin":"1000"})";
      return r;
    });
    scenes::RegisterScenes(e);
    e.LoadScene("MenuScene");
    Run(1);
  }
  void TearDown() override {
    e.LoadScene("LoginSplash");  // nothing of the match is left running with the client
    Run(0.1);
    GameManager::Instance().ResetForTests();
    StaticStrings::ResetDefaults();
  }
  void Run(double s) { eng::headless::Advance(e, s); }
  ReconnectionManager* Dog() { return ReconnectionManager::Instance(); }
  bool Shown(const char* name) {
    auto* o = e.Find(name);
    return o && o->activeInHierarchy();
  }
};

TEST_F(Watchdog, MadeOnceWithThePanelsHiddenAndKeptAcrossScenes) {
  auto* dog = Dog();
  ASSERT_NE(dog, nullptr);
  EXPECT_FALSE(Shown("DisconnedPanel"));
  EXPECT_FALSE(Shown("RestartPanel"));
  ASSERT_NE(GameManager::Instance().connectionLost.get(), nullptr);
  ASSERT_NE(GameManager::Instance().reconnectingWindow.get(), nullptr);
  e.LoadScene("LoginSplash");
  Run(0.5);
  EXPECT_EQ(Dog(), dog);
  EXPECT_FALSE(dog->WasNetWorkGone);
}

struct Loss {
  const char* name;
  bool routeGone;  // the internet route goes (else only the room connection drops)
};

class WatchdogLoss : public Watchdog, public ::testing::WithParamInterface<Loss> {};

TEST_P(WatchdogLoss, APanelWhileGoneThenTheRestartThatGoesToTheStartScreen) {
  ASSERT_EQ(client->connection(), eng::net::RoomConnection::Connected);
  if (GetParam().routeGone) {
    e.device().SetReachable(false);
    Run(0.1);
    EXPECT_TRUE(Shown("DisconnedPanel"));
    EXPECT_FALSE(Shown("RestartPanel"));
    EXPECT_EQ(client->connection(), eng::net::RoomConnection::Disconnected);
    e.device().SetReachable(true);
  } else {
    eng::net::CreateOptions o;
    o.maxPlayers = 2;
    client->Create(o);
    Run(0.1);
    ASSERT_TRUE(client->inRoom());
    client->Drop();
  }
  Run(0.1);
  EXPECT_TRUE(Dog()->WasNetWorkGone);
  EXPECT_FALSE(Shown("DisconnedPanel"));
  EXPECT_TRUE(Shown("RestartPanel"));
  auto* old = Dog();
  auto* manager = PlayFabManager::Instance();
  ASSERT_TRUE(eng::Tap(e.Find("RestartButton")));
  Run(0.5);
  EXPECT_EQ(e.sceneName(), "LoginSplash");
  // Everything starts again: a new watchdog and a new room-service manager.
  ASSERT_NE(Dog(), nullptr);
  EXPECT_NE(Dog(), old);
  EXPECT_FALSE(Dog()->WasNetWorkGone);
  ASSERT_NE(PlayFabManager::Instance(), nullptr);
  EXPECT_NE(PlayFabManager::Instance(), manager);
  EXPECT_FALSE(Shown("RestartPanel"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WatchdogLoss, ::testing::Values(Loss{"RouteGone", true}, Loss{"RoomDropped", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Watchdog, QuietWhileAMatchWaitsOnItsOwn) {
  e.LoadScene("GameScene");  // an offline game against the computer
  Run(0.5);
  auto* gui = GameGUIController::Instance();
  ASSERT_NE(gui, nullptr);
  e.device().SetReachable(false);
  Run(2);
  EXPECT_TRUE(gui->MeReconningObject->activeInHierarchy());
  EXPECT_FALSE(Shown("DisconnedPanel"));
  EXPECT_FALSE(Dog()->WasNetWorkGone);
  // The match ends with this device out; its finish window leads back to the menu, where the
  // watchdog watches again.
  Run(60);
  ASSERT_TRUE(gui->FinishWindowActive);
  Run(0.1);
  EXPECT_FALSE(Shown("DisconnedPanel"));
  gui->LeaveGame(true);
  Run(0.5);
  ASSERT_EQ(e.sceneName(), "MenuScene");
  EXPECT_TRUE(Shown("DisconnedPanel"));
  e.device().SetReachable(true);
  Run(0.1);
  EXPECT_TRUE(Shown("RestartPanel"));
}

TEST_F(Watchdog, TheKKeyCreditsOnlyWithDebugInputs) {
  const std::string url = "http://backend.test/api/gameplay/status";
  for (bool debug : {false, true}) {
    StaticStrings::Deployment().debugInputs = debug;
    e.input().Key("K", true);
    Run(0.05);
    e.input().Key("K", false);
    Run(0.2);
    EXPECT_EQ(http.RequestsTo(url).size(), debug ? 1u : 0u) << "debugInputs " << debug;
  }
  auto r = http.RequestsTo(url);
  ASSERT_EQ(r.size(), 1u);
  auto field = [&](const std::string& k) {
    for (auto& [name, v] : r[0].fields)
      if (name == k) return v;
    return std::string("<missing>");
  };
  EXPECT_EQ(field("entrycoin"), "0");
  EXPECT_EQ(field("winamount"), "1000");
  EXPECT_EQ(field("wintype"), "twoplayerwin");
}

}  // namespace
