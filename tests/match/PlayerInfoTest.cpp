// The player-information window as the menu's profile window: the figures of the details reply in
// its texts, games won and the win rate worked out from them, the referral coins from the stored
// key, the default picture, the four-seat wins hidden when four-player play is off, and sign-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/GameManager.h"
#include "config/MyPlayerData.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/PlayFabManager.h"
#include "match/PlayerInfoController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/headless/Automation.h"

namespace {

// Runs the profile window on a headless engine and judges it by what ends up in its texts, its
// picture and the log. Make builds the window and keeps raw pointers to its parts; the tests then
// feed it through FillProfileData or ShowPlayer and read back with TextOf and Logged. Stored
// preferences and the static switches are shared state, so a test that needs them at wake-up sets
// them before Make. The figures travel as a plain list, where only the position tells what an
// entry means.
class PlayerInfo : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{5, {}}};
  eng::ScreenObject* root = nullptr;
  PlayerInfoController* info = nullptr;
  // Null until Make has run, so a test that builds its own window must not touch them.
  eng::ScreenObject *avatar = nullptr, *name = nullptr, *total = nullptr, *referral = nullptr, *played = nullptr,
                    *money = nullptr, *two = nullptr, *four = nullptr, *fourLabel = nullptr, *won = nullptr,
                    *rate = nullptr, *logout = nullptr;
  // A picture of its own, so that a test can tell the default from one the player brought.
  eng::Picture fallback = eng::Canvas(4, 4).Done("default");

  void SetUp() override {
    eng::Log::SetStderr(false);
    // Logged searches the kept lines, and one left by an earlier test could satisfy it.
    eng::Log::Clear();
    GameManager::Instance().ResetForTests();
    StaticStrings::ResetDefaults();
  }
  // Resets again on the way out, so that a switch turned off here does not reach other tests in
  // the same process.
  void TearDown() override {
    StaticStrings::ResetDefaults();
    GameManager::Instance().ResetForTests();
  }

  // The window with every text wired, its fields filled before it wakes, then one frame run.
  void Make() {
    e.BeginBuild();
    root = e.CreateRoot("Profile");
    auto text = [&](const char* n) {
      auto* o = root->CreateChild(n);
      // The dash is a value no fill produces: a text still showing it was never written, while an
      // empty one was written as empty.
      o->SetText("-");
      return o;
    };
    avatar = root->CreateChild("Avatar");
    name = text("Name");
    total = text("TotalEarnings");
    referral = text("ReferralEarnings");
    played = text("GamesPlayed");
    money = text("CurrentMoney");
    two = text("TwoPlayerWins");
    four = text("FourPlayerWins");
    fourLabel = text("FourPlayerWinsLabel");
    won = text("GamesWon");
    rate = text("WinRate");
    logout = root->CreateChild("Logout");
    logout->AddButton();
    info = root->AddComponent<PlayerInfoController>();
    info->avatarImage = avatar->handle();
    info->playerName = name->handle();
    info->totalEarnings = total->handle();
    info->referralEarnings = referral->handle();
    info->gamesPlayed = played->handle();
    info->currentMoney = money->handle();
    info->twoPlayerWins = two->handle();
    info->fourPlayerWins = four->handle();
    info->fourPlayerWinsLabel = fourLabel->handle();
    info->gamesWon = won->handle();
    info->winRate = rate->handle();
    info->logoutButton = logout->handle();
    info->defaultAvatar = fallback;
    e.EndBuild();
    eng::headless::Advance(e, 0.05);
  }

  // An object without a text also gives an empty string, so an expected "" relies on Make having
  // given the object one.
  static std::string TextOf(const eng::ScreenObject* o) { return o->text() ? o->text()->text : std::string(); }
  // Matches a whole line, not a part of it, and looks back over 50 lines only, so ask soon after
  // the call that logs.
  static bool Logged(const std::string& line) {
    auto last = eng::Log::Last(50);
    return std::find(last.begin(), last.end(), line) != last.end();
  }
};

TEST_F(PlayerInfo, GamesWonAndWinRateFollowTheWinsAndGamesPlayed) {
  struct Case {
    const char *twoWins, *fourWins, *playedCount, *won, *rate;
  };
  // Games won is the sum of the two wins texts, and the rate is won * 100 / played, rounded to the
  // nearest whole number with halves going to the even side. For 1 + 1 wins of 3 games that is
  // 66.7, shown as 67%. A count of 0 gives 0% and no division.
  const Case cases[] = {
      {"1", "0", "3", "1", "33%"},
      {"1", "1", "3", "2", "67%"},
      {"0", "1", "8", "1", "12%"},  // 12.5: the even neighbour is below
      {"2", "1", "8", "3", "38%"},  // 37.5: the even neighbour is above
      {"3", "2", "8", "5", "62%"},  // 62.5
      {"5", "0", "5", "5", "100%"},
      {"null", "null", "10", "0", "0%"},
      {"null", "3", "4", "3", "75%"},
      {"2", "1", "null", "3", "0%"},  // no count of games played
      {"2", "1", "0", "3", "0%"},
      {"0", "0", "7", "0", "0%"},
      // Texts that are not whole numbers count as 0.
      {"", "abc", "4", "0", "0%"},
      {"1", "1.5", "2", "1", "50%"},
      {"2", "1", "", "3", "0%"},
      {"2", "1", "many", "3", "0%"},
  };
  Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.twoWins) + " + " + c.fourWins + " of " + c.playedCount);
    // By position: total earnings, the GamesPlayed text, current money, two-player wins,
    // four-player wins, the count the rate divides by, and a last entry left empty here.
    info->FillProfileData(nullptr, "Rina", {"90", "12", "450", c.twoWins, c.fourWins, c.playedCount, ""});
    EXPECT_EQ(TextOf(won), c.won);
    EXPECT_EQ(TextOf(rate), c.rate);
    // The wins texts show the reply's values as they came.
    EXPECT_EQ(TextOf(two), c.twoWins);
    EXPECT_EQ(TextOf(four), c.fourWins);
    EXPECT_TRUE(Logged(std::string("WON: ") + c.won));
    EXPECT_TRUE(Logged(std::string("played: ") + c.playedCount));
  }
}

TEST_F(PlayerInfo, ShowsTheReplyFiguresTheNameAndTheStoredReferralCoins) {
  // Differs from the 12 in the list, so the referral text can only have come from the stored key.
  e.prefs().SetString(PrefKeys::refrelCoin, "35");
  Make();
  auto picture = eng::Canvas(4, 4).Done("mine");
  info->FillProfileData(picture, "Rina", {"90", "12", "450", "5", "2", "12", ""});
  EXPECT_EQ(avatar->picture()->image, picture);
  EXPECT_EQ(TextOf(name), "Rina");
  EXPECT_EQ(TextOf(total), "90");
  EXPECT_EQ(TextOf(referral), "35");
  EXPECT_EQ(TextOf(played), "12");
  EXPECT_EQ(TextOf(money), "450");
  EXPECT_EQ(TextOf(two), "5");
  EXPECT_EQ(TextOf(four), "2");
  EXPECT_EQ(TextOf(won), "7");
  // 5 + 2 wins of 12 games are 58.3, rounded down.
  EXPECT_EQ(TextOf(rate), "58%");

  // The referral coins are read again on every fill.
  e.prefs().SetString(PrefKeys::refrelCoin, "0");
  info->FillProfileData(picture, "Rina", {"90", "12", "450", "5", "2", "12", ""});
  EXPECT_EQ(TextOf(referral), "0");
  e.prefs().SetString(PrefKeys::refrelCoin, "7");
  info->FillProfileData(picture, "Rina", {"90", "12", "450", "5", "2", "12", ""});
  EXPECT_EQ(TextOf(referral), "7");
  // With the key gone the text must fall back to "0", neither keeping the 7 of the previous fill
  // nor turning empty.
  e.prefs().DeleteKey(PrefKeys::refrelCoin);
  info->FillProfileData(picture, "Rina", {"90", "12", "450", "5", "2", "12", ""});
  EXPECT_EQ(TextOf(referral), "0") << "none known yet";
}

TEST_F(PlayerInfo, NoPictureShowsTheDefaultOne) {
  Make();
  info->FillProfileData(eng::Picture{}, "Rina", {"90", "12", "450", "5", "2", "12", ""});
  // Stops here on null, because the next line reads through the pointer.
  ASSERT_NE(avatar->picture(), nullptr);
  EXPECT_EQ(avatar->picture()->image, fallback);
}

TEST_F(PlayerInfo, AShortFigureListReadsTheMissingEntriesAsEmpty) {
  Make();
  info->FillProfileData(nullptr, "Rina", {});
  EXPECT_EQ(TextOf(total), "");
  EXPECT_EQ(TextOf(money), "");
  EXPECT_EQ(TextOf(won), "0");
  EXPECT_EQ(TextOf(rate), "0%");

  // Four entries only: the four-player wins and the count for the rate are missing. Won is then 2
  // + 0, and the rate is 0% for want of a count.
  info->FillProfileData(nullptr, "Rina", {"90", "12", "450", "2"});
  EXPECT_EQ(TextOf(total), "90");
  // This text takes the second entry, which is present, while the rate and the "played: " log line
  // use the sixth, which is not.
  EXPECT_EQ(TextOf(played), "12");
  EXPECT_EQ(TextOf(money), "450");
  EXPECT_EQ(TextOf(two), "2");
  EXPECT_EQ(TextOf(four), "");
  EXPECT_EQ(TextOf(won), "2");
  EXPECT_EQ(TextOf(rate), "0%");
  EXPECT_TRUE(Logged("played: "));
}

TEST_F(PlayerInfo, AWindowWithoutFigureTextsTakesTheFiguresWithoutHarm) {
  auto* o = e.CreateRoot("Bare");
  // No handle is assigned, so the fill has nothing to write to and the log line is the only result
  // left to check.
  auto* bare = o->AddComponent<PlayerInfoController>();
  eng::headless::Advance(e, 0.05);
  bare->FillProfileData(nullptr, "Rina", {"90", "12", "450", "1", "0", "3", ""});
  EXPECT_TRUE(Logged("WON: 1"));
}

TEST_F(PlayerInfo, TheSeatPathLeavesTheFiguresAsTheyWere) {
  Make();
  info->FillProfileData(nullptr, "Rina", {"90", "12", "450", "5", "2", "12", ""});
  // Both values differ from those filled in before, so either one reaching the texts would show.
  MyPlayerData other;
  other.TotalEarnings = "7000";
  other.TwoPlayerWins = "40";
  info->ShowPlayer(nullptr, "Opponent", other);
  EXPECT_EQ(TextOf(name), "Opponent");
  EXPECT_EQ(TextOf(total), "90");
  EXPECT_EQ(TextOf(two), "5");
  EXPECT_EQ(TextOf(won), "7");
  EXPECT_EQ(TextOf(rate), "58%");
}

TEST_F(PlayerInfo, FourSeatWinsAreHiddenWhenFourPlayerPlayIsOff) {
  // Must come before Make: no fill follows, so the window has to hide the texts while waking or in
  // its first frame.
  StaticStrings::isFourPlayerModeEnabled = false;
  Make();
  EXPECT_FALSE(four->activeSelf());
  EXPECT_FALSE(fourLabel->activeSelf());
  EXPECT_TRUE(two->activeSelf());
}

// Relies on the defaults restored in SetUp, which leave four-player play on.
TEST_F(PlayerInfo, FourSeatWinsStayWhenFourPlayerPlayIsOn) {
  Make();
  EXPECT_TRUE(four->activeSelf());
  EXPECT_TRUE(fourLabel->activeSelf());
}

TEST_F(PlayerInfo, TheLogoutButtonSignsOutThroughTheRoomServiceManager) {
  // The scene that signing out leads to has to be known to the engine before the click.
  e.RegisterScene("LoginSplash", [](eng::Engine& en) { en.CreateRoot("LoginSplash"); });
  PlayFabManager::Ensure(e);
  e.prefs().SetString(PrefKeys::PID, "LUDO42");
  e.prefs().SetString(PrefKeys::refrelCoin, "35");
  Make();
  info->signOut = [] { PlayFabManager::Instance()->switchUser(); };  // as the menu's builder sets it
  // Makes the last check meaningful: the manager existed before the click and is gone after it.
  ASSERT_NE(PlayFabManager::Instance(), nullptr);
  logout->Click();
  eng::headless::Advance(e, 0.05);
  EXPECT_EQ(e.sceneName(), "LoginSplash");
  // Every stored key goes, the referral coins as well as the player's id.
  EXPECT_TRUE(e.prefs().All().empty());
  EXPECT_EQ(PlayFabManager::Instance(), nullptr);
}

TEST_F(PlayerInfo, LogoutWithoutARoomServiceManagerDoesNothing) {
  e.prefs().SetString(PrefKeys::PID, "LUDO42");
  Make();
  // signOut was never set, so the click has no hook to call and must leave the stored id and the
  // scene alone.
  logout->Click();
  eng::headless::Advance(e, 0.05);
  EXPECT_EQ(e.prefs().GetString(PrefKeys::PID), "LUDO42");
  EXPECT_NE(e.sceneName(), "LoginSplash");
}

}  // namespace
