// The withdrawal form: the inline warning and the dialog for each kind of input, what is sent,
// and the backend's three verdicts.
#include <gtest/gtest.h>

#include "../backend/BackendFixture.h"
#include "config/PrefKeys.h"
#include "wallet/WithdrawMoneyScript.h"

using namespace backend_test;

namespace {

// Builds the withdrawal form by hand as one parent object with a child for each field, switch and
// label, then drives the script on it against a stubbed backend. A test picks a method, fills the
// inputs and calls callAPI; what the form decides alone can be read at once, while the backend's
// reply shows only after Frames. Method has to run before Fill, because choosing a method empties
// the amount. The tables run all their rows on one form, so each loop resets whatever the row
// before it may have left behind.
class Withdraw : public BackendFixture {
 protected:
  WithdrawMoneyScript* w = nullptr;
  std::string winnings = "500";
  const std::string url = Url("api/amount/withdraw");

  eng::ScreenObject* Input(eng::ScreenObject* p, const char* name) {
    auto* o = p->CreateChild(name);
    o->AddInput();
    return o;
  }
  eng::ScreenObject* Toggle(eng::ScreenObject* p, const char* name, bool on) {
    auto* o = p->CreateChild(name);
    o->AddToggle(on);
    return o;
  }
  void SetUp() override {
    BackendFixture::SetUp();
    // Both prefs are set before the form exists: the minimum of 50 is already in the label when
    // the first test looks, and the id is sent later as playerid.
    prefs().SetString(PrefKeys::PID, "LUDO000001");
    prefs().SetInt(PrefKeys::MW, 50);
    engine.BeginBuild();
    auto* p = engine.CreateRoot("Form");
    w = p->AddComponent<WithdrawMoneyScript>();
    w->withdrawlAmount = Input(p, "Amount")->handle();
    w->accountNumber = Input(p, "Account")->handle();
    w->bankName = Input(p, "BankName")->handle();
    w->ifscCode = Input(p, "Ifsc")->handle();
    w->NetAmountText = p->CreateChild("Net")->handle();
    w->MW = p->CreateChild("MW")->handle();
    w->saveBtn = p->CreateChild("Save")->handle();
    auto* err = p->CreateChild("Error");
    err->AddAnimator().AddState(WithdrawMoneyScript::kAttention, 0.5f);
    w->ErrorText = err->handle();
    // Exactly one switch starts on, so a test that never calls Method, such as the one for the
    // backend's verdicts, withdraws by method 0.
    w->UPI = Toggle(p, "UPI", true)->handle();
    w->Paytm = Toggle(p, "Paytm", false)->handle();
    w->Bank = Toggle(p, "Bank", false)->handle();
    auto* d = p->CreateChild("Dialog");
    d->SetActive(false);
    w->dialog = d->handle();
    w->dialogTxt = d->CreateChild("DialogText")->handle();
    // The lambda reads the fixture's member at the time of the call, so a test can change the
    // winnings after the form is built.
    w->winnings = [this] { return winnings; };
    engine.EndBuild();
    Frames();
  }
  std::string Text(const eng::Handle<eng::ScreenObject>& h) { return h.get()->text() ? h.get()->text()->text : ""; }
  // A hidden dialog reads as "(none)" whatever text it still holds, so an old message can't pass
  // for a new one.
  std::string Dialog() { return w->dialog.get()->activeSelf() ? Text(w->dialogTxt) : "(none)"; }
  std::string Warning() { return Text(w->ErrorText); }
  // Sets the switches, then calls the form's handler directly. -1 stands for no switch on: the
  // handler still needs a valid index and gets 0, and the first switch is put off again afterwards
  // so that callAPI finds none on.
  void Method(int i) {
    w->UPI.get()->SetToggle(i == 0, false);
    w->Paytm.get()->SetToggle(i == 1, false);
    w->Bank.get()->SetToggle(i == 2, false);
    w->HandleDropdownInputData(i < 0 ? 0 : i);
    if (i < 0) w->UPI.get()->SetToggle(false, false);
  }
  void Fill(const std::string& amount, const std::string& account, const std::string& bank = "",
            const std::string& ifsc = "") {
    w->withdrawlAmount.get()->SetInputText(amount);
    w->accountNumber.get()->SetInputText(account);
    w->bankName.get()->SetInputText(bank);
    w->ifscCode.get()->SetInputText(ifsc);
  }
};

TEST_F(Withdraw, ShowsTheMinimumAndTheWinningsWhenCreated) {
  EXPECT_EQ(Text(w->MW), "Minimum WithDraw is . 50");
  EXPECT_EQ(Text(w->NetAmountText), "Net Withdraw Money  . 500");
  EXPECT_EQ(w->accountNumber.get()->input()->placeholder, "Enter easypaisa Number");
  // Shown again later: the winnings of the newest details reply.
  winnings = "800";
  // Hiding and showing the object makes the script ask for the winnings again: 500 at creation,
  // 800 now.
  w->object()->SetActive(false);
  w->object()->SetActive(true);
  EXPECT_EQ(w->NetAmount, 800);
}

TEST_F(Withdraw, TheMethodSetsThePlaceholderAndTheBankFields) {
  struct Case {
    int method;
    const char* placeholder;
    bool bankFields;
  } cases[] = {{0, "Enter easypaisa Number", false}, {1, "Enter jazz cash number", false}, {2, "Enter account number", true}};
  for (const auto& c : cases) {
    // Text is put in before each change, so the empty amount expected below proves that the change
    // cleared it.
    w->withdrawlAmount.get()->SetInputText("77");
    Method(c.method);
    EXPECT_EQ(w->accountNumber.get()->input()->placeholder, c.placeholder);
    EXPECT_EQ(w->bankName.get()->activeSelf(), c.bankFields);
    EXPECT_EQ(w->ifscCode.get()->activeSelf(), c.bankFields);
    EXPECT_EQ(w->withdrawlAmount.get()->input()->text, "");
  }
}

// Each input: the inline warning, the dialog, and whether a request goes out (with its method).
TEST_F(Withdraw, EachInputGetsItsWarningAndDialogAndOnlyGoodOnesAreSent) {
  // The limits are inclusive: with a minimum of 50 and winnings of 500, 49 and 501 are refused
  // while 50 and 500 are sent. Zero and negative amounts get their own message, not the one for
  // being under the minimum.
  struct Case {
    int method;  // -1: no switch on
    const char *amount, *account, *bank, *ifsc;
    const char* warning;
    const char* dialog;
    // A null pointer and the text "null" differ here: the last row does send a request, and its
    // withdrawmethod is the word "null".
    const char* sentMethod;  // null: nothing sent
  } cases[] = {
      {0, "", "03001234567", "", "", "Please Enter Amount", "(none)", nullptr},
      {0, "100", "", "", "", "Please Enter easypaisa Number", "(none)", nullptr},
      {1, "100", "", "", "", "Please Enter jazz cash Number", "(none)", nullptr},
      {2, "100", "", "HBL", "HBL0001", "Please Enter Bank Account", "(none)", nullptr},
      {0, "49", "03001234567", "", "", "", "You don't have enough Coin", nullptr},
      {0, "501", "03001234567", "", "", "", "You don't have enough Coin", nullptr},
      {0, "1e3", "03001234567", "", "", "", "Enter numeric amount ", nullptr},
      {0, "12.5", "03001234567", "", "", "", "Enter numeric amount ", nullptr},
      {0, "0", "03001234567", "", "", "", "Please enter an amount above 0", nullptr},
      {0, "-60", "03001234567", "", "", "", "Please enter an amount above 0", nullptr},
      {1, "100", "0300123456", "", "", "", "Please fill all the details.", nullptr},
      {2, "100", "12345678", "HBL", "", "Please Enter IFSC Code", "Please fill all the details.", nullptr},
      {2, "100", "12345678", "", "HBL0001", "Please Enter Bank Name", "Please fill all the details.", nullptr},
      {0, "500", "03001234567", "", "", "", "(none)", "upi"},
      {1, "50", "03001234567", "", "", "", "(none)", "paytm"},
      {2, "100", "12345678", "HBL", "HBL0001", "", "(none)", "bank"},
      {-1, "100", "03001234567", "", "", "Please Select Mode Of Withdraw", "(none)", "null"},
  };
  http.AnswerJson(url, R"({"notice":"Final Amount Update","wincoin":"400"})");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " / " + c.account + " / method " + std::to_string(c.method));
    http.ClearRequests();
    // Without these two resets, a row that expects no dialog or no warning would see those of the
    // row before.
    w->dialog.get()->SetActive(false);
    w->ErrorText.get()->SetText("");
    Method(c.method);
    Fill(c.amount, c.account, c.bank, c.ifsc);
    w->callAPI();
    // Checked before Frames, so both texts come from the form's own checks; a row that is sent
    // still has no dialog here.
    EXPECT_EQ(Warning(), c.warning);
    EXPECT_EQ(Dialog(), c.dialog);
    Frames();
    auto sent = http.RequestsTo(url);
    if (!c.sentMethod) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    // An assertion, not an expectation, because sent[0] is read next.
    ASSERT_EQ(sent.size(), 1u);
    // The account goes out in three fields at once, whichever method is chosen, and the amount
    // goes as the text that was typed.
    const eng::net::FormFields expected = {{"playerid", "LUDO000001"}, {"withdrawmethod", c.sentMethod},
                                           {"requestAmount", c.amount}, {"ifsc", c.ifsc},
                                           {"upi_id", c.account},       {"Paytm_ID", c.account},
                                           {"account_number", c.account}, {"bank_name", c.bank}};
    EXPECT_EQ(sent[0].fields, expected);
    EXPECT_EQ(Dialog(), "Withdraw Request Successfull");
  }
}

TEST_F(Withdraw, TheBackendsVerdictGoesToTheDialogAndTheInputsAreCleared) {
  // Only the first notice rewrites the balance label, with the backend's wincoin (380, which is
  // 500 less the 120 asked for). The other replies leave the label alone, and an HTTP error shows
  // the path and the status.
  struct Case {
    const char* body;
    long status;
    const char* dialog;
    const char* net;
  } cases[] = {
      {R"({"notice":"Final Amount Update","wincoin":"380"})", 200, "Withdraw Request Successfull", "Coin Balance  .380"},
      {R"({"notice":"Already Requested"})", 200, "Previous Request Pending , Please try after some time.",
       "Net Withdraw Money  . 500"},
      {R"({"notice":"Insufficient Balance"})", 200, "Withdraw Request Unsuccessfull, Please try again.",
       "Net Withdraw Money  . 500"},
      {"oops", 500, "api/amount/withdraw: HTTP 500", "Net Withdraw Money  . 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The first row leaves "Coin Balance  .380" in the label, which would fail the later rows that
    // expect it untouched.
    w->NetAmountText.get()->SetText("Net Withdraw Money  . 500");
    http.AnswerBody(url, c.body, c.status);
    Fill("120", "03001234567");
    w->callAPI();
    EXPECT_FALSE(w->saveBtn.get()->activeSelf());  // one request at a time
    Frames();
    EXPECT_EQ(Dialog(), c.dialog);
    EXPECT_EQ(Text(w->NetAmountText), c.net);
    // The button comes back after a refusal or an HTTP error too, so the player can try again, but
    // with emptied inputs.
    EXPECT_TRUE(w->saveBtn.get()->activeSelf());
    EXPECT_EQ(w->withdrawlAmount.get()->input()->text, "");
    EXPECT_EQ(w->accountNumber.get()->input()->text, "");
  }
}

}  // namespace
