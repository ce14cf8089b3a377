// The realtime database's event stream: bytes in chunks of any size through the frame reader, each
// frame's data through the JSON reader and the local copy of the children. The copy must stay an
// object without nulls or empty objects, whatever arrives.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/net/RealtimeDatabaseStream.h"

using namespace eng::net;

namespace {
bool Clean(const nlohmann::json& v) {
  if (!v.is_object()) return true;
  for (auto& [k, c] : v.items())
    if (c.is_null() || (c.is_object() && c.empty()) || !Clean(c)) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  DbEventStreamParser parser(4096);
  DbChildTracker tracker;
  std::vector<DbStreamFrame> frames;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    frames.clear();
    bool fine = parser.Feed(bytes.substr(at, chunk), frames);
    for (auto& f : frames) {
      nlohmann::json body;
      if (!ParseDbJson(f.data, body)) continue;
      std::vector<DbChildEvent> events;
      tracker.Apply(f.event, body, events);
      if (!tracker.children().is_object() || !Clean(tracker.children())) std::abort();
    }
    if (!fine) break;
  }
  return 0;
}
