/*
 * Plays the database in memory, so code can be run against it without a network. Requests wait in
 * pending_ until the frame hook calls Deliver, which refuses them or applies them to tree_. A
 * write makes Notify queue event-stream text in frames_, and RunFrames sends that text through a
 * parser and a tracker per subscription to the handlers. Set skips the request queue and changes
 * the tree at once, but its events still wait for RunFrames. It all works on one set of queues
 * without locks, so it belongs on one thread.
 */
#include "RealtimeDatabaseLoopback.h"

#include "platform/engine/Engine.h"

namespace eng::net {

using nlohmann::json;

namespace {

// Joins the levels from index `from` on: {"a","b","c"} from 1 gives "b/c", and from 3 gives an
// empty string.
std::string Join(const std::vector<std::string>& levels, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < levels.size(); ++i) {
    if (!out.empty()) out.push_back('/');
    out += levels[i];
  }
  return out;
}

// Compares whole levels, so {"ab"} does not start with {"a"}. Equal lists match, and an empty
// prefix matches everything.
bool StartsWith(const std::vector<std::string>& a, const std::vector<std::string>& prefix) {
  if (prefix.size() > a.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (a[i] != prefix[i]) return false;
  return true;
}

// Returns a pointer into the tree, good until the next write, or nullptr when a level is absent or
// lies below something that is not an object. No levels means the tree itself.
const json* Find(const json& tree, const std::vector<std::string>& levels) {
  const json* node = &tree;
  for (const auto& l : levels) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(l);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

}  // namespace

LoopbackDatabase::LoopbackDatabase(Engine& engine) : RealtimeDatabase(engine), engine_(engine) {
  hook_ = engine_.AddFrameHook([this] { Deliver(); });
  probe_ = engine_.AddBusyProbe([this] { return InFlight() > 0; });
}

LoopbackDatabase::~LoopbackDatabase() {
  alive_.reset();
  engine_.RemoveFrameHook(hook_);
  engine_.RemoveBusyProbe(probe_);
}

json LoopbackDatabase::At(const std::string& path) const {
  const json* n = Find(tree_, DbPathLevels(path));
  return n ? *n : json(nullptr);
}

void LoopbackDatabase::Set(const std::string& path, json value) {
  Apply({"PUT", Join(DbPathLevels(path)), std::move(value), {}});
}

// An empty method matches all methods and an empty prefix all paths. The prefix is brought to the
// same form as the queued paths, so extra slashes make no difference; nullopt leaves the request
// to the next rule.
void LoopbackDatabase::Refuse(std::string method, std::string prefix, long status, std::string error) {
  refusals_.push_back([method, prefix = Join(DbPathLevels(prefix)), status, error](const Op& op) -> std::optional<DbResult> {
    if (!method.empty() && method != op.method) return std::nullopt;
    if (op.path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return DbResult::Failure(status, error);
  });
}

uint64_t LoopbackDatabase::Start(Op op, Done done) {
  op.path = Join(DbPathLevels(op.path));
  // Records the token as it was when the request was made, not when it is delivered.
  op.auth = authToken_;
  uint64_t id = nextId_++;
  pending_.push_back({id, std::move(op), std::move(done)});
  return id;
}

uint64_t LoopbackDatabase::Get(const std::string& path, Done done) { return Start({"GET", path, nullptr, {}}, std::move(done)); }
uint64_t LoopbackDatabase::Put(const std::string& path, json value, Done done) {
  return Start({"PUT", path, std::move(value), {}}, std::move(done));
}
uint64_t LoopbackDatabase::Patch(const std::string& path, json children, Done done) {
  return Start({"PATCH", path, std::move(children), {}}, std::move(done));
}

void LoopbackDatabase::Cancel(uint64_t requestId) {
  std::erase_if(pending_, [&](const Pending& p) { return p.id == requestId; });
}

DbResult LoopbackDatabase::Apply(const Op& op) {
  auto levels = DbPathLevels(op.path);
  if (op.method == "GET") {
    const json* n = Find(tree_, levels);
    return DbResult::Success(n ? *n : json(nullptr));
  }
  if (op.method == "PATCH") {
    if (!op.value.is_object()) return DbResult::Failure(400, "Invalid data; couldn't parse JSON object");
    auto at = levels;
    // Adds a last level that the loop overwrites with each key: a patch at "a" with {"x":1,"y":2}
    // writes a/x and then a/y, leaving other children of "a" alone.
    at.emplace_back();
    for (auto& [k, v] : op.value.items()) {
      at.back() = k;
      SetDbValueAt(tree_, at, 0, v);
    }
  } else {
    SetDbValueAt(tree_, levels, 0, op.value);
  }
  NormalizeDbValue(tree_);
  // Comes after the tree is changed, because Snapshot reads the new state from it.
  Notify(levels, op.method == "PATCH" ? "patch" : "put", op.value);
  return DbResult::Success(op.value);
}

// For a listener at "a", a write to "a/b" is sent with path "/b" and a write to "a" itself with
// path "/". For a listener at "a/b/c", a write to "a/b" sends a fresh snapshot, and a write beside
// it sends nothing.
void LoopbackDatabase::Notify(const std::vector<std::string>& written, const std::string& event, const json& value) {
  for (auto& [id, s] : subs_) {
    if (StartsWith(written, s.levels)) {
      QueueFrame(id, event, {{"path", "/" + Join(written, s.levels.size())}, {"data", value}});
    } else if (StartsWith(s.levels, written)) {
      Snapshot(id);  // a write above the listened path replaces all of it
    }
  }
}

void LoopbackDatabase::QueueFrame(uint64_t sub, const std::string& event, const json& body) {
  // The blank line closes the frame. One data line is enough because dump() without indentation
  // escapes line breaks inside strings.
  frames_.emplace_back(sub, "event: " + event + "\ndata: " + body.dump() + "\n\n");
}

void LoopbackDatabase::Snapshot(uint64_t sub) {
  const json* n = Find(tree_, subs_.at(sub).levels);
  QueueFrame(sub, "put", {{"path", "/"}, {"data", n ? *n : json(nullptr)}});
}

uint64_t LoopbackDatabase::Subscribe(const std::string& path, DbChildHandlers handlers) {
  uint64_t id = nextId_++;
  subs_[id] = Sub{DbPathLevels(path), std::move(handlers), DbEventStreamParser(), DbChildTracker()};
  // Needs the entry made above. It only queues the frame, so no handler runs inside Subscribe.
  Snapshot(id);
  return id;
}

void LoopbackDatabase::Unsubscribe(uint64_t subscriptionId) {
  subs_.erase(subscriptionId);
  std::erase_if(frames_, [&](const auto& f) { return f.first == subscriptionId; });
}

// Regaining the route brings every stream back with a fresh copy of its subtree.
void LoopbackDatabase::NetworkChanged(bool reachable) {
  if (reachable) ReconnectStreams();
}

void LoopbackDatabase::ReconnectStreams() {
  for (auto& [id, s] : subs_) {
    // Drops any half-received frame but keeps the tracker, so the snapshot is compared with what
    // was already reported.
    s.parser.Reset();
    Snapshot(id);
  }
}

// The bytes need not be a whole frame. Chunks for an id that is not subscribed are dropped in
// RunFrames.
void LoopbackDatabase::FeedStream(uint64_t subscriptionId, const std::string& bytes) {
  frames_.emplace_back(subscriptionId, bytes);
}

// Lets one batch through a hold. Requests that its callbacks start stay pending.
void LoopbackDatabase::ReleaseAll() {
  bool held = hold_;
  hold_ = false;
  Deliver();
  hold_ = held;
}

void LoopbackDatabase::Deliver() {
  if (!hold_) {
    // Callbacks may start requests, so the batch is moved out first and new ones wait for the next
    // Deliver.
    auto now = std::move(pending_);
    pending_.clear();
    for (auto& p : now) {
      std::optional<DbResult> r;
      // The first source to give a result wins: no route, then the gate, then the refusals in the
      // order they were added. The tree is touched only if none did.
      if (!engine_.device().IsReachable()) r = DbResult::Failure(0, "the network is unreachable");
      if (!r && gate_) r = gate_(p.op);
      for (auto& refuse : refusals_)
        if (!r) r = refuse(p.op);
      if (!r) r = Apply(p.op);
      // Recorded before the callback, refused or not, so the callback already finds its own
      // request in ops_.
      ops_.push_back(p.op);
      if (p.done) p.done(std::move(*r));
    }
  }
  // Runs even under a hold, which stops requests but not stream frames. Events of this batch's
  // writes therefore follow all of its callbacks.
  RunFrames();
}

void LoopbackDatabase::RunFrames() {
  // Frames that handlers queue while this runs are delivered in the same call.
  while (!frames_.empty()) {
    auto [id, bytes] = std::move(frames_.front());
    frames_.pop_front();
    auto it = subs_.find(id);
    if (it == subs_.end()) continue;
    std::vector<DbStreamFrame> frames;
    it->second.parser.Feed(bytes, frames);
    for (auto& f : frames) {
      // Looked up again for each frame, because a handler may have removed the subscription along
      // with its parser and tracker.
      it = subs_.find(id);
      if (it == subs_.end()) break;
      if (f.event == "cancel") {
        if (auto h = it->second.handlers.cancelled) h(f.data);
        continue;
      }
      json body;
      if (!ParseDbJson(f.data, body)) continue;
      std::vector<DbChildEvent> events;
      if (!it->second.tracker.Apply(f.event, body, events)) continue;
      // The copy keeps the handlers alive if one of them unsubscribes while it runs; the check in
      // the loop then drops the remaining events.
      DbChildHandlers h = it->second.handlers;
      for (auto& e : events) {
        if (subs_.find(id) == subs_.end()) break;
        if (e.kind == DbChildEvent::Kind::Added && h.added) h.added(e.key, e.value);
        if (e.kind == DbChildEvent::Kind::Changed && h.changed) h.changed(e.key, e.value);
        if (e.kind == DbChildEvent::Kind::Removed && h.removed) h.removed(e.key);
      }
    }
  }
}

}  // namespace eng::net
