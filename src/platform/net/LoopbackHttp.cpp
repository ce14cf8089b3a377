/*
 * Answers requests from memory: a started transfer waits in pending_ until Deliver, run by the
 * frame hook, finds an answer by its exact address. The answer is chosen at delivery, not at the
 * call, so one set in between still counts. Held requests wait until Release or ReleaseAll marks
 * them.
 */
#include "LoopbackHttp.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace eng::net {

LoopbackHttp::LoopbackHttp(Engine& engine) : HttpClient(engine), engine_(engine) {
  hook_ = engine_.AddFrameHook([this] { Deliver(); });
  probe_ = engine_.AddBusyProbe([this] { return !pending_.empty(); });
}

LoopbackHttp::~LoopbackHttp() {
  Retire();
  engine_.RemoveFrameHook(hook_);
  engine_.RemoveBusyProbe(probe_);
}

void LoopbackHttp::Answer(const std::string& url, HttpResult result) { answers_[url] = std::move(result); }

void LoopbackHttp::AnswerBody(const std::string& url, std::string body, long status) {
  HttpResult r;
  r.status = status;
  r.body = std::move(body);
  Answer(url, std::move(r));
}

void LoopbackHttp::AnswerNetworkError(const std::string& url, std::string text) {
  Answer(url, HttpResult::NetworkError(std::move(text)));
}

void LoopbackHttp::Queue(const std::string& url, HttpResult result) { queued_[url].push_back(std::move(result)); }

void LoopbackHttp::QueueBody(const std::string& url, std::string body, long status) {
  HttpResult r;
  r.status = status;
  r.body = std::move(body);
  Queue(url, std::move(r));
}

std::vector<HttpRequest> LoopbackHttp::RequestsTo(const std::string& url) const {
  std::vector<HttpRequest> out;
  for (auto& r : requests_)
    if (r.url == url) out.push_back(r);
  return out;
}

// Whether a request is held is fixed here; changing hold_ later does not free it. Ids only grow,
// which Deliver relies on.
uint64_t LoopbackHttp::StartTransfer(HttpRequest request, Done done) {
  requests_.push_back(request);
  uint64_t id = nextId_++;
  pending_.push_back({id, std::move(request), std::move(done), !hold_});
  return id;
}

void LoopbackHttp::CancelTransfer(uint64_t id) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](auto& p) { return p.id == id; });
  if (it == pending_.end()) return;
  pending_.erase(it);
  ++abandoned_;
}

void LoopbackHttp::ReleaseAll() {
  for (auto& p : pending_) p.releasable = true;
}

// Frees the oldest held request to this address, one per call.
bool LoopbackHttp::Release(const std::string& url) {
  for (auto& p : pending_)
    if (!p.releasable && p.request.url == url) {
      p.releasable = true;
      return true;
    }
  return false;
}

// Queued answers go first and are used once, the standing one repeats. With 500 and 200 queued and
// 404 standing, four requests get 500, 200, 404, 404.
HttpResult LoopbackHttp::AnswerFor(const HttpRequest& r) {
  if (auto q = queued_.find(r.url); q != queued_.end() && !q->second.empty()) {
    HttpResult a = std::move(q->second.front());
    q->second.pop_front();
    return a;
  }
  if (auto a = answers_.find(r.url); a != answers_.end()) return a->second;
  if (fallback_)
    if (auto a = fallback_(r)) return *a;
  return HttpResult::NetworkError("no answer set for " + r.url);
}

void LoopbackHttp::Deliver() {
  // One at a time, and only requests made before this frame's delivery began: an answer resumes a
  // task that may start new requests (answered next frame) or cancel others (never answered).
  uint64_t limit = nextId_;
  // The search restarts each time because a callback may change pending_. With nextId_ at 5 on
  // entry, 3 and 4 can be answered now, while a request started meanwhile gets 5 and waits.
  while (true) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](auto& p) { return p.releasable && p.id < limit; });
    if (it == pending_.end()) break;
    // Taken out before the call, so a cancel from its own callback finds nothing and abandoned_ is
    // not raised.
    Pending p = std::move(*it);
    pending_.erase(it);
    p.done(AnswerFor(p.request));
  }
}

}  // namespace eng::net
