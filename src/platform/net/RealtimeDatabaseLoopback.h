// An in-memory database for unit tests of the callers: one JSON tree, requests answered in the
// frame after the call (from an engine frame hook, as the real client), and subscriptions fed by
// the same event-stream frames a server sends ("put /" with the subtree on subscribing and on a
// simulated reconnect, then "put"/"patch" relative to the listened path for each write), read by
// the same reader and local copy as the real client's streams.
//
// A gate lets a test refuse requests (a rule, a network error) or look at them; what it refuses
// changes nothing.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RealtimeDatabase.h"
#include "RealtimeDatabaseStream.h"

namespace eng::net {

class LoopbackDatabase : public RealtimeDatabase {
 public:
  struct Op {
    std::string method;  // "GET", "PUT", "PATCH"
    std::string path;    // levels joined by "/", no leading or trailing "/"
    nlohmann::json value;
    std::string auth;    // the token the request carried
  };

  explicit LoopbackDatabase(Engine& engine);
  ~LoopbackDatabase() override;

  uint64_t Get(const std::string& path, Done done) override;
  uint64_t Put(const std::string& path, nlohmann::json value, Done done) override;
  uint64_t Patch(const std::string& path, nlohmann::json children, Done done) override;
  void Cancel(uint64_t requestId) override;
  uint64_t Subscribe(const std::string& path, DbChildHandlers handlers) override;
  void Unsubscribe(uint64_t subscriptionId) override;
  size_t InFlight() const override { return pending_.size() + frames_.size(); }

  // --- the tree -----------------------------------------------------------------------------
  const nlohmann::json& Tree() const { return tree_; }
  nlohmann::json At(const std::string& path) const;  // null when absent
  // Writes directly, as another device would: the subscriptions see it in the next frame.
  void Set(const std::string& path, nlohmann::json value);

  // --- failures -------------------------------------------------------------------------------
  // Called for every request when it is answered; a result it returns is the answer, and the
  // request changes nothing.
  void SetGate(std::function<std::optional<DbResult>(const Op&)> gate) { gate_ = std::move(gate); }
  // Shorthand: refuse every request of `method` ("" = any) to a path starting with `prefix`.
  void Refuse(std::string method, std::string prefix, long status = 401, std::string error = "Permission denied");
  // Requests stay unanswered while held, until released.
  void Hold(bool on) { hold_ = on; }
  void ReleaseAll();

  // --- streams --------------------------------------------------------------------------------
  // Every subscription's stream drops and reconnects: each gets a fresh "put /" of its subtree.
  void ReconnectStreams();
  // Sends raw event-stream bytes to a subscription, as if the server had sent them.
  void FeedStream(uint64_t subscriptionId, const std::string& bytes);
  size_t Subscriptions() const { return subs_.size(); }

  const std::vector<Op>& ops() const { return ops_; }
  void ClearOps() { ops_.clear(); }

 protected:
  // While the device has no internet route every request fails (status 0); when it comes back
  // every stream reconnects.
  void NetworkChanged(bool reachable) override;

 private:
  struct Pending {
    uint64_t id;
    Op op;
    Done done;
  };
  struct Sub {
    std::vector<std::string> levels;
    DbChildHandlers handlers;
    DbEventStreamParser parser;
    DbChildTracker tracker;
  };
  uint64_t Start(Op op, Done done);
  void Deliver();
  DbResult Apply(const Op& op);
  void Notify(const std::vector<std::string>& written, const std::string& event, const nlohmann::json& value);
  void QueueFrame(uint64_t sub, const std::string& event, const nlohmann::json& body);
  void Snapshot(uint64_t sub);
  void RunFrames();

  Engine& engine_;
  nlohmann::json tree_;
  std::function<std::optional<DbResult>(const Op&)> gate_;
  std::vector<std::function<std::optional<DbResult>(const Op&)>> refusals_;
  std::vector<Pending> pending_;
  std::deque<std::pair<uint64_t, std::string>> frames_;  // bytes for a subscription
  std::map<uint64_t, Sub> subs_;
  std::vector<Op> ops_;
  bool hold_ = false;
  uint64_t nextId_ = 1;
  int hook_ = 0, probe_ = 0;
};

}  // namespace eng::net
