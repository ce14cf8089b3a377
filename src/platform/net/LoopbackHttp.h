// An in-process HTTP client for unit tests of the callers. The test sets canned answers per
// address and reads back every request made; answers are delivered from an engine frame hook in
// the frame after the call, as the real client would. While held, requests stay in flight until
// the test releases them (to test replies that arrive late, in another order, or never).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HttpClient.h"

namespace eng {
class Engine;
}

namespace eng::net {

class LoopbackHttp : public HttpClient {
 public:
  explicit LoopbackHttp(Engine& engine);
  ~LoopbackHttp() override;

  // --- canned answers -------------------------------------------------------------------------
  // Every request to `url` (the whole address, query included) is answered with `result`, unless a
  // queued answer for it is waiting (Queue*), which is used once, first in first out. An address
  // without any answer gets a network error.
  void Answer(const std::string& url, HttpResult result);
  void AnswerBody(const std::string& url, std::string body, long status = 200);
  void AnswerJson(const std::string& url, const std::string& json) { AnswerBody(url, json); }
  void AnswerNetworkError(const std::string& url, std::string text = "connection refused");
  void Queue(const std::string& url, HttpResult result);
  void QueueBody(const std::string& url, std::string body, long status = 200);
  // Answers for any address, consulted when no canned answer matches.
  void SetFallback(std::function<std::optional<HttpResult>(const HttpRequest&)> f) { fallback_ = std::move(f); }

  // --- holding --------------------------------------------------------------------------------
  void Hold(bool on) { hold_ = on; }
  // Answers every held request now (in the order made), or the oldest held one for `url`.
  void ReleaseAll();
  bool Release(const std::string& url);

  // --- what was asked -------------------------------------------------------------------------
  const std::vector<HttpRequest>& requests() const { return requests_; }
  std::vector<HttpRequest> RequestsTo(const std::string& url) const;
  const HttpRequest* Last() const { return requests_.empty() ? nullptr : &requests_.back(); }
  void ClearRequests() { requests_.clear(); }
  size_t abandoned() const { return abandoned_; }  // requests cancelled before their answer
  size_t InFlight() const override { return pending_.size(); }

 private:
  struct Pending {
    uint64_t id;
    HttpRequest request;
    Done done;
    bool releasable;  // made while not held, or released
  };
  uint64_t StartTransfer(HttpRequest request, Done done) override;
  void CancelTransfer(uint64_t id) override;
  void Deliver();
  HttpResult AnswerFor(const HttpRequest& r);

  Engine& engine_;
  std::map<std::string, HttpResult> answers_;
  std::map<std::string, std::deque<HttpResult>> queued_;
  std::function<std::optional<HttpResult>(const HttpRequest&)> fallback_;
  std::vector<Pending> pending_;
  std::vector<HttpRequest> requests_;
  size_t abandoned_ = 0;
  bool hold_ = false;
  uint64_t nextId_ = 1;
  int hook_ = 0, probe_ = 0;
};

}  // namespace eng::net
