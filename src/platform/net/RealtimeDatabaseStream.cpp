/*
 * Turns streamed bytes into child events in three stages. The parser cuts bytes into frames,
 * ParseDbJson decodes text under a depth limit, and the tracker applies a decoded body to its
 * copy. Path edits and normalizing are free functions over plain JSON. The tracker's differences
 * all pass through SetChild, which alone decides between added, changed, removed and silence.
 */
#include "RealtimeDatabaseStream.h"

#include "RealtimeDatabase.h"

namespace eng::net {

using nlohmann::json;

namespace {

// The deepest nesting of arrays and objects in a JSON text, strings skipped, without parsing.
int NestingDepth(std::string_view text) {
  // Counts brackets only, so "[{}]" gives 2. Brackets need not match, since the result is just a
  // bound checked before the parser runs.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

// An empty array is not empty in this sense: it stays as a value.
bool IsEmptyValue(const json& v) { return v.is_null() || (v.is_object() && v.empty()); }

}  // namespace

// Empty segments are skipped, so "/a//b/" gives {"a", "b"} and "/" gives no levels at all, which
// Apply takes as the whole subtree.
std::vector<std::string> DbPathLevels(const std::string& path) {
  std::vector<std::string> levels;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) levels.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return levels;
}

bool ParseDbJson(std::string_view text, json& out) {
  if (NestingDepth(text) > kMaxDbJsonDepth) return false;
  // The last argument turns exceptions off: a syntax error yields a discarded value, and `out` is
  // then left untouched.
  json parsed = json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return false;
  out = std::move(parsed);
  return true;
}

// ---- the event-stream reader ------------------------------------------------------------------

bool DbEventStreamParser::Feed(std::string_view bytes, std::vector<DbStreamFrame>& out) {
  if (broken_) return false;
  for (char c : bytes) {
    // The flag is a member because the CR and LF of one line end can arrive in two separate calls.
    if (c == '\n' && lastWasCR_) {  // the LF of a CRLF: the line already ended at the CR
      lastWasCR_ = false;
      continue;
    }
    lastWasCR_ = c == '\r';
    if (c == '\n' || c == '\r') {
      Line(line_, out);
      line_.clear();
      if (broken_) return false;
      continue;
    }
    line_.push_back(c);
    // The unfinished line counts together with the data already gathered. With a cap of 10, 6
    // bytes of data and a 5-byte line break the stream, so a line that never ends cannot grow
    // without limit.
    if (line_.size() + frame_.data.size() > max_) {
      broken_ = true;
      return false;
    }
  }
  return true;
}

void DbEventStreamParser::Line(std::string_view line, std::vector<DbStreamFrame>& out) {
  if (line.empty()) {
    // A blank line ends a frame. Repeated blank lines, or one after comments only, emit nothing.
    if (hasData_ || !frame_.event.empty()) out.push_back(std::move(frame_));
    frame_ = {};
    hasData_ = false;
    return;
  }
  if (line.front() == ':') return;  // a comment
  // Without a colon the whole line is the field name and the value is empty.
  auto colon = line.find(':');
  std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "event") {
    frame_.event.assign(value);
  } else if (field == "data") {
    // Tests hasData_ rather than the text, so an empty first data line still gets its newline: ""
    // then "b" gives "\nb".
    if (hasData_) frame_.data.push_back('\n');
    frame_.data.append(value);
    hasData_ = true;
  }
  // "id", "retry" and unknown fields are not used by the database.
  if (frame_.data.size() + frame_.event.size() > max_) broken_ = true;
}

void DbEventStreamParser::Reset() {
  line_.clear();
  frame_ = {};
  hasData_ = lastWasCR_ = broken_ = false;
}

// ---- values -------------------------------------------------------------------------------------

void NormalizeDbValue(json& v) {
  if (!v.is_object()) return;
  for (auto it = v.begin(); it != v.end();) {
    // Children go first, so a child that empties here is erased in the same pass:
    // {"a":{"b":null},"c":1} becomes {"c":1}, and {"a":{}} becomes null. Arrays are left as they
    // are.
    NormalizeDbValue(*it);
    if (it->is_null()) it = v.erase(it);
    else ++it;
  }
  if (v.empty()) v = nullptr;
}

void SetDbValueAt(json& node, const std::vector<std::string>& levels, size_t from, json value) {
  if (from >= levels.size()) {
    node = std::move(value);
    return;
  }
  // A leaf in the way is replaced by an object: setting "b" to 1 under the value 5 gives {"b":1}.
  if (!node.is_object()) {
    if (value.is_null()) return;  // nothing to erase below a leaf
    node = json::object();
  }
  const std::string& k = levels[from];
  if (from + 1 == levels.size() && value.is_null()) {
    node.erase(k);
    return;
  }
  // node[k] creates a null member when k is absent, and an erase further down can leave that null
  // behind. SetChild's normalizing drops it afterwards.
  SetDbValueAt(node[k], levels, from + 1, std::move(value));
}

// ---- the local copy -------------------------------------------------------------------------------

void DbChildTracker::SetChild(const std::string& key, json value, std::vector<DbChildEvent>& out) {
  // Normalizing before the comparison keeps {"a":1,"b":null} equal to a stored {"a":1}, so no
  // event is sent for it.
  NormalizeDbValue(value);
  auto it = copy_.find(key);
  bool had = it != copy_.end();
  if (IsEmptyValue(value)) {
    if (!had) return;
    copy_.erase(it);
    out.push_back({DbChildEvent::Kind::Removed, key, nullptr});
    return;
  }
  if (had && *it == value) return;
  copy_[key] = value;
  out.push_back({had ? DbChildEvent::Kind::Changed : DbChildEvent::Kind::Added, key, std::move(value)});
}

bool DbChildTracker::Apply(const std::string& event, const json& body, std::vector<DbChildEvent>& out) {
  if (event != "put" && event != "patch") return false;
  if (!body.is_object()) return false;
  auto p = body.find("path");
  auto d = body.find("data");
  if (p == body.end() || !p->is_string() || d == body.end()) return false;
  const std::string& path = p->get_ref<const std::string&>();
  if (path.empty() || path.front() != '/') return false;
  std::vector<std::string> levels = DbPathLevels(path);
  const json& data = *d;
  bool patch = event == "patch";
  // The checks all come before the first SetChild, which is what keeps a refused frame from being
  // half applied.
  if (patch && !data.is_object()) return false;

  if (levels.empty()) {
    if (patch) {
      for (auto& [k, v] : data.items()) SetChild(k, v, out);
      return true;
    }
    // The whole subtree: compare it with the copy child by child.
    json fresh = data.is_object() ? data : json::object();
    // Keys are gathered first because SetChild erases from copy_, which must not happen while
    // iterating it. A scalar or null at the root leaves `fresh` empty, so every known child is
    // removed. Removals are reported before additions and changes.
    std::vector<std::string> gone;
    for (auto& [k, v] : copy_.items())
      if (!fresh.contains(k)) gone.push_back(k);
    for (const auto& k : gone) SetChild(k, nullptr, out);
    for (auto& [k, v] : fresh.items()) SetChild(k, v, out);
    return true;
  }

  // The edit is made on a separate value, so SetChild can still compare it with the old one in
  // copy_. For "/k/x/y" the levels are {"k","x","y"}, and editing starts at index 1 because
  // `child` already stands for "k".
  const std::string key = levels[0];
  auto it = copy_.find(key);
  json child = it != copy_.end() ? *it : json(nullptr);
  if (patch) {
    std::vector<std::string> at = levels;
    // Adds one slot for the name of the patched member. A patch of "/k" with {"a":1,"b":2} sets
    // {"k","a"} and then {"k","b"}, and the single SetChild below reports both together.
    at.emplace_back();
    for (auto& [k, v] : data.items()) {
      at.back() = k;
      SetDbValueAt(child, at, 1, v);
    }
  } else {
    SetDbValueAt(child, levels, 1, data);
  }
  SetChild(key, std::move(child), out);
  return true;
}

}  // namespace eng::net
