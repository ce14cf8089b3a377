// Squares: the occupant list, the layout of several pawns on one square, and the drawing order.
#include <gtest/gtest.h>

#include "RulesFixture.h"

class SquareTest : public RulesTable {};

TEST_F(SquareTest, RemovingTakesTheFirstOccurrenceAndIgnoresAbsentPawns) {
  Build();
  auto* sq = Sq(0, 3);
  auto *a = Pawn(0, 0), *b = Pawn(1, 0), *c = Pawn(2, 0);
  sq->AddPawn(a);
  sq->AddPawn(b);
  sq->AddPawn(a);
  sq->RemovePawn(c);
  ASSERT_EQ(sq->Count(), 3);
  sq->RemovePawn(a);
  ASSERT_EQ(sq->Count(), 2);
  EXPECT_EQ(sq->At(0), b);
  EXPECT_EQ(sq->At(1), a);
}

// n pawns of seats 1..3 (never the local seat) on one square: a centred row, spacing 20 / n,
// scale 1 - 0.05 (n - 1).
TEST_F(SquareTest, LayoutOfOneToFivePawnsIsACentredRowThatShrinks) {
  struct Case {
    int n;
    std::vector<float> offsets;
    float scale;
  };
  const Case cases[] = {{1, {0}, 1.0f},
                        {2, {-5, 5}, 0.95f},
                        {3, {-6.6667f, 0, 6.6667f}, 0.90f},
                        {4, {-7.5f, -2.5f, 2.5f, 7.5f}, 0.85f},
                        {5, {-8, -4, 0, 4, 8}, 0.80f}};
  Build();
  const std::pair<int, int> who[] = {{1, 0}, {1, 1}, {2, 0}, {3, 0}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    auto* sq = Sq(1, 8);  // set 1's star square
    sq->pawns.clear();
    for (int i = 0; i < c.n; ++i) sq->AddPawn(Pawn(who[i].first, who[i].second));
    Pawn(1, 0)->RepositionPawns(c.n, 8);
    // No local pawn: each later entry went to the front, so place i holds entry n-1-i.
    for (int i = 0; i < c.n; ++i) {
      auto* o = sq->At(c.n - 1 - i)->object();
      EXPECT_NEAR(o->pos.x - sq->Position().x, c.offsets[size_t(i)], 1e-3);
      EXPECT_EQ(o->pos.y, sq->Position().y);
      EXPECT_NEAR(o->scale.x, c.scale, 1e-5);
      EXPECT_NEAR(o->scale.y, c.scale, 1e-5);
    }
  }
}

TEST_F(SquareTest, TheLocalPawnSitsRightOfAnOpponentAndIsDrawnAbove) {
  Build();
  auto* mine = Pawn(0, 0);
  auto* theirs = Pawn(1, 0);
  // Set 1's start square is set 0's 13th square.
  auto* sq = Sq(0, 13);
  ASSERT_EQ(sq, Sq(1, 0));
  sq->AddPawn(mine);
  sq->AddPawn(theirs);
  mine->RepositionPawns(2, 13);
  EXPECT_GT(mine->object()->pos.x, theirs->object()->pos.x);
  EXPECT_GT(mine->object()->SiblingIndex(), theirs->object()->SiblingIndex());
}

TEST_F(SquareTest, AfterTheSecondPawnLeavesTheFirstIsRecentredAtFullScale) {
  Build();
  Place(0, 0, 4);
  Place(0, 1, 4);
  auto* a = Pawn(0, 0);
  a->RepositionPawns(2, 4);
  ASSERT_NE(a->object()->pos, Sq(0, 4)->Position());
  auto* b = Pawn(0, 1);
  ludo->steps = 2;
  b->MakeMovePC();
  EXPECT_EQ(Sq(0, 4)->Count(), 1);
  EXPECT_EQ(a->object()->pos, Sq(0, 4)->Position());
  EXPECT_EQ(a->object()->scale, eng::Vec2(1, 1));
}

TEST_F(SquareTest, AdjustPriorityPutsUpListPawnsOnTopAndDownListPawnsBelow) {
  Build();
  auto* dice = Dice(0);
  // Sibling indices of squares: find path indices of set 0 that sit on listed squares.
  auto pathIndexOfMarker = [&](int marker) {
    for (int k = 0; k < 51; ++k)
      if (Sq(0, k)->SiblingIndex() == marker) return k;
    return -1;
  };
  int up1 = pathIndexOfMarker(20), up2 = pathIndexOfMarker(23), down1 = pathIndexOfMarker(27), down2 = pathIndexOfMarker(46);
  int plain = pathIndexOfMarker(8);
  ASSERT_TRUE(up1 >= 0 && up2 >= 0 && down1 >= 0 && down2 >= 0 && plain >= 0);
  Place(0, 0, up2);
  Place(0, 1, up1);
  Place(1, 0, plain - 13 >= 0 ? plain - 13 : plain + 39);
  Place(0, 2, down1);
  Place(0, 3, down2);
  ASSERT_EQ(Pawn(1, 0)->SiblingIndex(), 8);
  dice->AdjustPriority();
  auto sib = [&](int s, int i) { return Pawn(s, i)->object()->SiblingIndex(); };
  const int last = int(board.pawnLayer->childCount()) - 1;
  EXPECT_EQ(sib(0, 0), last);      // up list, higher index: on top
  EXPECT_EQ(sib(0, 1), last - 1);  // up list, lower index
  EXPECT_EQ(sib(0, 2), 1);         // down list, lower index: just above the bottom
  EXPECT_EQ(sib(0, 3), 0);         // down list, higher index: at the bottom
  EXPECT_GT(sib(1, 0), 1);
  EXPECT_LT(sib(1, 0), last - 1);
  // Pawns in the yard are left where they are.
  EXPECT_GT(sib(2, 0), 1);
  EXPECT_LT(sib(2, 0), last - 1);
}

TEST_F(SquareTest, MarkersAreInvisibleOnceTheBoardStarts) {
  auto* root = e.CreateRoot("T");
  auto* m = root->CreateChild("M");
  m->AddPicture().color = eng::colors::White;
  m->AddComponent<LudoPathObjectController>();
  e.Frame(1.0f / 60);
  EXPECT_EQ(m->picture()->color.a, 0);
  EXPECT_FALSE(m->picture()->raycastTarget);
}
