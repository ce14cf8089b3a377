// The realtime JSON database client: reads and writes of JSON at a path, and subscriptions that
// report the children of a path as they are added, changed and removed.
//
// A path is a list of levels joined by "/" ("Player/LUDO000001/Coin Transfer Hestory/Send"); the
// levels are sent percent-encoded, so a level may hold blanks and other characters but not "/".
// An empty path is the root.
//
// Every callback runs on the main thread, from the client's frame hook, never inside the call that
// started it. A request can be cancelled (its callback then never runs); a subscription ends with
// Unsubscribe (its handlers never run again, even for events already received). Destroying the
// client drops every request and subscription without calling anything.
//
//   auto& db = net::RealtimeDatabase::Current();
//   db.Get("depnumber/settings", [](net::DbResult r) {
//     if (!r.ok) { Log::Line(r.error); return; }
//     ...r.data...
//   });
//   uint64_t sub = db.Subscribe("Player/" + id + "/Coin Transfer Hestory/Received",
//                               {.added = [](const std::string& key, const nlohmann::json& v) {...}});
//
// Child events follow a local copy of the listened subtree: on first connect every child present
// is reported as added; after a reconnect the fresh snapshot is compared with the copy, so children
// already reported are not reported as added again (only what changed while away is reported).
//
// One client exists per engine: the real RealtimeDatabaseHttp in the program (REST on the engine's
// HttpClient, streams on a worker thread), LoopbackDatabase (RealtimeDatabaseLoopback.h) in unit
// tests. Current() is the running engine's client, the last one made and not yet destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Task.h"

namespace eng {
class Engine;
}

namespace eng::net {

// The outcome of one request.
//   ok       the database answered 200-299; `data` is the JSON it sent (null for an empty place)
//   status   the HTTP status (0: no answer arrived, network error or cancelled by a time-out)
//   error    why it failed: the database's {"error": "..."} text, the network error, or
//            "HTTP <status>"; empty when ok
struct DbResult {
  bool ok = false;
  long status = 0;
  std::string error;
  nlohmann::json data;

  static DbResult Success(nlohmann::json data, long status = 200);
  static DbResult Failure(long status, std::string error);
};

// What a subscription reports; any handler may be left empty.
struct DbChildHandlers {
  std::function<void(const std::string& key, const nlohmann::json& value)> added = nullptr;
  std::function<void(const std::string& key, const nlohmann::json& value)> changed = nullptr;
  std::function<void(const std::string& key)> removed = nullptr;
  // The database ended the stream for good ("cancel": for example permission denied); the
  // subscription stays registered but is not reconnected.
  std::function<void(const std::string& reason)> cancelled = nullptr;
};

// Splits "a/b/c" into its levels (empty levels dropped) and joins them back, each percent-encoded.
std::vector<std::string> DbPathLevels(const std::string& path);
std::string DbEncodePath(const std::string& path);

class RealtimeDatabase {
 public:
  using Done = std::function<void(DbResult)>;

  explicit RealtimeDatabase(Engine& engine);  // becomes that engine's client
  virtual ~RealtimeDatabase();
  RealtimeDatabase(const RealtimeDatabase&) = delete;
  RealtimeDatabase& operator=(const RealtimeDatabase&) = delete;

  static RealtimeDatabase* CurrentOrNull();
  static RealtimeDatabase& Current();  // throws std::logic_error without one

  // --- requests (callback form) -----------------------------------------------------------
  // Each returns a request id for Cancel. `done` runs once, on the main thread, later.
  virtual uint64_t Get(const std::string& path, Done done) = 0;
  // Replaces the value at the path (null deletes it); the answer echoes what was stored.
  virtual uint64_t Put(const std::string& path, nlohmann::json value, Done done) = 0;
  // Replaces each named child of the object `children` under the path, keeps the others.
  virtual uint64_t Patch(const std::string& path, nlohmann::json children, Done done) = 0;
  virtual void Cancel(uint64_t requestId) = 0;

  // --- requests (to co_await from a component's task) ------------------------------------------
  // The request belongs to the Reply: dropping the Reply before the answer cancels it.
  Reply<DbResult> GetReply(const std::string& path);
  Reply<DbResult> PutReply(const std::string& path, nlohmann::json value);
  Reply<DbResult> PatchReply(const std::string& path, nlohmann::json children);

  // --- subscriptions ----------------------------------------------------------------------
  virtual uint64_t Subscribe(const std::string& path, DbChildHandlers handlers) = 0;
  virtual void Unsubscribe(uint64_t subscriptionId) = 0;

  // --- identity -----------------------------------------------------------------------------
  // The player's session token, sent as `auth=` on every request and stream (empty: none).
  // Open streams reconnect with the new token. Never logged.
  virtual void SetAuthToken(std::string token) { authToken_ = std::move(token); }
  const std::string& authToken() const { return authToken_; }

  // Requests started and not yet answered, streams on their first connection that has neither
  // delivered a frame nor ended, and events received but not yet handed over (automation's net-idle).
  virtual size_t InFlight() const = 0;

 protected:
  // The engine's device lost (false) or regained (true) its internet route: an implementation
  // drops its streams while there is none and fails its requests, and opens the streams again.
  virtual void NetworkChanged(bool /*reachable*/) {}
  std::string authToken_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

 private:
  template <class F>
  Reply<DbResult> AsReply(F start);
  struct Clients;
  std::weak_ptr<Clients> clients_;
  Engine* engine_ = nullptr;
  int reachHandler_ = 0;
};

}  // namespace eng::net
