/*
 * Takes a coin pack amount to a payment page in the in-app browser and ends the visit once a
 * result page loads. The browser's callback hands each address to CheckStatus, which rebuilds the
 * two result addresses and compares. The flag opened_ is set just before Open and cleared after
 * Close, so OnDestroy closes the browser only while a payment is still under way.
 */
#include "wallet/WebView.h"

#include "backend/OutsideServices.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "wallet/Amounts.h"

void WebView::OnOpenWebView(const std::string& amount) {
  auto pack = wallet::TypedAmount(amount);
  if (!pack || *pack <= 0) {
    eng::Log::Line("payment page: not a coin pack amount: " + amount);
    return;
  }
  amt = amount;
  pageToOpen = backend::PaymentPageAddress(amount);
  if (pageToOpen.empty()) return;
  successURL = StaticStrings::paymentURl + "/payment/success";
  failURL = StaticStrings::paymentURl + "/payment/failed";
  opened_ = true;
  eng::net::InAppBrowser::For(engine()).Open(pageToOpen, BrowserOptions(),
                                             [h = handle<WebView>()](const std::string& url) {
                                               // The callback holds a handle, so a page event
                                               // arriving after this component is gone is dropped.
                                               if (auto* w = h.get()) w->CheckStatus(url);
                                             });
}

eng::net::InAppBrowser::Options WebView::BrowserOptions() const { return {" ", StaticStrings::paymentURl}; }

void WebView::CheckStatus(const std::string& url) {
  successURL = StaticStrings::paymentURl + "/payment/success";
  failURL = StaticStrings::paymentURl + "/payment/failed";
  const bool success = url == successURL;
  // The whole address must match, so pages in between leave the browser open.
  if (!success && url != failURL) return;
  if (auto* t = PYSF.get()) t->SetText(success ? "Payment Successfull !" : "Payment Failed !");
  eng::net::InAppBrowser::For(engine()).Close();
  opened_ = false;
  if (auto* p = Paymentpopup.get()) {
    p->SetActive(true);
    p->SetAsLastSibling();
  }
}

void WebView::OnClearCacheClicked() { eng::net::InAppBrowser::For(engine()).ClearCache(); }

void WebView::OnDestroy() {
  // The page belongs to this screen: its listener goes with it.
  if (opened_) eng::net::InAppBrowser::For(engine()).Close();
}
