// The offline part of the room-service manager: the computer dice script, the room player name,
// one manager per process.
#include <gtest/gtest.h>

#include <sstream>

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "match/MatchRoom.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace {

// Every test starts and ends with a reset GameManager, so a fee, flag or opponent slot set by one
// test cannot leak into the next.
class Manager : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{99, {}, false}};
  PlayFabManager* pm = nullptr;
  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
    pm = PlayFabManager::Ensure(e);
  }
  void TearDown() override { GameManager::Instance().ResetForTests(); }

  // getline yields no field after a trailing separator, so "1,2," gives two fields and an empty
  // string gives none. The size checks in the tests count on this.
  static std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string f;
    while (std::getline(in, f, sep)) out.push_back(f);
    return out;
  }
};

TEST_F(Manager, TheDiceScriptHasItsFixedSixesAndNeverThreeDrawnSixesInARow) {
  // Zero-based places in the 100 values. Some are neighbours, such as 25 and 26, so a drawn 6 at
  // 24 makes three sixes in a row in the whole list. The run check therefore looks at the drawn
  // values alone.
  const int fixed[] = {3, 6, 14, 21, 25, 26, 30, 36, 37, 40, 44, 45, 49, 55, 56};
  for (int round = 0; round < 50; ++round) {
    auto parts = Split(pm->generateBotMoves(), ';');
    ASSERT_EQ(parts.size(), 2u);
    auto values = Split(parts[0], ',');
    auto delays = Split(parts[1], ',');
    ASSERT_EQ(values.size(), 100u);
    ASSERT_EQ(delays.size(), 100u);
    for (int p : fixed) EXPECT_EQ(values[size_t(p)], "6");
    // Leaving out the fixed places closes the gaps: the values at 2 and 4 become neighbours here
    // because 3 is fixed.
    std::vector<int> drawn;
    for (int i = 0; i < 100; ++i) {
      int v = std::stoi(values[size_t(i)]);
      EXPECT_GE(v, 1);
      EXPECT_LE(v, 6);
      if (std::find(std::begin(fixed), std::end(fixed), i) == std::end(fixed)) drawn.push_back(v);
    }
    for (size_t i = 2; i < drawn.size(); ++i) EXPECT_FALSE(drawn[i] == 6 && drawn[i - 1] == 6 && drawn[i - 2] == 6);
    for (auto& d : delays) {
      EXPECT_EQ(d.find(','), std::string::npos);
      float v = std::stof(d);
      EXPECT_GE(v, 2.0f);
      EXPECT_LE(v, 2.5f);
    }
  }
  EXPECT_TRUE(GameManager::Instance().isPlayingWithComputer);
}

TEST_F(Manager, ALocalGamesScriptMakesTheFeeZero) {
  auto& gm = GameManager::Instance();
  gm.payoutCoins = 500;
  pm->generateBotMoves();
  // The first call runs with the local flag still off and must keep the fee, which shows that the
  // flag, not the generating, clears it.
  EXPECT_EQ(gm.payoutCoins, 500);
  gm.isLocalMultiplayer = true;
  pm->generateBotMoves();
  EXPECT_EQ(gm.payoutCoins, 0);
}

TEST_F(Manager, ExtractingAScriptReplacesBothListsAndRefusesWhatIsNotOne) {
  auto& gm = GameManager::Instance();
  ASSERT_TRUE(PlayFabManager::extractBotMoves("6,2,5;2.25,2.5,2"));
  EXPECT_EQ(gm.botDiceValues, (std::vector<int>{6, 2, 5}));
  ASSERT_EQ(gm.botDelays.size(), 3u);
  EXPECT_FLOAT_EQ(gm.botDelays[0], 2.25f);
  // In turn: nothing at all, no delay part, a value that is no number, an empty last delay, and
  // two empty lists. The earlier good script must survive each one, so nothing may be stored
  // before the whole text has been accepted.
  for (const char* bad : {"", "6,2", "6,x;2", "6,2;2.5,", ";"}) {
    EXPECT_FALSE(PlayFabManager::extractBotMoves(bad)) << bad;
    EXPECT_EQ(gm.botDiceValues, (std::vector<int>{6, 2, 5})) << bad;
  }
}

TEST_F(Manager, TheRoomPlayerNameIsTheDisplayNameABarAndTheId) {
  e.prefs().SetString(PrefKeys::PID, "p-17");
  EXPECT_EQ(pm->RoomPlayerName(), "Player|p-17");  // no name stored yet
  e.prefs().SetString(PrefKeys::N, "Rafiq");
  EXPECT_EQ(pm->RoomPlayerName(), "Rafiq|p-17");
  // The stored id is still "p-17" here, so the manager's own field takes precedence over the
  // preference.
  pm->PlayFabId = "p-18";
  EXPECT_EQ(pm->PlayerId(), "p-18");
  EXPECT_EQ(match::IdOfRoomPlayerName("Rafiq|p-17"), "p-17");
  // The id ends at the second bar, and a name without a bar gives an empty id.
  EXPECT_EQ(match::IdOfRoomPlayerName("a|b|c"), "b");
  EXPECT_EQ(match::IdOfRoomPlayerName("nobar"), "");
}

TEST_F(Manager, ASecondManagerGoesAwayAndTheFirstSurvivesSceneLoads) {
  e.RegisterScene("Empty", [](eng::Engine&) {});
  // A handle is kept instead of a raw pointer because the second manager is gone after Settle, and
  // only a handle can then be tested for that.
  auto again = e.CreateRoot("Again")->AddComponent<PlayFabManager>()->handle<PlayFabManager>();
  e.Settle();
  EXPECT_EQ(PlayFabManager::Instance(), pm);
  EXPECT_FALSE(again);
  e.LoadSceneNow("Empty");
  EXPECT_EQ(PlayFabManager::Instance(), pm);
  EXPECT_EQ(GameManager::Instance().playfabManager.get(), pm);
}

TEST_F(Manager, FreeOpponentSlotsGetComputerPlayersAndTakenOnesAreKept) {
  auto& gm = GameManager::Instance();
  gm.type = MyGameType::FourPlayer;
  gm.opponentsIDs[1] = "p-human";
  gm.opponentsNames[1] = "Human";
  pm->FillComputerSeats();
  // Ids and names follow the slot, not the number of computer players: slot 2 is "_BOT2" and
  // "Computer 3" although only one other was added.
  EXPECT_EQ(gm.opponentsIDs, (std::vector<std::string>{"_BOT0", "p-human", "_BOT2"}));
  EXPECT_EQ(gm.opponentsNames, (std::vector<std::string>{"Computer 1", "Human", "Computer 3"}));
}

}  // namespace
