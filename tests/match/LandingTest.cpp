// The landing of a move: captures, joints, safe squares, finishing, and what follows the move.
#include <gtest/gtest.h>

#include "MatchFixture.h"

class Landing : public MatchTable {
 protected:
  // This device's player moves pawn i of seat 0 by `value` (as after a tap), then the walk runs.
  void MoveMine(int i, int value, double seconds = 1.2) {
    ludo->steps = value;
    ludo->nextShotPossible = value == 6;
    Pawn(0, i)->MakeMove();
    Run(seconds);
  }
  bool InYard(int seat, int i) {
    auto* p = Pawn(seat, i);
    return p->currentPosition() == -1 && !p->isOnBoard && !p->IsMoving() && p->object()->pos == p->initPosition;
  }
  int EndSteps() { return host->Count("SendFinishTurn") + host->Count("PlayMyTurnSound"); }
};

TEST_F(Landing, ACaptureSendsThePawnHomeOpensHomeAndEarnsARoll) {
  Build(MyGameMode::Master);
  SeatOf(0).homeLockObjects->SetActive(true);
  PlaceAt0(0, 0, 10);
  PlaceAt0(2, 1, 14);
  MoveMine(0, 4);
  EXPECT_TRUE(InYard(2, 1));
  EXPECT_EQ(SquareAt0(14)->Count(), 1);
  EXPECT_EQ(SquareAt0(14)->At(0), Pawn(0, 0));
  EXPECT_TRUE(SeatOf(0).canEnterHome);
  EXPECT_FALSE(SeatOf(0).homeLockObjects->activeSelf());
  EXPECT_TRUE(ludo->nextShotPossible);
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 1);  // the dice is enabled again
  EXPECT_TRUE(Dice(0)->button()->interactable);
  EXPECT_EQ(host->Count("SendFinishTurn"), 0);
}

// A single pawn never lands on a joint that stands first on its square, but it may land where a
// single pawn of that seat arrived before the joint: the square is no blockade then.
TEST_F(Landing, CapturingOneMemberOfAJointSendsBothHome) {
  Build();
  PlaceAt0(1, 2, 20);
  Joint(1, 0, 1, 20);
  PlaceAt0(0, 0, 18);
  MoveMine(0, 2);
  EXPECT_TRUE(InYard(1, 0));
  EXPECT_TRUE(InYard(1, 1));
  EXPECT_TRUE(InYard(1, 2));
  EXPECT_FALSE(Pawn(1, 0)->InJoint());
  EXPECT_FALSE(Pawn(1, 1)->InJoint());
  EXPECT_TRUE(Pawn(1, 0)->pawnTop->activeSelf());
  EXPECT_FALSE(Pawn(1, 0)->pawnTopMultiple->activeSelf());
  ASSERT_EQ(SquareAt0(20)->Count(), 1);
  EXPECT_EQ(SquareAt0(20)->At(0), Pawn(0, 0));
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 1);
}

TEST_F(Landing, AJointMayCaptureAnotherSeatsJoint) {
  Build();
  Joint(0, 0, 1, 10);
  Joint(2, 2, 3, 12);
  MoveMine(1, 4);
  EXPECT_TRUE(InYard(2, 2));
  EXPECT_TRUE(InYard(2, 3));
  EXPECT_EQ(SquareAt0(12)->Count(), 2);
  EXPECT_TRUE(Pawn(0, 0)->InJoint());
}

struct JointCase {
  MyGameMode mode;
  bool joint;
};

class JointsByRuleSet : public Landing, public ::testing::WithParamInterface<JointCase> {};

TEST_P(JointsByRuleSet, OwnPawnsOnOneSquare) {
  Build(GetParam().mode);
  PlaceAt0(0, 0, 12);
  PlaceAt0(0, 1, 10);
  MoveMine(1, 2);
  auto *a = Pawn(0, 0), *b = Pawn(0, 1);
  EXPECT_EQ(b->InJoint(), GetParam().joint);
  EXPECT_EQ(a->InJoint(), GetParam().joint);
  if (GetParam().joint) {
    EXPECT_EQ(b->Partner(), a);
    EXPECT_TRUE(b->mainInJoint);
    EXPECT_FALSE(a->mainInJoint);
    EXPECT_TRUE(a->pawnTopMultiple->activeSelf());
    EXPECT_FALSE(a->pawnTop->activeSelf());
  } else {
    EXPECT_NE(a->object()->pos.x, b->object()->pos.x);  // side by side
    EXPECT_NEAR(a->object()->scale.x, 0.95f, 1e-5);
  }
  EXPECT_EQ(SquareAt0(12)->Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Rules, JointsByRuleSet,
                         ::testing::Values(JointCase{MyGameMode::Classic, true}, JointCase{MyGameMode::Quick, true},
                                           JointCase{MyGameMode::Master, false}),
                         [](const auto& info) { return ToString(info.param.mode); });

TEST_F(Landing, InMasterTwoPawnsOfOneSeatAreNotCapturedAndNotABlockade) {
  Build(MyGameMode::Master);
  PlaceAt0(1, 0, 20);
  PlaceAt0(1, 1, 20);
  PlaceAt0(0, 0, 18);
  PlaceAt0(0, 1, 16);
  MoveMine(0, 2);
  EXPECT_EQ(SquareAt0(20)->Count(), 3);
  EXPECT_FALSE(InYard(1, 0));
  EXPECT_FALSE(InYard(1, 1));
  EXPECT_TRUE(Pawn(0, 1)->CanMove(6));  // walks over them
  EXPECT_TRUE(Pawn(0, 1)->CanMove(4));  // or lands with them
  EXPECT_EQ(host->Count("SendFinishTurn"), 1);  // no capture, no extra roll
}

TEST_F(Landing, ASafeSquareIsSharedWithoutCapture) {
  Build();
  PlaceAt0(1, 0, 8);
  PlaceAt0(0, 0, 5);
  MoveMine(0, 3);
  auto* sq = SquareAt0(8);
  ASSERT_EQ(sq->Count(), 2);
  EXPECT_FALSE(InYard(1, 0));
  EXPECT_GT(Pawn(0, 0)->object()->pos.x, Pawn(1, 0)->object()->pos.x);  // the local pawn on the right
  EXPECT_GT(Pawn(0, 0)->object()->SiblingIndex(), Pawn(1, 0)->object()->SiblingIndex());
  EXPECT_EQ(host->Count("SendFinishTurn"), 1);
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 0);
}

TEST_F(Landing, TheTurnEndsATenthOfASecondAfterALandingWithoutAnotherRoll) {
  Build();
  PlaceAt0(0, 0, 10);
  ludo->steps = 2;
  ludo->nextShotPossible = false;
  double at = e.time();
  Pawn(0, 0)->MakeMove();
  Run(0.3);
  EXPECT_EQ(host->Count("SendFinishTurn"), 0);
  Run(0.15);
  ASSERT_EQ(host->Count("SendFinishTurn"), 1);
  EXPECT_NEAR(host->LastAt("SendFinishTurn") - at, 2 * 0.13 + 0.1, 2.5 / 60);
}

TEST_F(Landing, QuickEndsWithTheFirstPawnHome) {
  Build(MyGameMode::Quick);
  SeatOf(0).canEnterHome = true;
  PlaceAt0(0, 0, 54);
  MoveMine(0, 2);
  EXPECT_EQ(SeatOf(0).finishedPawns, 1);
  EXPECT_EQ(host->Count("FinishedGame"), 1);
  EXPECT_EQ(EndSteps(), 0);  // nothing else follows from this move
}

TEST_F(Landing, InClassicAPawnHomeEarnsAnotherRollUntilTheFourth) {
  Build();
  PlaceAt0(0, 0, 54);
  MoveMine(0, 2);
  EXPECT_EQ(SeatOf(0).finishedPawns, 1);
  EXPECT_EQ(host->Count("FinishedGame"), 0);
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 1);
  for (int i = 1; i < 3; ++i) Finish(0, i);
  PlaceAt0(0, 3, 51);
  host->Clear();
  MoveMine(3, 5);
  EXPECT_EQ(SeatOf(0).finishedPawns, 4);
  EXPECT_EQ(host->Count("FinishedGame"), 1);
  EXPECT_EQ(EndSteps(), 0);
  EXPECT_EQ(Pawn(0, 0)->Square(56)->Count(), 4);
}

// A joint landing on a safe square comes apart, and the move ends exactly once, whichever
// member is tapped (which decides which member lands first).
class JointOnSafeSquare : public Landing, public ::testing::WithParamInterface<int> {};

TEST_P(JointOnSafeSquare, ComesApartAndEndsTheMoveOnce) {
  Build();
  Joint(0, 0, 1, 5);  // pawn 1 leads
  MoveMine(GetParam(), 6);  // three squares: the star square 8
  auto *a = Pawn(0, 0), *b = Pawn(0, 1);
  EXPECT_FALSE(a->InJoint());
  EXPECT_FALSE(b->InJoint());
  EXPECT_TRUE(a->pawnTop->activeSelf());
  EXPECT_TRUE(b->pawnTop->activeSelf());
  EXPECT_EQ(SquareAt0(8)->Count(), 2);
  EXPECT_NE(a->object()->pos.x, b->object()->pos.x);
  EXPECT_EQ(EndSteps(), 1);
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 1);  // the six's extra roll
  Run(1);
  EXPECT_EQ(EndSteps(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rules, JointOnSafeSquare, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "TapOnTheFollower" : "TapOnTheLeader"; });

TEST_F(Landing, AJointReachingTheFinishBringsBothPawnsHome) {
  Build();
  Joint(0, 0, 1, 54);
  ludo->nextShotPossible = false;
  MoveMine(1, 4);
  EXPECT_EQ(SeatOf(0).finishedPawns, 2);
  EXPECT_TRUE(Pawn(0, 0)->IsFinished());
  EXPECT_TRUE(Pawn(0, 1)->IsFinished());
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 1);  // home earns a roll
  EXPECT_EQ(host->Count("SendFinishTurn"), 0);
  // The other two can still get home: the finish square is no blockade.
  PlaceAt0(0, 2, 53);
  EXPECT_TRUE(Pawn(0, 2)->CanMove(3));
}

TEST_F(Landing, AJointBringingTheLastTwoHomeFinishesTheSeat) {
  Build();
  Finish(0, 2);
  Finish(0, 3);
  Joint(0, 0, 1, 54);
  MoveMine(0, 4);  // two squares, onto the finish
  EXPECT_EQ(SeatOf(0).finishedPawns, 4);
  EXPECT_EQ(host->Count("FinishedGame"), 1);
  EXPECT_EQ(EndSteps(), 0);
}

TEST_F(Landing, AReplayedMoveOfAPeerOnlyRestartsTheTimer) {
  Build();
  SetCurrent(2);
  PlaceAt0(2, 0, 40);
  PlaceAt0(1, 0, 42);
  PlaceAt0(2, 1, 54);  // beyond 50 a path index is the seat's own stretch
  ASSERT_TRUE(ludo->ReplayPawnMove(0, 2, 2));
  Run(1);
  EXPECT_TRUE(InYard(1, 0));  // the same rules apply
  EXPECT_EQ(host->Count("restartTimer"), 1);
  EXPECT_EQ(EndSteps(), 0);
  ASSERT_TRUE(ludo->ReplayPawnMove(1, 2, 2));
  Run(1);
  EXPECT_EQ(SeatOf(2).finishedPawns, 0);  // the mover's own device counts
  EXPECT_EQ(EndSteps(), 0);
  EXPECT_TRUE(room->sent.empty());
}

// Three pawns of one seat on a square, two of them a joint: a fourth arriving joins the single
// one, so that every joint stays a pair.
TEST_F(Landing, AnArrivalJoinsTheSinglePawnBesideAJoint) {
  Build();
  PlaceAt0(0, 2, 12);
  Joint(0, 0, 1, 10);
  MoveMine(1, 4);  // the joint walks onto pawn 2
  ASSERT_EQ(SquareAt0(12)->Count(), 3);
  EXPECT_FALSE(Pawn(0, 2)->InJoint());
  PlaceAt0(0, 3, 9);
  MoveMine(3, 3);
  EXPECT_EQ(Pawn(0, 3)->Partner(), Pawn(0, 2));
  EXPECT_EQ(Pawn(0, 2)->Partner(), Pawn(0, 3));
  EXPECT_EQ(Pawn(0, 0)->Partner(), Pawn(0, 1));
  EXPECT_EQ(Pawn(0, 1)->Partner(), Pawn(0, 0));
}

// A peer's replayed move is still walking when the turn passes to a computer seat played here
// (its NextPlayerTurn came first): the landing is the peer's, so the pawn home counts for the
// peer's seat and nothing of the computer seat's turn follows from it.
TEST_F(Landing, AReplayedPawnHomeCountsForItsOwnSeatWhenAComputerSeatBecameCurrent) {
  Build(MyGameMode::Quick, {false, false, true, false});
  SeatOf(1).canEnterHome = true;
  SetCurrent(1);
  PlaceAt0(1, 0, 54);
  PlaceAt0(1, 1, 30);
  ASSERT_TRUE(ludo->ReplayPawnMove(0, 1, 2));
  SetCurrent(2);
  Run(1);
  EXPECT_TRUE(Pawn(1, 0)->IsFinished());
  EXPECT_EQ(SeatOf(2).finishedPawns, 0);
  EXPECT_EQ(host->Count("FinishedGame"), 0);
  EXPECT_EQ(EndSteps(), 0);
  EXPECT_EQ(ludo->Snapshot().seats[1].finishedPawns, 1);  // the core counts it for seat 1
  EXPECT_EQ(ludo->Snapshot().seats[2].finishedPawns, 0);

  SetCurrent(1);
  ASSERT_TRUE(ludo->ReplayPawnMove(1, 1, 3));
  SetCurrent(2);
  Run(1);
  EXPECT_EQ(Pawn(1, 1)->currentPosition(), OwnIndex(1, 33));
  EXPECT_EQ(host->Count("SendFinishTurn"), 0);  // the computer seat's turn goes on
}
