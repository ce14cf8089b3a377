// The pieces of a database subscription that need no network: the event-stream reader that turns
// the bytes of a streaming GET into frames, and the local copy of the listened subtree that turns
// "put" and "patch" frames into child added / changed / removed events.
//
// Both read outside input: every malformed frame is refused as a whole (the copy stays as it was),
// a frame larger than the cap ends the stream, and JSON nested deeper than kMaxDbJsonDepth is not
// parsed at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng::net {

inline constexpr int kMaxDbJsonDepth = 64;

// Parses `text` as JSON unless it nests deeper than kMaxDbJsonDepth or does not parse; false then.
bool ParseDbJson(std::string_view text, nlohmann::json& out);

struct DbStreamFrame {
  std::string event;  // "put", "patch", "keep-alive", "cancel", "auth_revoked", ...
  std::string data;   // the data lines joined by "\n"
};

// Reads "event: name\ndata: text\n\n" frames (lines may end in LF, CRLF or CR; lines starting with
// ":" are comments; one blank after the colon is dropped, as the event-stream format says).
class DbEventStreamParser {
 public:
  explicit DbEventStreamParser(size_t maxFrameBytes = size_t(1) << 20) : max_(maxFrameBytes) {}
  // Appends the frames completed by `bytes` to `out`. False once a frame (or a line) grew past the
  // cap: the stream is then broken and every later call is refused too, until Reset.
  bool Feed(std::string_view bytes, std::vector<DbStreamFrame>& out);
  void Reset();
  bool broken() const { return broken_; }

 private:
  void Line(std::string_view line, std::vector<DbStreamFrame>& out);
  size_t max_;
  std::string line_;
  DbStreamFrame frame_;
  bool hasData_ = false;
  bool lastWasCR_ = false;
  bool broken_ = false;
};

struct DbChildEvent {
  enum class Kind { Added, Changed, Removed };
  Kind kind;
  std::string key;
  nlohmann::json value;  // the child's new value (null for Removed)
  bool operator==(const DbChildEvent&) const = default;
};

// The local copy of one listened path's children. Values are kept as the database keeps them:
// nulls and empty objects vanish, so a child set to null or emptied is removed.
//   put  "/"        the whole subtree: compared with the copy, so after a reconnect only what changed
//                   while away is reported (no second "added" for a child already known)
//   put  "/k"       null: k removed; k new: added; otherwise changed (nothing when equal)
//   put  "/k/..."   k changed (added when it was new, removed when it became empty)
//   patch "/"       each named child as "put /child"
//   patch "/k..."   each named child set under k; one event for k
class DbChildTracker {
 public:
  // Applies the decoded data of one "put" or "patch" frame ({"path": "/...", "data": ...}). False
  // when the frame is malformed (no path, a path not starting with "/", a patch without an object,
  // another event name): nothing changes and nothing is reported.
  bool Apply(const std::string& event, const nlohmann::json& body, std::vector<DbChildEvent>& out);
  const nlohmann::json& children() const { return copy_; }  // always an object
  void Clear() { copy_ = nlohmann::json::object(); }

 private:
  void SetChild(const std::string& key, nlohmann::json value, std::vector<DbChildEvent>& out);
  nlohmann::json copy_ = nlohmann::json::object();
};

// Drops nulls and empty objects, recursively; the value itself becomes null when nothing is left.
void NormalizeDbValue(nlohmann::json& v);
// Sets `value` at the levels under `node` (an object is made where needed; null erases).
void SetDbValueAt(nlohmann::json& node, const std::vector<std::string>& levels, size_t from, nlohmann::json value);

}  // namespace eng::net
