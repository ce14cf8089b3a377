#include "DbStreams.h"

#include <unordered_map>

namespace korvala::db {

namespace {

using nlohmann::json;

bool StartsWith(const Path& path, const Path& prefix) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (path[i] != prefix[i]) return false;
  return true;
}

// The value at `rest` (levels from `from`) inside `value`; null when absent.
json Below(const json& value, const Path& rest, std::size_t from) {
  const json* at = &value;
  for (std::size_t i = from; i < rest.size(); ++i) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(rest[i]);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return *at;
}

}  // namespace

std::string Frame(const std::string& name, const json& data) {
  return "event: " + name + "\ndata: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

std::optional<std::pair<std::string, json>> EventFor(const Path& listen, const Event& event) {
  if (StartsWith(event.path, listen)) {
    // At or under the listened path: the same change, its path made relative.
    Path relative(event.path.begin() + static_cast<std::ptrdiff_t>(listen.size()), event.path.end());
    return std::make_pair(event.kind, json{{"path", EventPath(relative)}, {"data", event.data}});
  }
  if (!StartsWith(listen, event.path)) return std::nullopt;
  // Above the listened path: the listener sees its own value replaced.
  std::size_t below = event.path.size();
  if (event.kind == "patch") {
    if (!event.data.is_object() || !event.data.contains(listen[below])) return std::nullopt;
    return std::make_pair(std::string("put"), json{{"path", "/"}, {"data", Below(event.data[listen[below]], listen, below + 1)}});
  }
  return std::make_pair(std::string("put"), json{{"path", "/"}, {"data", Below(event.data, listen, below)}});
}

Streams::Streams(http::Server& server, std::chrono::milliseconds keepAlive, std::size_t maxStreams,
                 std::size_t maxPerOwner)
    : server_(server),
      maxStreams_(maxStreams),
      maxPerOwner_(maxPerOwner),
      owners_(std::make_shared<OwnerCounts>()),
      byContext_(server.IoThreadCount()) {
  server_.EveryOnEachThread(keepAlive, [this](std::size_t context) { KeepAlive(context); });
}

Streams::~Streams() {
  // The I/O threads have ended: break the listener <-> stream links so both go.
  for (auto& index : byContext_) {
    for (auto& [key, listener] : index) listener->stream.reset();
    index.clear();
  }
}

std::shared_ptr<http::StreamStart> Streams::Start(Path path, const std::string& owner, std::size_t maxUnsentBytes,
                                                  std::function<json()> initial) {
  if (open_.load() >= maxStreams_) return nullptr;
  auto listener = std::make_shared<Listener>();
  if (!owner.empty()) {
    std::lock_guard<std::mutex> lock(owners_->mutex);
    std::size_t& count = owners_->count[owner];
    if (count >= maxPerOwner_) return nullptr;
    ++count;
    listener->owner = owner;
    listener->counted = owners_;
  }
  listener->key = Join(path);
  listener->path = std::move(path);
  auto start = std::make_shared<http::StreamStart>();
  start->maxUnsentBytes = maxUnsentBytes;
  start->opened = [this, listener, initial = std::move(initial)](const std::shared_ptr<http::Stream>& stream) {
    listener->stream = stream;
    Index& index = byContext_[stream->Context()];
    listener->at = index.emplace(listener->key, listener);
    listener->listed = true;
    open_.fetch_add(1);
    stream->Push(Frame("put", json{{"path", "/"}, {"data", initial()}}));
  };
  // The stream's own record holds this callback; the listener is dropped from the index here,
  // which also ends the listener's hold on the stream.
  std::weak_ptr<Listener> weak = listener;
  start->closed = [this, weak] {
    if (auto l = weak.lock()) Remove(l);
  };

  return start;
}

void Streams::Release(Listener& listener) {
  if (!listener.counted) return;
  OwnerCounts& owners = *listener.counted;
  {
    std::lock_guard<std::mutex> lock(owners.mutex);
    auto it = owners.count.find(listener.owner);
    if (it != owners.count.end() && --it->second == 0) owners.count.erase(it);
  }
  listener.counted.reset();
}

Streams::Listener::~Listener() {
  // A stream that never opened (its connection went first) gives its owner's place back here.
  Release(*this);
}

void Streams::Remove(const std::shared_ptr<Listener>& listener) {
  Release(*listener);
  if (listener->listed) {
    byContext_[listener->stream->Context()].erase(listener->at);
    listener->listed = false;
    open_.fetch_sub(1);
  }
  listener->stream.reset();
}

void Streams::Publish(Event event) {
  auto shared = std::make_shared<const Event>(std::move(event));
  for (std::size_t i = 0; i < byContext_.size(); ++i)
    server_.Post(i, [this, i, shared] { Deliver(i, *shared); });
}

void Streams::Cancel(const std::string& owner, const std::string& why) {
  if (owner.empty()) return;
  for (std::size_t i = 0; i < byContext_.size(); ++i) {
    server_.Post(i, [this, i, owner, why] {
      const std::string frame = Frame("cancel", why);
      for (auto& [key, listener] : byContext_[i]) {
        if (listener->owner != owner || !listener->stream || !listener->stream->IsOpen()) continue;
        listener->stream->Push(frame);
        listener->stream->CloseWhenSent();
      }
    });
  }
}

void Streams::Deliver(std::size_t context, const Event& event) {
  Index& index = byContext_[context];
  if (index.empty()) return;
  // Listeners at the same path get the same bytes: each frame is made once per path.
  std::vector<std::shared_ptr<Listener>> touched;
  // At the event's path and at each of its ancestors.
  Path prefix;
  for (std::size_t n = 0; n <= event.path.size(); ++n) {
    if (n > 0) prefix.push_back(event.path[n - 1]);
    auto [from, to] = index.equal_range(Join(prefix));
    for (auto it = from; it != to; ++it) touched.push_back(it->second);
  }
  // Under the event's path: keys from "p/" up to (not including) "p0" ('0' follows '/').
  std::string key = Join(event.path);
  auto from = key.empty() ? index.begin() : index.lower_bound(key + "/");
  auto to = key.empty() ? index.end() : index.lower_bound(key + "0");
  for (auto it = from; it != to; ++it)
    if (!key.empty() || !it->first.empty()) touched.push_back(it->second);

  std::unordered_map<std::string, std::string> frames;  // listened key -> frame
  for (const auto& listener : touched) {
    if (!listener->stream || !listener->stream->IsOpen()) continue;
    auto found = frames.find(listener->key);
    if (found == frames.end()) {
      auto change = EventFor(listener->path, event);
      found = frames.emplace(listener->key, change ? Frame(change->first, change->second) : std::string()).first;
    }
    if (!found->second.empty()) listener->stream->Push(found->second);
  }
}

void Streams::KeepAlive(std::size_t context) {
  static const std::string frame = Frame("keep-alive", nullptr);
  std::vector<std::shared_ptr<Listener>> all;
  all.reserve(byContext_[context].size());
  for (auto& [key, listener] : byContext_[context]) all.push_back(listener);
  for (const auto& listener : all)
    if (listener->stream && listener->stream->IsOpen()) listener->stream->Push(frame);
}

}  // namespace korvala::db
