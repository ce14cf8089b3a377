// The real HTTP client: libcurl's multi interface, polled once per frame from an engine frame hook
// on the main thread, so every answer is delivered there. No thread of its own; name resolution
// runs in libcurl's resolver without blocking the frame.
//
// While any request is in flight the engine reads as busy (automation's `net-idle`).
//
// Timeouts: only a connect timeout (kConnectTimeoutSeconds, generous, so that an unreachable host
// ends as a network error instead of a request that hangs for minutes); a connected request may
// take as long as the server needs. Redirects are followed (at most 5, http and https only); no
// cookie store, no credentials, no headers beyond the body's content type are sent.
//
// Destroy it before its engine.
#pragma once

#include <map>
#include <memory>

#include "HttpClient.h"

namespace eng {
class Engine;
}

namespace eng::net {

class CurlHttp : public HttpClient {
 public:
  static constexpr long kConnectTimeoutSeconds = 30;

  explicit CurlHttp(Engine& engine);
  ~CurlHttp() override;

  // Moves transfers on and delivers the finished ones; the frame hook calls it every frame.
  void Poll();
  size_t InFlight() const override { return transfers_.size(); }

 private:
  struct Transfer;
  uint64_t StartTransfer(HttpRequest request, Done done) override;
  void CancelTransfer(uint64_t id) override;

  Engine& engine_;
  void* multi_ = nullptr;  // CURLM*
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers_;
  uint64_t nextId_ = 1;
  int hook_ = 0, probe_ = 0;
};

}  // namespace eng::net
