/*
 * Checks and splits the request line with plain string searches, refusing at the first rule
 * broken. HeadComplete tells the caller when there is enough to parse, and PlainResultPath vets
 * the part of the path that is handed on.
 */
#include "platform/net/LoopbackRequest.h"

namespace eng::net {

bool HeadComplete(std::string_view received) {
  // Bare line feeds are accepted as well as CRLF.
  return received.find("\r\n\r\n") != std::string_view::npos || received.find("\n\n") != std::string_view::npos;
}

std::optional<LoopbackRequest> ParseLoopbackRequest(std::string_view head) {
  size_t eol = head.find('\n');
  if (eol == std::string_view::npos) return std::nullopt;
  std::string_view line = head.substr(0, eol);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos || sp1 == 0 || sp1 > 16) return std::nullopt;
  std::string_view method = line.substr(0, sp1);
  for (char c : method)
    if (c < 'A' || c > 'Z') return std::nullopt;
  size_t sp2 = line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return std::nullopt;
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  // version is all that follows the second space, so "GET /a b HTTP/1.1" yields "b HTTP/1.1" and
  // is refused.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  if (target.empty() || target.size() > kMaxTarget || target[0] != '/') return std::nullopt;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return std::nullopt;
  LoopbackRequest r;
  r.method = std::string(method);
  size_t hash = target.find('#');
  // The fragment goes first, so a "?" inside it starts no query: "/a?x=1#y?z" gives path "/a" and
  // query "x=1".
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  size_t q = target.find('?');
  r.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  return r;
}

bool PlainResultPath(std::string_view rest) {
  if (rest.empty() || rest[0] != '/') return false;
  for (char c : rest) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
              c == '_' || c == '.';
    if (!ok) return false;
  }
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find('/', pos);
    std::string_view seg = rest.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    // Whole segments are compared: "/a/../b" is refused, while "/a..b" passes.
    if (seg == "..") return false;
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return true;
}

}  // namespace eng::net
