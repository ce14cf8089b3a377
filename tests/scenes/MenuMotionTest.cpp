// The menu's motion: when the details show a higher balance, coins fly to it and the figure counts
// up from the old one to exactly the new one; a lower balance just shows; an arriving player's
// seat slides in and ends on its place. With cosmetic motion off the figures show at once and
// nothing flies.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/ControlAvatars.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"
#include "scenes/MenuMotion.h"
#include "scenes/Scenes.h"

#include "SceneFixture.h"

namespace {

using nlohmann::json;

class MenuMotion : public SceneFixture<> {
 protected:
  void SetUp() override {
    eng::Log::SetStderr(false);
    SceneFixture::SetUp();
  }
  void Balance(const std::string& coins) {
    http.AnswerJson("http://backend.test/api/player/details",
                    json{{"message", "All Details Fetched Successfully"},
                         {"playerdata",
                          {{"playerid", "LUDO42"}, {"username", "Rina"}, {"playcoin", coins}, {"totalcoin", coins},
                           {"photo", "null"}}},
                         {"gameconfig", json::object()},
                         {"shop_coin", json::array()},
                         {"bidvalues", json::array({{{"bid_value", "10"}}})}}
                        .dump());
  }
  // Opens the menu showing a stored balance of 300, then runs until the first details reply has
  // been applied (the first poll goes out as the menu starts).
  void OpenWith(const std::string& coins, bool motion) {
    engine.tweens().SetCosmeticMotion(motion);
    engine.prefs().SetInt(PrefKeys::Coins, 300);
    Balance(coins);
    engine.LoadSceneNow("MenuScene");
    ASSERT_EQ(Label(), "300");
    for (int i = 0; i < 120 && GameManager::Instance().TotalCoins != std::stoi(coins); ++i) engine.Frame(1.0f / 60);
    ASSERT_EQ(GameManager::Instance().TotalCoins, std::stoi(coins));
  }
  std::string Label() { return engine.Find("Coins")->text()->text; }
  int CoinsFlying() {
    int n = 0;
    for (int i = 0; i < 20; ++i)
      if (auto* c = engine.Find("FlyingCoin" + std::to_string(i)); c && c->activeInHierarchy()) ++n;
    return n;
  }
  void Run(double s) { eng::headless::Advance(engine, s); }
};

TEST_F(MenuMotion, ARisingBalanceCountsUpWhileCoinsFlyAndEndsOnTheNewFigure) {
  OpenWith("800", true);
  EXPECT_GT(CoinsFlying(), 2);
  Run(0.2);
  const int between = std::stoi(Label());
  EXPECT_GT(between, 300);
  EXPECT_LT(between, 800);
  Run(1.5);
  EXPECT_EQ(Label(), "800");
  EXPECT_EQ(CoinsFlying(), 0);
  EXPECT_EQ(engine.tweens().CosmeticCount(), 0u);
  auto* icon = engine.Find("CoinIcon");
  EXPECT_EQ(icon->scale, (eng::Vec2{1, 1}));
}

// Back from a match won meanwhile (its settlement already stored the new balance): the menu opens
// on the figure it showed before and counts up to the new one; after a loss it just shows.
TEST_F(MenuMotion, AMenuOpenedOnAHigherBalanceThanTheLastOneShownCountsUp) {
  struct Case {
    bool motion;
    int stored;
    bool flies;
  } cases[] = {{true, 900, true}, {true, 100, false}, {false, 900, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.motion) + " " + std::to_string(c.stored));
    http.AnswerNetworkError("http://backend.test/api/player/details");
    engine.tweens().SetCosmeticMotion(c.motion);
    engine.prefs().SetInt(PrefKeys::Coins, 300);
    engine.LoadSceneNow("MenuScene");
    Run(0.1);
    ASSERT_EQ(Label(), "300");
    engine.prefs().SetInt(PrefKeys::Coins, c.stored);
    engine.LoadSceneNow("MenuScene");
    engine.Frame(1.0f / 60);
    EXPECT_EQ(CoinsFlying() > 0, c.flies);
    if (c.flies) {
      EXPECT_LT(std::stoi(Label()), c.stored);
    }
    Run(1.5);
    EXPECT_EQ(Label(), std::to_string(c.stored));
    EXPECT_EQ(CoinsFlying(), 0);
  }
}

TEST_F(MenuMotion, AFallingOrUnchangedBalanceJustShows) {
  for (const char* coins : {"120", "120"}) {
    SCOPED_TRACE(coins);
    engine.tweens().SetCosmeticMotion(true);
    if (engine.sceneName() != "MenuScene") {
      OpenWith(coins, true);
    } else {
      Balance(coins);
      Run(4.5);  // the next poll
    }
    EXPECT_EQ(Label(), coins);
    EXPECT_EQ(CoinsFlying(), 0);
    EXPECT_EQ(engine.tweens().CosmeticCount(), 0u);
  }
}

TEST_F(MenuMotion, WithMotionOffTheNewFigureShowsAtOnceAndNothingFlies) {
  OpenWith("800", false);
  EXPECT_EQ(Label(), "800");
  EXPECT_EQ(engine.Find("FlyingCoin0"), nullptr);
  EXPECT_EQ(engine.tweens().CosmeticCount(), 0u);
}

TEST_F(MenuMotion, AnArrivingPlayersSeatSlidesInAndEndsOnItsPlace) {
  for (bool motion : {true, false}) {
    SCOPED_TRACE(motion);
    engine.tweens().SetCosmeticMotion(motion);
    engine.LoadSceneNow("MenuScene");
    Run(0.2);
    auto* seat = engine.Find("Seat1");
    ASSERT_NE(seat, nullptr);
    const eng::Vec2 place = seat->pos, scale = seat->scale;
    auto* ca = engine.Find("MatchPlayers")->GetComponent<ControlAvatars>();
    auto& gm = GameManager::Instance();
    gm.opponentsIDs[1] = "P2";
    gm.opponentsNames[1] = "Pia";
    ca->PlayerJoined(1, "P2");
    EXPECT_TRUE(seat->activeSelf());
    EXPECT_EQ(seat->FindChild("SeatName")->text()->text, "Pia");
    if (motion) {
      EXPECT_GT(seat->pos.x, place.x + 10);  // still coming in from the side
      EXPECT_LT(seat->scale.x, scale.x);
    }
    Run(0.5);
    EXPECT_EQ(seat->pos, place);
    EXPECT_EQ(seat->scale, scale);
    EXPECT_EQ(engine.tweens().CosmeticCount(), 0u);
    gm.ResetForTests();
  }
}

}  // namespace
