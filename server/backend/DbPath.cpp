/*
 * Turns request targets and JSON bodies into checked key paths and value trees, and makes keys for
 * pushed children. A target goes through ParsePath, whose resulting depth the caller can hand to
 * ParseBody or ParsePatch, so that the nesting limit counts from the root rather than from the
 * body. Both parse under DepthGuard first and then let Walk rewrite the tree into its stored form,
 * where arrays are objects and empty containers are null. Refusal is nullopt throughout, while a
 * JSON null is a valid result meaning "nothing here". PushKey stands apart and is the one function
 * with state shared between threads.
 */
#include "DbPath.h"

#include <array>
#include <chrono>
#include <mutex>
#include <random>

#include "Http.h"

namespace korvala::db {

namespace {

using nlohmann::json;

// Valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + n, so a sequence cut off by the end of the text is
    // refused before the loop reads past it.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (d & 0x3F);
    }
    // A code point that would have fitted in fewer bytes is overlong: C0 80 decodes to 0 with n =
    // 1 and is refused, so a character has one spelling only.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Rewrites a parsed tree into its stored form. One Walk keeps one running count of leaves, so
// values that must share the limit have to go through the same instance.
struct Walk {
  const Limits& limits;
  std::size_t leaves = 0;

  // The stored form of `v` at nesting `depth`; null when it holds nothing; nullopt when refused.
  std::optional<json> Value(const json& v, std::size_t depth) {
    switch (v.type()) {
      case json::value_t::null: return json(nullptr);
      case json::value_t::string:
      case json::value_t::boolean:
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
      case json::value_t::number_float:
        if (++leaves > limits.maxLeaves) return std::nullopt;
        return v;
      case json::value_t::object: {
        // A container needs room for a level below it, even when empty: at depth == maxDepth a
        // scalar still passes but {} is refused.
        if (depth + 1 > limits.maxDepth) return std::nullopt;
        json out = json::object();
        for (const auto& [key, child] : v.items()) {
          if (!IsValidKey(key)) return std::nullopt;
          auto c = Value(child, depth + 1);
          if (!c) return std::nullopt;
          if (!c->is_null()) out[key] = std::move(*c);
        }
        // Runs after the children, so emptiness travels upwards: {"a":{"b":null}} first makes "a"
        // null and then the whole value null.
        if (out.empty()) return json(nullptr);
        return out;
      }
      case json::value_t::array: {
        if (depth + 1 > limits.maxDepth) return std::nullopt;
        json out = json::object();
        for (std::size_t i = 0; i < v.size(); ++i) {
          auto c = Value(v[i], depth + 1);
          if (!c) return std::nullopt;
          // Indexes become keys and nulls leave gaps without renumbering: [1,null,3] is stored as
          // {"0":1,"2":3}.
          if (!c->is_null()) out[std::to_string(i)] = std::move(*c);
        }
        if (out.empty()) return json(nullptr);
        return out;
      }
      default: return std::nullopt;  // binary and discarded values are not JSON text
    }
  }
};

// Counts nesting while parsing, so that a deeply nested body is refused before it is built.
struct DepthGuard {
  std::size_t max;
  std::size_t depth = 0;
  // Stays set once raised, so the remaining events are rejected too and the caller can tell the
  // refusal after the parse.
  bool tooDeep = false;
  bool operator()(int /*depth*/, json::parse_event_t event, json& /*parsed*/) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      if (++depth > max) tooDeep = true;
    } else if (event == json::parse_event_t::object_end || event == json::parse_event_t::array_end) {
      if (depth > 0) --depth;
    }
    return !tooDeep;
  }
};

}  // namespace

// Accepts a key as one path level. The length limit counts bytes, not characters.
bool IsValidKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  for (char ch : key) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control character
    // test, which would refuse non-ASCII keys.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
    if (ch == '.' || ch == '$' || ch == '#' || ch == '[' || ch == ']' || ch == '/') return false;
  }
  return IsUtf8(key);
}

std::optional<Path> ParsePath(std::string_view target, std::size_t maxDepth) {
  constexpr std::string_view kPrefix = "/db/";
  constexpr std::string_view kSuffix = ".json";
  // The length test keeps prefix and suffix from overlapping and the length computed for `rest`
  // from wrapping below zero.
  if (target.size() < kPrefix.size() + kSuffix.size() || target.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  if (target.substr(target.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  std::string_view rest = target.substr(kPrefix.size(), target.size() - kPrefix.size() - kSuffix.size());
  Path path;
  if (rest.empty()) return path;  // "/db/.json": the root
  // "/db/a/.json" (a trailing slash) names "a"; any other empty level is refused.
  if (rest.back() == '/') rest.remove_suffix(1);
  while (true) {
    std::size_t slash = rest.find('/');
    // Splitting comes before decoding, so a slash produced by decoding stays within one key, where
    // IsValidKey refuses it. An empty level, as in "a//b", is refused there too.
    std::string key = http::PercentDecode(rest.substr(0, slash), false);
    if (!IsValidKey(key)) return std::nullopt;
    path.push_back(std::move(key));
    if (path.size() > maxDepth) return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

std::string Join(const Path& path) {
  std::string out;
  for (const auto& key : path) {
    // Testing `out` instead of a position works because ParsePath admits no empty keys. The root,
    // an empty path, gives an empty string.
    if (!out.empty()) out += '/';
    out += key;
  }
  return out;
}

std::string EventPath(const Path& path) { return "/" + Join(path); }

namespace {

// The JSON text as a tree, refused before it is built when it nests deeper than allowed.
std::optional<json> ParseJson(std::string_view text, std::size_t depthAtPath, const Limits& limits) {
  if (text.size() > limits.maxBodyBytes || depthAtPath > limits.maxDepth) return std::nullopt;
  // The check above keeps this subtraction from wrapping. With maxDepth 32 and a path of 30 keys,
  // the body may nest two levels.
  DepthGuard guard{limits.maxDepth - depthAtPath};
  json parsed;
  try {
    // The parser takes its callback by value; std::ref makes it work on this guard, so `tooDeep`
    // can be read afterwards.
    parsed = json::parse(text.begin(), text.end(), std::ref(guard), /*allow_exceptions=*/true);
  } catch (const json::exception&) {
    return std::nullopt;
  }
  if (guard.tooDeep || parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<json> ParseBody(std::string_view text, std::size_t depthAtPath, const Limits& limits) {
  auto parsed = ParseJson(text, depthAtPath, limits);
  if (!parsed) return std::nullopt;
  return Normalize(*parsed, depthAtPath, limits);
}

// Reads an object of direct children to change. Unlike in Walk, a child that comes out null, {}
// and [] included, stays in the result under its key, so the caller can tell it from a child not
// mentioned. The leaf limit covers all children together.
std::optional<json> ParsePatch(std::string_view text, std::size_t depthAtPath, const Limits& limits) {
  auto parsed = ParseJson(text, depthAtPath, limits);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  json out = json::object();
  Walk walk{limits};
  for (const auto& [key, child] : parsed->items()) {
    if (!IsValidKey(key)) return std::nullopt;
    auto c = walk.Value(child, depthAtPath + 1);
    if (!c) return std::nullopt;
    out[key] = std::move(*c);
  }
  return out;
}

// Checks the depth itself because callers may come with a tree that never passed ParseJson.
std::optional<json> Normalize(const json& value, std::size_t depthAtPath, const Limits& limits) {
  if (depthAtPath > limits.maxDepth) return std::nullopt;
  Walk walk{limits};
  return walk.Value(value, depthAtPath);
}

// Makes a 20-character key: 8 characters of milliseconds, then 12 random ones. The alphabet is in
// ascending ASCII order, so comparing keys bytewise compares their times first.
std::string PushKey() {
  static const char* kAlphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  // One sequence for the process: keys are made on every I/O and worker thread.
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  // Below any time since the epoch, so the first call draws fresh random digits.
  static std::int64_t lastTime = -1;
  static std::array<int, 12> lastRandom{};
  std::lock_guard lock(mutex);
  std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (now <= lastTime) {
    // The same millisecond (or a clock set back): the last key's time and its random part plus
    // one, so that a later push always sorts after an earlier one.
    now = lastTime;
    // Adds one to a base-64 number with its lowest digit last: an ending of 5, 63 becomes 6, 0.
    int i = 11;
    while (i >= 0 && lastRandom[static_cast<std::size_t>(i)] == 63) lastRandom[static_cast<std::size_t>(i--)] = 0;
    if (i >= 0) ++lastRandom[static_cast<std::size_t>(i)];
  } else {
    lastTime = now;
    for (auto& r : lastRandom) r = static_cast<int>(random() % 64);
  }
  std::string key(20, '-');
  // Fills from the right, so the most significant digit comes first and small values are padded
  // with '-': 130 is 2 * 64 + 2 and gives "------11".
  for (int i = 7; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = kAlphabet[now % 64];
    now /= 64;
  }
  for (std::size_t i = 0; i < 12; ++i) key[8 + i] = kAlphabet[lastRandom[i]];
  return key;
}

}  // namespace korvala::db
