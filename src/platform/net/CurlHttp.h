// The real HTTP client: libcurl's multi interface, polled once per frame from an engine frame hook
// on the main thread, so every answer is delivered there. No thread of its own; name resolution
// runs in libcurl's resolver without blocking the frame.
//
// While any request is in flight the engine reads as busy (automation's `net-idle`).
//
// Limits (HttpLimits, deployment settings): every request has a whole-request deadline, after
// which it fails like any network error (a server that sends its headers and then nothing cannot
// hold a poll for ever); a reply body larger than its cap (small for JSON and text, generous for
// pictures) ends the transfer while it streams in, so an endless body costs at most the cap.
// Redirects are followed (at most 5, http and https only); no cookie store, no credentials, and
// no header that libcurl would add by itself ("Accept", "Expect") are sent: only the body's
// content type and the client's session header where it applies.
//
// Destroy it before its engine.
#pragma once

#include <map>
#include <memory>

#include "HttpClient.h"

namespace eng {
class Engine;
class Settings;
}

namespace eng::net {

struct HttpLimits {
  long timeoutMs = 15000;                     // whole request: connect, send, wait, receive
  size_t maxJsonBytes = size_t(1) << 20;       // every reply that is not a picture
  size_t maxPictureBytes = size_t(8) << 20;    // picture downloads
  // "httpTimeoutMs", "httpMaxJsonBytes", "httpMaxPictureBytes"; absent or unusable values keep
  // the defaults above.
  static HttpLimits FromSettings(const Settings& s);
};

class CurlHttp : public HttpClient {
 public:
  static constexpr long kConnectTimeoutSeconds = 30;

  explicit CurlHttp(Engine& engine, HttpLimits limits = {});
  const HttpLimits& limits() const { return limits_; }
  ~CurlHttp() override;

  // Moves transfers on and delivers the finished ones; the frame hook calls it every frame.
  void Poll();
  size_t InFlight() const override { return transfers_.size() + Decoding(); }

 private:
  struct Transfer;
  uint64_t StartTransfer(HttpRequest request, Done done) override;
  void CancelTransfer(uint64_t id) override;

  Engine& engine_;
  HttpLimits limits_;
  void* multi_ = nullptr;  // CURLM*
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers_;
  uint64_t nextId_ = 1;
  int hook_ = 0, probe_ = 0;
};

}  // namespace eng::net
