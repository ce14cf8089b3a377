// The hosted payment page for a coin pack (a shop row's buy action): the page opens in the
// in-app browser (on the desktop: the system browser, its result pages coming back to a loopback
// address for this payment only), and every page the browser finishes loading is checked
// against the success and failure pages. The page's server side takes the payment and credits
// the pack; the new balance reaches the client through the details poll.
#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"
#include "platform/net/InAppBrowser.h"

class WebView : public eng::Behaviour {
 public:
  std::string pageToOpen;
  std::string amt = "0";                     // the pack amount
  eng::Handle<eng::ScreenObject> Paymentpopup;  // the result panel
  eng::Handle<eng::ScreenObject> PYSF;          // its text
  std::string successURL, failURL;

  // Opens the payment page for a pack of `amount` coins. An amount that is not a whole number
  // above 0 opens nothing (logged).
  void OnOpenWebView(const std::string& amount);
  // Called for every page the browser finishes loading.
  void CheckStatus(const std::string& url);
  // The browser's display options: the title " " and the result pages' base for the desktop.
  eng::net::InAppBrowser::Options BrowserOptions() const;
  void OnClearCacheClicked();

  void OnDestroy() override;

 private:
  bool opened_ = false;
};
