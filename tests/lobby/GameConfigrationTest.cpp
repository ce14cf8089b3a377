// The fee and rule-set screen: the stepper's ends, the fee it writes, and the balance check that
// comes before any matchmaking (a balance equal to the fee passes).
#include <gtest/gtest.h>

#include "LoopbackRooms.h"
#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "lobby/GameConfigrationController.h"
#include "lobby/PlayFabManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/LoopbackRoom.h"

namespace {

// Drives the fee stepper and the start check of GameConfigrationController on a small menu built
// by hand. SetUp swaps the process-wide fee list for 500, 2000 and 10000, wires buttons, label and
// refusal dialog, and switches the screen on last, when everything it refers to exists. The tests
// call the screen's methods directly instead of clicking, then read the outcome from GameManager,
// the preferences, the buttons and PlayFabManager's matchmaking flag. TearDown puts the fee list
// back.
class FeeScreen : public ::testing::Test {
 protected:
  eng::Engine e{eng::Engine::Options{5, {}, false}};
  GameConfigrationController* screen = nullptr;
  eng::ScreenObject *minus = nullptr, *plus = nullptr, *dialog = nullptr;
  // Copied before SetUp runs, because ReplaceBidValues changes statics that outlive this fixture;
  // TearDown writes both lists back.
  std::vector<int> savedFees = StaticStrings::bidValues;
  std::vector<std::string> savedLabels = StaticStrings::bidValuesStrings;
  void SetUp() override {
    eng::Log::SetStderr(false);
    GameManager::Instance().ResetForTests();
    StaticStrings::ReplaceBidValues({500, 2000, 10000});
    UseLoopbackRooms(e);
    auto* root = e.CreateRoot("Menu");
    dialog = root->CreateChild("NotEnoughCoins");
    dialog->SetActive(false);
    GameManager::Instance().dialog = dialog->handle();
    auto* o = root->CreateChild("FeeScreen");
    o->SetActive(false);
    screen = o->AddComponent<GameConfigrationController>();
    minus = o->CreateChild("Minus");
    minus->AddButton();
    plus = o->CreateChild("Plus");
    plus->AddButton();
    screen->MinusButton = minus->handle();
    screen->PlusButton = plus->handle();
    screen->bidText = o->CreateChild("Bid")->handle();
    PlayFabManager::Ensure(e);
    o->SetActive(true);
  }
  void TearDown() override {
    StaticStrings::bidValues = savedFees;
    StaticStrings::bidValuesStrings = savedLabels;
    GameManager::Instance().ResetForTests();
  }
};

TEST_F(FeeScreen, TheStepperStopsAtBothEndsAndWritesTheFee) {
  auto& gm = GameManager::Instance();
  EXPECT_EQ(gm.payoutCoins, 500);
  EXPECT_FALSE(minus->button()->interactable);
  EXPECT_TRUE(plus->button()->interactable);
  screen->DecreaseBid();
  EXPECT_EQ(screen->currentBidIndex, 0);
  // Three raises over three fees: the index goes 0, 1, 2 and the third call leaves it at 2, so the
  // fee stays 10000.
  screen->IncreaseBid();
  screen->IncreaseBid();
  screen->IncreaseBid();
  EXPECT_EQ(screen->currentBidIndex, 2);
  EXPECT_EQ(gm.payoutCoins, 10000);
  EXPECT_EQ(e.prefs().GetInt(PrefKeys::EN, 0), 10000);
  EXPECT_TRUE(minus->button()->interactable);
  EXPECT_FALSE(plus->button()->interactable);
}

TEST_F(FeeScreen, TheBalanceIsCheckedBeforeAnythingIsJoined) {
  auto& gm = GameManager::Instance();
  screen->IncreaseBid();  // 2000
  struct Case {
    int balance;
    bool starts;
  } cases[] = {{1999, false}, {2000, true}, {5000, true}};
  for (auto& c : cases) {
    gm.TotalCoins = c.balance;
    // Hidden by hand, since the refusal in the 1999 row would otherwise still show in the 2000
    // row.
    dialog->SetActive(false);
    EXPECT_EQ(screen->startGame(), c.starts) << c.balance;
    EXPECT_EQ(dialog->activeSelf(), !c.starts) << c.balance;
    EXPECT_EQ(PlayFabManager::Instance()->matchmaking(), c.starts) << c.balance;
    // Ends what a passing row began, so that the next row's flag comes from its own startGame.
    PlayFabManager::Instance()->StopMatchmaking();
  }
  EXPECT_EQ(gm.payoutCoins, 2000);  // the fee stays recorded after a refusal
}

}  // namespace
