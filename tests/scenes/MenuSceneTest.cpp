// The real menu as the scene builds it: the dialogs it registers, the coin check of a table's fee,
// and the profile window filled from the player-details reply.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../lobby/LoopbackRooms.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Settings.h"
#include "platform/headless/Automation.h"
#include "lobby/PlayFabManager.h"
#include "platform/net/LoopbackHttp.h"
#include "platform/net/LoopbackRoom.h"
#include "scenes/Scenes.h"

#include "SceneFixture.h"

namespace {

using nlohmann::json;

class MenuSceneTest : public SceneFixture<> {
 protected:
  void Open() {
    engine.LoadSceneNow("MenuScene");
    Run(0.5);
  }
};

TEST_F(MenuSceneTest, RegistersItsDialogsInGameManager) {
  Open();
  auto& gm = GameManager::Instance();
  EXPECT_EQ(gm.dialog.get(), engine.Find("NotEnoughCoinsDialog"));
  EXPECT_EQ(gm.dialogFails.get(), engine.Find("DialogFails"));
  EXPECT_FALSE(gm.dialog.get()->activeSelf());
  EXPECT_FALSE(gm.dialogFails.get()->activeSelf());
}

TEST_F(MenuSceneTest, AFeeAboveTheBalanceOpensTheNotEnoughCoinsDialog) {
  struct Case {
    int balance;
    bool dialog;
  } cases[] = {{0, true}, {499, true}, {500, false}, {100000, false}};
  Open();
  const int fee = StaticStrings::bidValues[0];
  ASSERT_EQ(fee, 500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    GameManager::Instance().TotalCoins = c.balance;
    Obj("NotEnoughCoinsDialog")->SetActive(false);
    Obj("TwoPlayerOnline")->Click();
    Obj("TableRow0")->Click();
    EXPECT_EQ(Shown("NotEnoughCoinsDialog"), c.dialog);
  }
  // The dialog's way to the shop.
  GameManager::Instance().TotalCoins = 0;
  Obj("TableRow0")->Click();
  Obj("NotEnoughCoinsShop")->Click();
  EXPECT_FALSE(Shown("NotEnoughCoinsDialog"));
  EXPECT_TRUE(Shown("ShopPanel"));
}

TEST_F(MenuSceneTest, TheProfileWindowShowsTheFiguresOfTheLastDetailsReply) {
  http.AnswerJson("http://backend.test/api/player/details",
                  json{{"message", "All Details Fetched Successfully"},
                       {"playerdata",
                        {{"playerid", "LUDO42"}, {"username", "Rina"}, {"playcoin", "300"}, {"totalcoin", "450"},
                         {"wincoin", "90"}, {"GamePlayed", "8"}, {"twoPlayWin", "2"}, {"FourPlayWin", "1"},
                         {"refrelCoin", "35"}, {"photo", "null"}}},
                       {"gameconfig", json::object()},
                       {"shop_coin", json::array()},
                       {"bidvalues", json::array({{{"bid_value", "10"}}})}}
                      .dump());
  Open();
  Run(1);
  Obj("AvatarFrame")->Click();
  ASSERT_TRUE(Shown("ProfileWindow"));
  struct Row {
    const char *object, *text;
  } rows[] = {{"ProfileName", "Rina"},   {"TotalEarnings", "90"}, {"ReferralEarnings", "35"}, {"GamesPlayed", "8"},
              {"CurrentMoney", "450"},   {"TwoPlayerWins", "2"},  {"FourPlayerWins", "1"},    {"GamesWon", "3"},
              {"WinRate", "38%"}};
  for (const auto& r : rows) EXPECT_EQ(TextOf(r.object), r.text) << r.object;
}

TEST_F(MenuSceneTest, BeforeAnyReplyTheFiguresReadZero) {
  http.AnswerNetworkError("http://backend.test/api/player/details");
  Open();
  Obj("AvatarFrame")->Click();
  EXPECT_EQ(TextOf("GamesPlayed"), "0");
  EXPECT_EQ(TextOf("WinRate"), "0%");
}

// The table windows are reached from the menu: the list of a kind leads to the fee screen, whose
// rule-set switches stay one-of-three after every showing and whose Play starts matchmaking at
// the stepped fee; a private room's seat switches change the prizes; the quick-play window's fixed
// tables start matchmaking, and its back returns to the menu.
TEST_F(MenuSceneTest, TheTableWindowsAreReachedFromTheMenu) {
  UseLoopbackRooms(engine);
  Open();
  auto& gm = GameManager::Instance();
  gm.TotalCoins = 100000;
  auto on = [&](const char* name) { return Obj(name)->toggle()->isOn; };

  Obj("FourPlayerOnline")->Click();
  EXPECT_EQ(TextOf("TablesPanelTitle"), "Four Players");
  EXPECT_FALSE(Shown("PrivateSeats"));
  Obj("ChooseFee")->Click();
  ASSERT_TRUE(Shown("GameConfiguration"));
  EXPECT_EQ(TextOf("GameConfigurationTitle"), "Four Players");
  EXPECT_TRUE(on("T4"));
  EXPECT_FALSE(on("T2"));
  for (int round = 0; round < 2; ++round) {  // the second time after the screen was hidden and shown
    SCOPED_TRACE(round);
    Obj("FeeModeQuick")->SetToggle(true);
    EXPECT_EQ(gm.mode, MyGameMode::Quick);
    EXPECT_FALSE(on("FeeModeClassic"));
    EXPECT_FALSE(on("FeeModeMaster"));
    Obj("FeeModeQuick")->SetToggle(false);  // the one that is on stays on
    EXPECT_TRUE(on("FeeModeQuick"));
    Obj("GameConfigurationClose")->Click();
    Obj("ChooseFee")->Click();
    EXPECT_TRUE(on("FeeModeClassic"));  // shown again: Classic and the first fee
    EXPECT_EQ(gm.mode, MyGameMode::Classic);
  }
  Obj("BidPlus")->Click();
  EXPECT_EQ(gm.payoutCoins, StaticStrings::bidValues[1]);
  Obj("T2")->SetToggle(true);
  EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
  EXPECT_EQ(TextOf("GameConfigurationTitle"), "Two Players");
  Obj("FeePlay")->Click();
  EXPECT_FALSE(Shown("GameConfiguration"));
  EXPECT_TRUE(Shown("MatchPlayers"));
  ASSERT_NE(PlayFabManager::Instance(), nullptr);
  EXPECT_TRUE(PlayFabManager::Instance()->matchmaking());
  EXPECT_EQ(PlayFabManager::MatchValue(), "ClassicTwoPlayer" + std::to_string(StaticStrings::bidValues[1]));
  Obj("BackMatch")->Click();
  EXPECT_FALSE(PlayFabManager::Instance()->matchmaking());

  // A private room's seat count changes the prize of every row.
  Obj("PrivateRoom")->Click();
  EXPECT_TRUE(Shown("PrivateSeats"));
  const std::string twoSeats = TextOf("Win");
  Obj("PrivateFourSeats")->SetToggle(true);
  EXPECT_EQ(gm.Subtype, MyGameSubType::PrivateFourPlayer);
  EXPECT_NE(TextOf("Win"), twoSeats);
  Obj("PrivateTwoSeats")->SetToggle(true);
  EXPECT_EQ(gm.Subtype, MyGameSubType::PrivateTwoPlayer);
  EXPECT_EQ(TextOf("Win"), twoSeats);
  Obj("TablesPanelClose")->Click();

  // Quick play: a fixed four-seat table, without a balance check of its own beyond the fee's.
  Obj("QuickPlayButton")->Click();
  EXPECT_TRUE(Shown("TableSelect"));
  EXPECT_FALSE(Shown("Title"));
  Obj("Table4Seats")->Click();
  EXPECT_EQ(gm.type, MyGameType::FourPlayer);
  EXPECT_EQ(gm.tableNumber, 4);
  EXPECT_EQ(gm.payoutCoins, StaticStrings::bidValues[0]);
  EXPECT_TRUE(PlayFabManager::Instance()->matchmaking());
  Obj("BackMatch")->Click();
  Obj("TableNumber4")->Click();
  Obj("QuickStartTable")->Click();
  EXPECT_EQ(gm.tableNumber, 4);
  EXPECT_EQ(gm.type, MyGameType::FourPlayer);
  EXPECT_TRUE(PlayFabManager::Instance()->matchmaking());
  Obj("BackMatch")->Click();
  Obj("TableSelectClose")->Click();
  EXPECT_FALSE(Shown("TableSelect"));
  EXPECT_TRUE(Shown("Title"));
}

}  // namespace

namespace {

// The back key (Escape) on the menu asks whether to quit; a second press or "Stay" keeps the
// menu, "Quit" ends the program.
TEST_F(MenuSceneTest, EscapeOffersToQuit) {
  Open();
  ASSERT_FALSE(Shown("ExitPanel"));
  for (int press = 0; press < 2; ++press) {
    engine.input().Key("Escape", true);
    Run(0.05);
    engine.input().Key("Escape", false);
    Run(0.05);
    EXPECT_EQ(Shown("ExitPanel"), press == 0);
  }
  engine.input().Key("Escape", true);
  Run(0.05);
  engine.input().Key("Escape", false);
  Obj("ExitPanelNo")->Click();
  Run(0.05);
  EXPECT_FALSE(Shown("ExitPanel"));
  EXPECT_FALSE(engine.quitRequested());
  engine.input().Key("Escape", true);
  Run(0.05);
  Obj("ExitPanelYes")->Click();
  EXPECT_TRUE(engine.quitRequested());
}

// The profile's Log out asks first; only its "Sign out" leaves the menu. Log out and the window's
// Close do not look alike.
TEST_F(MenuSceneTest, TheProfilesLogOutAsksFirst) {
  Open();
  Obj("LogoutButton")->Click();
  Run(0.1);
  EXPECT_TRUE(Shown("LogoutDialog"));
  EXPECT_EQ(engine.sceneName(), "MenuScene");
  Obj("LogoutDialogNo")->Click();
  Run(0.1);
  EXPECT_FALSE(Shown("LogoutDialog"));
  EXPECT_EQ(engine.sceneName(), "MenuScene");
  EXPECT_NE(Obj("LogoutButton")->picture()->color, Obj("ProfileWindowClose")->picture()->color);
  Obj("LogoutButton")->Click();
  Obj("LogoutDialogYes")->Click();
  Run(0.3);
  EXPECT_EQ(engine.sceneName(), "LoginSplash");
}

}  // namespace
