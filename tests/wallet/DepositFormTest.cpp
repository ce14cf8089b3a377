// The mobile-money deposit form that reports to the backend: its checks, the request, the
// receiving numbers from the backend and the method switches.
#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "config/PrefKeys.h"
#include "wallet/depositController.h"
#include "wallet/depositNumber.h"

using namespace backend_test;

namespace {

// Three parts are stored in the order bkash, rocket, nagad. The row with four parts overwrites all
// three keys with the same filler, and the row with two parts replaces the first key and leaves
// the other two as they were.
TEST(DepositNumbers, TheBodysPartsGoToTheirKeys) {
  struct Case {
    std::vector<std::string> parts;
    const char *bkash, *rocket, *nagad;
  } cases[] = {
      {{"01711111111", "01822222222", "01933333333"}, "01711111111", "01822222222", "01933333333"},
      {{"A", "B", "C", "D"}, "017XXXXXXXX", "017XXXXXXXX", "017XXXXXXXX"},
      {{"01755555555", "x"}, "01755555555", "old-r", "old-n"},
      {{""}, "old-b", "old-r", "old-n"},
  };
  for (const auto& c : cases) {
    // A new engine for each row starts with empty preferences. The "old" values stored next make a
    // key that was left alone distinguishable from one that was written.
    eng::Engine engine{eng::Engine::Options{1, {}, false}};
    engine.prefs().SetString(PrefKeys::num_bkash, "old-b");
    engine.prefs().SetString(PrefKeys::num_rocket, "old-r");
    engine.prefs().SetString(PrefKeys::num_nagad, "old-n");
    depositNumber::StoreNumbers(c.parts);
    EXPECT_EQ(engine.prefs().GetString(PrefKeys::num_bkash), c.bkash);
    EXPECT_EQ(engine.prefs().GetString(PrefKeys::num_rocket), c.rocket);
    EXPECT_EQ(engine.prefs().GetString(PrefKeys::num_nagad), c.nagad);
  }
}

// Puts both components on one window: depositNumber fetches and stores the receiving numbers,
// while depositController shows the chosen one, checks the inputs and sends the request. The tests
// drive them through the inputs and switches and read back the dialog and the recorded requests.
class DepositForm : public BackendFixture {
 protected:
  // Both pointers are valid only after Build, and a second Build points them at a new window.
  depositController* c = nullptr;
  eng::ScreenObject* form = nullptr;
  // Must equal the address the component requests, since the prepared answer is found by it. The
  // input test also uses it to leave this request out of its count.
  const std::string numbersUrl = Url("admin2/deposit/get-number.php?apicall=numbers");

  eng::ScreenObject* Input(const char* name) {
    auto* o = form->CreateChild(name);
    o->AddInput();
    return o;
  }
  // Builds the form and runs enough frames for the numbers to arrive. The player id and the answer
  // are prepared first because the numbers are requested as soon as the window runs. With anyOn
  // false no method is chosen.
  void Build(bool anyOn = true) {
    prefs().SetString(PrefKeys::PID, "LUDO000001");
    http.AnswerBody(numbersUrl, "01711111111,01822222222,01933333333");
    // The components are added before their handles are assigned, so the whole wiring sits between
    // BeginBuild and EndBuild.
    engine.BeginBuild();
    form = engine.CreateRoot("DepositWindow");
    c = form->AddComponent<depositController>();
    auto* n = form->AddComponent<depositNumber>();
    // The switches stand in the order bkash, nagad, rocket, but the reply lists bkash, rocket,
    // nagad. A number therefore cannot be looked up by the switch's index: nagad is switch 1 and
    // part 2 of the reply.
    for (const char* name : {"bkash", "nagad", "rocket"}) {
      auto* t = form->CreateChild(name);
      t->AddToggle(anyOn && std::string(name) == "nagad");
      c->toggleGroup.push_back(t->handle());
    }
    c->depositNumber = form->CreateChild("Number")->handle();
    c->amount = Input("Amount")->handle();
    c->number = Input("From")->handle();
    c->trxid = Input("Trx")->handle();
    auto* d = engine.CreateRoot("Dialog");
    d->SetActive(false);
    c->DialogWindow = d->handle();
    c->dialogTxt = d->CreateChild("Text")->handle();
    // The numbers arrive after the form is built, so the shown number has to be refreshed once
    // they are stored.
    n->onStored = [this] { c->ShowActiveNumber(); };
    engine.EndBuild();
    Frames(4);
  }
  std::string Shown() { return c->depositNumber.get()->text() ? c->depositNumber.get()->text()->text : ""; }
  // A hidden dialog may still hold the text of an earlier message, so it is reported as "(none)"
  // whatever its text says.
  std::string Dialog() {
    return c->DialogWindow.get()->activeSelf() ? c->dialogTxt.get()->text()->text : "(none)";
  }
  void Fill(const std::string& a, const std::string& n, const std::string& t) {
    c->amount.get()->SetInputText(a);
    c->number.get()->SetInputText(n);
    c->trxid.get()->SetInputText(t);
  }
  // Inserts the values as given, so the caller passes them already percent-encoded. The address is
  // compared as a whole, which also fixes the order of the parameters.
  std::string AddUrl(const std::string& amount, const std::string& number, const std::string& trx,
                     const std::string& method) {
    return Url("admin2/deposit/add-deposit.php?username=LUDO000001&amount=" + amount + "&number=" + number +
               "&trxid=" + trx + "&method=" + method);
  }
};

TEST_F(DepositForm, ShowsTheNumberOfTheChosenMethodOnceTheNumbersArrive) {
  Build();
  EXPECT_EQ(prefs().GetString(PrefKeys::num_nagad), "01933333333");
  EXPECT_EQ(Shown(), "01933333333");
  EXPECT_TRUE(LogHas("Toggle nagad is now ON"));
  struct Case {
    const char* name;
    const char* number;
  } cases[] = {{"bkash", "01711111111"}, {"rocket", "01822222222"}, {"nagad", "01933333333"}};
  for (const auto& k : cases) {
    // Turning one switch on has to turn the previous one off, which the count below confirms for
    // every method.
    engine.Find(k.name)->SetToggle(true);
    EXPECT_EQ(Shown(), k.number);
    int on = 0;
    for (auto& t : c->toggleGroup) on += t.get()->toggle()->isOn ? 1 : 0;
    EXPECT_EQ(on, 1);
  }
  // The switch that is on stays on when tapped again.
  engine.Find("nagad")->SetToggle(false);
  EXPECT_TRUE(engine.Find("nagad")->toggle()->isOn);
  c->CopyNumber();
  EXPECT_EQ(engine.platform().Last(1)[0].kind, "clipboard");
  EXPECT_EQ(engine.platform().Last(1)[0].detail, "01933333333");
}

// Each refused row breaks one rule. 0 and -500 pass as whole numbers and fail at the minimum,
// while 12.5 and 1e3 are refused as not whole. Both limits are inclusive: 100 and 5000 are sent,
// 99 and 5001 are not.
TEST_F(DepositForm, EachInputGetsItsMessageAndOnlyGoodOnesAreSent) {
  struct Case {
    bool methodOn;
    const char *amount, *number, *trx;
    const char* dialog;  // before any answer
    bool sent;
  } cases[] = {
      {true, "", "01700000000", "TX1", "Please fill all the fields", false},
      {true, "500", "", "TX1", "Please fill all the fields", false},
      {true, "500", "01700000000", "", "Please fill all the fields", false},
      {false, "500", "01700000000", "TX1", "Please select a payment method", false},
      {true, "12.5", "01700000000", "TX1", "Please enter a whole number of coins", false},
      {true, "1e3", "01700000000", "TX1", "Please enter a whole number of coins", false},
      {true, "five", "01700000000", "TX1", "Please enter a whole number of coins", false},
      {true, "0", "01700000000", "TX1", "Minimum deposit amount is 100", false},
      {true, "-500", "01700000000", "TX1", "Minimum deposit amount is 100", false},
      {true, "99", "01700000000", "TX1", "Minimum deposit amount is 100", false},
      {true, "5001", "01700000000", "TX1", "Maximum deposit amount is 5000", false},
      {true, "100", "01700000000", "TX1", "(none)", true},
      {true, "5000", "01700000000", "TX1", "(none)", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.amount) + " " + k.number + " " + k.trx);
    // Build creates both roots anew, so the ones from the previous round must go first, or Find
    // could return an old one. In the first round there is nothing to destroy.
    for (const char* root : {"DepositWindow", "Dialog"})
      if (auto* o = engine.Find(root)) engine.Destroy(o);
    Frames(1);
    Build(k.methodOn);
    http.ClearRequests();
    Fill(k.amount, k.number, k.trx);
    // Answers any address without a prepared reply, so a request sent by mistake would complete
    // and show up in the list below.
    http.SetFallback([](const eng::net::HttpRequest&) {
      eng::net::HttpResult r;
      r.status = 200;
      r.body = "1";
      return std::optional<eng::net::HttpResult>(r);
    });
    c->UpdateDeposit();
    // Read before any frame runs: a refusal shows its message within the call, while an accepted
    // deposit has no answer yet and so no dialog.
    EXPECT_EQ(Dialog(), k.dialog);
    Frames();
    std::vector<eng::net::HttpRequest> sent;
    for (auto& r : http.requests())
      if (r.url != numbersUrl) sent.push_back(r);
    if (!k.sent) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, AddUrl(k.amount, k.number, k.trx, "nagad"));
    EXPECT_EQ(Dialog(), "Deposit request sent successfully");
  }
}

TEST_F(DepositForm, TheBackendsAnswer) {
  Build();
  // The raw inputs are "017&123" and "TX 9". Unencoded, the ampersand would end the number
  // parameter early; the space is expected as %20, not as a plus sign.
  const std::string url = AddUrl("700", "017%26123", "TX%209", "nagad");  // values percent-encoded
  // Only the exact body "1" counts as success. "1 " fails because the reply is not trimmed, and a
  // status of 500 leaves the dialog closed.
  struct Case {
    const char* body;
    long status;
    const char* dialog;
    bool hides;
  } cases[] = {{"1", 200, "Deposit request sent successfully", true},
               {"0", 200, "Deposit request failed", false},
               {"1 ", 200, "Deposit request failed", false},
               {"", 500, "(none)", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    // The successful round hides the form and leaves the dialog open, so both are put back before
    // the next answer is tried.
    form->SetActive(true);
    c->DialogWindow.get()->SetActive(false);
    http.AnswerBody(url, k.body, k.status);
    Fill("700", "017&123", "TX 9");
    c->UpdateDeposit();
    Frames();
    EXPECT_EQ(http.RequestsTo(url).size(), 1u);
    // Each round uses the same address, so the list is emptied to let the next round expect one
    // request again.
    http.ClearRequests();
    EXPECT_EQ(Dialog(), k.dialog);
    // The form is still visible when the message appears. It closes some time within the next 3.1
    // seconds, and only after a success, which leaves the player time to read.
    EXPECT_TRUE(form->activeSelf());
    eng::headless::Advance(engine, 3.1);
    EXPECT_EQ(form->activeSelf(), !k.hides);
  }
  EXPECT_TRUE(LogContains("Response: 0"));
}

}  // namespace
