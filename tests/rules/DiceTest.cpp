// The dice: the local roll schedule, the computer roll, the animation and the shown value, and
// the button and cover as turns change.
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "config/StaticStrings.h"
#include "platform/engine/Settings.h"

class DiceTest : public RulesTable {
 protected:
  // One local roll on seat 0's dice, played to the shown value.
  int Roll() {
    auto* d = Dice(0);
    size_t before = ludo->highlighted.size();
    d->RollDice();
    Run(0.6);
    EXPECT_EQ(ludo->highlighted.size(), before + 1);
    return ludo->highlighted.empty() ? 0 : ludo->highlighted.back();
  }
  void TearDown() override {
    StaticStrings::Deployment().debugInputs = false;
    RulesTable::TearDown();
  }
};

TEST_F(DiceTest, TheFirstNextSixIsDrawnFromThreeToSeven) {
  Build();
  for (int set = 0; set < 4; ++set) {
    EXPECT_GE(Dice(set)->nextSixAppearnce, 3);
    EXPECT_LE(Dice(set)->nextSixAppearnce, 7);
  }
}

// Over many rolls: no six follows a six, the first six comes by the 8th roll, and after a shown
// six the next one comes within 8 rolls (7 after the six, one more when a second six was turned
// into 1..3, which also counts as a six for the schedule).
TEST_F(DiceTest, LocalSchedulePromisesSixesAndNeverTwoInARow) {
  Build();
  int last = 0, sinceSix = 0, firstSix = -1, sixes = 0;
  for (int i = 1; i <= 1500; ++i) {
    int v = Roll();
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    if (v == 6) {
      ASSERT_NE(last, 6) << "roll " << i;
      if (firstSix < 0) firstSix = i;
      ++sixes;
      sinceSix = 0;
    } else {
      ASSERT_LE(++sinceSix, 8) << "roll " << i;
    }
    last = v;
  }
  EXPECT_GE(firstSix, 1);
  EXPECT_LE(firstSix, 8);
  EXPECT_GT(sixes, 1500 / 8);
}

TEST_F(DiceTest, TheDrawnRollForcesASixAndDrawsTheNextFromFourToSeven) {
  Build();
  auto* d = Dice(0);
  for (int round = 0; round < 30; ++round) {
    d->aa = 0;
    d->diceIndex = d->nextSixAppearnce;
    EXPECT_EQ(Roll(), 6);
    EXPECT_EQ(d->diceIndex, 1);
    EXPECT_GE(d->nextSixAppearnce, 4);
    EXPECT_LE(d->nextSixAppearnce, 7);
  }
}

// A six at the end of one turn and a six at the start of the next: the second shows 1, 2 or 3,
// since the count of sixes in a row lives as long as the match screen.
TEST_F(DiceTest, ASixRightAfterASixShowsOneToThreeAcrossTurns) {
  Build();
  auto* d = Dice(0);
  d->aa = 0;
  d->diceIndex = d->nextSixAppearnce;
  ASSERT_EQ(Roll(), 6);
  EXPECT_EQ(d->aa, 1);
  d->DisableShot();  // the turn passes and comes back
  d->EnableShot();
  d->diceIndex = d->nextSixAppearnce;
  int v = Roll();
  EXPECT_GE(v, 1);
  EXPECT_LE(v, 3);
  EXPECT_EQ(d->aa, 0);
  // The replaced roll counted as a six for the schedule.
  EXPECT_EQ(d->diceIndex, 1);
}

TEST_F(DiceTest, HeldKeySixForcesSixesOnlyWithDebugInputs) {
  Build();
  auto* d = Dice(0);
  e.input().Key("6", true);
  int sixes = 0;
  for (int i = 0; i < 40; ++i) sixes += Roll() == 6;
  EXPECT_LT(sixes, 30);  // the key does nothing by default
  StaticStrings::Deployment().debugInputs = true;
  int forcedSixes = 0, rolls = 0;
  for (int i = 0; i < 40; ++i) {
    bool afterSix = d->aa == 1;
    int v = Roll();
    ++rolls;
    if (afterSix) {
      EXPECT_LE(v, 3);  // still never two in a row
    } else {
      EXPECT_EQ(v, 6);
      forcedSixes += v == 6;
    }
  }
  EXPECT_GE(forcedSixes, rolls / 2);
}

TEST_F(DiceTest, LocalRollTellsThePeersAndStopsTheTimer) {
  Build();
  host->currentIndex = 2;
  auto* d = Dice(0);
  d->EnableShot();
  ludo->nextShotPossible = true;
  d->RollDice();
  EXPECT_FALSE(ludo->nextShotPossible);
  EXPECT_TRUE(host->paused);
  EXPECT_FALSE(d->button()->interactable);
  EXPECT_FALSE(d->arrowObject->activeSelf());
  EXPECT_TRUE(d->diceAnim->activeSelf());
  EXPECT_FALSE(d->diceValueObject->activeSelf());
  ASSERT_EQ(ludo->room->sent.size(), 1u);
  EXPECT_EQ(ludo->room->sent[0].first, 50);
  EXPECT_EQ(ludo->room->Text(0), std::to_string(d->steps) + ";2");
  EXPECT_TRUE(ludo->room->allReliable);
  Run(0.45);
  EXPECT_TRUE(ludo->highlighted.empty());  // still rolling
  Run(0.1);
  ASSERT_EQ(ludo->highlighted.size(), 1u);
  EXPECT_EQ(ludo->highlighted[0], d->steps);
  EXPECT_FALSE(host->paused);
  EXPECT_TRUE(d->diceValueObject->activeSelf());
  EXPECT_FALSE(d->diceAnim->activeSelf());
}

TEST_F(DiceTest, AnotherSeatsDiceIgnoresTheTapAndAReplayedRollOnlyShowsTheValue) {
  Build();
  SetCurrent(2);
  auto* d = Dice(2);
  d->RollDice();
  Run(1);
  EXPECT_TRUE(ludo->highlighted.empty());
  EXPECT_TRUE(ludo->room->sent.empty());
  d->RollDiceStart(6);
  Run(1);
  EXPECT_EQ(d->steps, 6);
  EXPECT_TRUE(ludo->highlighted.empty());
  EXPECT_GE(host->Count("restartTimer"), 1);
}

TEST_F(DiceTest, ShownFaceIsThePictureOfTheValue) {
  Build();
  auto* d = Dice(0);
  for (int v = 1; v <= 6; ++v) d->diceValueSprites.push_back(eng::Canvas(4, 4).Done("face" + std::to_string(v)));
  d->diceValueObject->AddPicture();
  d->RollDiceStart(4);
  Run(0.6);
  EXPECT_EQ(d->diceValueObject->picture()->image->name(), "face4");
}

TEST_F(DiceTest, ComputerRollPicksItsValueOneRollInEightAndSendsNothing) {
  Build(MyGameMode::Classic, {true, true, true, true});
  SetCurrent(1);
  auto* d = Dice(1);
  ludo->finderValue = 5;
  int rolls = 0, picked = 0;
  for (int i = 0; i < 800; ++i) {
    int before = ludo->finderCalls;
    ludo->nextShotPossible = true;
    d->RollDiceBot(1);
    EXPECT_FALSE(ludo->nextShotPossible);
    EXPECT_TRUE(host->paused);
    Run(0.55);
    ++rolls;
    if (ludo->finderCalls > before) {
      ++picked;
      EXPECT_EQ(ludo->highlighted.back(), 5);
    }
  }
  EXPECT_EQ(int(ludo->highlighted.size()), rolls);  // a computer seat's roll runs the rule step
  EXPECT_GT(picked, rolls / 8 / 2);
  EXPECT_LT(picked, rolls / 8 * 2);
  EXPECT_TRUE(ludo->room->sent.empty());
}

TEST_F(DiceTest, EnableShotForAPersonVibratesUnlessSwitchedOffAndInvitesATap) {
  Build();
  auto* d = Dice(0);
  d->EnableDiceShadow();
  e.platform().Clear();
  d->EnableShot();
  EXPECT_TRUE(d->button()->interactable);
  EXPECT_TRUE(d->arrowObject->activeSelf());
  EXPECT_FALSE(d->notInteractable->activeSelf());
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 1);
  auto calls = e.platform().Last(10);
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](auto& c) { return c.kind == "vibrate"; }));
  e.prefs().SetInt(PrefKeys::VIB, 1);
  e.platform().Clear();
  d->EnableShot();
  calls = e.platform().Last(10);
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](auto& c) { return c.kind == "vibrate"; }));
  d->DisableShot();
  EXPECT_FALSE(d->button()->interactable);
  EXPECT_FALSE(d->arrowObject->activeSelf());
  EXPECT_TRUE(d->notInteractable->activeSelf());
}

TEST_F(DiceTest, EnableShotForAComputerSeatSchedulesItsRoll) {
  Build(MyGameMode::Classic, {false, true, false, false});
  GameManager::Instance().isPlayingWithComputer = true;
  SetCurrent(1);
  auto* d = Dice(1);
  d->EnableDiceShadow();
  d->EnableShot();
  EXPECT_EQ(ludo->botTurns, 1);
  EXPECT_FALSE(d->notInteractable->activeSelf());
  EXPECT_FALSE(d->button()->interactable);
  EXPECT_EQ(host->Count("PlayMyTurnSound"), 0);
  GameManager::Instance().isLocalPLay = true;
  GameManager::Instance().MadeLocalMove = true;
  d->EnableShot();
  EXPECT_TRUE(d->button()->interactable);
  EXPECT_FALSE(GameManager::Instance().MadeLocalMove);
}

TEST_F(DiceTest, ShadowCoversAndUncovers) {
  Build();
  auto* d = Dice(3);
  d->EnableShot();
  d->EnableDiceShadow();
  EXPECT_TRUE(d->notInteractable->activeSelf());
  EXPECT_FALSE(d->button()->interactable);
  EXPECT_FALSE(d->arrowObject->activeSelf());
  d->DisableDiceShadow();
  EXPECT_FALSE(d->notInteractable->activeSelf());
  EXPECT_FALSE(d->button()->interactable);  // only local play makes it tappable here
  GameManager::Instance().isLocalPLay = true;
  d->DisableDiceShadow();
  EXPECT_TRUE(d->button()->interactable);
}

TEST_F(DiceTest, ResetPredictOutcomeStartsTheScheduleAgain) {
  Build();
  auto* d = Dice(0);
  d->diceIndex = 3;
  d->ResetPredictOutcome();
  EXPECT_EQ(d->steps, 6);
  EXPECT_EQ(d->diceIndex, 0);
  EXPECT_GE(d->nextSixAppearnce, 4);
  EXPECT_LE(d->nextSixAppearnce, 7);
}

TEST_F(DiceTest, TheDiceButtonRollsTheLocalDice) {
  Build();
  auto* d = Dice(0);
  d->EnableShot();
  board.dice[0]->Click();
  Run(0.6);
  EXPECT_EQ(ludo->highlighted.size(), 1u);
}
