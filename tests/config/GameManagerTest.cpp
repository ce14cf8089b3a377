/*
 * Checks the game state shared through GameManager::Instance(): its initial values, the bot names,
 * what resetAllData clears between rooms and what it keeps, and how the state is tied to the
 * running engine. The fixtures work on the process-wide instance and reset it around each test.
 * The reset tests first give the fields values that differ from the initial ones, then check two
 * tables of conditions. The last test runs two engines in turn to show that each has a state of
 * its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"

namespace {

class GameManagerTest : public ::testing::Test {
 protected:
  // The instance outlives a single test, so it is reset before each one, to start from known
  // values, and again afterwards, to leave nothing for tests outside this fixture.
  void SetUp() override { GameManager::Instance().ResetForTests(); }
  void TearDown() override { GameManager::Instance().ResetForTests(); }
  // Bound once, before SetUp runs. It stays valid because ResetForTests changes the values inside
  // the same object.
  GameManager& gm = GameManager::Instance();
};

TEST_F(GameManagerTest, InstanceIsOneObject) {
  EXPECT_EQ(&GameManager::Instance(), &GameManager::Instance());
}

TEST_F(GameManagerTest, FreshInstallState) {
  EXPECT_EQ(gm.payoutCoins, 15000000);
  EXPECT_EQ(gm.requiredPlayers, 4);
  EXPECT_EQ(gm.readyPlayersCount, 1);
  EXPECT_TRUE(gm.opponentActive);
  EXPECT_FLOAT_EQ(gm.playerTime, 20);
  // Each of the three opponent slots starts with avatar index 5, while ids and names start as
  // empty strings.
  EXPECT_EQ(gm.opponentsAvatarsIndex, (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(gm.opponentsIDs, std::vector<std::string>(3));
  EXPECT_EQ(gm.opponentsNames, std::vector<std::string>(3));
  EXPECT_EQ(gm.opponentsAvatars.size(), 3u);
  EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
  EXPECT_EQ(gm.mode, MyGameMode::Classic);
  // An expired weak pointer means that no object is attached.
  EXPECT_TRUE(gm.controlAvatars.weak().expired());
  EXPECT_FALSE(gm.currentPlayer);
}

TEST_F(GameManagerTest, ResetForTestsUndoesChanges) {
  // Picks a number, a list emptied outright and a list with other values, to show that
  // ResetForTests brings back contents as well as sizes.
  gm.payoutCoins = 500;
  gm.requiredPlayers = 2;
  gm.botsName.clear();
  gm.opponentsAvatarsIndex = {1, 2, 3};
  gm.ResetForTests();
  EXPECT_EQ(gm.payoutCoins, 15000000);
  EXPECT_EQ(gm.requiredPlayers, 4);
  EXPECT_EQ(gm.botsName.size(), 39u);
  EXPECT_EQ(gm.opponentsAvatarsIndex, (std::vector<int>{5, 5, 5}));
}

// Computer players' names end up in room player names ("name|id") and seat ids are checked for
// "_BOT", so a name must not carry either.
TEST_F(GameManagerTest, BotNamesHaveTheRequiredForm) {
  // The exact count is checked first, so an empty list cannot pass the loop below. A change to the
  // list of names must change the 39 here and in the reset test too.
  ASSERT_EQ(gm.botsName.size(), 39u);
  std::set<std::string> seen;
  for (const auto& name : gm.botsName) {
    EXPECT_GE(name.size(), 5u) << name;
    EXPECT_LE(name.size(), 14u) << name;
    EXPECT_EQ(name.find('|'), std::string::npos) << name;
    EXPECT_EQ(name.find("_BOT"), std::string::npos) << name;
    EXPECT_NE(name.front(), ' ') << name;
    EXPECT_NE(name.back(), ' ') << name;
    // insert gives second == false when the name is already in the set, so this fails at the
    // second appearance of a name.
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
  }
}

TEST_F(GameManagerTest, CurrentPlayerSharesTheSeatRecord) {
  gm.playerObjects.push_back(std::make_shared<PlayerObject>("Ann", "p1", nullptr));
  // Copies the shared pointer, not the record: a change made through currentPlayer must show in
  // the seat list, as both point to one PlayerObject.
  gm.currentPlayer = gm.playerObjects[0];
  gm.currentPlayer->finishedPawns = 3;
  EXPECT_EQ(gm.playerObjects[0]->finishedPawns, 3);
}

// resetAllData: a state where every field differs from its initial value, then one table for what
// is cleared and one for what stays.
class ResetAllDataTest : public GameManagerTest {
 protected:
  eng::Picture pic = eng::Canvas(4, 4, eng::colors::White).Done("pic");

  // A field left at its initial value would prove nothing: it would look cleared even if
  // resetAllData skipped it. A new field that gets a line in one of the tables below needs a
  // differing value here as well.
  void DirtyEverything() {
    gm.type = MyGameType::Private;
    gm.mode = MyGameMode::Quick;
    gm.Subtype = MyGameSubType::PrivateFourPlayer;
    gm.payoutCoins = 2000;
    gm.tableNumber = 7;
    gm.requiredPlayers = 2;
    gm.TotalCoins = 12345;
    gm.nameMy = "Me";
    gm.avatarMy = pic;
    gm.myPlayerData.AvlCoins = "99";
    gm.roomOwner = true;
    gm.JoinedByID = true;
    gm.privateRoomID = "R42";
    gm.invitationID = "friend";
    gm.currentPlayersCount = 3;
    gm.readyPlayersCount = 4;
    gm.readyPlayers = 2;
    gm.firstPlayerInGame = 1;
    gm.opponentsIDs = {"a", "_BOT1", "c"};
    gm.opponentsNames = {"A", "B", "C"};
    gm.opponentsAvatars = {pic, pic, pic};
    gm.opponentsAvatarsIndex = {0, 1, 2};
    gm.Name1 = "A";
    gm.Name2 = "B";
    gm.Name3 = "C";
    gm.botsName = {"Only Bot"};
    gm.botDiceValues = {6, 1};
    gm.botDelays = {0.5f};
    gm.gameSceneStarted = true;
    gm.GameScene = "GameScene";
    gm.opponentDisconnected = true;
    gm.opponentActive = false;
    // currentPlayer is taken from this list, so the state holds one seat record that is reachable
    // in two ways.
    gm.playerObjects = {std::make_shared<PlayerObject>("A", "a", pic)};
    gm.currentPlayer = gm.playerObjects[0];
    gm.myPlayerIndex = 1;
    gm.playerTime = 5;
    gm.isMyTurn = gm.diceShot = gm.MadeLocalMove = true;
    gm.needToKillOpponentToEnterHome = true;
    gm.WonBySkip = gm.CountedSkip = gm.Historycalled = true;
    gm.PlayersIDs = {"a", "b"};
    gm.offlineMode = gm.isLocalMultiplayer = gm.isLocalPLay = gm.isPlayingWithComputer = true;
  }

  // One row of a table: the field's name for the failure message, and the condition that must hold
  // after the reset.
  struct Check {
    const char* field;
    std::function<bool(const GameManager&)> holds;
  };
};

TEST_F(ResetAllDataTest, ClearsTheRoomAndKeepsTheTable) {
  DirtyEverything();
  // Called once; both tables then look at the same resulting state.
  gm.resetAllData();

  // These fields go back to their initial values, which are not all zero or false:
  // readyPlayersCount returns to 1 and opponentActive to true. The opponent lists keep three
  // slots, each of them empty.
  const std::vector<Check> cleared = {
      {"gameSceneStarted", [](auto& g) { return !g.gameSceneStarted; }},
      {"readyPlayersCount", [](auto& g) { return g.readyPlayersCount == 1; }},
      {"currentPlayersCount", [](auto& g) { return g.currentPlayersCount == 0; }},
      {"opponentActive", [](auto& g) { return g.opponentActive; }},
      {"opponentDisconnected", [](auto& g) { return !g.opponentDisconnected; }},
      {"offlineMode", [](auto& g) { return !g.offlineMode; }},
      {"isPlayingWithComputer", [](auto& g) { return !g.isPlayingWithComputer; }},
      {"isLocalMultiplayer", [](auto& g) { return !g.isLocalMultiplayer; }},
      {"PlayersIDs", [](auto& g) { return g.PlayersIDs.empty(); }},
      {"opponentsIDs", [](auto& g) { return g.opponentsIDs == std::vector<std::string>(3); }},
      {"opponentsNames", [](auto& g) { return g.opponentsNames == std::vector<std::string>(3); }},
      {"opponentsAvatars", [](auto& g) { return g.opponentsAvatars == std::vector<eng::Picture>(3); }},
  };
  // EXPECT does not stop at the first failure, so one run names every field that was missed.
  for (const auto& c : cleared) EXPECT_TRUE(c.holds(gm)) << c.field << " was not cleared";

  // A local copy, because a lambda cannot capture the fixture's member pic by name alone.
  const eng::Picture p = pic;
  // The table chosen for the next game must survive the reset. A field moved from here to the
  // cleared table changes what a new room starts with. Note that opponentsAvatarsIndex stays
  // although the other opponent lists are cleared.
  const std::vector<Check> kept = {
      {"type", [](auto& g) { return g.type == MyGameType::Private; }},
      {"mode", [](auto& g) { return g.mode == MyGameMode::Quick; }},
      {"Subtype", [](auto& g) { return g.Subtype == MyGameSubType::PrivateFourPlayer; }},
      {"payoutCoins", [](auto& g) { return g.payoutCoins == 2000; }},
      {"requiredPlayers", [](auto& g) { return g.requiredPlayers == 2; }},
      {"opponentsAvatarsIndex",
       [](auto& g) {
         return g.opponentsAvatarsIndex == std::vector<int>{0, 1, 2};
       }},
      {"Name1..Name3", [](auto& g) { return g.Name1 == "A" && g.Name2 == "B" && g.Name3 == "C"; }},
      {"roomOwner", [](auto& g) { return g.roomOwner; }},
      {"JoinedByID", [](auto& g) { return g.JoinedByID; }},
      {"invitationID", [](auto& g) { return g.invitationID == "friend"; }},
      // Not part of the room: left alone as well.
      {"isLocalPLay", [](auto& g) { return g.isLocalPLay; }},
      {"TotalCoins", [](auto& g) { return g.TotalCoins == 12345; }},
      {"nameMy and avatarMy", [p](auto& g) { return g.nameMy == "Me" && g.avatarMy == p; }},
      {"privateRoomID", [](auto& g) { return g.privateRoomID == "R42"; }},
      {"playerObjects", [](auto& g) { return g.playerObjects.size() == 1 && g.currentPlayer; }},
      {"bot script", [](auto& g) { return g.botDiceValues.size() == 2 && g.botDelays.size() == 1; }},
      {"botsName", [](auto& g) { return g.botsName.size() == 1; }},
      {"playerTime", [](auto& g) { return g.playerTime == 5; }},
  };
  for (const auto& c : kept) EXPECT_TRUE(c.holds(gm)) << c.field << " was changed";
}

// The cleared opponent lists are new lists of three slots, whatever size they had grown to.
TEST_F(ResetAllDataTest, OpponentListsGetThreeSlotsAgain) {
  // Starts from sizes 0, 4 and 0, so the reset must both grow and shrink a list to reach three.
  // Code that fills the three slots by index relies on that size.
  gm.opponentsIDs.clear();
  gm.opponentsNames = {"a", "b", "c", "d"};
  gm.opponentsAvatars.clear();
  gm.resetAllData();
  EXPECT_EQ(gm.opponentsIDs.size(), 3u);
  EXPECT_EQ(gm.opponentsNames.size(), 3u);
  EXPECT_EQ(gm.opponentsAvatars.size(), 3u);
}

}  // namespace

// Devices side by side in one process: GameManager::Instance() answers for the engine that is
// running, so two engines stepped alternately each read and write their own game state.
TEST(GameManagerPerEngine, EachEngineHasItsOwnAndInstanceFollowsTheRunningOne) {
  // Taken while no engine is running, and kept to show that neither engine touches this state.
  GameManager& orphan = GameManager::Instance();  // outside any engine: the process-wide one
  {
    eng::Engine a{eng::Engine::Options{1, {}, false}};
    eng::Engine b{eng::Engine::Options{2, {}, false}};
    GameManager* ga = nullptr;
    GameManager* gb = nullptr;
    {
      // Makes a the running engine for this block only; leaving the block ends that, so the next
      // block can do the same for b.
      eng::Engine::Use use(a);
      ga = &GameManager::Instance();
      ga->nameMy = "Ann";
      ga->requiredPlayers = 2;
    }
    {
      eng::Engine::Use use(b);
      gb = &GameManager::Instance();
      EXPECT_EQ(gb->nameMy, "");  // a fresh state, not a's
      EXPECT_EQ(gb->requiredPlayers, 4);
      gb->nameMy = "Bo";
    }
    // Stops the test if both engines share one state, since every count below would then be
    // meaningless.
    ASSERT_NE(ga, gb);
    EXPECT_NE(ga, &orphan);
    // Named calls of each engine change that engine's state only, frame after frame, alternately.
    for (auto* e : {&a, &b}) {
      // Instance() is called inside the lambda and so resolved each time the call runs, during a
      // frame of the engine that owns the scheduler. A reference taken out here, where no engine
      // is running, would be the process-wide state.
      e->scheduler().Schedule(nullptr, "count", 0.1, 0.1, [] {
        auto& gm = GameManager::Instance();
        gm.currentPlayersCount++;
        // Stores the name next to the count, so a call that reached the wrong state would show by
        // its name and not just by a wrong number.
        gm.PlayersIDs.push_back(gm.nameMy);
      });
    }
    // Each frame of 0.1 s makes the named call due once. Engine a gets all ten frames, b just
    // those with i = 0, 2, 4, 6 and 8, which gives counts of 10 and 5.
    for (int i = 0; i < 10; ++i) {
      a.Frame(0.1f);
      if (i % 2 == 0) b.Frame(0.1f);
    }
    EXPECT_EQ(ga->currentPlayersCount, 10);
    EXPECT_EQ(gb->currentPlayersCount, 5);
    EXPECT_EQ(ga->PlayersIDs, std::vector<std::string>(10, "Ann"));
    EXPECT_EQ(gb->PlayersIDs, std::vector<std::string>(5, "Bo"));
    // Both the engines' calls and the earlier fixtures, which reset in TearDown, must leave this
    // count at 0.
    EXPECT_EQ(orphan.currentPlayersCount, 0);
  }
  EXPECT_EQ(&GameManager::Instance(), &orphan);  // the engines' states went with them
}
