/*
 * Checks the seat record and the player's data record. A PlayerObject decides from its id, when it
 * is constructed, whether the seat is a bot, and logs a line if so. MyPlayerData answers its
 * queries with fixed values whatever is stored in it, so code that needs the balance must take it
 * from elsewhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/GameManager.h"
#include "config/MyPlayerData.h"
#include "config/PlayerObject.h"
#include "platform/engine/Log.h"

namespace {

struct BotCase {
  const char* id;
  bool isBot;
};

// The marker counts at the start, middle or end of the id, and case matters: "x_BOTy" is a bot,
// "_bot" is not. A bot seat is active from the start, like any other.
TEST(PlayerObjectTest, BotExactlyWhenIdContainsBotMarker) {
  const std::vector<BotCase> cases = {
      {"_BOT1", true}, {"abc_BOT", true}, {"x_BOTy", true}, {"bot", false}, {"_bot", false}, {"", false},
  };
  for (const auto& c : cases) {
    // The log is shared by all cases; without clearing it, the line of an earlier bot would be
    // found again for "bot".
    eng::Log::Clear();
    PlayerObject seat("Name", c.id, nullptr);
    EXPECT_EQ(seat.isBot, c.isBot) << "id \"" << c.id << "\"";
    EXPECT_TRUE(seat.isActive) << "id \"" << c.id << "\"";
    auto lines = eng::Log::Last(10);
    bool logged = std::find(lines.begin(), lines.end(), "SETTING is Bot TRUE") != lines.end();
    EXPECT_EQ(logged, c.isBot) << "id \"" << c.id << "\"";
  }
}

TEST(PlayerObjectTest, KeepsNameIdAndAvatar) {
  eng::Picture avatar = eng::Canvas(2, 2).Done("a");
  PlayerObject seat("Rina", "p-7", avatar);
  EXPECT_EQ(seat.name, "Rina");
  EXPECT_EQ(seat.id, "p-7");
  EXPECT_EQ(seat.avatar, avatar);
  EXPECT_EQ(seat.finishedPawns, 0);
  EXPECT_FALSE(seat.canEnterHome);
}

// The record's queries answer fixed values; the balance is never read from it.
TEST(MyPlayerDataTest, QueriesGiveFixedAnswersWhateverTheRecordHolds) {
  // Fills both the state and the record with 5000, so the 0 from GetCoins cannot come from missing
  // data.
  GameManager::Instance().TotalCoins = 5000;
  MyPlayerData& data = GameManager::Instance().myPlayerData;
  data.AvlCoins = "5000";
  data.TotalEarnings = "70";
  data.GamesPlayed = "12";
  data.UpdateUserData({{MyPlayerData::CoinsKey, "5000"}, {MyPlayerData::PlayerName, "Someone"}});
  EXPECT_EQ(data.GetCoins(), 0);
  EXPECT_EQ(data.GetTotalEarnings(), 0);
  EXPECT_EQ(data.GetTwoPlayerWins(), 0);
  EXPECT_EQ(data.GetFourPlayerWins(), 0);
  EXPECT_EQ(data.GetPlayedGamesCount(), 0);
  for (const std::string& v :
       {data.GetAvatarIndex(), data.GetReferCode(), data.GetChats(), data.GetEmoji(), data.GetLastFortuneTime()})
    EXPECT_EQ(v, "0");
  // The name differs from the other texts: it has a blank before the 0.
  EXPECT_EQ(data.GetPlayerName(), " 0");
  EXPECT_EQ(data.AvlCoins, "5000");  // UpdateUserData changed nothing
  // This test has no fixture to clean up, so it resets the shared state itself for the tests after
  // it.
  GameManager::Instance().ResetForTests();
}

}  // namespace
