// Lost connections, absent opponents and the background on the game screen: the local wait and
// its panel, the rejoin and the recovery, the opponent wait and its win, a player who leaves for
// good, and the time away in the background. All on the engine's virtual time.
#include <algorithm>

#include "DriverFixture.h"

using namespace driver_test;
using Connection = match::IMatchRoom::Connection;

namespace {

int CountLines(const std::string& line) {
  auto all = eng::Log::Last(1000000);
  return int(std::count(all.begin(), all.end(), line));
}

}  // namespace

class Rejoin : public Driver {
 protected:
  // Two people, this device the room's master unless said otherwise; the first turn is given.
  void TwoPeople(bool master = true) {
    Online({"p-other"}, master, MyGameType::TwoPlayer);
    Open();
    // A device that is not the master builds its seats on the master's buffered "SyncNames".
    if (!master) room->DeliverCall("SyncNames", {std::string(""), std::string(""), std::string(""), 0, 0, 0});
    room->Deliver(179, 0);
    Run(0.11);
    ASSERT_TRUE(gui->AllPlayersReady);
  }
  int Me() const { return gui->myIndex; }
  int Other() const { return 1 - gui->myIndex; }
  void MakeCurrent(int seat) {
    gui->currentPlayerIndex = seat;
    GameManager::Instance().currentPlayer = gui->playerObjects[size_t(seat)];
  }
  bool Shown(const GameGUIController::Obj& o) { return o && o->activeInHierarchy(); }
  std::string Text(const GameGUIController::Obj& o) { return o->text()->text; }
  void NetworkOff() { e.device().SetReachable(false); }
  void NetworkOn() { e.device().SetReachable(true); }
  std::vector<std::string> Finished() {
    std::vector<std::string> ids;
    for (auto& s : gui->playersFinished) ids.push_back(s->id);
    return ids;
  }
};

// ---- the local wait --------------------------------------------------------------------------------

TEST_F(Rejoin, TheLocalWaitCountsDownFrom59WithTheRingPaused) {
  TwoPeople();
  MakeCurrent(Other());
  gui->StartTimer();
  // The route goes first; the room connection goes with it and is told a moment later.
  NetworkOff();
  Run(0.02);
  room->Drop();
  Run(0.03);
  EXPECT_TRUE(gui->isWaitMeToReconnect);
  EXPECT_TRUE(gui->WasNetworkIssue);
  EXPECT_TRUE(Shown(gui->MeReconningObject));
  EXPECT_EQ(Text(gui->WaitingMeText), "Trying to reconnect");
  EXPECT_TRUE(Ring(Other())->paused);
  EXPECT_EQ(CountLines("NetworkReachability is NotReachable"), 1);
  for (int left : {59, 58, 57}) {
    Run(1);
    EXPECT_EQ(Text(gui->WaitingMeText), "Trying to reconnect" + std::to_string(left));
  }
  // No route: nothing is asked of the room.
  EXPECT_EQ(room->rejoinAttempts, 0);
}

struct LossCase {
  const char* name;
  double seconds;  // without a route
  bool over;       // the local player is out and the finish window shows
};

class LocalLoss : public Rejoin, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LocalLoss, TheMatchGoesOnOrTheDeviceThatLostItsConnectionIsOut) {
  const auto c = GetParam();
  TwoPeople();
  // The opponent has the turn: the one who is out is still this device's own player.
  MakeCurrent(Other());
  NetworkOff();
  Run(0.02);
  room->Drop();
  Run(c.seconds);
  NetworkOn();
  Run(0.1);
  if (!c.over) {
    EXPECT_EQ(room->rejoinAttempts, 1);
    EXPECT_EQ(CountLines("ReconnectAndRejoin"), 1);
    EXPECT_EQ(CountLines("Recoverd from Disconnection"), 1);
    EXPECT_FALSE(gui->isWaitMeToReconnect);
    EXPECT_FALSE(Shown(gui->MeReconningObject));
    EXPECT_FALSE(gui->FinishWindowActive);
    EXPECT_TRUE(Finished().empty());
    // A paused ring is not restarted by the recovery; the match goes on with the next turn.
    Run(30);
    EXPECT_FALSE(gui->FinishWindowActive);
    return;
  }
  EXPECT_TRUE(gui->FinishWindowActive);
  EXPECT_EQ(Finished(), std::vector<std::string>{"p-me"});
  EXPECT_FALSE(gui->iFinished);
  EXPECT_FALSE(Shown(gui->MeReconningObject));
  // Out, not a winner: no win report, and the window says so.
  EXPECT_TRUE(Posts("api/gameplay/status").empty());
  EXPECT_EQ(screen.finish->status, "loss");
}

INSTANTIATE_TEST_SUITE_P(Seconds, LocalLoss,
                         ::testing::Values(LossCase{"Ten", 10, false}, LossCase{"FiftyNine", 59.5, false},
                                           LossCase{"SixtyOne", 61, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rejoin, ARoomDropWithTheRouteUpRejoinsOneAttemptAtATime) {
  TwoPeople();
  // The service has not noticed the drop yet: the first attempts fail.
  int failures = 2;
  room->onRejoin = [&failures](FakeRoom& r) {
    if (failures-- > 0) return true;  // started, and ends without the seat
    r.state = Connection::Connected;
    r.TellEntered(r.localName);
    return true;
  };
  MakeCurrent(Me());
  gui->StartTimer();
  room->Drop();
  EXPECT_TRUE(gui->isWaitMeToReconnect);
  EXPECT_TRUE(Shown(gui->MeReconningObject));
  // The turn cannot run out while nobody hears of it.
  EXPECT_TRUE(Ring(Me())->paused);
  // The double asks like a room that refuses at once: every frame that finds it down asks again,
  // and the real room adapter spaces the attempts (tests/net).
  Run(0.2);
  EXPECT_EQ(room->ConnectionState(), Connection::Connected);
  EXPECT_EQ(room->rejoinAttempts, 3);
  EXPECT_FALSE(gui->isWaitMeToReconnect);
  EXPECT_FALSE(Shown(gui->MeReconningObject));
  EXPECT_TRUE(gui->AbleToSetInternet);
  // Five seconds after the last request the recovery may be noticed again.
  Run(5.1);
  EXPECT_FALSE(gui->AbleToSetInternet);
}

TEST_F(Rejoin, ARejoinKeepsTheSeatsAndTheBufferedSyncNamesOnlyClearsTheIssue) {
  TwoPeople(false);
  ASSERT_TRUE(gui->seatsBuilt);
  auto seats = gui->playerObjects;
  gui->PlayersIDs.clear();  // a rebuild would fill these again
  room->Drop();
  Run(0.05);
  Run(0.1);  // rejoined
  EXPECT_TRUE(gui->WasNetworkIssue);
  // The room hands the buffered calls again after the rejoin.
  room->DeliverCall("SyncNames", {std::string(""), std::string(""), std::string(""), 0, 0, 0});
  Run(0.05);
  EXPECT_FALSE(gui->WasNetworkIssue);
  EXPECT_EQ(gui->playerObjects, seats);
  EXPECT_TRUE(gui->PlayersIDs.empty());
  EXPECT_TRUE(gui->AllPlayersReady);
}

// ---- the opponent ----------------------------------------------------------------------------------

TEST_F(Rejoin, AnOpponentInactiveFor60SecondsMakesTheLocalPlayerTheWinnerOnce) {
  TwoPeople();
  MakeCurrent(Other());
  gui->StartTimer();
  room->MemberDrops("Name|p-other");
  Run(0.05);
  EXPECT_TRUE(gui->isWaitforOtherPlayer);
  EXPECT_TRUE(Shown(gui->OtherConnectingObject));
  EXPECT_EQ(Text(gui->WaitingOtherText), "Waiting for other player ");
  EXPECT_TRUE(Ring(Other())->paused);
  Run(1);
  EXPECT_EQ(Text(gui->WaitingOtherText), "Waiting for other player 59");
  // The seat of a dropped player is kept: nothing is closed meanwhile.
  EXPECT_EQ(gui->ActivePlayersInRoom, 2);
  Run(59.5);
  EXPECT_TRUE(gui->FinishWindowActive);
  EXPECT_TRUE(gui->iFinished);
  EXPECT_EQ(Finished().front(), "p-me");
  Run(2);
  auto reports = Posts("api/gameplay/status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Field(reports[0], "status"), "win");
  EXPECT_EQ(screen.finish->status, "win");
  EXPECT_GE(CountLines("Other Player Left lets wait for him"), 59);
  EXPECT_LE(CountLines("Other Player Left lets wait for him"), 62);
}

TEST_F(Rejoin, AnOpponentBackInTimeGetsTheTurnAnnouncedAndThePositionsPushed) {
  TwoPeople();
  // This device's turn; the opponent's device missed what happened meanwhile.
  MakeCurrent(Me());
  room->MemberDrops("Name|p-other");
  Run(10);
  ASSERT_TRUE(gui->isWaitforOtherPlayer);
  room->events.clear();
  room->MemberBack("Name|p-other");
  Run(0.05);
  EXPECT_FALSE(gui->isWaitforOtherPlayer);
  EXPECT_FALSE(Shown(gui->OtherConnectingObject));
  EXPECT_TRUE(room->EventsWith(172).empty());  // one second later
  Run(1);
  auto turns = room->EventsWith(172);
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(std::get<int>(turns[0].content), Me());
  EXPECT_EQ(gui->currentPlayerIndex, Other());
  EXPECT_EQ(CountLines("Other Player connected"), 1);
  // The watched opponent is still watched: it may drop again.
  EXPECT_EQ(gui->otherPlayer, "Name|p-other");
  EXPECT_FALSE(gui->FinishWindowActive);
  Run(70);
  EXPECT_TRUE(Finished().empty());
}

TEST_F(Rejoin, AnOpponentBackWhileAComputerSeatPlaysLeavesThatTurnAlone) {
  Online({"p-other", "_BOT1"}, true, MyGameType::FourPlayer);
  Open();
  room->Deliver(179, 0);
  Run(0.11);
  ASSERT_TRUE(gui->AllPlayersReady);
  const int bot = SeatOf("_BOT1");
  MakeCurrent(bot);
  room->MemberDrops("Name|p-other");
  Run(2);
  room->events.clear();
  MakeCurrent(bot);
  room->MemberBack("Name|p-other");
  Run(1.02);
  // The computer seat's own turn messages (this device plays it for the table) may go out; none
  // in this device's own name.
  for (auto& t : room->EventsWith(172)) EXPECT_NE(std::get<int>(t.content), Me());
  EXPECT_EQ(CountLines("Other Player connected"), 1);
}

TEST_F(Rejoin, AnOpponentWhoLeavesDuringItsOwnTurnPassesItAtOnce) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  for (int i = 0; i < 3; ++i) room->Deliver(179, 0);
  Run(0.11);
  ASSERT_TRUE(gui->AllPlayersReady);
  const int leaver = SeatOf("p-b");
  MakeCurrent(leaver);
  gui->SetTurn();
  Place(leaver, 0, 20);
  room->MemberLeaves("Name|p-b");
  EXPECT_EQ(CountLines("<color=green>Player disconnected: </color>Name|p-b"), 1);
  EXPECT_EQ(CountLines(" Yes Gone !"), 1);
  EXPECT_EQ(gui->currentPlayerIndex, (leaver + 1) % 4);
  EXPECT_EQ(gui->ActivePlayersInRoom, 3);
  EXPECT_TRUE(Frame(leaver)->leftRoomObject->activeSelf());
  EXPECT_FALSE(Seat(leaver).dice->activeSelf());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Pawn(leaver, i)->currentPosition(), 0) << "pawn " << i;
  EXPECT_EQ(gui->LeftSeats().count(leaver), 1u);
  // It stays in the turn order, and its turns pass at once on every device.
  MakeCurrent(leaver);
  gui->SetTurn();
  EXPECT_EQ(gui->currentPlayerIndex, (leaver + 1) % 4);
  EXPECT_FALSE(gui->FinishWindowActive);
}

TEST_F(Rejoin, AFinishedPlayerWhoLeavesIsNotCountedOutTwice) {
  Online({"p-a", "p-b", "p-c"});
  Open();
  for (int i = 0; i < 3; ++i) room->Deliver(179, 0);
  Run(0.11);
  const int winner = SeatOf("p-a");
  room->Deliver(178, std::string("p-a"));  // its device announced the finish
  ASSERT_TRUE(Frame(winner)->finished);
  ASSERT_EQ(gui->ActivePlayersInRoom, 3);
  room->MemberLeaves("Name|p-a");
  EXPECT_EQ(gui->ActivePlayersInRoom, 3);
  room->MemberLeaves("Name|p-b");
  EXPECT_EQ(gui->ActivePlayersInRoom, 2);
  EXPECT_FALSE(gui->FinishWindowActive);
}

TEST_F(Rejoin, TheLastOpponentLeavingMakesTheLocalPlayerTheWinner) {
  TwoPeople();
  MakeCurrent(Other());
  room->MemberLeaves("Name|p-other");
  EXPECT_TRUE(gui->FinishWindowActive);
  EXPECT_TRUE(gui->iFinished);
  Run(0.5);
  EXPECT_EQ(Posts("api/gameplay/status").size(), 1u);
}

TEST_F(Rejoin, MembersWithoutASeatAndDropsAreNotClosed) {
  TwoPeople();
  room->MemberLeaves("Name|p-stranger");
  room->MemberLeaves("no bar here");
  EXPECT_EQ(gui->ActivePlayersInRoom, 2);
  EXPECT_EQ(CountLines(" Yes Gone !"), 0);
  room->MemberDrops("Name|p-other");  // inactive: the opponent wait covers it
  EXPECT_EQ(gui->ActivePlayersInRoom, 2);
}

// ---- the background ---------------------------------------------------------------------------------

struct AwayCase {
  const char* name;
  double seconds;
  bool over;
};

class Background : public Rejoin, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(Background, LongerThan60SecondsAwayOpensTheFinishWindow) {
  const auto c = GetParam();
  TwoPeople();
  MakeCurrent(Other());
  e.device().NotifyPause(true);
  EXPECT_TRUE(gui->WasInBG);
  EXPECT_TRUE(gui->AllowRejoin);
  Run(c.seconds);
  e.device().NotifyPause(false);
  EXPECT_EQ(gui->FinishWindowActive, c.over);
  // Nobody is recorded as finished either way.
  EXPECT_TRUE(Finished().empty());
  EXPECT_FALSE(gui->AllowRejoin && !c.over);
  // A room-service match never asks the others to resynchronise.
  EXPECT_TRUE(room->CallsNamed("TellServerToSync").empty());
}

INSTANTIATE_TEST_SUITE_P(Seconds, Background,
                         ::testing::Values(AwayCase{"Ten", 10, false}, AwayCase{"FiftyNine", 59, false},
                                           AwayCase{"Sixty", 60, true}, AwayCase{"Ninety", 90, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rejoin, AScreenMadeInTheBackgroundCountsNoTimeAwayOnTheReturn) {
  e.device().NotifyPause(true);
  TwoPeople();
  Run(70);
  e.device().NotifyPause(false);
  EXPECT_FALSE(gui->FinishWindowActive);
}

TEST_F(Rejoin, BackFromTheBackgroundOutOfTheRoomOpensTheFinishWindow) {
  TwoPeople();
  e.device().NotifyPause(true);
  Run(5);
  room->state = Connection::Disconnected;
  room->onRejoin = nullptr;  // the seat does not come back
  e.device().NotifyPause(false);
  EXPECT_TRUE(gui->FinishWindowActive);
}

TEST_F(Rejoin, OutsideRoomMatchesTheReturnAsksTheOthersToResynchronise) {
  TwoPeople();
  GameManager::Instance().isPlayingWithComputer = false;
  e.device().NotifyPause(true);
  Run(3);
  e.device().NotifyPause(false);
  ASSERT_EQ(room->CallsNamed("TellServerToSync").size(), 1u);
  EXPECT_EQ(room->CallsNamed("TellServerToSync")[0].target, match::CallTarget::Others);
  EXPECT_FALSE(gui->WasInBG);
  // Once per stay in the background.
  e.device().NotifyPause(false);
  EXPECT_EQ(room->CallsNamed("TellServerToSync").size(), 1u);
}

// ---- games on one device ------------------------------------------------------------------------------

TEST_F(Rejoin, AnOfflineGameWithoutARouteWaitsForTheRouteOnly) {
  Offline(MyGameType::TwoPlayer);
  Open();
  Run(0.2);
  ASSERT_TRUE(gui->AllPlayersReady);
  NetworkOff();
  Run(5.5);
  EXPECT_TRUE(Shown(gui->MeReconningObject));
  EXPECT_EQ(Text(gui->WaitingMeText), "Trying to reconnect55");
  NetworkOn();
  Run(0.05);
  EXPECT_FALSE(Shown(gui->MeReconningObject));
  EXPECT_FALSE(gui->FinishWindowActive);
  // A second loss is noticed, and recovered from, as the first.
  NetworkOff();
  Run(2);
  EXPECT_TRUE(Shown(gui->MeReconningObject));
  NetworkOn();
  Run(0.05);
  EXPECT_FALSE(Shown(gui->MeReconningObject));
  EXPECT_EQ(CountLines("Recoverd from Disconnection"), 2);
  // Sixty seconds without a route close it as for any match, with this device's player out.
  NetworkOff();
  Run(61);
  EXPECT_TRUE(gui->FinishWindowActive);
  EXPECT_EQ(Finished().front(), "p-me");
}

TEST_F(Rejoin, APassAndPlayGameBackFromTheBackgroundGoesOn) {
  PassAndPlay(3);
  Open();
  Run(0.2);
  e.device().NotifyPause(true);
  Run(30);
  e.device().NotifyPause(false);
  EXPECT_FALSE(gui->FinishWindowActive);
  Run(1);
  EXPECT_FALSE(gui->FinishWindowActive);
}

TEST_F(Rejoin, TheScreenLetsGoOfTheRoomsCallbacks) {
  TwoPeople();
  EXPECT_EQ(room->MemberSubscribers(), 1u);
  e.Destroy(gui->object());
  e.Frame(1.0f / 60);
  EXPECT_EQ(room->MemberSubscribers(), 0u);
  room->Drop();
  room->MemberLeaves("Name|p-other");
}
