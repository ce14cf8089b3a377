// The one request a desktop browser sends back to the client when a flow that the client handed
// to it ends (a payment page's result address that leads to the client's loopback listener).
// Only the request line is read: "METHOD SP target SP HTTP/1.x". Everything after it (headers,
// body) is ignored. What comes from outside here is short and plain, and anything else is
// refused: the method is 1-16 upper-case letters, the target starts with "/", holds at most
// kMaxTarget visible ASCII characters, and the version is HTTP/1.0 or HTTP/1.1.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace eng::net {

struct LoopbackRequest {
  std::string method;
  std::string path;   // the target up to "?" or "#"
  std::string query;  // after "?", up to "#" (may be empty)
};

inline constexpr size_t kMaxTarget = 2048;
inline constexpr size_t kMaxHeadBytes = 8192;

// True once `received` holds a whole request head (a blank line ends it).
bool HeadComplete(std::string_view received);
// The request line of a head; empty optional when it is not one as described above.
std::optional<LoopbackRequest> ParseLoopbackRequest(std::string_view head);
// True when `rest` is a plain path that may be joined to an address: it starts with "/" and
// holds only letters, digits and "/", "-", "_", ".", with no ".." segment.
bool PlainResultPath(std::string_view rest);

}  // namespace eng::net
