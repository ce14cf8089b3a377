// A pawn forced to a position another device reported: home as when captured, out of the yard or
// a slide over the last square and then a landing by the rules; never a decision about the turn,
// never anything outside the path.
#include <gtest/gtest.h>

#include <cmath>

#include "MatchFixture.h"
#include "rules/Position.h"

namespace {

class SyncMove : public MatchTable {
 protected:
  int Sounds(const std::string& clip) {
    int n = 0;
    for (auto& c : e.platform().Last(100000)) n += c.kind == "sound" && c.detail == clip;
    return n;
  }
  bool InYard(int seat, int i) {
    auto* p = Pawn(seat, i);
    return p->currentPosition() == -1 && !p->isOnBoard && !p->IsMoving() && p->object()->pos == p->initPosition;
  }
  bool StandsOn(int seat, int i, int pathIndex) {
    auto* p = Pawn(seat, i);
    auto* sq = p->Square(pathIndex);
    if (!sq || !p->isOnBoard || p->IsMoving() || p->currentPosition() != pathIndex) return false;
    for (int k = 0; k < sq->Count(); ++k)
      if (sq->At(k) == p) return true;
    return false;
  }
  // No decision followed a landing: no other roll, no end of the turn, no win.
  void ExpectNothingDecided() {
    EXPECT_EQ(host->Count("SendFinishTurn"), 0);
    EXPECT_EQ(host->Count("PlayMyTurnSound"), 0);
    EXPECT_EQ(host->Count("FinishedGame"), 0);
    EXPECT_FALSE(ludo->nextShotPossible);
  }
};

TEST_F(SyncMove, MinusOneSendsABoardPawnHomeAsACaptureAndLeavesAYardPawnAlone) {
  Build();
  PlaceAt0(2, 0, 30);
  Joint(2, 1, 2, 40);  // pawn 2 leads the joint with pawn 1
  const int before = Sounds("kill");
  Pawn(2, 0)->MakeSyncMove(-1);
  EXPECT_EQ(Pawn(2, 0)->currentPosition(), -1);
  EXPECT_TRUE(Pawn(2, 0)->IsMoving());  // the short return
  Pawn(2, 3)->MakeSyncMove(-1);         // already in the yard
  Pawn(2, 2)->MakeSyncMove(-1);         // a joint member goes home alone
  Run(0.5);
  EXPECT_TRUE(InYard(2, 0));
  EXPECT_EQ(SquareAt0(30)->Count(), 0);
  EXPECT_TRUE(InYard(2, 3));
  EXPECT_TRUE(InYard(2, 2));
  EXPECT_TRUE(StandsOn(2, 1, OwnIndex(2, 40)));
  EXPECT_EQ(Pawn(2, 1)->Partner(), nullptr);
  EXPECT_EQ(SquareAt0(40)->Count(), 1);
  EXPECT_EQ(Sounds("kill") - before, 2);
  ExpectNothingDecided();
}

// A pawn that left the yard on another device while a message was lost: the forced position
// brings it out here too (only recording it would leave the two devices disagreeing for good).
TEST_F(SyncMove, APositionForAYardPawnBringsItOntoTheBoardAndItLandsByTheRules) {
  Build();
  PlaceAt0(2, 0, 21 + 10);  // seat 2's pawn 0 on a plain square: captured by the arrival below
  auto* p = Pawn(0, 1);
  const int kills = Sounds("kill");
  p->MakeSyncMove(31);
  EXPECT_TRUE(p->isOnBoard);
  EXPECT_EQ(p->currentPosition(), 31);
  EXPECT_EQ(ludo->Snapshot().seats[0].pawns[1].pos, 31);  // the rules see it out at once
  Run(0.1);
  EXPECT_EQ(p->object()->pos, p->initPosition);  // it sets off after one step's time
  Run(0.8);
  EXPECT_TRUE(StandsOn(0, 1, 31));
  EXPECT_TRUE(InYard(2, 0));
  EXPECT_EQ(Sounds("kill") - kills, 1);
  ExpectNothingDecided();
  // And -1 for it sends it back as a capture does.
  p->MakeSyncMove(-1);
  Run(0.5);
  EXPECT_TRUE(InYard(0, 1));
  EXPECT_EQ(Sounds("kill") - kills, 2);
}

TEST_F(SyncMove, ABoardPawnSlidesInOverTheLastSquareAndLandsByTheRules) {
  struct Case {
    const char* why;
    int from0, to0;   // squares in set 0's coordinates, seat 2's pawn 0
    int victimAt0;    // seat 0's pawn 0 stands there first (-1: nobody)
    bool captured;
  };
  const Case cases[] = {
      {"a plain square", 28, 32, -1, false},
      {"onto a single pawn of another seat", 28, 31, 31, true},
      {"onto another seat's pawn on a safe square", 28, 34, 34, false},
      {"backwards", 40, 31, 31, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    e.Settle();
    GameManager::Instance().ResetForTests();
    Build();
    PlaceAt0(2, 0, c.from0);
    if (c.victimAt0 >= 0) PlaceAt0(0, 0, c.victimAt0);
    auto* p = Pawn(2, 0);
    const int to = OwnIndex(2, c.to0);
    const eng::Vec2 drawnBefore = p->object()->pos;
    const int kills = Sounds("kill");
    p->MakeSyncMove(to);
    EXPECT_EQ(p->currentPosition(), to);  // at once, for the position
    EXPECT_TRUE(p->IsMoving());
    EXPECT_EQ(SquareAt0(c.from0)->Count(), 0);
    Run(0.1);  // before one step's time the pawn has not set off
    EXPECT_EQ(p->object()->pos, drawnBefore);
    Run(0.1);  // then it slides from the square before
    const eng::Vec2 a = p->Square(to - 1)->object()->pos, b = p->Square(to)->object()->pos;
    const eng::Vec2 at = p->object()->pos;
    auto dist = [](eng::Vec2 u, eng::Vec2 v) { return std::hypot(u.x - v.x, u.y - v.y); };
    EXPECT_NEAR(dist(a, at) + dist(at, b), dist(a, b), 0.5f);  // on the way between the two squares
    EXPECT_GT(dist(at, drawnBefore), 0.5f);
    Run(0.5);
    EXPECT_TRUE(StandsOn(2, 0, to));
    if (c.captured) {
      EXPECT_TRUE(InYard(0, 0));
      EXPECT_EQ(Sounds("kill") - kills, 1);
      EXPECT_TRUE(SeatOf(2).canEnterHome);
    } else if (c.victimAt0 >= 0) {
      EXPECT_TRUE(StandsOn(0, 0, c.victimAt0));
    }
    ExpectNothingDecided();
    e.Destroy(e.Find("Table"));
  }
}

TEST_F(SyncMove, TheStartSquareIsReachedFromTheYardSpot) {
  Build();
  PlaceAt0(2, 0, 30);
  auto* p = Pawn(2, 0);
  p->MakeSyncMove(0);
  Run(0.14 + 0.13 * 0.5);
  const eng::Vec2 y = p->initPosition, s = p->Square(0)->object()->pos, at = p->object()->pos;
  // On the way along the line from the yard spot to the start square.
  auto dist = [](eng::Vec2 u, eng::Vec2 v) { return std::hypot(u.x - v.x, u.y - v.y); };
  EXPECT_NEAR(dist(y, at) + dist(at, s), dist(y, s), 0.5f);
  EXPECT_GT(dist(y, at), 0.5f);
  EXPECT_GT(dist(at, s), 0.01f);
  Run(0.5);
  EXPECT_TRUE(StandsOn(2, 0, 0));
}

TEST_F(SyncMove, AJointMemberLeavesItsJointUnlessItsPartnerStandsThere) {
  Build();
  Joint(2, 0, 1, 30);
  Pawn(2, 1)->MakeSyncMove(OwnIndex(2, 30));  // already there: nothing happens
  EXPECT_FALSE(Pawn(2, 1)->IsMoving());
  EXPECT_EQ(Pawn(2, 1)->Partner(), Pawn(2, 0));
  Pawn(2, 1)->MakeSyncMove(OwnIndex(2, 36));
  Run(0.6);
  EXPECT_TRUE(StandsOn(2, 1, OwnIndex(2, 36)));
  EXPECT_TRUE(StandsOn(2, 0, OwnIndex(2, 30)));
  EXPECT_EQ(Pawn(2, 0)->Partner(), nullptr);
  EXPECT_EQ(Pawn(2, 1)->Partner(), nullptr);
  // Forced back onto its partner's square it forms a joint by the rules again.
  Pawn(2, 1)->MakeSyncMove(OwnIndex(2, 30));
  Run(0.6);
  EXPECT_EQ(Pawn(2, 1)->Partner(), Pawn(2, 0));
  EXPECT_EQ(ludo->Snapshot().seats[2].pawns[1].partner, 0);
}

TEST_F(SyncMove, APositionOutsideThePathOrAWalkingPawnChangesNothing) {
  Build();
  PlaceAt0(2, 0, 30);
  const uint64_t hash = ludo->PositionHash();
  for (int bad : {-2, 57, 1000, -1000}) {
    Pawn(2, 0)->MakeSyncMove(bad);
    Pawn(2, 1)->MakeSyncMove(bad);
  }
  EXPECT_EQ(ludo->PositionHash(), hash);
  EXPECT_TRUE(StandsOn(2, 0, OwnIndex(2, 30)));
  EXPECT_EQ(Pawn(2, 1)->currentPosition(), -1);
  // While it walks a forced position is refused: the walk lands where it was going.
  ludo->steps = 3;
  SetCurrent(2);
  Pawn(2, 0)->MakeMovePC(LudoPawnController::MoveSource::Peer);
  ASSERT_TRUE(Pawn(2, 0)->IsMoving());
  Pawn(2, 0)->MakeSyncMove(OwnIndex(2, 45));
  Run(1.0);
  EXPECT_TRUE(StandsOn(2, 0, OwnIndex(2, 33)));
}

}  // namespace
