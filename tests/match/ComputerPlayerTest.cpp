// The computer seats: the timing of their rolls and the choice of a pawn among several.
#include <gtest/gtest.h>

#include "MatchFixture.h"

class ComputerPlayer : public MatchTable {
 protected:
  void SetUp() override {
    MatchTable::SetUp();
    Build(MyGameMode::Classic, {false, true, false, false});
    SetCurrent(1);
  }
  // The pawn the seat starts for `value`, or -1 when none within a second.
  int Chosen(int value) {
    ludo->HighlightPawnsToMove(1, value);
    for (int k = 0; k < 60; ++k) {
      Run(1.0 / 60);
      for (int i = 0; i < 4; ++i)
        if (Pawn(1, i)->IsMoving()) return i;
    }
    return -1;
  }
};

TEST_F(ComputerPlayer, ReachingTheFinishBeatsACapture) {
  PlaceAt0(1, 0, 20);  // +2 captures seat 3's pawn
  PlaceAt0(3, 0, 22);
  PlaceAt0(1, 1, 54);  // +2 reaches the finish
  EXPECT_EQ(Pawn(1, 0)->GetMoveScore(2), 500);
  EXPECT_EQ(Pawn(1, 1)->GetMoveScore(2), 1000);
  EXPECT_EQ(Chosen(2), 1);
}

TEST_F(ComputerPlayer, EqualScoresTakeTheEarlierPawn) {
  PlaceAt0(1, 0, 23);
  PlaceAt0(1, 2, 40);
  PlaceAt0(1, 3, 30);
  EXPECT_EQ(Chosen(1), 0);
}

TEST_F(ComputerPlayer, ALaterPawnMustScoreMore) {
  PlaceAt0(1, 0, 24);
  PlaceAt0(1, 2, 40);
  PlaceAt0(1, 3, 31);  // +3 onto a star square
  EXPECT_EQ(Pawn(1, 3)->GetMoveScore(3), 400);
  EXPECT_EQ(Chosen(3), 3);
}

TEST_F(ComputerPlayer, OnlineTheFirstMovablePawnIsMoved) {
  GameManager::Instance().isPlayingWithComputer = false;
  GameManager::Instance().offlineMode = false;
  PlaceAt0(1, 0, 23);
  PlaceAt0(1, 1, 54);  // would score 1000
  EXPECT_EQ(Chosen(2), 0);
}

TEST_F(ComputerPlayer, InPassAndPlayAChoiceStartsNothing) {
  GameManager::Instance().isPlayingWithComputer = false;
  GameManager::Instance().offlineMode = false;
  GameManager::Instance().isLocalMultiplayer = true;
  PlaceAt0(1, 0, 23);
  PlaceAt0(1, 1, 30);
  EXPECT_EQ(Chosen(2), -1);
  EXPECT_TRUE(Pawn(1, 0)->highlight->activeSelf());
  EXPECT_FALSE(Pawn(1, 0)->object()->button()->interactable);  // a computer seat is never tapped
}

TEST_F(ComputerPlayer, ATurnRollsAfterHalfASecondToNineTenths) {
  PlaceAt0(1, 0, 23);
  for (int round = 0; round < 20; ++round) {
    ludo->SixStepsCount = 2;
    int counter = ludo->botCounter;
    double at = e.time();
    ludo->BotTurn(true);
    EXPECT_EQ(ludo->SixStepsCount, 0);
    EXPECT_EQ(ludo->botCounter, counter + 1);
    while (!Dice(1)->diceAnim->activeSelf() && e.time() - at < 2) Run(1.0 / 60);
    double waited = e.time() - at;
    EXPECT_GE(waited, 0.5 - 1e-6);
    EXPECT_LE(waited, 0.9 + 1.5 / 60);
    Run(3);  // the roll, the move and its end
    ludo->CancelInvoke("RollDiceWithDelay");  // an extra roll the six may have earned
    Run(0.6);
  }
}

TEST_F(ComputerPlayer, AnExtraRollKeepsTheSixesInARow) {
  ludo->SixStepsCount = 2;
  ludo->BotTurn(false);
  EXPECT_EQ(ludo->SixStepsCount, 2);
}

TEST_F(ComputerPlayer, TheDiceValueIsAskedOfTheCurrentSeatsFirstPawn) {
  PlaceAt0(1, 0, 20);  // +2: onto seat 3's pawn, 1200
  PlaceAt0(3, 0, 22);
  EXPECT_EQ(ludo->MoveFinderCaller(false), 2);
}

TEST_F(ComputerPlayer, ThreeSixesInOneTurnEndIt) {
  PlaceAt0(1, 0, 23);
  PlaceAt0(1, 1, 30);
  for (int six = 0; six < 2; ++six) {
    ludo->HighlightPawnsToMove(1, 6);
    // The move ends and earns a roll, which the test makes itself.
    for (int k = 0; k < 180 && !ludo->IsInvoking("RollDiceWithDelay"); ++k) Run(1.0 / 60);
    ASSERT_TRUE(ludo->IsInvoking("RollDiceWithDelay"));
    ludo->CancelInvoke("RollDiceWithDelay");
  }
  EXPECT_EQ(ludo->SixStepsCount, 2);
  host->Clear();
  ludo->HighlightPawnsToMove(1, 6);
  Run(0.2);
  EXPECT_FALSE(Pawn(1, 0)->IsMoving() || Pawn(1, 1)->IsMoving());
  Run(0.4);
  EXPECT_EQ(host->Count("SendFinishTurn"), 1);
}
