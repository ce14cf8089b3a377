// The rules core on its own: positions written as tables, the check of a move, its landing, the
// rolls, the lapse of the capture-before-home rule, and the hash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rules/Position.h"

using rules::MoveCheck;
using rules::Position;
using rules::RuleSet;

namespace {

// Seat k on set k (four seats) unless said otherwise; positions are each seat's own path index.
Position Table(RuleSet r = RuleSet::Classic, int seats = 4) { return rules::NewPosition(r, seats); }

// Stands a pawn directly on a path index, without any landing rules, so nothing is captured or
// joined. Position -1 is the yard, which is also where a pawn stays when a setup never mentions
// it.
void Put(Position& p, int seat, int pawn, int pos) {
  auto& pw = p.seats[size_t(seat)].pawns[size_t(pawn)];
  pw.pos = pos;
  pw.standing = pos >= 0;
  // Each call hands out the next arrival number, so the order of Put calls in a setup is the order
  // in which the pawns reached a shared square. Several rows below depend on that order.
  pw.arrival = p.arrivals++;
  // A pawn put on the finish is counted at once, so placing the same pawn there twice would count
  // it twice.
  if (pos == rules::kFinishIndex) ++p.seats[size_t(seat)].finishedPawns;
}

// Own path index of seat `seat` for the square that seat 0 calls `at0` (track squares only).
int At(int seat, int at0) { return ((at0 - 13 * seat) % 52 + 52) % 52; }

// Two pawns of a seat on one square in a joint; `b` arrived last and leads.
void Join(Position& p, int seat, int a, int b, int pos) {
  // The order of these two calls matters: b must take the later arrival number to match its lead.
  Put(p, seat, a, pos);
  Put(p, seat, b, pos);
  auto& st = p.seats[size_t(seat)];
  // Partners are pawn indices within the same seat and must point at each other; -1 means no
  // partner. The lead flag goes to b alone.
  st.pawns[size_t(a)].partner = b;
  st.pawns[size_t(b)].partner = a;
  st.pawns[size_t(b)].leads = true;
}

// One row of the check table: a board, one attempted move and the answer expected for it.
struct CheckCase {
  const char* name;
  RuleSet rules;
  // Runs on a fresh four-seat table before the turn is set, so a turn chosen here would be
  // overwritten by the row's seat.
  std::function<void(Position&)> setup;
  int seat, pawn, value;
  MoveCheck expected;
};

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, AnswersAsTheRulesSay) {
  const auto& c = GetParam();
  Position p = Table(c.rules);
  c.setup(p);
  // The moving seat gets the turn, so that a refusal comes from the board and not from the turn
  // check.
  p.turn = c.seat;
  EXPECT_EQ(rules::CheckMove(p, c.seat, c.pawn, c.value), c.expected)
      << rules::ToString(rules::CheckMove(p, c.seat, c.pawn, c.value)) << " in " << rules::Describe(p);
}

// After the setup each row gives seat, pawn, value and answer. Indices 0 to 50 are the lap, 51
// begins the home stretch and 56 is the finish: from 45 a five reaches 50 and needs no capture,
// while a six reaches 51 and does. From 53 a three is exact and a four would make 57. Squares of
// other seats are given as seat 0 sees them, so At(2, 14) is (14 - 26) mod 52 = 40. In the row
// with a single ahead of a joint, the single is put first and so has the earlier arrival.
const CheckCase kChecks[] = {
    {"YardLeavesOnSix", RuleSet::Classic, [](Position&) {}, 0, 0, 6, MoveCheck::Legal},
    {"YardStaysOnFive", RuleSet::Classic, [](Position&) {}, 0, 0, 5, MoveCheck::NeedsSix},
    {"YardLeavesWhateverStandsOnTheStart", RuleSet::Classic, [](Position& p) { Join(p, 1, 0, 1, At(1, 0)); }, 0, 0,
     6, MoveCheck::Legal},
    {"ValueZeroIsRefused", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10); }, 0, 0, 0, MoveCheck::BadValue},
    {"ValueSevenIsRefused", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10); }, 0, 0, 7, MoveCheck::BadValue},
    {"FifthPawnDoesNotExist", RuleSet::Classic, [](Position&) {}, 0, 4, 6, MoveCheck::NoSuchPawn},
    {"TrackMove", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10); }, 0, 0, 5, MoveCheck::Legal},
    {"JointNeedsAnEvenValue", RuleSet::Classic, [](Position& p) { Join(p, 0, 0, 1, 10); }, 0, 0, 3,
     MoveCheck::OddValueForJoint},
    {"JointWalksHalf", RuleSet::Classic, [](Position& p) { Join(p, 0, 0, 1, 10); }, 0, 1, 4, MoveCheck::Legal},
    {"SingleNeverLandsOnAJoint", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10), Join(p, 2, 0, 1, At(2, 14)); },
     0, 0, 4, MoveCheck::JointOnDestination},
    {"NorOnItsOwnSeatsJoint", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10), Join(p, 0, 1, 2, 14); }, 0, 0, 4,
     MoveCheck::JointOnDestination},
    {"JointLandsOnAnotherSeatsJoint", RuleSet::Classic,
     [](Position& p) { Join(p, 0, 0, 1, 10), Join(p, 2, 0, 1, At(2, 12)); }, 0, 0, 4, MoveCheck::Legal},
    {"JointOnTheWayBlocks", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10), Join(p, 2, 0, 1, At(2, 12)); }, 0, 0,
     5, MoveCheck::Blocked},
    {"OwnJointBlocksToo", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10), Join(p, 0, 1, 2, 12); }, 0, 0, 5,
     MoveCheck::Blocked},
    {"SingleAheadOfAJointIsNoBlockade", RuleSet::Classic,
     [](Position& p) { Put(p, 0, 0, 10), Put(p, 2, 2, At(2, 12)), Join(p, 2, 0, 1, At(2, 12)); }, 0, 0, 2,
     MoveCheck::Legal},
    {"MasterPairIsNoBlockade", RuleSet::Master,
     [](Position& p) { Put(p, 0, 0, 10), Put(p, 2, 0, At(2, 12)), Put(p, 2, 1, At(2, 12)); }, 0, 0, 5,
     MoveCheck::Legal},
    {"ThreeBeforeTheFinishFourIsTooMany", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 53); }, 0, 0, 4,
     MoveCheck::PastFinish},
    {"ExactCountReachesTheFinish", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 53); }, 0, 0, 3,
     MoveCheck::Legal},
    {"FinishedPawnNeverMoves", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 56); }, 0, 0, 1, MoveCheck::Finished},
    {"QuickHomeNeedsACapture", RuleSet::Quick, [](Position& p) { Put(p, 0, 0, 45), Put(p, 0, 1, 10); }, 0, 0, 6,
     MoveCheck::HomeLocked},
    {"QuickUpToTheLastTrackSquareIsFine", RuleSet::Quick, [](Position& p) { Put(p, 0, 0, 45); }, 0, 0, 5,
     MoveCheck::Legal},
    {"MasterHomeOpensAfterACapture", RuleSet::Master,
     [](Position& p) { Put(p, 0, 0, 45), Put(p, 0, 1, 10), p.seats[0].canEnterHome = true; }, 0, 0, 6,
     MoveCheck::Legal},
    {"ClassicHomeIsOpen", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 45); }, 0, 0, 6, MoveCheck::Legal},
    // The lapse: nothing of the seat can move on the track any more, so the stretch opens.
    {"QuickAllWaitingBeforeHomeMayEnter", RuleSet::Quick,
     [](Position& p) { Put(p, 0, 0, 50), Put(p, 0, 1, 50), Put(p, 0, 2, 50), Put(p, 0, 3, 50); }, 0, 0, 3,
     MoveCheck::Legal},
    {"MasterWithOneHomeAndTheRestWaiting", RuleSet::Master,
     [](Position& p) { Put(p, 0, 0, 50), Put(p, 0, 1, 50), Put(p, 0, 2, 50), Put(p, 0, 3, 56); }, 0, 1, 6,
     MoveCheck::Legal},
    {"APawnInTheYardKeepsTheLock", RuleSet::Quick,
     [](Position& p) { Put(p, 0, 0, 50), Put(p, 0, 1, 50), Put(p, 0, 2, 50); }, 0, 0, 3, MoveCheck::HomeLocked},
    {"APawnThatCanStillWalkKeepsTheLock", RuleSet::Quick,
     [](Position& p) { Put(p, 0, 0, 50), Put(p, 0, 1, 50), Put(p, 0, 2, 50), Put(p, 0, 3, 49); }, 0, 0, 3,
     MoveCheck::HomeLocked},
};

// The row's name becomes part of the test's name, so googletest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Core, CheckTable, ::testing::ValuesIn(kChecks), [](const auto& i) { return i.param.name; });

TEST(CoreCheck, OnlyTheSeatWhoseTurnItIsMoves) {
  Position p = Table();
  Put(p, 0, 0, 10);
  Put(p, 1, 0, 10);
  p.turn = 1;
  EXPECT_EQ(rules::CheckMove(p, 0, 0, 3), MoveCheck::NotItsTurn);
  // CheckBoardMove judges the same move by the board alone, so seat 0 gets Legal here although the
  // turn is seat 1's.
  EXPECT_EQ(rules::CheckBoardMove(p, 0, 0, 3), MoveCheck::Legal);
  EXPECT_EQ(rules::CheckMove(p, 1, 0, 3), MoveCheck::Legal);
  // A two-seat table has seats 0 and 1 only. Seat 3 does not hold the turn either, so this also
  // fixes that a missing seat is reported before a wrong turn.
  EXPECT_EQ(rules::CheckMove(Table(RuleSet::Classic, 2), 3, 0, 3), MoveCheck::NoSuchSeat);
}

TEST(CoreCheck, MovablePawnsInPawnOrder) {
  Position p = Table();
  Put(p, 0, 1, 10);
  Put(p, 0, 3, 53);
  // With a six, pawns 0 and 2 leave the yard and pawn 1 walks from 10 to 16.
  EXPECT_EQ(rules::MovablePawns(p, 0, 6), (std::vector<int>{0, 1, 2}));  // 3 would pass the finish
  // With a three the yard pawns must stay, pawn 1 goes to 13 and pawn 3 reaches 56 by exact count.
  EXPECT_EQ(rules::MovablePawns(p, 0, 3), (std::vector<int>{1, 3}));
  EXPECT_TRUE(rules::MovablePawns(p, 1, 6).empty());  // not seat 1's turn
}

// ---- landings -------------------------------------------------------------------------------

struct LandCase {
  // One row of the landing table: a board, a legal move and the full result that ApplyMove must
  // report for it.
  const char* name;
  RuleSet rules;
  std::function<void(Position&)> setup;
  int seat, pawn, value;
  // Pairs of seat and pawn. The vectors are compared whole, so the order counts: the pawn that
  // arrived last on the square is listed first.
  std::vector<std::pair<int, int>> captures;
  // Pawn index of the partner in a newly formed joint, or -1 when none forms.
  int jointWith;
  bool dissolved;
  // The number of pawns this move brought to the finish; a joint can bring two.
  int reachedHome;
  // A six, a capture or a pawn reaching the finish earns another roll, but a landing that finishes
  // the seat does not.
  bool seatFinished, anotherRoll;
  // Extra checks on the board after the move; nullptr when the result alone is enough.
  std::function<void(const Position&)> after;
};

class LandTable : public ::testing::TestWithParam<LandCase> {};

TEST_P(LandTable, LandsAsTheRulesSay) {
  const auto& c = GetParam();
  Position p = Table(c.rules);
  c.setup(p);
  p.turn = c.seat;
  // Taken before the move because ApplyMove changes the position, and a failure message should
  // show the board the move started from.
  const std::string before = rules::Describe(p);
  auto l = rules::ApplyMove(p, c.seat, c.pawn, c.value);
  // Stops the row here on a refusal, since the remaining fields describe a landing.
  ASSERT_EQ(l.check, MoveCheck::Legal) << rules::ToString(l.check) << " in " << before;
  EXPECT_EQ(l.captures, c.captures);
  EXPECT_EQ(l.jointWith, c.jointWith);
  EXPECT_EQ(l.jointDissolved, c.dissolved);
  EXPECT_EQ(l.reachedHome, c.reachedHome);
  EXPECT_EQ(l.seatFinished, c.seatFinished);
  EXPECT_EQ(l.anotherRoll, c.anotherRoll);
  // The turn ends only when the seat neither finished nor earned a roll, so a finishing move
  // reports false for both turnEnds and anotherRoll.
  EXPECT_EQ(l.turnEnds, !c.seatFinished && !c.anotherRoll);
  if (c.after) c.after(p);
}

// After the setup come seat, pawn and value, then captures, jointWith, dissolved, reachedHome,
// seatFinished, anotherRoll and the extra checks. A joint walks half the value: from 54 a four
// moves both pawns by two to 56, which gives reachedHome 2 and a dissolved joint. Where seat 1 has
// a single on the square first and then a joint, the captures run 1, 0, 2, from latest arrival to
// earliest.
const LandCase kLandings[] = {
    {"PlainStep", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10); }, 0, 0, 3, {}, -1, false, 0, false, false,
     [](const Position& p) { EXPECT_EQ(p.seats[0].pawns[0].pos, 13); }},
    {"SixEarnsARoll", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 10); }, 0, 0, 6, {}, -1, false, 0, false, true,
     nullptr},
    {"LeavingTheYardOntoAnOpponentIsSafe", RuleSet::Classic, [](Position& p) { Put(p, 1, 0, At(1, 0)); },
     0, 0, 6, {}, -1, false, 0, false, true,
     [](const Position& p) { EXPECT_EQ(p.seats[1].pawns[0].pos, At(1, 0)); }},
    {"CaptureSendsHomeOpensTheStretchAndEarnsARoll", RuleSet::Master,
     [](Position& p) { Put(p, 0, 0, 10), Put(p, 2, 1, At(2, 14)); }, 0, 0, 4, {{2, 1}}, -1, false, 0, false, true,
     [](const Position& p) {
       EXPECT_EQ(p.seats[2].pawns[1].pos, -1);
       EXPECT_FALSE(p.seats[2].pawns[1].standing);
       // The capture opens the home stretch for the capturing seat, which Quick and Master
       // otherwise keep locked.
       EXPECT_TRUE(p.seats[0].canEnterHome);
     }},
    {"NoCaptureOnAStarSquare", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 5), Put(p, 1, 0, At(1, 8)); }, 0, 0, 3,
     {}, -1, false, 0, false, false, [](const Position& p) { EXPECT_EQ(p.seats[1].pawns[0].pos, At(1, 8)); }},
    {"OwnPawnFormsAJointTheArrivalLeads", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 12), Put(p, 0, 1, 10); }, 0,
     1, 2, {}, 0, false, 0, false, false,
     [](const Position& p) {
       // Pawn 1 walks from 10 to 12, where pawn 0 already stands. Both partner links must be set,
       // and only the newcomer leads.
       EXPECT_EQ(p.seats[0].pawns[1].partner, 0);
       EXPECT_TRUE(p.seats[0].pawns[1].leads);
       EXPECT_EQ(p.seats[0].pawns[0].partner, 1);
       EXPECT_FALSE(p.seats[0].pawns[0].leads);
     }},
    {"MasterHasNoJoints", RuleSet::Master, [](Position& p) { Put(p, 0, 0, 12), Put(p, 0, 1, 10); }, 0, 1, 2, {}, -1,
     false, 0, false, false, [](const Position& p) { EXPECT_EQ(p.seats[0].pawns[1].partner, -1); }},
    {"MasterPairOfAnotherSeatIsNotCaptured", RuleSet::Master,
     [](Position& p) { Put(p, 0, 0, 10), Put(p, 2, 0, At(2, 12)), Put(p, 2, 1, At(2, 12)); }, 0, 0, 2, {}, -1, false, 0,
     false, false, nullptr},
    {"JointCapturesAJointWhole", RuleSet::Classic,
     [](Position& p) { Join(p, 0, 0, 1, 10), Join(p, 2, 2, 3, At(2, 12)); }, 0, 1, 4, {{2, 3}, {2, 2}}, -1, false, 0,
     false, true,
     [](const Position& p) {
       // Half of four is two, so both members go from 10 to 12, whichever of them was named in the
       // move.
       EXPECT_EQ(p.seats[0].pawns[0].pos, 12);
       EXPECT_EQ(p.seats[0].pawns[1].pos, 12);
       // A captured joint is broken up, so its pawns do not return to the yard still tied
       // together.
       EXPECT_EQ(p.seats[2].pawns[2].partner, -1);
     }},
    {"SingleCapturesAllOfASeatWhereAJointStandsBehindASingle", RuleSet::Classic,
     [](Position& p) { Put(p, 0, 0, 18), Put(p, 1, 2, At(1, 20)), Join(p, 1, 0, 1, At(1, 20)); }, 0, 0, 2,
     {{1, 1}, {1, 0}, {1, 2}}, -1, false, 0, false, true, nullptr},
    {"JointOnASafeSquareComesApart", RuleSet::Classic, [](Position& p) { Join(p, 0, 0, 1, 5); }, 0, 0, 6, {}, -1, true,
     0, false, true,
     [](const Position& p) {
       // Half of six is three, which takes the joint from 5 to the star square 8. Both pawns stay
       // there as singles, with partner and lead cleared.
       EXPECT_EQ(p.seats[0].pawns[0].pos, 8);
       EXPECT_EQ(p.seats[0].pawns[1].pos, 8);
       EXPECT_EQ(p.seats[0].pawns[0].partner, -1);
       EXPECT_FALSE(p.seats[0].pawns[1].leads);
     }},
    {"HomeInClassicEarnsARoll", RuleSet::Classic, [](Position& p) { Put(p, 0, 0, 54); }, 0, 0, 2, {}, -1, false, 1,
     false, true, [](const Position& p) { EXPECT_EQ(p.seats[0].finishedPawns, 1); }},
    {"FourthHomeFinishesTheSeat", RuleSet::Classic,
     [](Position& p) { Put(p, 0, 0, 56), Put(p, 0, 1, 56), Put(p, 0, 2, 56), Put(p, 0, 3, 51); }, 0, 3, 5, {}, -1,
     false, 1, true, false, nullptr},
    {"QuickFinishesWithTheFirstPawn", RuleSet::Quick,
     [](Position& p) { Put(p, 0, 0, 54), p.seats[0].canEnterHome = true; }, 0, 0, 2, {}, -1, false, 1, true, false,
     nullptr},
    {"JointOntoTheFinishBringsBothHome", RuleSet::Classic, [](Position& p) { Join(p, 0, 0, 1, 54); }, 0, 0, 4, {}, -1,
     true, 2, false, true, [](const Position& p) { EXPECT_EQ(p.seats[0].finishedPawns, 2); }},
    {"LapsedLockWalksIntoTheStretch", RuleSet::Quick,
     [](Position& p) { Put(p, 0, 0, 50), Put(p, 0, 1, 50), Put(p, 0, 2, 50), Put(p, 0, 3, 50); }, 0, 2, 6, {}, -1,
     false, 1, true, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Core, LandTable, ::testing::ValuesIn(kLandings), [](const auto& i) { return i.param.name; });

// A refused move must leave the whole position as it was, which is tested by comparing its
// canonical bytes before and after.
TEST(CoreLanding, AnIllegalMoveChangesNothing) {
  Position p = Table(RuleSet::Quick);
  Put(p, 0, 0, 48);
  Put(p, 0, 1, 20);
  const auto before = rules::CanonicalBytes(p);
  // One refusal of each kind: 48 + 5 enters the locked stretch, a yard pawn gets a three, the
  // value is zero, and pawn 5 does not exist.
  for (auto [pawn, value] : {std::pair{0, 5}, {2, 3}, {1, 0}, {5, 1}}) {
    auto l = rules::ApplyMove(p, 0, pawn, value);
    EXPECT_NE(l.check, MoveCheck::Legal);
    EXPECT_EQ(rules::CanonicalBytes(p), before);
  }
  p.turn = 1;
  EXPECT_EQ(rules::ApplyMove(p, 0, 1, 3).check, MoveCheck::NotItsTurn);
  // The turn is part of the canonical bytes, so it must be put back before the comparison.
  p.turn = 0;
  EXPECT_EQ(rules::CanonicalBytes(p), before);
}

// A pawn that lands on the finish counts for its own seat, whoever's turn it is by then.
TEST(CoreLanding, HomeCountsForThePawnsOwnSeat) {
  Position p = Table();
  Put(p, 1, 0, 56);
  p.seats[1].pawns[0].standing = false;  // arrived, not yet landed
  // Put has already counted this pawn. Back at zero, the count of one below can only come from
  // Land.
  p.seats[1].finishedPawns = 0;
  p.turn = 2;
  // Land is called for seat 1 during seat 2's turn: unlike ApplyMove, it does not refuse a seat
  // that is not on turn.
  auto l = rules::Land(p, 1, 0, 3);
  EXPECT_EQ(l.reachedHome, 1);
  EXPECT_EQ(p.seats[1].finishedPawns, 1);
  EXPECT_EQ(p.seats[2].finishedPawns, 0);
}

TEST(CoreRoll, SixesCountUpToTheThird) {
  Position p = Table();
  EXPECT_TRUE(rules::ApplyRoll(p, 6).anotherRoll);
  EXPECT_FALSE(rules::ApplyRoll(p, 3).anotherRoll);
  // A roll other than six ends the run of sixes, so the three sixes below start from zero.
  EXPECT_EQ(p.sixCount, 0);
  rules::ApplyRoll(p, 6);
  rules::ApplyRoll(p, 6);
  auto third = rules::ApplyRoll(p, 6);
  // The third six in a row is flagged and, unlike the first two, gives no further roll.
  EXPECT_TRUE(third.thirdSix);
  EXPECT_FALSE(third.anotherRoll);
  rules::StartTurn(p, 1);
  EXPECT_EQ(p.sixCount, 0);
  EXPECT_EQ(p.turn, 1);
}

TEST(CoreTurn, NextSeatSkipsFinishedSeats) {
  Position p = Table(RuleSet::Quick);
  // In Quick a single finished pawn completes a seat, so this alone takes seat 1 out of the order.
  p.seats[1].finishedPawns = 1;
  EXPECT_EQ(rules::NextSeat(p, 0), 2);
  // The search wraps round from the last seat to the first.
  EXPECT_EQ(rules::NextSeat(p, 3), 0);
}

// A Quick or Master game where no capture can ever happen still ends: every pawn of both seats
// waits on the last track square, and each roll brings one into its stretch.
TEST(CoreLapse, AGameOfWaitingPawnsEnds) {
  for (RuleSet r : {RuleSet::Quick, RuleSet::Master}) {
    Position p = Table(r, 2);
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 4; ++i) Put(p, s, i, 50);
    int rolls = 0, finished = 0;
    // The bound of 400 rolls makes a game that never ends fail the test instead of hanging it.
    for (; rolls < 400 && finished < 1; ++rolls) {
      // A fixed cycle of 4, 3, 2, 1, 6, 5 that brings every value without a random source. In
      // Quick the third roll ends the game: seat 0 goes from 50 to 54, seat 1 from 50 to 53, then
      // seat 0 from 54 to 56.
      const int value = 1 + (rolls * 5 + 3) % 6;
      auto movable = rules::MovablePawns(p, p.turn, value);
      bool again = false;
      // With no movable pawn the seat just passes. ApplyRoll is not used, so another roll comes
      // from the landing alone and the third-six rule plays no part.
      if (!movable.empty()) {
        auto l = rules::ApplyMove(p, p.turn, movable.front(), value);
        ASSERT_EQ(l.check, MoveCheck::Legal);
        if (l.seatFinished) ++finished;
        again = l.anotherRoll;
      }
      if (!again) rules::StartTurn(p, rules::NextSeat(p, p.turn));
    }
    EXPECT_EQ(finished, 1) << "rule set " << int(r);
  }
}

// ---- hash -----------------------------------------------------------------------------------

TEST(CoreHash, StableAcrossRunsAndPlatforms) {
  // FNV-1a 64 of the canonical bytes: fixed values, so a change of the encoding shows here.
  Position p = Table();
  // Seven bytes for the table, then 4 + 16 for each seat: 7 + 4 x 20 = 87 for four seats.
  EXPECT_EQ(rules::CanonicalBytes(p).size(), 7u + 4u * (4u + 16u));
  const uint64_t empty = rules::Hash(p);
  Put(p, 0, 0, 10);
  p.turn = 0;
  EXPECT_NE(rules::Hash(p), empty);
  uint64_t h = 14695981039346656037ull;
  // The hash is worked out again independently of Hash. The xor must come before the
  // multiplication, and the unsigned product wraps at 64 bits as the algorithm requires.
  for (uint8_t b : rules::CanonicalBytes(p)) h = (h ^ b) * 1099511628211ull;
  EXPECT_EQ(rules::Hash(p), h);
  // Pins the hash of a new four-seat Classic table. It changes with the encoding, and also with
  // the starting values of a new position.
  EXPECT_EQ(rules::Hash(Table()), 0xcbd4d8cd01008d56ull);
}

TEST(CoreHash, EveryRuleFieldCountsButTheBoardsTurnDoesNot) {
  Position a = Table(RuleSet::Classic, 2);
  Put(a, 0, 0, 10);
  Put(a, 1, 2, 20);
  // The other device shows its own player at the bottom: its seats sit on sets 2 and 0.
  Position b = a;
  // The set says which part of the board a seat occupies on this device. It must stay out of the
  // hash, or two devices in the same game would disagree.
  b.seats[0].set = 2;
  b.seats[1].set = 0;
  EXPECT_EQ(rules::Hash(a), rules::Hash(b));
  const uint64_t h = rules::Hash(a);
  std::vector<std::function<void(Position&)>> changes = {
      [](Position& p) { p.turn = 1; },
      [](Position& p) { p.sixCount = 1; },
      [](Position& p) { p.ruleSet = RuleSet::Quick; },
      [](Position& p) { p.seats[1].canEnterHome = true; },
      [](Position& p) { p.seats[0].pawns[0].pos = 11; },
      [](Position& p) { p.seats[0].pawns[0].standing = false; },
      [](Position& p) { p.seats[0].finishedPawns = 1; },
      [](Position& p) { Join(p, 0, 1, 3, 10); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    // Each change works on its own copy of a, so one change cannot hide that another has no
    // effect.
    Position c = a;
    changes[i](c);
    EXPECT_NE(rules::Hash(c), h) << "change " << i;
  }
  // The order in which the two members of a joint arrived does not count.
  Position c = a, d = a;
  // Both copies start equal, so the two joins hand out the same arrival numbers and the positions
  // are identical until the swap.
  Join(c, 0, 1, 3, 12);
  Join(d, 0, 1, 3, 12);
  // Only the arrival numbers change places; pawn 3 still leads in both copies.
  std::swap(d.seats[0].pawns[1].arrival, d.seats[0].pawns[3].arrival);
  EXPECT_EQ(rules::Hash(c), rules::Hash(d));
}

}  // namespace
