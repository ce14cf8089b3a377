#include "platform/net/InAppBrowser.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/Url.h"

namespace eng::net {

InAppBrowser& InAppBrowser::For(Engine& e) {
  if (auto* b = e.FindService<InAppBrowser>()) return *b;
  return e.SetService<InAppBrowser>(std::make_shared<InAppBrowser>(&e));
}

std::string InAppBrowser::WithReturnAddress(const std::string& url, const std::string& returnAddress) {
  std::string out = url;
  size_t hash = out.find('#');
  std::string fragment = hash == std::string::npos ? std::string() : out.substr(hash);
  if (hash != std::string::npos) out.resize(hash);
  out += out.find('?') == std::string::npos ? "?" : "&";
  out += "return_url=" + PercentEncode(returnAddress);
  return out + fragment;
}

void InAppBrowser::Open(const std::string& url, Options options, PageFinished onPage) {
  Close();
  open_ = true;
  options_ = std::move(options);
  onPage_ = std::move(onPage);
  opened_ = url;
  if (!options_.resultBase.empty() && engine_) {
    loopback_ = std::make_unique<LoopbackPage>(*engine_);
    std::string error;
    bool listening = loopback_->Open(
        [this](const std::string& rest) {
          // The listener has closed itself; the result page is reported as the page's own.
          ReportFinished(options_.resultBase + rest);
        },
        &error);
    if (listening) {
      opened_ = WithReturnAddress(url, loopback_->Address());
    } else {
      Log::Line("browser: no return address for this page: " + error);
      loopback_.reset();
    }
  }
  if (engine_) engine_->device().OpenURL(opened_);
}

void InAppBrowser::Close() {
  if (!open_) return;
  open_ = false;
  onPage_ = nullptr;
  // The listener may be the caller (its result closed the page): it touches nothing of itself
  // after its callback, so it can go here.
  loopback_.reset();
  if (engine_) engine_->platform().Record("browser-close", opened_);
}

void InAppBrowser::ClearCache() {
  if (engine_) engine_->platform().Record("browser-clear-cache");
}

bool InAppBrowser::ReportFinished(const std::string& url) {
  if (!open_) return false;
  PageFinished f = onPage_;  // the handler may close the page
  if (f) f(url);
  return true;
}

}  // namespace eng::net
