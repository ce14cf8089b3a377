// The turn rings, the skips they count, the seat closed by its third skip, and the match clock.
#include "DriverFixture.h"

using namespace driver_test;

class Timers : public Driver {
 protected:
  // "p-me" (seat 0) against "p-other" (seat 1) online; this device has the first turn.
  void TwoPeople() {
    Online({"p-other"}, true, MyGameType::TwoPlayer);
    Open();
    room->Deliver(179, 0);
    Run(0.11);
    ASSERT_EQ(gui->myIndex, 0);
    ASSERT_TRUE(GameManager::Instance().isMyTurn);
  }
  int Warnings() {
    int n = 0;
    for (auto& c : e.platform().Last(10000)) n += c.kind == "sound" && c.detail == "warning";
    return n;
  }
  void OtherPasses() { room->Deliver(172, 1); }
};

TEST_F(Timers, TheRingIsAtAQuarterAfterFifteenSecondsAndWarnsOncePerMatch) {
  TwoPeople();
  Run(14.9);
  EXPECT_EQ(Warnings(), 0);
  Run(0.2);
  EXPECT_NEAR(Ring(0)->fillAmount(), 0.25f, 0.01f);
  EXPECT_EQ(Warnings(), 1);
  Run(5);  // expires, the turn passes
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  OtherPasses();
  Run(19);
  EXPECT_EQ(Warnings(), 1);  // not again for this ring in this match
}

TEST_F(Timers, ARingPausedForTheRollGivesAFullTurnToChooseAfterTheValue) {
  TwoPeople();
  Run(12);
  gui->PauseTimers();
  Run(3);
  EXPECT_NEAR(Ring(0)->fillAmount(), 0.4f, 0.01f);
  gui->restartTimer();  // the value is shown
  Run(19.9);
  EXPECT_TRUE(GameManager::Instance().isMyTurn);
  EXPECT_GT(Ring(0)->fillAmount(), 0);
}

TEST_F(Timers, EveryExpiryCountsOneSkipOnEveryDeviceAndOnlyTheOwnerPassesTheTurn) {
  TwoPeople();
  Run(20.1);
  EXPECT_EQ(Frame(0)->skipsCOunt, 1);
  EXPECT_EQ(RedMarks(0), 1);
  ASSERT_EQ(room->EventsWith(172).size(), 1u);
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  // The other seat's ring runs out here too: one skip counted, the turn is not passed for it.
  Run(25);
  EXPECT_EQ(Frame(1)->skipsCOunt, 1);
  EXPECT_EQ(RedMarks(1), 1);
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  EXPECT_EQ(room->EventsWith(172).size(), 1u);
  OtherPasses();
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  Run(20.1);
  EXPECT_EQ(Frame(0)->skipsCOunt, 2);
  EXPECT_EQ(RedMarks(0), 2);
}

TEST_F(Timers, TheThirdOwnSkipClosesTheSeatAndEndsATwoSeatMatchWithoutAWinReport) {
  TwoPeople();
  for (int round = 0; round < 2; ++round) {
    Run(20.1);
    OtherPasses();
  }
  Run(20.1);
  EXPECT_EQ(Frame(0)->skipsCOunt, 3);
  EXPECT_TRUE(Frame(0)->leftRoomObject->activeSelf());
  EXPECT_FLOAT_EQ(Frame(0)->MainObject->scale.x, 0.8f);
  EXPECT_TRUE(gui->FinishWindowActive);
  EXPECT_EQ(gui->ActivePlayersInRoom, 0);
  EXPECT_EQ(screen.finish->RowNames().at(0), "Me");
  Run(1);
  EXPECT_TRUE(Posts("api/gameplay/status").empty());
  EXPECT_FALSE(GameManager::Instance().WonBySkip);
}

TEST_F(Timers, AnotherSeatsThirdSkipClosesItAndTheLocalPlayerWins) {
  TwoPeople();
  GameManager::Instance().nameMy = "Me";
  for (int round = 0; round < 3; ++round) {
    gui->SendFinishTurn();  // this device plays its turns
    Run(20.1);              // the other lets its time run out
    if (round < 2) OtherPasses();
  }
  EXPECT_EQ(Frame(1)->skipsCOunt, 3);
  EXPECT_TRUE(GameManager::Instance().WonBySkip);
  EXPECT_TRUE(Frame(1)->leftRoomObject->activeSelf());
  EXPECT_TRUE(gui->FinishWindowActive);
  EXPECT_TRUE(gui->iFinished);
  Run(1);
  auto reports = Posts("api/gameplay/status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Field(reports[0], "wintype"), "twoplayerwin");
  EXPECT_EQ(screen.finish->RowNames().at(0), "Me");
}

// The other device's ring for its own seat starts a little before this device's, so its pass can
// arrive first: a turn that ends without a roll is that seat's skip here too, counted once.
struct EarlyPass {
  bool rolled;
  double seen;  // seconds of the other seat's turn seen here before its pass arrives
  int skips;
};
class EarlyPasses : public Timers, public testing::WithParamInterface<EarlyPass> {};

TEST_P(EarlyPasses, ATurnPassedWithoutARollCountsTheSkipOnceEvenBeforeTheRingHereRanOut) {
  const EarlyPass c = GetParam();
  TwoPeople();
  gui->SendFinishTurn();
  ASSERT_EQ(gui->currentPlayerIndex, 1);
  if (c.rolled) room->Deliver(50, std::string("3;1"));
  Run(c.seen);
  OtherPasses();
  Run(0.05);
  EXPECT_EQ(Frame(1)->skipsCOunt, c.skips);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
}

INSTANTIATE_TEST_SUITE_P(Timers, EarlyPasses,
                         testing::Values(EarlyPass{false, 19.9, 1}, EarlyPass{true, 19.9, 0},
                                         EarlyPass{false, 20.5, 1}));

TEST_F(Timers, ThreeEarlyPassesWithoutARollCloseTheSeatAndTheLocalPlayerWins) {
  TwoPeople();
  for (int round = 0; round < 3; ++round) {
    gui->SendFinishTurn();
    Run(19);
    OtherPasses();  // its owner's ring ran out first
    Run(0.05);
  }
  EXPECT_EQ(Frame(1)->skipsCOunt, 3);
  EXPECT_TRUE(GameManager::Instance().WonBySkip);
  EXPECT_TRUE(gui->FinishWindowActive);
}

TEST_F(Timers, LocalGamesCountNoSkipsAndShowNoMarks) {
  Offline(MyGameType::TwoPlayer);
  Open();
  Run(0.2);
  const int me = gui->myIndex;
  if (gui->currentPlayerIndex != me) {
    // let the computer play until this seat's turn
    for (int i = 0; i < 200 && gui->currentPlayerIndex != me; ++i) Run(0.5);
  }
  ASSERT_EQ(gui->currentPlayerIndex, me);
  Run(20.2);
  EXPECT_NE(gui->currentPlayerIndex, me);  // the own ring still passes the turn
  EXPECT_EQ(Frame(me)->skipsCOunt, 0);
  EXPECT_FALSE(Frame(me)->Skips->activeSelf());
}

TEST_F(Timers, TheMatchClockStartsAt833MinutesAndTheMasterSyncsEveryFiveSeconds) {
  TwoPeople();
  EXPECT_TRUE(gui->ClockObject->activeSelf());
  EXPECT_EQ(gui->TimerText->text()->text, "833 : 20");
  Run(1.0);
  EXPECT_EQ(gui->Timer, 49999);
  EXPECT_EQ(gui->TimerText->text()->text, "833 : 19");
  Run(9.0);
  auto syncs = room->CallsNamed("SynClock");
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(std::get<int>(syncs[0].args.at(0)), 49995);
  EXPECT_EQ(std::get<int>(syncs[1].args.at(0)), 49990);
  EXPECT_EQ(syncs[0].target, match::CallTarget::Others);
}

TEST_F(Timers, AnotherDeviceTakesTheMastersClock) {
  Online({"p-other"}, false, MyGameType::TwoPlayer);
  Open();
  room->DeliverCall("SyncNames", {std::string(), std::string(), std::string(), 0, 0, 0});
  room->DeliverCall("SynClock", {40000});
  EXPECT_EQ(gui->Timer, 40000);
  EXPECT_EQ(gui->TimerText->text()->text, "666 : 40");
  Run(3);
  EXPECT_TRUE(room->CallsNamed("SynClock").empty());
}

TEST(ClockText, MinutesAndSecondsArePaddedToTwoDigits) {
  EXPECT_EQ(match::FormatClock(50000), "833 : 20");
  EXPECT_EQ(match::FormatClock(65), "01 : 05");
  EXPECT_EQ(match::FormatClock(0), "00 : 00");
}

TEST_F(Timers, TheClockRunningOutGivesTheMatchToTheSeatFurthestAhead) {
  TwoPeople();
  Place(1, 0, 30);
  Place(0, 0, 12);
  gui->Timer = 1;
  Run(1.05);
  EXPECT_TRUE(gui->FinishWindowActive);
  ASSERT_FALSE(gui->playersFinished.empty());
  EXPECT_EQ(gui->playersFinished[0]->id, "p-other");
}
