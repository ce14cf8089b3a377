// The payment page's result panel and the component that opens the page for a shop row's pack.
#include "WalletParts.h"
#include "backend/BuyItemControl.h"
#include "scenes/SceneParts.h"
#include "wallet/WebView.h"

namespace scenes {

eng::ScreenObject* BuildPaymentWindow(eng::Engine& e, eng::ScreenObject* root) {
  auto* popup = WalletDialog(e, root, "Paymentpopup", "Payment");
  auto* w = root->AddComponent<WebView>();
  w->Paymentpopup = popup->handle();
  w->PYSF = popup->FindDescendant("PaymentpopupText")->handle();
  BuyItemControl::onBuy = [h = w->handle<WebView>()](const std::string& amount) {
    if (auto* v = h.get()) v->OnOpenWebView(amount);
  };
  return popup;
}

}  // namespace scenes
