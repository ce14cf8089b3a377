// Signing out forgets the player held in memory, not only the stored keys: the menu's sign-out
// and the room-service manager's both leave no player id, name or balance of the previous account
// for the next sign-in or offline game.
#include <gtest/gtest.h>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "scenes/Scenes.h"

namespace {

class SignOutMemory : public ::testing::Test {
 protected:
  eng::Engine e{{11, {}}};
  void SetUp() override {
    GameManager::Instance().ResetForTests();
    scenes::RegisterScenes(e);
    e.LoadScene("MenuScene");
    eng::headless::Advance(e, 0.2);
    ASSERT_NE(PlayFabManager::Instance(), nullptr);
    // Signed in as the previous account.
    PlayFabManager::Instance()->PlayFabId = "LUDO000042";
    auto& gm = GameManager::Instance();
    gm.nameMy = "Old Account";
    gm.TotalCoins = 900;
    gm.myPlayerData.PlayerNames = "Old Account";
  }
  void TearDown() override { GameManager::Instance().ResetForTests(); }

  void ExpectForgotten() {
    auto& gm = GameManager::Instance();
    auto* m = PlayFabManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->PlayerId(), "");
    EXPECT_EQ(gm.nameMy, "");
    EXPECT_EQ(gm.TotalCoins, 0);
    EXPECT_EQ(gm.myPlayerData.PlayerNames, "");
  }
};

// The menu asks first: "Stay" keeps the player signed in, "Sign out" signs out.
TEST_F(SignOutMemory, TheMenusSignOutAsksFirstThenForgetsThePlayerId) {
  auto* button = e.Find("SignOutButton");
  ASSERT_NE(button, nullptr);
  button->Click();
  eng::headless::Advance(e, 0.2);
  ASSERT_EQ(e.sceneName(), "MenuScene");
  ASSERT_TRUE(e.Find("SignOutDialog")->activeSelf());
  e.Find("SignOutDialogNo")->Click();
  eng::headless::Advance(e, 0.2);
  EXPECT_EQ(e.sceneName(), "MenuScene");
  EXPECT_FALSE(e.Find("SignOutDialog")->activeSelf());
  EXPECT_EQ(PlayFabManager::Instance()->PlayerId(), "LUDO000042");
  button->Click();
  e.Find("SignOutDialogYes")->Click();
  eng::headless::Advance(e, 0.2);
  ASSERT_EQ(e.sceneName(), "LoginSplash");
  ExpectForgotten();
}

TEST_F(SignOutMemory, TheManagersSignOutForgetsThePlayerId) {
  PlayFabManager::Instance()->switchUser();
  eng::headless::Advance(e, 0.2);
  ASSERT_EQ(e.sceneName(), "LoginSplash");
  ExpectForgotten();
}

TEST_F(SignOutMemory, AnOfflineGameAfterSigningOutDoesNotCarryThePreviousId) {
  e.Find("SignOutButton")->Click();
  e.Find("SignOutDialogYes")->Click();
  eng::headless::Advance(e, 0.2);
  e.LoadScene("GameScene");  // opened with nothing set up: an offline game
  eng::headless::Advance(e, 0.5);
  for (auto& seat : GameManager::Instance().playerObjects) EXPECT_NE(seat->id, "LUDO000042");
}

}  // namespace
