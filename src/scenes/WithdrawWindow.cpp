// The withdrawal window: the method switches (easypaisa, JazzCash, bank), the amount and account
// inputs (bank name and IFSC for a bank), the inline warning and the submit button, with its own
// message dialog.
#include "WalletParts.h"
#include "lobby/InitMenuScript.h"
#include "scenes/SceneParts.h"
#include "wallet/WithdrawMoneyScript.h"

namespace scenes {

// Builds the panel in one pass: it creates the widgets under the window's card, attaches a
// WithdrawMoneyScript to the card's parent and stores a handle to each widget the script works
// with. Input then flows back through callbacks: the switches report the choice as a number, and
// the submit button runs callAPI on the same script. The winnings text is pulled from the menu
// script on demand. menu must not be null, since its handle is taken here.
eng::ScreenObject* BuildWithdrawWindow(eng::Engine& e, eng::ScreenObject* root, InitMenuScript* menu) {
  auto* card = Window(e, root, "WithdrawWindow", "Withdraw", {640, 1060});
  auto* panel = card->parent();
  auto* w = panel->AddComponent<WithdrawMoneyScript>();
  w->NetAmountText = Label(card, "NetAmountText", "", {320, 130}, {580, 44}, 28, palette::Accent, true)->handle();
  w->MW = Label(card, "WithdrawMinimum", "", {320, 178}, {580, 36}, 22, palette::Muted)->handle();
  auto* upi = WalletSwitch(card, "WithdrawUPI", "easypaisa", {115, 250}, true);
  auto* paytm = WalletSwitch(card, "WithdrawPaytm", "JazzCash", {320, 250}, false);
  auto* bank = WalletSwitch(card, "WithdrawBank", "Bank", {525, 250}, false);
  w->UPI = upi->handle();
  w->Paytm = paytm->handle();
  w->Bank = bank->handle();
  // The callbacks outlive this function, so they hold a handle and look the script up on each
  // call; once it is gone, a tap does nothing.
  eng::Handle<WithdrawMoneyScript> wh = w->handle<WithdrawMoneyScript>();
  // The order of this list matters, because HandleDropdownInputData is told the choice only as a
  // number.
  RadioGroup({upi, paytm, bank}, [wh](int i) {
    if (auto* s = wh.get()) s->HandleDropdownInputData(i);
  });
  w->withdrawlAmount = WalletInput(card, "WithdrawAmount", "Enter Amount", {320, 340})->handle();
  w->withdrawlAmount.get()->input()->content = eng::InputContent::Integer;
  w->accountNumber = WalletInput(card, "WithdrawAccount", "Enter account number", {320, 430})->handle();
  w->bankName = WalletInput(card, "WithdrawBankName", "Enter Bank Name", {320, 520})->handle();
  w->ifscCode = WalletInput(card, "WithdrawIfsc", "Enter IFSC Code", {320, 610})->handle();
  auto* warn = Label(card, "WithdrawError", "", {320, 690}, {580, 44}, 24, palette::RedText, true);
  warn->AddAnimator().AddState(WithdrawMoneyScript::kAttention, 0.5f);
  w->ErrorText = warn->handle();
  w->saveBtn = Button(card, "WithdrawSubmit", "Withdraw", {320, 790}, {340, 96}, palette::Green, [wh] {
                 if (auto* s = wh.get()) s->callAPI();
               })->handle();
  auto* dialog = WalletDialog(e, root, "WithdrawDialog", "Withdraw");
  w->dialog = dialog->handle();
  // The text is looked up by name and used unchecked, so the dialog must contain a child with
  // exactly this name.
  w->dialogTxt = dialog->FindDescendant("WithdrawDialogText")->handle();
  eng::Handle<InitMenuScript> mh = menu->handle<InitMenuScript>();
  // Evaluated on each call, so it follows changes in DataArray; an empty string stands for a menu
  // that is gone or has no data yet.
  w->winnings = [mh] {
    auto* m = mh.get();
    return m && !m->DataArray.empty() ? m->DataArray[0] : std::string();
  };
  return panel;
}

}  // namespace scenes
