/*
 * Holds the part of an HTTP client that does not depend on the transport: it wraps the caller's
 * callback and passes the request to the derived class, which moves the bytes. On the way back a
 * picture answer goes through a size check and a decode, on a worker thread when that is switched
 * on, before the caller hears of it. Requests made without a network, or still open when it is
 * lost, are answered with an error from a frame hook. Only the worker's queues are locked, so
 * calls belong on the main thread. A derived destructor calls Retire before it takes its transfers
 * down.
 */
#include "HttpClient.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"

namespace eng::net {

// Kept as an engine service, in order of construction. The last entry is the current client, so
// when the newest one goes the one before it takes over.
struct HttpClient::Clients {
  std::vector<HttpClient*> list;
};

const char* MethodName(HttpMethod m) {
  switch (m) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::PostForm: return "POST form";
    case HttpMethod::PostMultipart: return "POST multipart";
    case HttpMethod::PostJson: return "POST json";
    case HttpMethod::GetPicture: return "GET picture";
    case HttpMethod::PutJson: return "PUT json";
    case HttpMethod::PatchJson: return "PATCH json";
  }
  return "?";
}

HttpClient::HttpClient(Engine& engine) : decoder_(std::make_shared<BuiltinPictureDecoder>()), engine_(&engine) {
  engine.Service<Clients>().list.push_back(this);
  // Held weakly: a client that outlives the engine's services finds nothing to lock in its
  // destructor and leaves the engine alone.
  clients_ = engine.WeakService<Clients>();
  reachHandler_ = engine.device().OnReachability([this](bool on) { NetworkChanged(on); });
  offlineHook_ = engine.AddFrameHook([this] { DeliverOffline(); });
}

void HttpClient::NetworkChanged(bool reachable) {
  if (reachable) return;
  // Each transfer is cancelled before its callback is queued, so a request cannot get both its
  // answer and the network error. A picture still being decoded counts as open and fails too. The
  // id is kept, so Cancel can still find the callback in offline_.
  auto open = std::move(open_);
  open_.clear();
  for (auto& [id, done] : open) {
    CancelTransfer(id);
    decoding_.erase(id);
    if (*done) offline_.emplace_back(id, std::move(*done));
  }
}

void HttpClient::DeliverOffline() {
  if (offline_.empty()) return;
  // A callback may start a request while the device is still offline; it lands in the emptied
  // offline_ and waits for the next frame, so this loop ends.
  auto due = std::move(offline_);
  offline_.clear();
  std::weak_ptr<int> alive = alive_;
  for (auto& [id, done] : due) {
    // An earlier callback may have destroyed the client.
    if (alive.expired()) return;
    done(HttpResult::NetworkError(kUnreachable));
  }
}

HttpClient* HttpClient::CurrentOrNull() {
  auto* e = Engine::CurrentOrNull();
  auto* c = e ? e->FindService<Clients>() : nullptr;
  return c && !c->list.empty() ? c->list.back() : nullptr;
}

HttpClient& HttpClient::Current() {
  auto* h = CurrentOrNull();
  if (!h) throw std::logic_error("no HTTP client exists");
  return *h;
}

void HttpClient::SetPictureDecoder(std::shared_ptr<const PictureDecoder> d) {
  // Null brings the built-in decoder back, so requests can use decoder_ without a check.
  decoder_ = d ? std::move(d) : std::make_shared<BuiltinPictureDecoder>();
}

// One thread that decodes downloaded pictures, one at a time, so a large picture never holds up
// a frame. Jobs go in from the main thread; finished ones wait in `done_` until the client's frame
// hook takes them (DeliverDecoded).
class HttpClient::DecodeWorker {
 public:
  struct Job {
    uint64_t id = 0;
    HttpResult result;
    // Shared, so SetPictureDecoder can replace the decoder while this job is still queued or
    // running.
    std::shared_ptr<const PictureDecoder> decoder;
    std::string name;
  };

  DecodeWorker() : thread_([this] { Run(); }) {}
  ~DecodeWorker() {
    {
      // Set under the lock, or Run could test the flag, miss the notify and sleep on, and the join
      // would not return. The join waits for a decode in progress; queued jobs are dropped.
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void Submit(Job job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_all();
  }
  std::deque<Job> TakeDone() {
    std::lock_guard lock(mu_);
    return std::exchange(done_, {});
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    while (true) {
      cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      // Unlocked for the slow part, so Submit and TakeDone do not hold up the main thread while a
      // picture decodes.
      lock.unlock();
      DecodeInPlace(job);
      lock.lock();
      done_.push_back(std::move(job));
    }
  }
  static void DecodeInPlace(Job& job) {
    try {
      job.result.picture = DecodeWithinLimits(*job.decoder, job.result.body, job.name, &job.result.error);
    } catch (const std::exception& e) {  // bad_alloc and the like: a failed picture, not a dead thread
      job.result.picture = nullptr;
      job.result.error = std::string("the picture could not be decoded: ") + e.what();
    }
    // The downloaded bytes have served their purpose; they are freed now rather than kept while
    // the result waits in done_.
    job.result.body.clear();
    job.result.body.shrink_to_fit();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_, done_;
  bool stop_ = false;
  // Declared last, because the thread starts in the constructor and uses the members above at
  // once.
  std::thread thread_;
};

HttpClient::~HttpClient() {
  worker_.reset();
  if (auto c = clients_.lock()) {  // the engine's services still stand, so the engine does too
    c->list.erase(std::remove(c->list.begin(), c->list.end(), this), c->list.end());
    engine_->device().RemoveReachabilityHandler(reachHandler_);
    engine_->RemoveFrameHook(offlineHook_);
  }
}

void HttpClient::Retire() {
  // Expires the weak pointers held by the callbacks, so a late answer no longer touches open_ and
  // DeliverOffline stops.
  alive_.reset();
  worker_.reset();  // joins the thread; decoded pictures not yet delivered are dropped
  decoding_.clear();
}

bool HttpClient::SetSessionHeader(std::string headerLine, std::string urlPrefix) {
  if (headerLine.empty()) {
    sessionHeader_.clear();
    sessionPrefix_.clear();
    return true;
  }
  // A line break would start a further header, and a NUL would cut the line short as a C string.
  // The length 3 is given because the literal itself contains a NUL.
  if (headerLine.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  // "Sid: 7" has its separator at 3 and passes; "Sid:7" (none) and ": 7" (at 0) are refused, and
  // the earlier header stays in force.
  auto colon = headerLine.find(": ");
  if (colon == std::string::npos || colon == 0 || urlPrefix.empty()) return false;
  sessionHeader_ = std::move(headerLine);
  sessionPrefix_ = std::move(urlPrefix);
  return true;
}

void HttpClient::Cancel(uint64_t id) {
  open_.erase(id);
  offline_.erase(std::remove_if(offline_.begin(), offline_.end(), [id](auto& p) { return p.first == id; }),
                 offline_.end());
  // Ids from 2^62 up stand for requests made offline, which have neither a transfer nor a decode
  // to stop.
  if (id >= (uint64_t(1) << 62)) return;
  decoding_.erase(id);  // a picture being decoded: its result is dropped when it comes back
  CancelTransfer(id);
}

void HttpClient::DeliverDecoded() {
  if (!worker_ || decoding_.empty()) return;
  for (auto& job : worker_->TakeDone()) {
    auto it = decoding_.find(job.id);
    if (it == decoding_.end()) continue;  // cancelled meanwhile
    Done done = std::move(it->second);
    // Erased before the call, since the callback may start or cancel requests and so change
    // decoding_.
    decoding_.erase(it);
    if (!job.result.picture && job.result.error.empty()) job.result.error = "the picture could not be decoded";
    done(std::move(job.result));
  }
}

uint64_t HttpClient::Start(HttpRequest request, Done done) {
  // Even offline the answer waits for the frame hook, so the caller has the id before its callback
  // runs.
  if (!engine_->device().IsReachable()) {
    uint64_t id = nextOfflineId_++;
    offline_.emplace_back(id, std::move(done));
    return id;
  }
  // The caller's callback is kept here as well, so that losing the network can fail it.
  {
    // The callback has two holders: the wrapper below, for a normal answer, and open_, for a lost
    // network. The id sits in shared storage because it is known only after the wrapper has been
    // handed over.
    auto slot = std::make_shared<Done>(std::move(done));
    auto id = std::make_shared<uint64_t>(0);
    std::weak_ptr<int> alive = alive_;
    done = [this, alive, slot, id](HttpResult r) {
      if (!alive.expired()) open_.erase(*id);
      if (Done d = std::move(*slot)) d(std::move(r));
    };
    uint64_t started = StartOnline(std::move(request), std::move(done));
    *id = started;  // the answer never comes inside StartTransfer, so the id is set in time
    open_[started] = slot;
    return started;
  }
}

uint64_t HttpClient::StartOnline(HttpRequest request, Done done) {
  if (!sessionHeader_.empty() && request.url.compare(0, sessionPrefix_.size(), sessionPrefix_) == 0)
    request.headers.push_back(sessionHeader_);
  if (request.method == HttpMethod::GetPicture) {
    // The decoder is taken now, so a decoder change does not affect requests already started.
    auto id = std::make_shared<uint64_t>(0);
    std::weak_ptr<int> alive = alive_;
    // The address is copied into the callback because the request itself is moved away below.
    done = [this, alive, id, decoder = decoder_, name = request.url, done = std::move(done)](HttpResult r) mutable {
      if (!r.Ok()) {
        done(std::move(r));
        return;
      }
      // The header is read here, before anything is decoded: an oversized picture is refused at once.
      std::string why;
      if (!PictureWithinLimits(r.body, &why)) {
        r.error = why;
        r.body.clear();
        done(std::move(r));
        return;
      }
      if (!offThreadDecode_ || alive.expired()) {
        r.picture = DecodeWithinLimits(*decoder, r.body, name, &r.error);
        if (!r.picture && r.error.empty()) r.error = "the picture could not be decoded";
        done(std::move(r));
        return;
      }
      // Started with the first picture to decode, so a client that loads none has no thread.
      if (!worker_) worker_ = std::make_unique<DecodeWorker>();
      // The callback stays on the main thread's side. The worker gets the id with the job, and
      // DeliverDecoded uses it to bring the two together again.
      decoding_[*id] = std::move(done);
      worker_->Submit({*id, std::move(r), decoder, name});
    };
    uint64_t started = StartTransfer(std::move(request), std::move(done));
    *id = started;  // the answer never comes inside StartTransfer, so the id is set in time
    return started;
  }
  return StartTransfer(std::move(request), std::move(done));
}

Reply<HttpResult> HttpClient::Send(HttpRequest request) {
  return SendAs<HttpResult>(std::move(request), [](HttpResult r) { return r; });
}

Reply<HttpResult> HttpClient::Get(std::string url) {
  HttpRequest r;
  // No method is set, so this relies on HttpRequest's default being Get.
  r.url = std::move(url);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::PostForm(std::string url, FormFields fields) {
  HttpRequest r;
  r.method = HttpMethod::PostForm;
  r.url = std::move(url);
  r.fields = std::move(fields);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::PostMultipart(std::string url, FormFields fields, FilePart file) {
  HttpRequest r;
  r.method = HttpMethod::PostMultipart;
  r.url = std::move(url);
  r.fields = std::move(fields);
  r.file = std::move(file);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::PostJson(std::string url, std::string json) {
  HttpRequest r;
  r.method = HttpMethod::PostJson;
  r.url = std::move(url);
  r.json = std::move(json);
  return Send(std::move(r));
}

Reply<HttpResult> HttpClient::GetPicture(std::string url) {
  HttpRequest r;
  r.method = HttpMethod::GetPicture;
  r.url = std::move(url);
  return Send(std::move(r));
}

}  // namespace eng::net
