// The mobile-money deposit window: the method switches, the receiving number with its copy
// button, the amount, the number paid from and the transaction id, and its message dialog.
#include "WalletParts.h"
#include "scenes/SceneParts.h"
#include "wallet/depositController.h"
#include "wallet/depositNumber.h"

namespace scenes {

// Builds the deposit window around two components on one panel: the controller, which gets the
// switches, inputs and dialog, and the number store, which tells the controller when numbers have
// been stored. The number label starts empty, and Copy and Send go straight to the controller
// through a checked handle.
eng::ScreenObject* BuildDepositWindow(eng::Engine& e, eng::ScreenObject* root) {
  auto* card = Window(e, root, "DepositWindow", "Deposit", {640, 1060});
  auto* panel = card->parent();
  auto* c = panel->AddComponent<depositController>();
  auto* numbers = panel->AddComponent<depositNumber>();
  Label(card, "DepositHow", "Send money to this number, then tell us about it.", {320, 120}, {580, 60}, 22,
        palette::Muted);
  struct Method {
    const char* name;
    const char* label;
  };
  const Method methods[] = {{"bkash", "bKash"}, {"nagad", "Nagad"}, {"rocket", "Rocket"}};
  // The centres fall at x 115, 320 and 525, even about the card's middle at 320. The first switch
  // starts on, and the controller receives them in table order.
  for (int i = 0; i < 3; ++i)
    c->toggleGroup.push_back(WalletSwitch(card, methods[i].name, methods[i].label, {115.f + 205 * i, 190}, i == 0)->handle());
  auto* box = Place(card, "DepositNumberBox", {250, 280}, {380, 80});
  box->AddPicture(RoundedPicture({380, 80}, 18)).color = palette::Raised;
  c->depositNumber = Label(box, "DepositNumber", "", {190, 40}, {360, 70}, 34, palette::Accent, true)->handle();
  eng::Handle<depositController> ch = c->handle<depositController>();
  Button(card, "CopyDepositNumber", "Copy", {530, 280}, {150, 80}, palette::Blue, [ch] {
    if (auto* x = ch.get()) x->CopyNumber();
  });
  c->amount = WalletInput(card, "DepositAmount", "Amount (100 - 5000)", {320, 390})->handle();
  c->amount.get()->input()->content = eng::InputContent::Integer;
  c->number = WalletInput(card, "DepositFromNumber", "The number you paid from", {320, 480})->handle();
  c->number.get()->input()->content = eng::InputContent::Phone;
  c->trxid = WalletInput(card, "DepositTrxId", "Transaction ID", {320, 570})->handle();
  Button(card, "DepositSubmit", "Send", {320, 690}, {340, 96}, palette::Green, [ch] {
    if (auto* x = ch.get()) x->UpdateDeposit();
  });
  auto* dialog = WalletDialog(e, root, "DepositDialog", "Deposit");
  c->DialogWindow = dialog->handle();
  // The lookup relies on the text object's name being the dialog's name plus "Text" and is not
  // checked for null, so renaming the dialog means changing this string as well.
  c->dialogTxt = dialog->FindDescendant("DepositDialogText")->handle();
  // Joins the two components: stored numbers make the controller show the one for the active
  // method.
  numbers->onStored = [ch] {
    if (auto* x = ch.get()) x->ShowActiveNumber();
  };
  return panel;
}

}  // namespace scenes
