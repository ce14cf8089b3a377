// The board: the track, the paths of the four sets, safe squares, yards, and the order of the
// square markers that the drawing-order lists rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "RulesFixture.h"

using namespace rules;

TEST(BoardGeometry, TrackIsOneClosedLoopOfDistinctSquaresAroundTheCross) {
  std::set<std::pair<int, int>> seen;
  for (int t = 0; t < kTrackSquares; ++t) {
    Cell a = TrackCell(t), b = TrackCell(t + 1);
    seen.insert({a.col, a.row});
    // Neighbours, or diagonal across a corner of the centre.
    EXPECT_LE(std::max(std::abs(a.col - b.col), std::abs(a.row - b.row)), 1) << t;
    EXPECT_FALSE(a == b);
    // Inside an arm: never in a yard, never in the centre or on a home column.
    bool inArmCols = a.col >= 6 && a.col <= 8, inArmRows = a.row >= 6 && a.row <= 8;
    EXPECT_TRUE(inArmCols != inArmRows) << t;
    EXPECT_FALSE(a.col == 7 && a.row > 0 && a.row < 14) << t;
    EXPECT_FALSE(a.row == 7 && a.col > 0 && a.col < 14) << t;
  }
  EXPECT_EQ(seen.size(), size_t(kTrackSquares));
}

TEST(BoardGeometry, EachSetIsTheFirstTurnedAboutTheCentre) {
  for (int set = 1; set < kSets; ++set) {
    for (int k = 0; k < kStretchSquares; ++k) {
      auto a = Rotate(StretchPosition(0, k), set), b = StretchPosition(set, k);
      EXPECT_NEAR(a.x, b.x, 1e-3);
      EXPECT_NEAR(a.y, b.y, 1e-3);
    }
    for (int i = 0; i < kPawnsPerSet; ++i) {
      auto c = Rotate(YardCentre(0), set), d = YardCentre(set);
      EXPECT_NEAR(c.x, d.x, 1e-3);
      EXPECT_NEAR(c.y, d.y, 1e-3);
    }
    auto s = Rotate(TrackPosition(StartTrack(0)), set), t = TrackPosition(StartTrack(set));
    EXPECT_NEAR(s.x, t.x, 1e-3);
    EXPECT_NEAR(s.y, t.y, 1e-3);
  }
}

TEST(BoardGeometry, StartSquaresLieBesideTheirYardAndStretchesLeadToTheCentre) {
  for (int set = 0; set < kSets; ++set) {
    auto start = TrackPosition(StartTrack(set)), yard = YardCentre(set);
    EXPECT_LT(std::hypot(start.x - yard.x, start.y - yard.y), 4.5f * kCell) << set;
    // The last track square of the set's lap is next to the stretch's first square.
    Cell last = TrackCell(StartTrack(set) + 50), first = StretchCell(set, 0);
    EXPECT_EQ(std::abs(last.col - first.col) + std::abs(last.row - first.row), 1) << set;
    auto finish = StretchPosition(set, 5);
    EXPECT_GT(finish.x, 6 * kCell);
    EXPECT_LT(finish.x, 9 * kCell);
    EXPECT_GT(finish.y, 6 * kCell);
    EXPECT_LT(finish.y, 9 * kCell);
    for (int i = 0; i < kPawnsPerSet; ++i) {
      auto spot = YardSpot(set, i);
      EXPECT_LT(std::abs(spot.x - yard.x), 2 * kCell);
      EXPECT_LT(std::abs(spot.y - yard.y), 2 * kCell);
    }
  }
}

class BoardObjectsTest : public RulesTable {};

TEST_F(BoardObjectsTest, PathsShareTheTrackByIdentityAndOwnTheirStretch) {
  Build();
  std::array<std::vector<eng::Handle<eng::ScreenObject>>, kSets> paths;
  for (int set = 0; set < kSets; ++set) {
    paths[size_t(set)] = board.Path(set);
    ASSERT_EQ(paths[size_t(set)].size(), size_t(kPathLength));
    for (int i = 0; i < kPawnsPerSet; ++i) {
      auto* p = Pawn(set, i);
      ASSERT_EQ(p->PathLength(), kPathLength);
      for (int k = 0; k < kPathLength; ++k) EXPECT_EQ(p->path[size_t(k)].get(), paths[size_t(set)][size_t(k)].get());
    }
  }
  for (int set = 1; set < kSets; ++set)
    for (int k = 13 * set; k <= 50; ++k)  // the same marker object, 13 squares further on set 0's path
      EXPECT_EQ(paths[size_t(set)][size_t(k - 13 * set)].get(), paths[0][size_t(k)].get()) << set << " " << k;
  std::set<eng::ScreenObject*> own;
  for (int set = 0; set < kSets; ++set)
    for (int k = kPathLength - 6; k < kPathLength; ++k) {
      auto* m = paths[size_t(set)][size_t(k)].get();
      EXPECT_TRUE(own.insert(m).second);
      for (int other = 0; other < kSets; ++other)
        for (int j = 0; j <= 50; ++j) EXPECT_NE(paths[size_t(other)][size_t(j)].get(), m);
    }
}

TEST_F(BoardObjectsTest, SafeSquaresAreStartsStarsAndFinishes) {
  Build();
  int safeTrack = 0;
  for (auto& h : board.track) safeTrack += h->GetComponent<LudoPathObjectController>()->isProtectedPlace;
  EXPECT_EQ(safeTrack, 8);
  for (int set = 0; set < kSets; ++set) {
    auto* p = Pawn(set, 0);
    EXPECT_TRUE(p->Square(0)->isProtectedPlace);
    EXPECT_TRUE(p->Square(8)->isProtectedPlace);
    EXPECT_TRUE(p->Square(kPathLength - 1)->isProtectedPlace);
    for (int k = kPathLength - 6; k < kPathLength - 1; ++k) EXPECT_FALSE(p->Square(k)->isProtectedPlace);
  }
}

TEST_F(BoardObjectsTest, MarkerOrderPutsTheLowerSquareAboveOnEveryVerticalRunOfTheLists) {
  Build();
  for (int m = 0; m < kTrackSquares; ++m) {
    auto* o = board.track[size_t(m)].get();
    EXPECT_EQ(o->SiblingIndex(), m);
    EXPECT_EQ(o->GetComponent<LudoPathObjectController>()->SiblingIndex(), m);
    EXPECT_EQ(MarkerOfTrack(TrackOfMarker(m)), m);
  }
  auto* dice = Dice(0);
  // Pawns of the up list are moved to the end in ascending order: the later, the more on top,
  // so along a run of the list the index grows downwards. The down list goes to the start in
  // ascending order, so there the index grows upwards.
  auto runs = [&](const std::vector<int>& list, bool up) {
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      auto a = board.track[size_t(list[i])]->pos, b = board.track[size_t(list[i + 1])]->pos;
      if (list[i + 1] != list[i] + 1 || a.x != b.x) continue;  // not the same vertical run
      if (up)
        EXPECT_GT(b.y, a.y) << list[i];
      else
        EXPECT_LT(b.y, a.y) << list[i];
    }
  };
  runs(dice->UpPriority, true);
  runs(dice->DownPriority, false);
  // The two lists are exactly the squares of the vertical runs: the left half's in the up list,
  // the right half's in the down list.
  std::set<int> up(dice->UpPriority.begin(), dice->UpPriority.end()), down(dice->DownPriority.begin(), dice->DownPriority.end());
  for (int m = 0; m < kTrackSquares; ++m) {
    auto c = TrackCell(TrackOfMarker(m));
    bool vertical = c.col == 6 || c.col == 8 || c.col == 0 || c.col == 14;
    EXPECT_EQ(up.count(m) + down.count(m), vertical ? 1u : 0u) << m;
    if (vertical) {
      EXPECT_EQ(up.count(m) == 1, c.col < 7) << m;
    }
  }
}

TEST_F(BoardObjectsTest, PawnsStartInTheirYardsAtTheirSpotsWithTheirIndex) {
  Build();
  for (int set = 0; set < kSets; ++set)
    for (int i = 0; i < kPawnsPerSet; ++i) {
      auto* p = Pawn(set, i);
      EXPECT_EQ(p->currentPosition(), -1);
      EXPECT_FALSE(p->isOnBoard);
      EXPECT_EQ(p->index, i);
      EXPECT_EQ(p->initPosition, YardSpot(set, i));
      EXPECT_FALSE(p->object()->button()->interactable);
      EXPECT_EQ(p->Dice(), Dice(set));
    }
}

TEST_F(BoardObjectsTest, MasterModeSwitchesJointsOffAtStart) {
  Build(MyGameMode::Master);
  for (int set = 0; set < kSets; ++set) EXPECT_FALSE(Pawn(set, 2)->canMakeJoint);
}
