// The redeem dialog: the code input, the redeem and buy buttons and the message line.
#include "WalletParts.h"
#include "config/StaticStrings.h"
#include "scenes/SceneParts.h"
#include "wallet/RedeemCode.h"

namespace scenes {

namespace {
// Clears the dialog each time it is shown (the component lives on the menu's root, so that the
// credit still lands after the dialog closed itself).
struct RedeemShown : eng::Behaviour {
  eng::Handle<RedeemCode> redeem;
  void OnEnable() override {
    if (auto* r = redeem.get()) r->OEnable();
  }
};
}  // namespace

eng::ScreenObject* BuildRedeemWindow(eng::Engine& e, eng::ScreenObject* root) {
  auto* card = Window(e, root, "RedeemWindow", "Redeem code", {600, 660});
  auto* panel = card->parent();
  auto* input = WalletInput(card, "RedeemCodeInput", "Enter redeem code", {300, 160});
  auto* redeem = Button(card, "RedeemCodeButton", "Redeem", {300, 270}, {320, 90}, palette::Green, [] {});
  auto* buy = Button(card, "BuyCodeButton", "Buy a code", {300, 380}, {320, 80}, palette::Blue, [] {});
  auto* message = Label(card, "RedeemMessage", "", {300, 470}, {540, 80}, 24, palette::Text, true);
  auto* r = root->AddComponent<RedeemCode>();
  r->redeemCodeInput = input->handle();
  r->redeemButton = redeem->handle();
  r->buyButton = buy->handle();
  r->errorText = message->handle();
  r->redeemDialog = panel->handle();
  // The code shop lies beside the redeem address ("redeem" -> "redeem/redirect.php").
  r->shop_url = StaticStrings::RedeemURL();
  if (!r->shop_url.empty() && r->shop_url.back() != '/') r->shop_url += '/';
  r->shop_url += "redirect.php";
  panel->AddComponent<RedeemShown>()->redeem = r->handle<RedeemCode>();
  return panel;
}

}  // namespace scenes
