// The redeem dialog: the local limit of three tries a minute, the service's answers and the
// credit that follows an accepted code.
#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "config/PrefKeys.h"
#include "wallet/RedeemCode.h"

using namespace backend_test;

namespace {

// Sets up the dialog with its input, button and message. Answers are prepared per address in http,
// and the tests then compare the requests sent, the message shown and the coins stored.
class Redeem : public BackendFixture {
 protected:
  RedeemCode* r = nullptr;
  // The full address serves both to register the prepared answer and to look up the requests made.
  const std::string redeemUrl = Url("redeem");
  const std::string creditUrl = Url("api/gameplay/status");

  void SetUp() override {
    BackendFixture::SetUp();
    // This id goes out as user_id with the code and as playerid with the credit.
    prefs().SetString(PrefKeys::PID, "LUDO000001");
    engine.BeginBuild();
    auto* root = engine.CreateRoot("Menu");
    auto* dialog = root->CreateChild("RedeemWindow");
    auto* input = dialog->CreateChild("Input");
    input->AddInput();
    auto* button = dialog->CreateChild("Redeem");
    button->AddButton();
    auto* message = dialog->CreateChild("Message");
    message->AddText();
    // The component sits on the Menu root and not on the dialog, so hiding the dialog does not
    // deactivate the component's own object.
    r = root->AddComponent<RedeemCode>();
    r->redeemCodeInput = input->handle();
    r->redeemButton = button->handle();
    r->errorText = message->handle();
    r->redeemDialog = dialog->handle();
    engine.EndBuild();
    Frames();
  }
  // Goes through the button's click as a player would. No frame is run here, so a test can look at
  // the state while the request is still out and must call Frames() to get the answer.
  void Tap(const std::string& code) {
    r->redeemCodeInput.get()->SetInputText(code);
    r->redeemButton.get()->Click();
  }
  std::string Message() { return r->errorText.get()->text()->text; }
  eng::Color MessageColour() { return r->errorText.get()->text()->color; }
};

TEST_F(Redeem, AnAcceptedCodeIsCreditedAndTheDialogClosesByItself) {
  http.AnswerJson(redeemUrl, R"({"status":"success","amount":250,"message":"Redeem code accepted"})");
  http.AnswerJson(creditUrl, R"({"notice":"User Win Status Update","totalcoin":"1250"})");
  Tap("REDEEM-250");
  // Leaves room for two calls in a row: the credit can only go out after the code's answer has
  // arrived.
  Frames(6);
  ASSERT_EQ(http.RequestsTo(redeemUrl).size(), 1u);
  EXPECT_EQ(http.RequestsTo(redeemUrl)[0].json, R"({"redeem_code":"REDEEM-250","user_id":"LUDO000001"})");
  auto credit = http.RequestsTo(creditUrl);
  ASSERT_EQ(credit.size(), 1u);
  // The win amount is the one the service gave for the code; entrycoin is 0 because no game was
  // paid for. The comparison covers the order of the fields as well.
  const eng::net::FormFields expected = {{"playerid", "LUDO000001"}, {"entrycoin", "0"}, {"winamount", "250"},
                                         {"status", "win"}, {"wintype", "twoplayerwin"}};
  EXPECT_EQ(credit[0].fields, expected);
  EXPECT_EQ(Message(), "Redeem successful! 250 coins added.");
  EXPECT_EQ(MessageColour(), (eng::Color{0, 255, 0, 255}));
  // The stored balance is the backend's totalcoin, not a local sum of old balance and 250.
  EXPECT_EQ(prefs().GetInt(PrefKeys::Coins), 1250);
  EXPECT_TRUE(r->redeemDialog.get()->activeSelf());
  // The dialog was still open just before, so it closes by itself within these 2.1 s.
  eng::headless::Advance(engine, 2.1);
  EXPECT_FALSE(r->redeemDialog.get()->activeSelf());
  // Success stays; errors go after 5 s.
  eng::headless::Advance(engine, 6);
  EXPECT_EQ(Message(), "Redeem successful! 250 coins added.");
}

TEST_F(Redeem, EachRefusalShowsItsMessageInRedForFiveSeconds) {
  // The service's own message is shown when there is one, otherwise a general text. A status other
  // than "success" counts as a refusal even when an amount comes with it, and a failed HTTP call
  // shows its code.
  struct Case {
    const char* body;
    long status;
    const char* message;
  } cases[] = {
      {R"({"status":"error","amount":0,"message":"Redeem code already used"})", 200, "Error: Redeem code already used"},
      {R"({"status":"error"})", 200, "Error: Unknown error occurred"},
      {R"({"status":"failed","amount":"100"})", 200, "Error: Unknown error occurred"},
      {"", 503, "Error: redeem: HTTP 503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The cases follow each other about five seconds apart, so without this the fourth would run
    // into the limit of three tries a minute.
    r->requestTimestamps.clear();
    http.AnswerBody(redeemUrl, c.body, c.status);
    Tap("CODE-1");
    // Checked before any frame runs: the button is locked while the request is out, and the answer
    // unlocks it, also after an error.
    EXPECT_FALSE(r->redeemButton.get()->button()->interactable);
    Frames();
    EXPECT_TRUE(r->redeemButton.get()->button()->interactable);
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(MessageColour(), (eng::Color{255, 0, 0, 255}));
    EXPECT_TRUE(http.RequestsTo(creditUrl).empty());
    // Just past the five seconds an error stays on screen.
    eng::headless::Advance(engine, 5.1);
    EXPECT_EQ(Message(), "");
  }
}

// A missing amount is read as 0. The credit call is still made, and the success text appears after
// its answer.
TEST_F(Redeem, ASuccessWithoutAnAmountCreditsNothingAndSaysSoOnceConfirmed) {
  http.AnswerJson(redeemUrl, R"({"status":"success"})");
  http.AnswerJson(creditUrl, R"({"notice":"User Win Status Update","totalcoin":"1000"})");
  Tap("CODE-0");
  Frames(6);
  ASSERT_EQ(http.RequestsTo(creditUrl).size(), 1u);
  // Index 2 is winamount, as in the field list of the accepted code above.
  EXPECT_EQ(http.RequestsTo(creditUrl)[0].fields[2].second, "0");
  EXPECT_EQ(Message(), "Redeem successful! 0 coins added.");
}

TEST_F(Redeem, AFailedCreditAfterAnAcceptedCodeIsShown) {
  // The first case fails as an HTTP call. The second is answered with 200 but without the update
  // notice, so the notice decides, not the status, and the raw answer is shown.
  struct Case {
    const char* body;
    long status;
    const char* message;
  } cases[] = {
      {"down", 500, "Error updating coins: api/gameplay/status: HTTP 500"},
      {R"({"notice":"Invalid Details"})", 200, R"(Failed to update coins. Server response: {"notice":"Invalid Details"})"},
  };
  http.AnswerJson(redeemUrl, R"({"status":"success","amount":100})");
  for (const auto& c : cases) {
    r->requestTimestamps.clear();
    http.AnswerBody(creditUrl, c.body, c.status);
    Tap("CODE-2");
    Frames(6);
    EXPECT_EQ(Message(), c.message);
  }
}

TEST_F(Redeem, AtMostThreeTriesAMinuteAndAnEmptyCodeCountsAsOne) {
  http.AnswerJson(redeemUrl, R"({"status":"error","message":"Invalid redeem code"})");
  // The first of three tries at about 0, 1 and 2 s. It is refused locally and sends nothing, but
  // still takes a slot.
  Tap("");
  EXPECT_EQ(Message(), "Please enter a redeem code");
  EXPECT_TRUE(http.requests().empty());
  eng::headless::Advance(engine, 1);
  Tap("A");
  Frames();
  eng::headless::Advance(engine, 1);
  Tap("B");
  Frames();
  eng::headless::Advance(engine, 1);
  // The fourth tap, about 3 s in, finds the slots taken by the empty code, A and B. It is stopped
  // before any request, so the service has seen only two.
  Tap("C");
  EXPECT_EQ(Message(), "Too many requests. Please try again later.");
  EXPECT_EQ(http.RequestsTo(redeemUrl).size(), 2u);
  // 61 s after the first try, one slot is free again.
  eng::headless::Advance(engine, 58.1);
  Tap("D");
  Frames();
  EXPECT_EQ(http.RequestsTo(redeemUrl).size(), 3u);
}

// The same call is made twice with only the switch changed between, so the single credit must come
// from the second call.
TEST_F(Redeem, TheTestCreditNeedsTheDebugSwitch) {
  http.AnswerJson(creditUrl, R"({"notice":"User Win Status Update","totalcoin":"1100"})");
  r->TestAddMoney();
  Frames();
  EXPECT_TRUE(http.RequestsTo(creditUrl).empty());
  StaticStrings::Deployment().debugInputs = true;
  r->TestAddMoney();
  Frames(6);
  ASSERT_EQ(http.RequestsTo(creditUrl).size(), 1u);
  // The test credit has a fixed amount of 100.
  EXPECT_EQ(http.RequestsTo(creditUrl)[0].fields[2].second, "100");
}

}  // namespace
