// What the realtime JSON database under "/db/" reads from a request before it touches the store:
// the path of a record ("/db/Player/LUDO000001/Coin%20Transfer%20Hestory/Send.json"), and the JSON
// body of a write. Both are outside input: they are checked here, with bounds, and never throw.
//
// A path is a list of keys. Each level is percent-decoded on its own; a key is 1 to kMaxKeyBytes
// bytes of valid UTF-8 without control characters and without any of . $ # [ ] / (the characters
// the protocol keeps out of keys). ".." and empty levels are refused like every other bad key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvala::db {

using Path = std::vector<std::string>;

constexpr std::size_t kMaxKeyBytes = 256;

struct Limits {
  std::size_t maxBodyBytes = 256 * 1024;
  std::size_t maxDepth = 32;  // path levels plus the value's own nesting
  std::size_t maxLeaves = 10000;
};

bool IsValidKey(std::string_view key);

// The keys of a request target's path under "/db/" (without the query): "/db/.json" is the root
// (no keys), "/db/a/b.json" is {"a", "b"}. nullopt when the prefix, the ".json" ending or a key
// is wrong, or there are more than `maxDepth` levels.
std::optional<Path> ParsePath(std::string_view target, std::size_t maxDepth);

// "a/b/c" (the text form stored and compared; empty for the root).
std::string Join(const Path& path);
// "/a/b" (the form event frames carry; "/" for the root).
std::string EventPath(const Path& path);

// A write's body: JSON within the size limit whose object keys are all valid, whose nesting
// from `depthAtPath` stays within maxDepth and with at most maxLeaves scalar values. The answer
// is the value as it will be stored: arrays become objects keyed "0", "1", ...; null members and
// objects left empty are dropped (an empty object is null). nullopt when the body is refused.
std::optional<nlohmann::json> ParseBody(std::string_view text, std::size_t depthAtPath, const Limits& limits);

// A PATCH body: an object whose children are each in their stored form, a null child kept (it
// removes that child). nullopt when the body is refused or is not an object.
std::optional<nlohmann::json> ParsePatch(std::string_view text, std::size_t depthAtPath, const Limits& limits);

// The stored form of a value already parsed (the same rules as ParseBody, without the text).
std::optional<nlohmann::json> Normalize(const nlohmann::json& value, std::size_t depthAtPath, const Limits& limits);

// A new child key for a push (POST): 8 characters of the time in milliseconds then 12 random
// ones, in the protocol's alphabet, so that keys sort by creation time.
std::string PushKey();

}  // namespace korvala::db
