/*
 * Carries JSON between the main thread and the database in two ways. A request gets its URL, goes
 * to the HTTP client and stays in requests_ until it is answered or cancelled. A subscription is
 * split: Sub belongs to the main thread, Stream is shared with the worker, and Stream::m guards
 * the flags, the URL and the inbox. Data runs from Write through the frame parser into the inbox,
 * which Poll empties through the tracker into the handlers. Control runs the other way: a flag is
 * set under m, then Wake rouses the worker, which Stop must join before its Sub is destroyed.
 */
#include "RealtimeDatabaseHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "HttpClient.h"
#include "RealtimeDatabaseStream.h"
#include "Url.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"

namespace eng::net {

using nlohmann::json;

namespace {

enum Method { kGet, kPut, kPatch };

// Gives an empty string when the body is not JSON, not an object, or has no string under "error";
// callers then fall back to a text made from the HTTP status.
std::string ErrorTextOf(const std::string& body) {
  json j;
  if (ParseDbJson(body, j) && j.is_object()) {
    auto e = j.find("error");
    if (e != j.end() && e->is_string()) return e->get<std::string>();
  }
  return {};
}

}  // namespace

DbStreamOptions DbStreamOptions::FromSettings(const Settings& s) {
  DbStreamOptions o;
  if (int v = s.GetInt("dbStreamReadTimeoutMs", 0); v > 0) o.readTimeoutMs = v;
  if (int v = s.GetInt("dbStreamFirstBackoffMs", 0); v > 0) o.firstBackoffMs = v;
  if (int v = s.GetInt("dbStreamMaxBackoffMs", 0); v > 0) o.maxBackoffMs = v;
  // Keeps the cap at or above the first wait. With a first back-off of 60000 and no maximum set,
  // the default 30000 is raised to 60000, so each wait is 60 s.
  if (o.maxBackoffMs < o.firstBackoffMs) o.maxBackoffMs = o.firstBackoffMs;
  return o;
}

// An empty 2xx body counts as success with null data. A 2xx body that does not parse is a failure
// that keeps its status, so a caller can see ok == false together with status 200 and must test
// ok, not the status.
DbResult DbResultFromHttp(const HttpResult& r) {
  if (r.IsNetworkError()) return DbResult::Failure(0, r.error.empty() ? "network error" : r.error);
  if (r.Ok()) {
    if (r.body.empty()) return DbResult::Success(nullptr, r.status);
    json j;
    if (!ParseDbJson(r.body, j)) return DbResult::Failure(r.status, "the database's answer is not JSON");
    return DbResult::Success(std::move(j), r.status);
  }
  std::string text = ErrorTextOf(r.body);
  return DbResult::Failure(r.status, text.empty() ? r.ErrorText() : text);
}

// ---- one stream: the worker's side -------------------------------------------------------------

struct RealtimeDatabaseHttp::Stream {
  // One entry of the worker's report to Poll, in the order things happened. Frame fills `frame`,
  // Dropped and Ended fill `why`, and Connected carries nothing.
  struct Item {
    enum Kind { Connected, Frame, Dropped, Ended } kind;
    DbStreamFrame frame;
    std::string why;
  };

  // Set before the worker starts and not changed afterwards, so the worker reads it without the
  // lock.
  DbStreamOptions options;
  std::mutex m;
  std::condition_variable cv;
  std::string url;  // guarded by m
  // Guarded by m. `restart` asks for a fresh connection and is cleared by Run when it picks up the
  // URL; `paused` is set by the worker after a final ending and holds it until a restart.
  bool stop = false, restart = false, paused = false;
  bool offline = false;  // the device has no internet route: no connection, none attempted
  std::deque<Item> inbox;  // guarded by m
  void* multi = nullptr;   // CURLM*, made and cleaned by the worker; woken by the main thread
  std::atomic<int> connections{0};
  std::atomic<bool> firstAttemptOver{false};  // the first connection delivered a frame or ended

  void Push(Item item) {
    std::lock_guard<std::mutex> l(m);
    inbox.push_back(std::move(item));
  }
  // Looks at the flags without clearing them, so a restart that cuts a transfer is still there for
  // Run, which then skips the back-off.
  bool Interrupted() {
    std::lock_guard<std::mutex> l(m);
    return stop || restart || offline;
  }
  // The device lost or regained its internet route. Losing it cuts the connection at once;
  // regaining it connects again at once, whatever back-off was running.
  void SetOffline(bool off) {
    {
      std::lock_guard<std::mutex> l(m);
      offline = off;
      if (off)
        firstAttemptOver = true;  // nothing is on its way while there is no network
      else
        restart = true;
    }
    Wake();
  }
  // Rouses the worker from either place it can sleep: the curl poll during a transfer or the
  // condition variable between transfers. Change the flags under m before calling this, or the
  // worker wakes, finds nothing new and sleeps again.
  void Wake() {
    {
      // The lock keeps the worker from cleaning up the multi handle between the test and the
      // wakeup, because RunOnce sets `multi` to null under the same lock before it frees the
      // handle.
      std::lock_guard<std::mutex> l(m);
      if (multi) curl_multi_wakeup(static_cast<CURLM*>(multi));
    }
    cv.notify_all();
  }

  // What one connection ended with.
  struct Outcome {
    bool delivered = false;  // at least one frame arrived
    bool final = false;      // cancelled or refused: wait for a new token
    // Makes Run connect again without waiting for the back-off.
    bool reconnectNow = false;
    std::string why;
  };

  // State of one transfer. It lives on RunOnce's stack and is touched by the worker alone, so it
  // needs no lock.
  struct Connection {
    Stream* s;
    CURL* easy;
    DbEventStreamParser parser;
    bool checked = false, refusedStatus = false, broken = false;
    long status = 0;
    std::string errorBody;
    Outcome out;
    std::vector<DbStreamFrame> frames;
  };

  // libcurl calls this on the worker thread with chunks that may split a frame anywhere. Returning
  // n continues the transfer; returning 0 makes libcurl abort it with a write error, which is how
  // this side hangs up.
  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Connection*>(user);
    size_t n = size * count;
    // The status is known once body bytes arrive, so it is read a single time, on the first chunk.
    if (!c->checked) {
      c->checked = true;
      curl_easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &c->status);
      if (c->status != 200) c->refusedStatus = true;
      else {
        c->s->connections++;
        c->s->Push({Item::Connected, {}, {}});
      }
    }
    if (c->refusedStatus) {
      // An error answer is kept for its text, not parsed as frames. It is cut at 4096 bytes but
      // still consumed in full, so the transfer can finish normally.
      if (c->errorBody.size() < 4096) c->errorBody.append(data, std::min(n, 4096 - c->errorBody.size()));
      return n;
    }
    c->frames.clear();
    bool fine = c->parser.Feed(std::string_view(data, n), c->frames);
    for (auto& f : c->frames) {
      c->out.delivered = true;
      c->s->firstAttemptOver = true;
      // Decided before the push below, which moves the frame away. Setting `why` here also keeps
      // RunOnce from replacing it with curl's write error.
      bool end = false;
      if (f.event == "cancel") {
        c->out.final = true;
        c->out.why = "the database ended the stream";
        end = true;
      } else if (f.event == "auth_revoked") {
        c->out.reconnectNow = true;
        c->out.why = "the database revoked the token";
        end = true;
      }
      c->s->Push({Item::Frame, std::move(f), {}});
      // Frames that follow the ending one in the same chunk are discarded.
      if (end) return 0;
    }
    // Tested after the loop, so frames that Feed gave out before the broken part are still queued.
    if (!fine) {
      c->broken = true;
      return 0;
    }
    return n;
  }

  // Runs one connection from start to end on the worker thread and tells Run how to go on. The
  // parser is made anew here, so half a frame from a lost connection cannot run into the first
  // bytes of the next one.
  Outcome RunOnce(const std::string& address) {
    Connection c{this, curl_easy_init(), DbEventStreamParser(options.maxFrameBytes), false, false, false, 0, {}, {}, {}};
    if (!c.easy) {
      c.out.why = "the stream could not be created";
      return c.out;
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: text/event-stream");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c.easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c.easy, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for its time-outs, which does not work with several
    // threads.
    curl_easy_setopt(c.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c.easy, CURLOPT_WRITEFUNCTION, &Stream::Write);
    curl_easy_setopt(c.easy, CURLOPT_WRITEDATA, &c);
    curl_easy_setopt(c.easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    // The read time-out: a stream that sends nothing (keep-alive included) for this long is dead.
    curl_easy_setopt(c.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl counts whole seconds and takes 0 as "no limit", hence the floor of 1: 75000 ms gives 75
    // s, while 500 ms divides to 0 and becomes 1 s.
    curl_easy_setopt(c.easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, options.readTimeoutMs / 1000));
    // The database may redirect a stream; the token is in the query, so it follows along.
    curl_easy_setopt(c.easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c.easy, CURLOPT_MAXREDIRS, 5L);
    // Limits the first address and any redirect to HTTP and HTTPS, whatever other schemes libcurl
    // was built with.
    curl_easy_setopt(c.easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c.easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    CURLM* mh = curl_multi_init();
    {
      // From here on Wake can interrupt the poll below. A flag raised earlier is not lost, since
      // the loop calls Interrupted before it first sleeps.
      std::lock_guard<std::mutex> l(m);
      multi = mh;
    }
    curl_multi_add_handle(mh, c.easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
      int running = 0;
      curl_multi_perform(mh, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(mh, &left))
        if (msg->msg == CURLMSG_DONE) {
          result = msg->data.result;
          finished = true;
        }
      if (finished || running == 0) break;
      if (Interrupted()) break;
      // Sleeps until there is traffic, a wakeup, or one second has passed; the flags are then
      // looked at again.
      curl_multi_poll(mh, nullptr, 0, 1000, nullptr);
    }
    {
      std::lock_guard<std::mutex> l(m);
      multi = nullptr;
    }
    // The easy handle leaves the multi handle before either is freed, and the header list goes
    // last because curl uses it without copying it.
    curl_multi_remove_handle(mh, c.easy);
    curl_multi_cleanup(mh);
    curl_easy_cleanup(c.easy);
    curl_slist_free_all(headers);

    if (c.refusedStatus) {
      std::string text = ErrorTextOf(c.errorBody);
      c.out.why = text.empty() ? "HTTP " + std::to_string(c.status) : text;
      // These answers would repeat with the same token, so the stream waits for a restart. Another
      // status, such as 503, is retried after the back-off.
      c.out.final = c.status == 401 || c.status == 403 || c.status == 404;
    } else if (c.broken) {
      c.out.why = "a broken frame";
    } else if (c.out.why.empty()) {
      // An interrupted transfer also lands here with CURLE_OK, so its reason reads "the stream
      // ended".
      c.out.why = result == CURLE_OK ? "the stream ended" : curl_easy_strerror(result);
    }
    return c.out;
  }

  // The worker's whole life: wait until a connection is wanted, run it, report its end, then
  // pause, reconnect or back off. It returns once `stop` is set.
  void Run() {
    long backoff = options.firstBackoffMs;
    for (;;) {
      std::string address;
      {
        std::unique_lock<std::mutex> l(m);
        // Being offline holds the worker even when a restart is asked for; a paused stream moves
        // on only with a restart.
        cv.wait(l, [&] { return stop || (!offline && (restart || !paused)); });
        if (stop) return;
        if (restart) paused = false;
        restart = false;
        // Copied under the same lock that clears `restart`, so a token change after this point
        // raises the flag again and is not missed.
        address = url;
      }
      Outcome o = RunOnce(address);
      // Set even when the connection failed, so InFlight does not wait for a database that cannot
      // be reached.
      firstAttemptOver = true;
      {
        std::lock_guard<std::mutex> l(m);
        if (stop) return;
      }
      if (o.delivered) backoff = options.firstBackoffMs;
      if (o.final) {
        Push({Item::Ended, {}, o.why});
        std::lock_guard<std::mutex> l(m);
        // A new token may have arrived while the refused connection was ending. Pausing then would
        // put off the restart it asked for.
        if (!restart) paused = true;
        continue;
      }
      Push({Item::Dropped, {}, o.why});
      if (o.reconnectNow) continue;
      std::unique_lock<std::mutex> l(m);
      // A restart ends the wait early, and the next connection follows at once.
      cv.wait_for(l, std::chrono::milliseconds(backoff), [&] { return stop || restart; });
      // With the defaults, failures in a row wait 500, 1000, 2000, 4000, 8000, 16000 and then
      // 30000 ms, as 32000 is over the cap.
      backoff = std::min(options.maxBackoffMs, backoff * 2);
    }
  }
};

// ---- one subscription: the main thread's side -------------------------------------------------

struct RealtimeDatabaseHttp::Sub {
  std::string path;
  DbChildHandlers handlers;
  DbChildTracker tracker;
  std::shared_ptr<Stream> stream;
  std::thread worker;
  // Used by the main thread alone; takes the stream out of InFlight until SetAuthToken clears it.
  bool ended = false;

  // Blocks the caller until the worker has left Run. A Sub must not be destroyed before this,
  // because destroying a std::thread that is still joinable terminates the program.
  void Stop() {
    {
      std::lock_guard<std::mutex> l(stream->m);
      stream->stop = true;
    }
    stream->Wake();
    if (worker.joinable()) worker.join();
  }
};

RealtimeDatabaseHttp::RealtimeDatabaseHttp(Engine& engine, HttpClient& http, std::string address,
                                           DbStreamOptions options)
    : RealtimeDatabase(engine), engine_(engine), http_(http), address_(std::move(address)), options_(options) {
  if (address_.empty() || address_.back() != '/') address_ += '/';
  // Must come before any worker uses libcurl, so it is done here, ahead of the first Subscribe.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  hook_ = engine_.AddFrameHook([this] { Poll(); });
  probe_ = engine_.AddBusyProbe([this] { return InFlight() > 0; });
}

RealtimeDatabaseHttp::~RealtimeDatabaseHttp() {
  alive_.reset();
  // The hook and the probe capture `this`, so they go before the state they read is taken apart.
  engine_.RemoveFrameHook(hook_);
  engine_.RemoveBusyProbe(probe_);
  for (auto& [id, httpId] : requests_) http_.Cancel(httpId);
  requests_.clear();
  for (auto& [id, s] : subs_) {
    // Raising every stop flag first lets the workers wind down side by side while the loop below
    // joins them one by one.
    std::lock_guard<std::mutex> l(s->stream->m);
    s->stream->stop = true;
  }
  for (auto& [id, s] : subs_) s->Stop();
  subs_.clear();
}

// Path "a b/c" with token "t" and key "k" gives "a%20b/c.json?auth=t&key=k" after the address;
// without a token the key follows "?" instead.
std::string RealtimeDatabaseHttp::UrlFor(const std::string& path) const {
  std::string url = address_ + DbEncodePath(path) + ".json";
  char sep = '?';
  if (!authToken_.empty()) {
    url += sep + std::string("auth=") + PercentEncode(authToken_);
    sep = '&';
  }
  if (!key_.empty()) url += sep + std::string("key=") + PercentEncode(key_);
  return url;
}

void RealtimeDatabaseHttp::RefreshToken() {
  if (!tokenSource_) return;
  std::string t = tokenSource_();
  // SetAuthToken restarts the streams, and Poll comes here each frame, so an unchanged token must
  // not get through.
  if (t != authToken_) SetAuthToken(std::move(t));
}

void RealtimeDatabaseHttp::SetAuthToken(std::string token) {
  if (!token.empty()) Log::AddSecret(token);
  authToken_ = std::move(token);
  for (auto& [id, s] : subs_) {
    {
      std::lock_guard<std::mutex> l(s->stream->m);
      // The URL and the flag change under one lock, so the worker cannot take the restart with the
      // old address.
      s->stream->url = UrlFor(s->path);
      s->stream->restart = true;
    }
    s->ended = false;
    s->stream->Wake();
  }
}

// `body` is null for a GET and is read only during this call, so Put and Patch can pass the
// address of their own parameter.
uint64_t RealtimeDatabaseHttp::Send(int method, const std::string& path, const json* body, Done done) {
  RefreshToken();
  HttpRequest req;
  req.url = UrlFor(path);
  if (method == kGet) {
    req.method = HttpMethod::Get;
  } else {
    req.method = method == kPut ? HttpMethod::PutJson : HttpMethod::PatchJson;
    // Invalid UTF-8 in a string is replaced; the default handler would throw.
    req.json = body->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  uint64_t id = nextId_++;
  uint64_t httpId = http_.Start(std::move(req), [this, id, done = std::move(done)](HttpResult r) {
    // Erased before `done` runs, so the callback sees the request as finished and may start
    // others.
    requests_.erase(id);
    if (done) done(DbResultFromHttp(r));
  });
  // Relies on the answer arriving after Start has returned; otherwise the erase above would run
  // first and this entry would stay.
  requests_[id] = httpId;
  return id;
}

uint64_t RealtimeDatabaseHttp::Get(const std::string& path, Done done) { return Send(kGet, path, nullptr, std::move(done)); }

uint64_t RealtimeDatabaseHttp::Put(const std::string& path, json value, Done done) {
  return Send(kPut, path, &value, std::move(done));
}

uint64_t RealtimeDatabaseHttp::Patch(const std::string& path, json children, Done done) {
  return Send(kPatch, path, &children, std::move(done));
}

void RealtimeDatabaseHttp::Cancel(uint64_t requestId) {
  auto it = requests_.find(requestId);
  if (it == requests_.end()) return;
  http_.Cancel(it->second);
  requests_.erase(it);
}

uint64_t RealtimeDatabaseHttp::Subscribe(const std::string& path, DbChildHandlers handlers) {
  RefreshToken();
  auto sub = std::make_unique<Sub>();
  sub->path = path;
  sub->handlers = std::move(handlers);
  sub->stream = std::make_shared<Stream>();
  sub->stream->options = options_;
  sub->stream->url = UrlFor(path);
  if (!engine_.device().IsReachable()) {
    // The worker starts anyway and waits in Run until NetworkChanged reports a route.
    sub->stream->offline = true;
    sub->stream->firstAttemptOver = true;
  }
  std::shared_ptr<Stream> stream = sub->stream;
  // The thread holds its own reference to the Stream and no pointer to this object or to the Sub.
  sub->worker = std::thread([stream] { stream->Run(); });
  uint64_t id = nextId_++;
  subs_[id] = std::move(sub);
  return id;
}

void RealtimeDatabaseHttp::Unsubscribe(uint64_t subscriptionId) {
  auto it = subs_.find(subscriptionId);
  if (it == subs_.end()) return;
  std::unique_ptr<Sub> s = std::move(it->second);
  // The entry leaves the map before the join, which is how Poll notices that the subscription is
  // gone.
  subs_.erase(it);
  s->Stop();
  // A handler may be unsubscribing its own subscription from inside Poll: the handlers are held
  // by Poll's copy, so dropping them here is safe.
}

void RealtimeDatabaseHttp::NetworkChanged(bool reachable) {
  // Requests go through the HTTP client, which fails them while there is no route.
  for (auto& [id, s] : subs_) s->stream->SetOffline(!reachable);
}

// A subscription can count twice, for its unfinished first attempt and for a filled inbox: one
// request plus one such stream gives 3.
size_t RealtimeDatabaseHttp::InFlight() const {
  size_t n = requests_.size();
  for (auto& [id, s] : subs_) {
    if (s->ended) continue;
    if (!s->stream->firstAttemptOver) ++n;
    std::lock_guard<std::mutex> l(s->stream->m);
    if (!s->stream->inbox.empty()) ++n;
  }
  return n;
}

int RealtimeDatabaseHttp::Connections(uint64_t subscriptionId) const {
  auto it = subs_.find(subscriptionId);
  return it == subs_.end() ? 0 : it->second->stream->connections.load();
}

void RealtimeDatabaseHttp::Poll() {
  RefreshToken();
  // Handlers may subscribe and unsubscribe, which changes subs_, so the loop walks a copy of the
  // ids and looks each one up again.
  std::vector<uint64_t> ids;
  for (auto& [id, s] : subs_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto it = subs_.find(id);
    if (it == subs_.end()) continue;
    std::deque<Stream::Item> items;
    {
      std::lock_guard<std::mutex> l(it->second->stream->m);
      // Takes the whole inbox in one step, so no lock is held while handlers run and the worker
      // can go on queueing.
      items.swap(it->second->stream->inbox);
    }
    for (auto& item : items) {
      it = subs_.find(id);
      if (it == subs_.end()) break;
      Sub& s = *it->second;
      if (item.kind == Stream::Item::Dropped) {
        Log::Line("Database stream dropped (" + s.path + "): " + item.why);
        continue;
      }
      if (item.kind == Stream::Item::Ended) {
        s.ended = true;
        Log::Line("Database stream ended (" + s.path + "): " + item.why);
        // Called through a copy, since the handler may unsubscribe and so destroy the Sub that
        // holds the original.
        if (auto f = s.handlers.cancelled) f(item.why);
        continue;
      }
      if (item.kind != Stream::Item::Frame) continue;
      const auto& f = item.frame;
      if (f.event == "cancel") {
        s.ended = true;
        std::string why = f.data.empty() || f.data == "null" ? "cancelled" : f.data;
        if (auto h = s.handlers.cancelled) h(why);
        continue;
      }
      if (f.event != "put" && f.event != "patch") continue;  // keep-alive, auth_revoked, unknown
      json body;
      if (!ParseDbJson(f.data, body)) {
        Log::Line("Database stream (" + s.path + "): a frame that is not JSON was ignored");
        continue;
      }
      std::vector<DbChildEvent> events;
      // The tracker takes in the whole frame before the first handler runs, so leaving the event
      // loop early does not leave it half updated.
      if (!s.tracker.Apply(f.event, body, events)) {
        Log::Line("Database stream (" + s.path + "): a malformed frame was ignored");
        continue;
      }
      DbChildHandlers h = s.handlers;  // a handler may unsubscribe while it runs
      for (auto& e : events) {
        if (subs_.find(id) == subs_.end()) break;
        switch (e.kind) {
          case DbChildEvent::Kind::Added:
            if (h.added) h.added(e.key, e.value);
            break;
          case DbChildEvent::Kind::Changed:
            if (h.changed) h.changed(e.key, e.value);
            break;
          case DbChildEvent::Kind::Removed:
            if (h.removed) h.removed(e.key);
            break;
        }
      }
    }
  }
}

}  // namespace eng::net
