// The loopback listener's reading of the request a browser sends back at the end of a payment:
// the request line and the check of the result path.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/LoopbackRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  if (head.size() > eng::net::kMaxHeadBytes) head = head.substr(0, eng::net::kMaxHeadBytes);
  (void)eng::net::HeadComplete(head);
  if (auto r = eng::net::ParseLoopbackRequest(head)) {
    if (r->path.empty() || r->path[0] != '/' || r->path.size() > eng::net::kMaxTarget) __builtin_trap();
    (void)eng::net::PlainResultPath(r->path);
  }
  (void)eng::net::PlainResultPath(head);
  return 0;
}
