// The computer player's evaluation: the value of a dice value for one pawn, the choice of a dice
// value for the seat, and the value of moving one pawn.
#include <gtest/gtest.h>

#include "RulesFixture.h"

namespace {

// A square is given by its index on set 0's path whichever seat the pawn belongs to, so rows with
// equal `at` share one square. Pawns a row doesn't list stay in the yard, where Build leaves them.
struct Stand {
  int seat, pawn, at;  // set 0's path coordinates
};

struct ForMeCase {
  const char* name;
  std::vector<Stand> board;
  int sixes;  // SixStepsCount
  int pawn, value, expected;
};

// Expected values are the largest item that applies, not a sum: in the last row 10 + 2 meets an
// own pawn (350) and another seat's (1200), giving 1200. Index 56 is the finish; 8 and 13 are
// safe, so meeting another seat's pawn on 8 counts 500 instead of 1200.
const ForMeCase kForMe[] = {
    {"yard and 6", {}, 0, 0, 6, 300},
    {"yard and 6 after two sixes", {}, 2, 0, 6, 300},
    {"yard and 6 after three sixes", {}, 3, 0, 6, 0},
    {"yard and 5", {}, 0, 0, 5, 0},
    {"past the finish", {{0, 0, 54}}, 0, 0, 3, 0},
    {"onto the finish", {{0, 0, 54}}, 0, 0, 2, 2000},
    {"onto the finish whatever stands there", {{0, 0, 54}, {0, 1, 56}}, 0, 0, 2, 2000},
    {"onto an own pawn", {{0, 0, 10}, {0, 1, 12}}, 0, 0, 2, 350},
    {"onto another seat's pawn", {{0, 0, 10}, {2, 0, 12}}, 0, 0, 2, 1200},
    {"onto another seat's pawn on a safe square", {{0, 0, 5}, {1, 0, 8}}, 0, 0, 3, 500},
    {"from a safe square onto a safe square", {{0, 0, 8}}, 0, 0, 5, 0},
    {"onto a safe square", {{0, 0, 10}}, 0, 0, 3, 500},
    {"nothing there", {{0, 0, 10}}, 0, 0, 4, 0},
    {"the largest item counts", {{0, 0, 10}, {0, 1, 12}, {3, 0, 12}}, 0, 0, 2, 1200},
};

class ScoreForMe : public RulesTable, public ::testing::WithParamInterface<ForMeCase> {};

TEST_P(ScoreForMe, Is) {
  const auto& c = GetParam();
  Build();
  for (auto& s : c.board) PlaceAt0(s.seat, s.pawn, s.at);
  ludo->SixStepsCount = c.sixes;
  EXPECT_EQ(Pawn(0, c.pawn)->GetMoveScoreForMe(c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bot, ScoreForMe, ::testing::ValuesIn(kForMe), [](const auto& info) {
  // gtest accepts only letters, digits and underscores here and needs unique names, so two rows
  // must not differ in punctuation alone: "yard and 6" becomes "yard_and_6".
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

struct MoveCase {
  const char* name;
  MyGameMode mode;
  std::vector<Stand> board;
  // The square comes from pawn 0's entry in `board`; pawn 1 needs no entry of its own.
  bool joint01;  // pawns 0 and 1 of seat 0 form a joint at pawn 0's square
  bool canEnterHome;
  int pawn, value, expected;
};

// This scale differs from the one above: the finish is worth 1000 here, not 2000. A joint moves
// half the value, so 53 with a 6 ends on 56. Reaching safe square 8 gives 400 even with an own
// pawn there, and the -100 for leaving a safe square is not taken off the 500 for meeting another
// seat.
const MoveCase kMove[] = {
    {"yard and 6", MyGameMode::Classic, {}, false, false, 0, 6, 300},
    {"yard and 4", MyGameMode::Classic, {}, false, false, 0, 4, 0},
    {"quick seat that has captured", MyGameMode::Quick, {{0, 0, 10}}, false, true, 0, 4, 500},
    {"quick seat that has not captured", MyGameMode::Quick, {{0, 0, 10}}, false, false, 0, 4, 0},
    {"quick seat that has captured, pawn in the yard", MyGameMode::Quick, {}, false, true, 0, 4, 0},
    {"reaches the finish", MyGameMode::Classic, {{0, 0, 52}}, false, false, 0, 4, 1000},
    {"joint reaches the finish with half", MyGameMode::Classic, {{0, 0, 53}}, true, false, 0, 6, 1000},
    {"reaches a safe square", MyGameMode::Classic, {{0, 0, 4}, {0, 1, 8}}, false, false, 0, 4, 400},
    {"joins its own", MyGameMode::Classic, {{0, 0, 4}, {0, 1, 6}}, false, false, 0, 2, 700},
    {"meets another seat", MyGameMode::Classic, {{0, 0, 4}, {3, 0, 6}}, false, false, 0, 2, 500},
    {"leaves a safe square", MyGameMode::Classic, {{0, 0, 8}}, false, false, 0, 2, -100},
    {"leaves a safe square onto a pawn", MyGameMode::Classic, {{0, 0, 8}, {2, 0, 10}}, false, false, 0, 2, 500},
    {"plain move", MyGameMode::Classic, {{0, 0, 4}}, false, false, 0, 1, 0},
};

class MoveScore : public RulesTable, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveScore, Is) {
  const auto& c = GetParam();
  Build(c.mode);
  if (c.joint01) {
    int at = 0;
    for (auto& s : c.board)
      if (s.seat == 0 && s.pawn == 0) at = s.at;
    Joint(0, 0, 1, at);
  }
  // Joint has already put pawn 0 on its square, so its entry is skipped and the pair stays as
  // formed.
  for (auto& s : c.board)
    if (!(c.joint01 && s.seat == 0 && s.pawn == 0)) PlaceAt0(s.seat, s.pawn, s.at);
  SeatOf(0).canEnterHome = c.canEnterHome;
  EXPECT_EQ(Pawn(0, c.pawn)->GetMoveScore(c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bot, MoveScore, ::testing::ValuesIn(kMove), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace

class MoveFinderTest : public RulesTable {
 protected:
  // Asked of pawn 0, but the answer covers the whole seat: a test below gets its value from pawn
  // 3.
  int Find() { return Pawn(0, 0)->MoveFinder(false); }
};

TEST_F(MoveFinderTest, AllInTheYardPicksSix) {
  Build();
  ludo->SixStepsCount = 0;
  // Repeated because the finder also draws random values, which must not show when a six scores
  // 300.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Find(), 6);
}

// After two sixes a six is left out; nothing scores, so the answer is the random value drawn
// for the last pawn (the draws: the fallback, then one per pawn).
TEST_F(MoveFinderTest, AfterTwoSixesWithNothingToScoreTheLastPawnsDrawIsTaken) {
  Build();
  ludo->SixStepsCount = 2;
  for (int i = 0; i < 20; ++i) {
    // Copied before Find so that the same draws can be foretold without advancing the engine's own
    // generator.
    eng::Rng copy = e.random();
    int draws[5];
    for (int& d : draws) d = copy.Range(1, 6);
    EXPECT_EQ(Find(), draws[4]);
  }
}

// 54 + 2 is the finish, worth 2000, which beats the 300 a six earns the three pawns in the yard.
TEST_F(MoveFinderTest, APawnTwoBeforeTheFinishPicksTwo) {
  Build();
  Place(0, 3, 54);
  EXPECT_EQ(Find(), 2);
}

TEST_F(MoveFinderTest, WithinAPawnTheHigherValueWinsATie) {
  Build();
  PlaceAt0(0, 0, 10);
  PlaceAt0(2, 0, 12);  // +2 captures: 1200
  PlaceAt0(2, 1, 14);  // +4 captures too
  EXPECT_EQ(Find(), 4);
}

TEST_F(MoveFinderTest, BetweenPawnsTheLaterWinsATie) {
  Build();
  PlaceAt0(0, 0, 10);
  // Square 14 lies just past safe square 13, where the same meeting would score only 500.
  PlaceAt0(2, 0, 13 + 1);  // an opponent at 14: pawn 0 scores 1200 with +4
  PlaceAt0(0, 3, 11);      // pawn 3 scores 1200 with +3
  EXPECT_EQ(Find(), 3);
}
