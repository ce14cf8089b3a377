// The deposit report window (the report goes to the realtime database): bKash or Nagad, the
// receiving number with its copy button, the number paid from, the amount and the transaction
// id, the waiting time until the next report, and the panel shown once a report is in.
#include "WalletParts.h"
#include "scenes/SceneParts.h"
#include "wallet/DepositManager.h"

namespace scenes {

// Lays out the report form and hands the manager component handles to the objects it works with;
// the layout itself holds no report logic. The manager sits on the window, the card's parent, so
// it stays outside the form that is shown and hidden. Buttons and switches call back into it
// through a handle checked on each press, so a press after the manager is gone does nothing. The
// form, the sending label and the success panel are siblings on the card, so each can be switched
// on its own.
eng::ScreenObject* BuildDepositReportWindow(eng::Engine& e, eng::ScreenObject* root) {
  auto* card = Window(e, root, "DepositReportWindow", "Report a deposit", {640, 1060});
  auto* window = card->parent();
  auto* d = window->AddComponent<DepositManager>();
  eng::Handle<DepositManager> dh = d->handle<DepositManager>();
  auto* form = Place(card, "DepositPanel", {320, 520}, {640, 800});
  d->DepositPanel = form->handle();
  Label(form, "ReportHow", "Send money to this number, then report it here.", {320, 30}, {580, 50}, 22, palette::Muted);
  auto* bkash = WalletSwitch(form, "ReportBkash", "bKash", {200, 100}, true);
  auto* nagad = WalletSwitch(form, "ReportNagad", "Nagad", {440, 100}, false);
  d->BkashToggle = bkash->handle();
  // The index follows the order of this list: 0 is bKash and 1 is Nagad, so reordering the
  // switches means changing the callback too.
  RadioGroup({bkash, nagad}, [dh](int i) {
    if (auto* x = dh.get()) i == 0 ? x->IsShowingBkash(true) : x->IsShowingNagad(true);
  });
  auto* box = Place(form, "ReportNumberBox", {250, 190}, {380, 80});
  box->AddPicture(RoundedPicture({380, 80}, 18)).color = palette::Raised;
  d->Number = Label(box, "ReportNumber", "", {190, 40}, {360, 70}, 34, palette::Accent, true)->handle();
  Button(form, "CopyReportNumber", "Copy", {530, 190}, {150, 80}, palette::Blue, [dh] {
    if (auto* x = dh.get()) x->CopyCode();
  });
  d->EnterBkashNumber = WalletInput(form, "ReportFromNumber", "The number you paid from", {320, 300})->handle();
  // The handle was filled on the line above, so it is used here without a null check.
  d->EnterBkashNumber.get()->input()->content = eng::InputContent::Phone;
  d->EnterAmmount = WalletInput(form, "ReportAmount", "Amount (100 - 5000)", {320, 390})->handle();
  d->EnterAmmount.get()->input()->content = eng::InputContent::Integer;
  d->TrsnsactionID = WalletInput(form, "ReportTrxId", "Transaction ID", {320, 480})->handle();
  d->amountHint = Label(form, "ReportAmountHint", "", {320, 540}, {580, 36}, 22, palette::RedText)->handle();
  d->AdButton = Button(form, "ReportSubmit", "Send report", {320, 620}, {340, 96}, palette::Green, [dh] {
                  if (auto* x = dh.get()) x->Diposit();
                })->handle();
  d->timmerText = Label(form, "ReportTimer", "", {320, 700}, {400, 40}, 26, palette::Accent, true)->handle();
  // Placed on the card, so it still shows while the form is hidden. The form's top edge is at 520
  // - 400 = 120, so card y 900 is form y 780, clear of the timer at form y 700.
  auto* loading = Label(card, "ReportLoading", "Sending...", {320, 900}, {400, 40}, 24, palette::Muted);
  loading->SetActive(false);
  d->Loading = loading->handle();
  auto* success = Place(card, "ReportSuccess", {320, 480}, {580, 400});
  success->AddPicture(RoundedPicture({580, 400}, 24)).color = palette::Raised;
  d->SuccessText = Label(success, "ReportSuccessText", "Thank you! Your report was sent. The coins come once it is checked.",
                         {290, 130}, {520, 180}, 26, palette::Text)
                       ->handle();
  eng::Handle<eng::ScreenObject> sh = success->handle(), fh = form->handle();
  // Puts the window back to its form state, ready for another report; both handles are checked
  // because the objects may be gone by the time of the press.
  Button(success, "ReportDone", "OK", {290, 320}, {220, 80}, palette::Green, [sh, fh] {
    if (auto* s = sh.get()) s->SetActive(false);
    if (auto* f = fh.get()) f->SetActive(true);
  });
  success->SetActive(false);
  d->Success = success->handle();
  return window;
}

}  // namespace scenes
