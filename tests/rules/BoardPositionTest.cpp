// The rules core against the board the game builds: the same squares, the same safe squares,
// and a position read from the pawns that says what the pawns show.
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "rules/BoardPosition.h"
#include "rules/Position.h"

class BoardPosition : public RulesTable {};

TEST_F(BoardPosition, TheCoresSquaresAreTheBoards) {
  Build();
  for (int a = 0; a < 4; ++a) {
    auto pa = board.Path(a);
    ASSERT_EQ(int(pa.size()), rules::kPathSquares);
    for (int k = 0; k < rules::kPathSquares; ++k) {
      auto* sq = pa[size_t(k)]->GetComponent<LudoPathObjectController>();
      EXPECT_EQ(sq->isProtectedPlace, rules::IsSafeSquare(rules::SquareOf(a, k))) << "set " << a << " index " << k;
      for (int b = 0; b < 4; ++b) {
        auto pb = board.Path(b);
        for (int j = 0; j < rules::kPathSquares; ++j)
          ASSERT_EQ(pa[size_t(k)].get() == pb[size_t(j)].get(), rules::SquareOf(a, k) == rules::SquareOf(b, j))
              << "set " << a << " index " << k << ", set " << b << " index " << j;
      }
    }
  }
}

TEST_F(BoardPosition, TheSnapshotReadsSeatsPawnsJointsAndTheTurn) {
  Build(MyGameMode::Quick);
  Place(0, 0, 10);
  Joint(2, 1, 2, 20);  // pawn 2 leads
  Place(1, 3, 56);
  SeatOf(1).canEnterHome = true;
  SetCurrent(2);
  auto p = rules::SnapshotOfBoard(2);
  EXPECT_EQ(p.ruleSet, rules::RuleSet::Quick);
  EXPECT_TRUE(p.needToKillOpponentToEnterHome);
  EXPECT_EQ(p.seatCount, 4);
  EXPECT_EQ(p.turn, 2);
  EXPECT_EQ(p.sixCount, 2);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(p.seats[size_t(s)].set, s);
  EXPECT_EQ(p.seats[0].pawns[0].pos, 10);
  EXPECT_TRUE(p.seats[0].pawns[0].standing);
  EXPECT_EQ(p.seats[0].pawns[1].pos, -1);
  EXPECT_EQ(p.seats[2].pawns[1].partner, 2);
  EXPECT_EQ(p.seats[2].pawns[2].partner, 1);
  EXPECT_TRUE(p.seats[2].pawns[2].leads);
  EXPECT_FALSE(p.seats[2].pawns[1].leads);
  EXPECT_TRUE(p.seats[1].canEnterHome);
  EXPECT_EQ(p.seats[1].finishedPawns, 1);  // from the pawn on the finish square
  EXPECT_EQ(SeatOf(1).finishedPawns, 0);
}

// A tap moves only the current seat's pawn by the value it rolled; a move the rules refuse
// changes nothing and tells the peers nothing.
TEST_F(BoardPosition, ATapThatTheRulesRefuseChangesNothing) {
  Build();
  Place(0, 0, 10);
  Place(1, 0, 10);
  ludo->steps = 3;
  const auto before = rules::Hash(rules::SnapshotOfBoard());
  Pawn(1, 0)->MakeMove();  // not seat 1's turn
  Pawn(0, 1)->MakeMove();  // in the yard without a six
  Run(1);
  EXPECT_EQ(rules::Hash(rules::SnapshotOfBoard()), before);
  EXPECT_TRUE(ludo->room->sent.empty());
  Pawn(0, 0)->MakeMove();
  Run(1);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 13);
  EXPECT_EQ(ludo->room->sent.size(), 1u);
}

// The kept position follows every change the pieces make (a pawn placed, a move walked and
// landed, a capture), and reads the turn and the sixes each time.
TEST_F(BoardPosition, TheKeptPositionFollowsTheBoard) {
  Build();
  auto same = [] { return rules::SameBoard(rules::CurrentBoard(), rules::SnapshotOfBoard()); };
  EXPECT_TRUE(same());
  Place(0, 0, 10);
  EXPECT_TRUE(same());
  EXPECT_EQ(rules::CurrentBoard().seats[0].pawns[0].pos, 10);
  Place(1, 0, 1);  // track square 14, which seat 0's pawn reaches with a 4
  EXPECT_TRUE(same());
  ludo->steps = 4;
  Pawn(0, 0)->MakeMovePC();
  EXPECT_TRUE(same());  // walking: on no square
  EXPECT_FALSE(rules::CurrentBoard().seats[0].pawns[0].standing);
  Run(1);
  EXPECT_TRUE(same());
  EXPECT_EQ(rules::CurrentBoard().seats[1].pawns[0].pos, rules::kYard);
  SetCurrent(1);
  EXPECT_EQ(rules::CurrentBoard(2).turn, 1);
  EXPECT_EQ(rules::CurrentBoard(2).sixCount, 2);
}

TEST_F(BoardPosition, TwoPositionsDifferInTheOrderOfArrivalOnASquare) {
  auto a = rules::NewPosition(rules::RuleSet::Classic, 2);
  for (int i = 0; i < 2; ++i) {
    auto& pw = a.seats[0].pawns[size_t(i)];
    pw.pos = 5;
    pw.standing = true;
    pw.arrival = uint32_t(i);
  }
  auto b = a;
  b.seats[0].pawns[0].arrival = 7;
  b.seats[0].pawns[1].arrival = 9;
  EXPECT_TRUE(rules::SameBoard(a, b));  // the stamps differ, the order does not
  std::swap(b.seats[0].pawns[0].arrival, b.seats[0].pawns[1].arrival);
  EXPECT_FALSE(rules::SameBoard(a, b));
}
