// The withdrawal form: the player asks the backend ("api/amount/withdraw") to pay part of the
// winnings out to a mobile wallet (easypaisa, JazzCash) or a bank account. The form checks what
// was typed, sends one request and shows the backend's verdict; the payout and the deduction
// happen on the backend.
//
// Messages go to the inline warning `ErrorText` (with a short attention animation) and to the
// message dialog `dialog`, whose text object is `dialogTxt` (both set by the scene).
#pragma once

#include <functional>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"

class WithdrawMoneyScript : public eng::Behaviour {
 public:
  // --- scene values ---------------------------------------------------------------------------
  eng::Handle<eng::ScreenObject> withdrawlAmount;  // amount input
  eng::Handle<eng::ScreenObject> NetAmountText;
  eng::Handle<eng::ScreenObject> saveBtn;  // the submit button
  eng::Handle<eng::ScreenObject> bankName, accountNumber, ifscCode;  // inputs
  eng::Handle<eng::ScreenObject> MW;         // shows the minimum
  eng::Handle<eng::ScreenObject> ErrorText;  // inline warning; plays kAttention when set
  int NetAmount = 0;                         // the withdrawable winnings
  eng::Handle<eng::ScreenObject> UPI, Paytm, Bank;  // one toggle per method
  eng::Handle<eng::ScreenObject> dialog, dialogTxt;
  // The menu's profile figure 0 ("wincoin" of the last details reply); set by the scene.
  std::function<std::string()> winnings;

  static constexpr char kAttention[] = "Attention";  // ErrorText's animator state

  void Awake() override;  // when the form is first shown
  void OnEnable() override;

  // The submit action.
  void callAPI();
  // The method chooser: 0 easypaisa ("upi"), 1 JazzCash ("paytm"), 2 bank ("bank").
  void HandleDropdownInputData(int val);
  void OnClickShowPaymentHistory() {}

  // The minimum withdrawal: the local key "MW" (50 when missing).
  static int MinimumWithdraw();

 private:
  eng::Task WaitForRequest(std::string method, int amount);
  void Warn(const std::string& text);
  void ShowDialog(const std::string& text);
  void ClearInputs();
  void ReadNetAmount();
  bool started_ = false;
};
