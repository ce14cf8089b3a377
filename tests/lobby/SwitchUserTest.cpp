// Signing out through the room-service manager: the persistent managers go, the room part of the
// game state is reset, every stored key is deleted and the start screen loads.
#include <gtest/gtest.h>

#include "config/GameManager.h"
#include "config/StaticGameVariablesController.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"

namespace {

// Builds a menu scene that holds the picture store and the manager, gives the game state and the
// stored keys values that differ from a fresh start, then calls switchUser and checks what is
// left. The engine lives in an inner block, so it is gone before the last reset of GameManager, a
// singleton that outlasts it and would carry this state into later tests.
TEST(SwitchUser, ClearsEverythingOfThePlayerAndOpensTheStartScreen) {
  GameManager::Instance().ResetForTests();
  {
    eng::Engine e({2, {}});
    int splashLoads = 0;
    e.RegisterScene("LoginSplash", [&](eng::Engine& en) {
      ++splashLoads;
      en.CreateRoot("LoginSplash");
    });
    e.RegisterScene("MenuScene", [](eng::Engine& en) {
      auto* store = en.CreateRoot("StaticGameVariablesContainer");
      store->AddComponent<StaticGameVariablesController>();
      PlayFabManager::Ensure(en);
      en.CreateRoot("MenuScene");
    });
    e.LoadSceneNow("MenuScene");
    eng::headless::Advance(e, 0.1);
    // Handles, not raw pointers, are kept across the sign-out: a handle tests false once its
    // object is destroyed, while a raw pointer would dangle.
    auto store = e.Find("StaticGameVariablesContainer")->handle();
    auto* manager = PlayFabManager::Instance();
    ASSERT_NE(manager, nullptr);
    auto managerObject = manager->object()->handle();

    auto& gm = GameManager::Instance();
    gm.avatarMy = eng::Canvas(4, 4).Done("me");
    gm.opponentsIDs = {"a", "b", "c"};
    gm.offlineMode = true;
    e.prefs().SetString("PID", "LUDO000009");
    e.prefs().SetString("login", "YES");
    e.prefs().SetInt("Coins", 70);

    manager->switchUser();
    eng::headless::Advance(e, 0.1);

    EXPECT_EQ(e.sceneName(), "LoginSplash");
    EXPECT_EQ(splashLoads, 1);
    EXPECT_TRUE(e.prefs().All().empty());
    EXPECT_FALSE(store) << "the picture store goes with the player";
    EXPECT_FALSE(managerObject);
    EXPECT_EQ(PlayFabManager::Instance(), nullptr);
    EXPECT_EQ(gm.avatarMy, nullptr);
    // The list keeps its length of three and only the names are blanked; an empty vector would
    // fail here.
    EXPECT_EQ(gm.opponentsIDs, std::vector<std::string>(3));
    EXPECT_FALSE(gm.offlineMode);
  }
  GameManager::Instance().ResetForTests();
}

}  // namespace
