/*
 * Runs the withdrawal form: it fills and resets the fields, checks what was entered and sends the
 * request to the backend. Awake and OnEnable bring the winnings and the minimum into the form, and
 * HandleDropdownInputData shapes the fields for the chosen method. callAPI then warns, applies the
 * limits and starts WaitForRequest. That task reads the account, bank and IFSC inputs itself, so
 * they must stay filled until it has started.
 */
#include "wallet/WithdrawMoneyScript.h"

#include "backend/Endpoints.h"
#include "backend/ReplyReading.h"
#include "config/PrefKeys.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "wallet/Amounts.h"

namespace {

// A missing object or one without an input reads as empty text, so callAPI treats it as a field
// not filled in.
std::string InputText(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  return o && o->input() ? o->input()->text : std::string();
}
bool IsOn(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  return o && o->toggle() && o->toggle()->isOn;
}
void Clear(const eng::Handle<eng::ScreenObject>& h) {
  if (auto* o = h.get()) o->SetInputText("");
}
void Activate(const eng::Handle<eng::ScreenObject>& h, bool on) {
  if (auto* o = h.get()) o->SetActive(on);
}
void Placeholder(const eng::Handle<eng::ScreenObject>& h, const std::string& text) {
  if (auto* o = h.get())
    if (o->input()) o->input()->placeholder = text;
}

}  // namespace

// Read from the preferences on each call, so callAPI checks against the current minimum even if
// the label was written earlier.
int WithdrawMoneyScript::MinimumWithdraw() { return ReadPrefInt(eng::prefs(), PrefKeys::MW); }

void WithdrawMoneyScript::Awake() {
  for (auto* h : {&withdrawlAmount, &bankName, &accountNumber, &ifscCode}) Activate(*h, true);
  Placeholder(accountNumber, "Enter account number");
  if (auto* m = MW.get()) m->SetText("Minimum WithDraw is . " + std::to_string(MinimumWithdraw()));
  Activate(saveBtn, true);
  // Hides bankName and ifscCode again, which the loop above switched on, and replaces the account
  // placeholder.
  HandleDropdownInputData(0);
  ClearInputs();
  ReadNetAmount();
  // Set last, so an OnEnable that comes before this setup does nothing.
  started_ = true;
}

void WithdrawMoneyScript::OnEnable() {
  // Shown again: empty inputs, and the winnings and minimum as the last details reply left them
  // (the form is made with the menu, before the first reply).
  if (!started_) return;
  ClearInputs();
  ReadNetAmount();
  if (auto* m = MW.get()) m->SetText("Minimum WithDraw is . " + std::to_string(MinimumWithdraw()));
}

void WithdrawMoneyScript::ReadNetAmount() {
  // With no winnings callback, or text that does not parse, the net amount is 0, and callAPI then
  // refuses every positive amount.
  NetAmount = backend::ParseDecimal(winnings ? winnings() : std::string()).value_or(0);
  if (auto* t = NetAmountText.get()) t->SetText("Net Withdraw Money  . " + std::to_string(NetAmount));
}

void WithdrawMoneyScript::ClearInputs() {
  for (auto* h : {&withdrawlAmount, &bankName, &accountNumber, &ifscCode}) Clear(*h);
}

void WithdrawMoneyScript::HandleDropdownInputData(int val) {
  struct Method {
    eng::Handle<eng::ScreenObject>* toggle;
    const char* placeholder;
    bool bankFields;
  };
  // The row order is the meaning of val: 2 turns the UPI and Paytm toggles off and shows the bank
  // fields, while 0 and 1 hide them.
  const Method methods[] = {{&UPI, "Enter easypaisa Number", false},
                            {&Paytm, "Enter jazz cash number", false},
                            {&Bank, "Enter account number", true}};
  // Guards the array index below; other values leave the form as it is.
  if (val < 0 || val > 2) return;
  for (int i = 0; i < 3; ++i)
    if (i != val)
      if (auto* t = methods[i].toggle->get()) t->SetToggle(false, false);
  Placeholder(accountNumber, methods[val].placeholder);
  Activate(bankName, methods[val].bankFields);
  Activate(ifscCode, methods[val].bankFields);
  Clear(withdrawlAmount);
}

void WithdrawMoneyScript::Warn(const std::string& text) {
  if (auto* e = ErrorText.get()) {
    e->SetText(text);
    e->PlayAnimation(kAttention);
  }
}

void WithdrawMoneyScript::ShowDialog(const std::string& text) {
  if (auto* t = dialogTxt.get()) t->SetText(text);
  if (auto* d = dialog.get()) {
    d->SetActive(true);
    d->SetAsLastSibling();
  }
}

void WithdrawMoneyScript::callAPI() {
  const std::string amountText = InputText(withdrawlAmount);
  const std::string account = InputText(accountNumber);
  const std::string bank = InputText(bankName);
  const std::string ifsc = InputText(ifscCode);
  const bool upi = IsOn(UPI), paytm = IsOn(Paytm), bankOn = IsOn(Bank);

  // 1. The inline warning: the first line that matches; the form goes on regardless.
  if (amountText.empty()) {
    Warn("Please Enter Amount");
  } else if (ifsc.empty() && bankOn) {
    Warn("Please Enter IFSC Code");
  } else if (!account.empty()) {
    if (bank.empty() && bankOn)
      Warn("Please Enter Bank Name");
    else if (!upi && !paytm && !bankOn)
      Warn("Please Select Mode Of Withdraw");
  } else {
    std::string text;
    // With several toggles on, the last match wins, as in the method choice below. With none on,
    // the old text stays and only the animation plays.
    if (upi) text = "Please Enter easypaisa Number";
    if (paytm) text = "Please Enter jazz cash Number";
    if (bankOn) text = "Please Enter Bank Account";
    if (auto* e = ErrorText.get()) {
      if (!text.empty()) e->SetText(text);
      e->PlayAnimation(kAttention);
    }
  }

  // 2. Gate and limits.
  if (amountText.empty() || account.empty()) return;
  // Both texts are non-empty from here on; an empty one has already ended the call with just the
  // inline warning.
  auto amount = wallet::TypedAmount(amountText);
  if (!amount) {
    Activate(saveBtn, true);
    return ShowDialog("Enter numeric amount ");
  }
  if (*amount <= 0) {
    Activate(saveBtn, true);
    return ShowDialog(wallet::kPositiveAmountMessage);
  }
  // Both limits are inclusive: with a net amount of 500 and a minimum of 100, 100 and 500 pass,
  // while 99 and 501 get the same dialog.
  if (*amount > NetAmount || *amount < MinimumWithdraw()) {
    ShowDialog("You don't have enough Coin");
    Activate(saveBtn, true);
    eng::Log::Line("you don't have enough coins : " + amountText);
    return;
  }

  // 3. The method: each toggle that is on overrides the one before it, with its own check.
  std::string method = "null";
  // With Paytm and Bank both on, "bank" is sent, yet the account must still pass Paytm's length
  // check of 11.
  if (upi) {
    method = "upi";
    if (account.empty()) return ShowDialog("Please fill all the details.");
  }
  if (paytm) {
    method = "paytm";
    if (account.size() != 11) return ShowDialog("Please fill all the details.");
  }
  if (bankOn) {
    method = "bank";
    if (bank.empty() || ifsc.empty()) return ShowDialog("Please fill all the details.");
  }
  eng::Log::Line("Req made ..." + method);
  // One request at a time from this form: the button comes back with the verdict.
  Activate(saveBtn, false);
  StartTask(WaitForRequest(method, *amount));
}

// The parameters are taken by value because the task outlives callAPI's locals.
eng::Task WithdrawMoneyScript::WaitForRequest(std::string method, int amount) {
  backend::WithdrawRequest req;
  req.withdrawmethod = method;
  req.requestAmount = amount;
  // The inputs are copied before the wait, so edits made while the request runs do not change it.
  req.ifsc = InputText(ifscCode);
  req.account = InputText(accountNumber);
  req.bank_name = InputText(bankName);
  auto r = co_await backend::Withdraw(req);
  eng::Log::Line(r.body);
  // A transport failure is tested first and shows its own error text; a reply counts as success
  // only when its notice matches the expected sentence.
  if (r.transportError()) {
    ShowDialog(r.error);
  } else if (r.ok() && r.notice == backend::sentence::FinalAmountUpdate) {
    if (auto* t = NetAmountText.get()) t->SetText("Coin Balance  ." + r.wincoin);
    ShowDialog("Withdraw Request Successfull");
  } else if (r.ok() && r.notice == backend::sentence::AlreadyRequested) {
    ShowDialog("Previous Request Pending , Please try after some time.");
  } else {
    ShowDialog("Withdraw Request Unsuccessfull, Please try again.");
    eng::Log::Line("There is an error");
  }
  // All branches meet here, so a failed request also frees the button and empties the fields.
  Activate(saveBtn, true);
  ClearInputs();
}
