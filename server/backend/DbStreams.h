// The event streams of the realtime database: who listens where, and the frames each listener is
// sent when a write under (or above) its path has been committed.
//
// A listener is an open HTTP stream on one of the server's I/O threads plus the path it listens
// at. The listeners of each I/O thread are kept in that thread's own index (ordered by path) and
// touched only by that thread, so neither publishing nor delivering takes a lock: a write's event
// is posted to every I/O thread, and each finds its listeners by the event's path and pushes the
// frame into their streams. A stream whose reader lags too far is closed by the stream itself,
// so a slow reader costs its own buffer and never holds up the writer or the other listeners.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "DbPath.h"
#include "Http.h"

namespace korvala::db {

// One committed change: "put" (replace the value at `path`) or "patch" (replace the named
// children of `path`), with the stored form of its data.
struct Event {
  std::string kind;
  Path path;
  nlohmann::json data;
};

// "event: <name>\ndata: <json>\n\n".
std::string Frame(const std::string& name, const nlohmann::json& data);

// The frame a listener at `listen` is sent for `event`, or nothing when the event does not touch
// what it listens to. Paths in frames are relative to the listened path.
std::optional<std::pair<std::string, nlohmann::json>> EventFor(const Path& listen, const Event& event);

struct OwnerCounts {
  std::mutex mutex;
  std::unordered_map<std::string, std::size_t> count;
};

class Streams {
 public:
  // At most `maxStreams` open in all and `maxPerOwner` for one owner (a player; the operator's
  // streams have an empty owner and count only toward the whole).
  Streams(http::Server& server, std::chrono::milliseconds keepAlive, std::size_t maxStreams, std::size_t maxPerOwner);
  ~Streams();

  // For a handler that opens a stream at `path`: the stream's start, whose `opened` registers the
  // listener and then sends the first "put" with `initial()` (read after registering, so that no
  // commit between the read and the registration is missed). nullptr when too many are open.
  std::shared_ptr<http::StreamStart> Start(Path path, const std::string& owner, std::size_t maxUnsentBytes,
                                           std::function<nlohmann::json()> initial);

  // From any thread, after the change is committed.
  void Publish(Event event);
  // Ends every stream of `owner` with a "cancel" frame (a player who may no longer read).
  void Cancel(const std::string& owner, const std::string& why);

  std::size_t Open() const { return open_.load(); }

 private:
  struct Listener {
    Path path;
    std::string key;  // Join(path)
    std::string owner;
    // Set while it holds a place in its owner's count (shared: a listener may outlive this object
    // in a connection that never opened).
    std::shared_ptr<OwnerCounts> counted;
    ~Listener();
    std::shared_ptr<http::Stream> stream;
    bool listed = false;
    std::multimap<std::string, std::shared_ptr<Listener>>::iterator at;
  };
  using Index = std::multimap<std::string, std::shared_ptr<Listener>>;
  void Deliver(std::size_t context, const Event& event);
  void KeepAlive(std::size_t context);
  void Remove(const std::shared_ptr<Listener>& listener);
  static void Release(Listener& listener);

  http::Server& server_;
  std::size_t maxStreams_;
  std::size_t maxPerOwner_;
  std::shared_ptr<OwnerCounts> owners_;  // open or opening streams per owner
  std::vector<Index> byContext_;  // each touched only by its own I/O thread
  std::atomic<std::size_t> open_{0};
};

}  // namespace korvala::db
