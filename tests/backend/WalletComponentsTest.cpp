// The coin frame's poll and the coin-fly animation.
#include <gtest/gtest.h>

#include "BackendFixture.h"
#include "config/PrefKeys.h"
#include "wallet/CoinsManager.h"
#include "wallet/UpdateCoinsFrameValue.h"

using namespace backend_test;

namespace {

// A blank goes before each full group of three digits counted from the right, so 999 gets none and
// 1234567 gets two. A minus sign stays attached to the first group: -4500 gives "-4 500 INR".
TEST(CoinFrameText, GroupsThousandsWithBlanks) {
  struct Case {
    int coins;
    const char* text;
  } cases[] = {{0, "0 INR"},         {7, "7 INR"},           {999, "999 INR"},         {1000, "1 000 INR"},
               {25000, "25 000 INR"}, {1234567, "1 234 567 INR"}, {-4500, "-4 500 INR"}};
  for (const auto& c : cases) EXPECT_EQ(UpdateCoinsFrameValue::FormatCoins(c.coins), c.text) << c.coins;
}

class CoinFrame : public BackendFixture {
 protected:
  // Null until Create runs. Tests store the prefs and register the answers first, so the component
  // finds both from its first poll on.
  UpdateCoinsFrameValue* frame = nullptr;
  // The id in both URLs must equal the one a test stores under PrefKeys::PID; otherwise the
  // component would ask for other URLs and the counts by URL would be 0.
  std::string purchased = Url("get-user-purchased-coins-value.php?playfab_id=LUDO000001");
  std::string deducted = Url("get-user-deduct-coins-value.php?playfab_id=LUDO000001");
  void Create() {
    auto* o = engine.CreateRoot("CoinFrame");
    // A marker text: if the component ever writes its own text, the object no longer reads
    // "start".
    o->SetText("start");
    frame = o->AddComponent<UpdateCoinsFrameValue>();
  }
};

TEST_F(CoinFrame, AsksForBothValuesEveryFifthOfASecond) {
  prefs().SetString(PrefKeys::PID, "LUDO000001");
  http.AnswerBody(purchased, "120");
  http.AnswerBody(deducted, "30");
  Create();
  // Polls fall at 0.2, 0.4, 0.6, 0.8 and 1.0 s. At 0.15 s nothing has been asked; at 1.15 s there
  // are five requests of each kind, and the sixth is not due before 1.2 s.
  eng::headless::Advance(engine, 0.15);
  EXPECT_TRUE(http.requests().empty());
  eng::headless::Advance(engine, 1.0);
  EXPECT_EQ(http.RequestsTo(purchased).size(), 5u);
  EXPECT_EQ(http.RequestsTo(deducted).size(), 5u);
  EXPECT_EQ(frame->coinValue, 120);
  EXPECT_EQ(frame->deductcoinValue, 30);
  // The record's coin count is always 0, so the text stays as the scene made it.
  EXPECT_EQ(frame->object()->text()->text, "start");
  EXPECT_EQ(frame->currentValue, 0);
}

TEST_F(CoinFrame, ASlowBackendGetsOneRequestOfEachKindAtATime) {
  prefs().SetString(PrefKeys::PID, "LUDO000001");
  http.AnswerBody(purchased, "5");
  http.AnswerBody(deducted, "6");
  http.Hold(true);
  Create();
  // Two seconds span about ten polls, yet with the answers held back each kind stays at a single
  // request: a new one waits until the previous one is answered.
  eng::headless::Advance(engine, 2.0);
  EXPECT_EQ(http.RequestsTo(purchased).size(), 1u);
  EXPECT_EQ(http.RequestsTo(deducted).size(), 1u);
  http.ReleaseAll();
  http.Hold(false);
  // A quarter of a second is longer than one 0.2 s poll, so the released value has arrived and at
  // least one more request has gone out.
  eng::headless::Advance(engine, 0.25);
  EXPECT_EQ(frame->coinValue, 5);
  EXPECT_GE(http.RequestsTo(purchased).size(), 2u);
}

TEST_F(CoinFrame, AValueThatIsNotAnIntegerChangesNothingAndTheFailureIsLogged) {
  prefs().SetString(PrefKeys::PID, "LUDO000001");
  http.AnswerBody(purchased, "12 coins");
  http.AnswerBody(deducted, "oops", 500);
  Create();
  // Starts from 3 so that an unchanged value can be told from a reset to 0 and from a parse that
  // stops at the blank, which would turn "12 coins" into 12.
  frame->coinValue = 3;
  eng::headless::Advance(engine, 0.5);
  EXPECT_EQ(frame->coinValue, 3);
  EXPECT_TRUE(LogHas("WWW Failed!: oops"));
}

TEST_F(CoinFrame, StopsAskingWhenItsScreenGoes) {
  // This test stores no PID, so the answers are registered for URLs whose id is empty.
  http.AnswerBody(Url("get-user-purchased-coins-value.php?playfab_id="), "1");
  http.AnswerBody(Url("get-user-deduct-coins-value.php?playfab_id="), "1");
  Create();
  eng::headless::Advance(engine, 0.5);
  size_t before = http.requests().size();
  // Without this check a component that never asked would pass too, since 0 requests before and
  // after are equal.
  EXPECT_GT(before, 0u);
  engine.Destroy(frame->object());
  eng::headless::Advance(engine, 1.0);
  EXPECT_EQ(http.requests().size(), before);
}

// ---- coin-fly animation -----------------------------------------------------------------------------

class CoinFly : public BackendFixture {
 protected:
  CoinsManager* coins = nullptr;
  eng::ScreenObject* canvas = nullptr;
  void SetUp() override {
    BackendFixture::SetUp();
    canvas = engine.CreateRoot("Canvas");
    auto* counter = canvas->CreateChild("CoinCounter");
    counter->anchor = {0, 0};
    counter->pos = {600, 40};
    auto* model = canvas->CreateChild("CoinImage");
    model->size = {32, 32};
    model->AddPicture().color = eng::Color::Hex(0xFFD700);
    auto* host = canvas->CreateChild("Manager");
    // CoinsManager builds its pool from these fields when it wakes, which EndBuild brings about.
    // Set after EndBuild, they would come too late for the pool size, the model and the target.
    engine.BeginBuild();
    coins = host->AddComponent<CoinsManager>();
    coins->CanvasParant = canvas->handle();
    coins->coinImage = model->handle();
    coins->target = counter->handle();
    coins->maxCoins = 5;
    // One flight lasts between 0.5 and 1.0 s, which sets how far the tests must advance to see all
    // coins back.
    coins->minAnimDuration = 0.5f;
    coins->maxAnimDuration = 1.0f;
    coins->spread = 20;
    engine.EndBuild();
  }
};

TEST_F(CoinFly, CreatesItsPoolHiddenAndRecordsTheTarget) {
  // An assertion that stops the test, because the loop below proves nothing on an empty queue.
  ASSERT_EQ(coins->coinsQueue.size(), 5u);
  for (auto& c : coins->coinsQueue) {
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->activeSelf());
    EXPECT_EQ(c->size, (eng::Vec2{32, 32}));
    EXPECT_EQ(c->parent(), canvas);
  }
  auto target = canvas->FindChild("CoinCounter")->WorldPosition();
  EXPECT_EQ(coins->targetPosition.x, target.x);
  EXPECT_EQ(coins->targetPosition.y, target.y);
}

TEST_F(CoinFly, CoinsFlyFromAroundThePointToTheTargetAndComeBack) {
  coins->AddCoins({100, 900, 0});
  // Coins leave the queue when they start and return when they land, so queue size plus Flying()
  // is 5 both here and after the landing.
  EXPECT_TRUE(coins->coinsQueue.empty());
  EXPECT_EQ(coins->Flying(), 5u);
  eng::headless::Advance(engine, 0.02);
  // Together with the short first step this makes 1.12 s, past the longest flight of 1.0 s, so
  // even the slowest coin is back.
  eng::headless::Advance(engine, 1.1);
  EXPECT_EQ(coins->Flying(), 0u);
  ASSERT_EQ(coins->coinsQueue.size(), 5u);
  for (auto& c : coins->coinsQueue) {
    EXPECT_FALSE(c->activeSelf());
    EXPECT_NEAR(c->WorldPosition().x, coins->targetPosition.x, 0.01);
    EXPECT_NEAR(c->WorldPosition().y, coins->targetPosition.y, 0.01);
  }
}

TEST_F(CoinFly, StartPointsSpreadOnlyAlongX) {
  coins->AddCoins({100, 900, 0});
  // No time passes after AddCoins, so the coins still stand at their start points. With a spread
  // of 20 around x = 100 they lie from 80 to 120, while y is exactly the given 900.
  for (int i = 0; i < 5; ++i) {
    auto* c = canvas->FindChild("Coin" + std::to_string(i));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->activeSelf());
    EXPECT_GE(c->WorldPosition().x, 80 - 0.01);
    EXPECT_LE(c->WorldPosition().x, 120 + 0.01);
    EXPECT_NEAR(c->WorldPosition().y, 900, 0.01);
  }
}

TEST_F(CoinFly, AnOverlappingCallAnimatesOnlyTheCoinsThatAreBack) {
  coins->AddCoins({100, 900, 0});
  // Clears the log so that the count below covers the second call alone.
  eng::Log::Clear();
  coins->AddCoins({100, 900, 0});
  EXPECT_EQ(coins->Flying(), 5u);
  // The first call took all five coins, so each of the five tries of the second finds the queue
  // empty and logs one line; no coin in flight is started again.
  int missing = 0;
  for (auto& l : eng::Log::Last(100)) missing += l == "No coin in coinsQueue";
  EXPECT_EQ(missing, 5);
}

}  // namespace
