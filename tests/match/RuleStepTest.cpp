// The rule step after a roll: moves made without a tap, choices left to a tap, the third six
// and the pass when nothing can move.
#include <gtest/gtest.h>

#include "MatchFixture.h"
#include "platform/engine/Ui.h"

// Each test builds a table, puts pawns on squares, calls HighlightPawnsToMove with a rolled value
// and then lets virtual time run. What is expected before Run happens inside the call itself,
// while what follows Run depends on walking pawns or delayed steps. Outcomes are read from the
// pawns, from the messages in room->sent and from the calls the host records with their times.
// Squares given to PlaceAt0 and Joint are counted on seat 0's track, so tests for other seats
// translate them with OwnIndex before comparing.
class RuleStep : public MatchTable {};

TEST_F(RuleStep, TheBoardTakesTheWidthOfItsScaler) {
  Build();
  // The ratio of the widths is used for both axes, so the board keeps its proportions. The
  // WorldRect check below then confirms that the scaled board really is as wide as its scaler.
  const float k = board.boardScaler->size.x / board.board->size.x;
  EXPECT_NEAR(board.board->scale.x, k, 1e-5);
  EXPECT_NEAR(board.board->scale.y, k, 1e-5);
  EXPECT_NEAR(board.board->WorldRect().w, board.boardScaler->WorldRect().w, 1e-3);
}

TEST_F(RuleStep, UnhighlightClearsEveryPawnOfTheFourSets) {
  Build();
  // A different pawn is lit in each seat (0 of seat 0, 1 of seat 1 and so on), so clearing only
  // the current seat or only the first pawns would fail.
  for (int s = 0; s < 4; ++s) Pawn(s, s)->Highlight(true);
  ludo->Unhighlight();
  for (int s = 0; s < 4; ++s) {
    EXPECT_FALSE(Pawn(s, s)->highlight->activeSelf());
    EXPECT_FALSE(Pawn(s, s)->object()->button()->interactable);
  }
}

TEST_F(RuleStep, ASingleMovablePawnOfAPersonMovesWithoutATapAndIsAnnounced) {
  Build();
  PlaceAt0(0, 0, 10);
  // The other three pawns are in the yard and a 3 does not bring them out, so pawn 0 is the only
  // choice and goes from 10 to 13.
  ludo->HighlightPawnsToMove(1, 3);
  EXPECT_TRUE(Moving(0, 0));
  EXPECT_TRUE(GameManager::Instance().diceShot);
  EXPECT_TRUE(host->paused);
  ASSERT_EQ(room->sent.size(), 1u);
  EXPECT_EQ(room->sent[0].first, 51);
  EXPECT_EQ(room->Text(0), "0;0;3");
  Run(0.5);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 13);
  EXPECT_FALSE(Moving(0, 0));
}

TEST_F(RuleStep, ASingleMovablePawnLeavesTheYardWithoutATap) {
  Build();
  // Three finished pawns leave the one in the yard as the only candidate for the six.
  for (int i = 1; i < 4; ++i) Finish(0, i);
  ludo->HighlightPawnsToMove(1, 6);
  EXPECT_TRUE(Moving(0, 0));
  Run(0.4);
  // Leaving the yard uses up the whole six: the pawn stands on its own index 0, not 6. The square
  // must list it too, since the pawn and the square each keep their own record.
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 0);
  EXPECT_TRUE(Pawn(0, 0)->isOnBoard);
  EXPECT_EQ(Pawn(0, 0)->Square(0)->At(0), Pawn(0, 0));
}

TEST_F(RuleStep, AComputerSeatsOnlyMovablePawnMovesAtOnceAndSilently) {
  Build(MyGameMode::Classic, {false, true, false, false});
  SetCurrent(1);
  PlaceAt0(1, 2, 20);
  ludo->HighlightPawnsToMove(1, 2);
  EXPECT_TRUE(Moving(1, 2));
  EXPECT_TRUE(room->sent.empty());
  // The button stays off, so a person at this device cannot tap the computer seat's pawn.
  EXPECT_FALSE(Pawn(1, 2)->object()->button()->interactable);
}

TEST_F(RuleStep, ASingleJointMovesWithoutATapStartedOnTheMemberThatDoesNotLead) {
  Build();
  Joint(0, 0, 1, 10);  // pawn 1 leads
  ludo->HighlightPawnsToMove(1, 4);
  ASSERT_EQ(room->sent.size(), 1u);
  EXPECT_EQ(room->Text(0), "0;0;4");  // pawn 0, with the value before halving
  EXPECT_TRUE(Moving(0, 0));
  EXPECT_TRUE(Moving(0, 1));
  Run(0.6);
  // A joint walks half the roll: 4 / 2 = 2 squares, from 10 to 12. Both pawns must arrive together
  // and still be partners.
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 12);
  EXPECT_EQ(Pawn(0, 1)->currentPosition(), 12);
  EXPECT_EQ(Pawn(0, 0)->Partner(), Pawn(0, 1));
  EXPECT_EQ(SquareAt0(12)->Count(), 2);
}

TEST_F(RuleStep, AComputerSeatsSingleJointMovesWithoutADelay) {
  Build(MyGameMode::Classic, {false, false, true, false});
  SetCurrent(2);
  Joint(2, 3, 2, 30);  // pawn 2 leads; the later movable pawn (3) does not
  ludo->HighlightPawnsToMove(1, 2);
  // No time has run since the call, so both members must have started inside it.
  EXPECT_TRUE(Moving(2, 2));
  EXPECT_TRUE(Moving(2, 3));
}

// A computer seat of an offline game always completes its turn, whichever member leads the joint.
TEST_F(RuleStep, OfflineAComputerSeatsJointWhoseLaterPawnDoesNotLeadStillMoves) {
  Build(MyGameMode::Classic, {false, false, true, false});
  GameManager::Instance().isLocalMultiplayer = true;
  SetCurrent(2);
  Joint(2, 3, 2, 30);
  ludo->HighlightPawnsToMove(1, 2);
  Run(1);
  // The roll of 2 is halved to a single step for the pair.
  EXPECT_EQ(Pawn(2, 2)->currentPosition(), OwnIndex(2, 30) + 1);
  EXPECT_EQ(Pawn(2, 3)->currentPosition(), OwnIndex(2, 30) + 1);
}

// In pass-and-play the person whose seat it is chooses: the joint waits for a tap, then moves.
TEST_F(RuleStep, InPassAndPlayAPersonsJointWaitsForATapOnIt) {
  Build(MyGameMode::Classic, {false, false, true, false});
  auto& gm = GameManager::Instance();
  // The table is built exactly as for the computer seat in the test before; these flags alone turn
  // seat 2 into a person's seat.
  gm.isLocalMultiplayer = true;
  gm.isLocalPLay = true;
  gm.isPlayingWithComputer = false;
  gm.offlineMode = false;
  SetCurrent(2);
  Joint(2, 3, 2, 30);
  ludo->HighlightPawnsToMove(1, 2);
  Run(1);
  EXPECT_EQ(Pawn(2, 2)->currentPosition(), OwnIndex(2, 30));
  ASSERT_TRUE(Pawn(2, 3)->object()->button()->interactable);
  // The tap lands on pawn 3, which does not lead, and must still move both members.
  Pawn(2, 3)->object()->Click();
  Run(1);
  EXPECT_EQ(Pawn(2, 2)->currentPosition(), OwnIndex(2, 30) + 1);
  EXPECT_EQ(Pawn(2, 3)->currentPosition(), OwnIndex(2, 30) + 1);
}

TEST_F(RuleStep, TwoChoicesWaitForATapOnAHighlightedPawn) {
  Build();
  PlaceAt0(0, 0, 10);
  PlaceAt0(0, 1, 20);
  ludo->HighlightPawnsToMove(1, 3);
  // Two seconds is far longer than the pause a computer seat takes, so a move started by itself
  // would show up here.
  Run(2);
  EXPECT_FALSE(Moving(0, 0));
  EXPECT_FALSE(Moving(0, 1));
  // botPawns collects the movable pawns of a person's seat as well, not only those of computer
  // seats.
  EXPECT_EQ(ludo->botPawns.size(), 2u);
  EXPECT_TRUE(Pawn(0, 0)->highlight->activeSelf());
  EXPECT_FALSE(Pawn(0, 2)->highlight->activeSelf());  // in the yard with a 3
  EXPECT_FALSE(eng::Tap(Pawn(0, 2)->object()));
  ASSERT_TRUE(eng::Tap(Pawn(0, 1)->object()));
  EXPECT_TRUE(Moving(0, 1));
  EXPECT_FALSE(Pawn(0, 0)->highlight->activeSelf());  // all unhighlighted at the move
  EXPECT_FALSE(eng::Tap(Pawn(0, 0)->object()));       // no second move
  Run(0.5);
  EXPECT_EQ(Pawn(0, 1)->currentPosition(), 23);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 10);
}

TEST_F(RuleStep, AComputerSeatWithAChoiceMovesAfterAShortPause) {
  Build(MyGameMode::Classic, {false, true, false, false});
  SetCurrent(1);
  for (int round = 0; round < 10; ++round) {
    PlaceAt0(1, 0, 20);
    PlaceAt0(1, 1, 30);
    int counter = ludo->botCounter;
    ludo->HighlightPawnsToMove(1, 1);
    // The two runs bracket the pause: nothing has started after 0.09 s, and by 0.54 s one pawn has
    // left its square.
    Run(0.09);
    EXPECT_FALSE(Moving(1, 0) || Moving(1, 1));
    Run(0.45);
    // Either pawn is a legal choice, so the check accepts a change in one or the other.
    EXPECT_TRUE(Pawn(1, 0)->currentPosition() != OwnIndex(1, 20) || Pawn(1, 1)->currentPosition() != OwnIndex(1, 30));
    EXPECT_EQ(ludo->botCounter, counter + 1);
    Run(0.5);
    for (int i = 0; i < 2; ++i) {
      auto* p = Pawn(1, i);
      // RemovePawn comes first, while currentPosition still names the square the pawn stands on.
      // This way no square carries a pawn over into the next round.
      p->Square(p->currentPosition())->RemovePawn(p);
      p->AddInstantly(-1);
    }
  }
}

TEST_F(RuleStep, TheThirdSixMovesNothingAndPassesHalfASecondLater) {
  Build();
  PlaceAt0(0, 0, 10);
  // With two sixes already counted, the next one is the third. Pawn 0 could walk from 10 to 16, so
  // the pass comes from the rule and not from a lack of moves.
  ludo->SixStepsCount = 2;
  double at = e.time();
  ludo->HighlightPawnsToMove(1, 6);
  EXPECT_FALSE(ludo->nextShotPossible);
  EXPECT_EQ(ludo->SixStepsCount, 3);
  EXPECT_FALSE(Moving(0, 0));
  EXPECT_FALSE(Pawn(0, 0)->highlight->activeSelf());
  Run(0.45);
  EXPECT_EQ(host->Count("SendFinishTurn"), 0);
  Run(0.1);
  ASSERT_EQ(host->Count("SendFinishTurn"), 1);
  // The tolerance is one and a half frames at 60 frames a second, because a delayed call can only
  // fire on a frame.
  EXPECT_NEAR(host->LastAt("SendFinishTurn") - at, 0.5, 1.5 / 60);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 10);
  EXPECT_TRUE(room->sent.empty());
}

TEST_F(RuleStep, SixesInARowCountOnlyUntilAnotherValue) {
  Build();
  for (int i = 0; i < 4; ++i) Finish(0, i);  // nothing can move: every value passes
  ludo->HighlightPawnsToMove(1, 6);
  EXPECT_EQ(ludo->SixStepsCount, 1);
  ludo->HighlightPawnsToMove(1, 6);
  EXPECT_EQ(ludo->SixStepsCount, 2);
  // The values 6, 6, 3, 6 must give the counts 1, 2, 0, 1. No time runs between the calls, so no
  // delayed pass interferes.
  ludo->HighlightPawnsToMove(1, 3);
  EXPECT_EQ(ludo->SixStepsCount, 0);
  EXPECT_FALSE(ludo->nextShotPossible);
  ludo->HighlightPawnsToMove(1, 6);
  EXPECT_EQ(ludo->SixStepsCount, 1);
}

// A roll that leaves seat 0 without a move. When lastPawnNearHome is false, all four pawns stay in
// the yard.
struct PassCase {
  const char* name;
  int value;
  bool lastPawnNearHome;  // pawn 0 two squares before the finish, the others finished
};

class NoMovePass : public MatchTable, public ::testing::WithParamInterface<PassCase> {};

TEST_P(NoMovePass, PausesTheTimerAndPassesHalfASecondLater) {
  Build();
  if (GetParam().lastPawnNearHome) {
    // The finish is at 56, so from 54 a 5 would end at 59 and a 6 at 60. Both overshoot, and a
    // pawn may not move by part of a roll.
    PlaceAt0(0, 0, 54);
    for (int i = 1; i < 4; ++i) Finish(0, i);
  }
  double at = e.time();
  ludo->HighlightPawnsToMove(1, GetParam().value);
  EXPECT_TRUE(host->paused);
  EXPECT_TRUE(ludo->botPawns.empty());
  Run(0.45);
  EXPECT_EQ(host->Count("SendFinishTurn"), 0);
  Run(0.1);
  ASSERT_EQ(host->Count("SendFinishTurn"), 1);
  EXPECT_NEAR(host->LastAt("SendFinishTurn") - at, 0.5, 1.5 / 60);
  EXPECT_TRUE(host->paused);  // nothing restarted it
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 0);  // a six with nothing to move earns no roll
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rules, NoMovePass,
                         ::testing::Values(PassCase{"AllInTheYardWithAThree", 3, false},
                                           PassCase{"AllInTheYardWithAOne", 1, false},
                                           PassCase{"ASixWithNothingToMove", 6, true},
                                           PassCase{"TooMuchForTheFinish", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Quick and Master: every pawn of the seat waits on the last track square and nobody can be
// captured. Before, nothing could ever move again; now the stretch opens for that seat.
TEST_F(RuleStep, AllPawnsWaitingBeforeHomeMayEnterTheStretch) {
  for (auto mode : {MyGameMode::Quick, MyGameMode::Master}) {
    SCOPED_TRACE(int(mode));
    // The game manager outlives the table, so the state left by the previous mode is cleared
    // before Build.
    GameManager::Instance().ResetForTests();
    Build(mode);
    for (int i = 0; i < 4; ++i) PlaceAt0(0, i, 50);
    ludo->HighlightPawnsToMove(1, 3);
    EXPECT_EQ(ludo->botPawns.size(), 4u);
    EXPECT_TRUE(Pawn(0, 2)->object()->button()->interactable);
    Run(1);
    EXPECT_EQ(host->Count("SendFinishTurn"), 0);  // the player chooses
    Pawn(0, 2)->object()->Click();
    Run(1);
    // The tapped pawn goes from 50 to 53, past the last track square and into the stretch.
    EXPECT_EQ(Pawn(0, 2)->currentPosition(), 53);
    // The old table must be gone before the next mode builds its own under the same name.
    e.Destroy(e.Find("Table"));
    e.Settle();
  }
}
