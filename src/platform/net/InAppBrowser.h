// The in-app browser: opens an address and reports every page it finishes loading. On the
// desktop it takes the desktop form that keeps that contract: the page opens in the system
// browser (Device::OpenURL, "open" in the platform record), and when the caller names the base
// address its result pages lie under (`Options::resultBase`), the page is given a return address
// ("return_url", a LoopbackPage) that stands for that base. A result page reached there
// (return address + "/payment/success") is reported as the base + the same path
// (resultBase + "/payment/success"), exactly as an embedded browser would have reported it. The
// listener serves that one page only and closes with the page.
//
// Headless, automation reports a finished page itself (`page URL` -> ReportFinished).
//
//   auto& b = eng::net::InAppBrowser::For(engine());
//   b.Open(address, {" ", paymentBase}, [h](const std::string& url) { ...CheckStatus(url)... });
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/net/LoopbackPage.h"

namespace eng {
class Engine;
}

namespace eng::net {

class InAppBrowser {
 public:
  // The engine's browser (an engine service).
  static InAppBrowser& For(Engine& e);

  struct Options {
    std::string title;       // the page title the browser shows
    std::string resultBase;  // see above; empty: no return address
  };
  using PageFinished = std::function<void(const std::string& url)>;

  // Opens `url` (closing a page open before); `onPage` gets every finished page until Close.
  void Open(const std::string& url, Options options, PageFinished onPage);
  void Close();
  bool IsOpen() const { return open_; }
  // Clears what the browser keeps between pages (recorded as "browser-clear-cache").
  void ClearCache();
  // A page finished loading; false when no page is open.
  bool ReportFinished(const std::string& url);

  // What was handed to the system browser (with its return address), and that address.
  const std::string& openedAddress() const { return opened_; }
  std::string returnAddress() const { return loopback_ ? loopback_->Address() : std::string(); }

  // Adds "return_url" = `returnAddress` to `url` (percent-encoded, after "?" or "&").
  static std::string WithReturnAddress(const std::string& url, const std::string& returnAddress);

  explicit InAppBrowser(Engine* e = nullptr) : engine_(e) {}

 private:
  Engine* engine_;
  bool open_ = false;
  std::string opened_;
  Options options_;
  PageFinished onPage_;
  std::unique_ptr<LoopbackPage> loopback_;
};

}  // namespace eng::net
