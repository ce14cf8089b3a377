/*
 * Builds the addresses and requests that backend calls share, and reads the stored player id. The
 * builders only assemble values; sending happens in CallNone, through detail::Send.
 */
#include "Conventions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/net/Url.h"

namespace backend {

using eng::net::HttpRequest;
using eng::net::HttpResult;
using nlohmann::json;

std::string Address(std::string_view path) { return StaticStrings::baseURL + std::string(path); }

std::string WithQuery(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query) {
  std::string out(path);
  // A path that already has a query is continued: "a?x=1" with y=2 becomes "a?x=1&y=2".
  char sep = out.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : query) {
    out += sep;
    out += name;
    out += '=';
    out += eng::net::PercentEncode(value);
    sep = '&';
  }
  return out;
}

std::string PathSegment(std::string_view value) { return eng::net::PercentEncode(value); }

std::string AddressInFolder(std::string folderAddress, std::string_view name) {
  // Only the first slash is kept as a separator; later ones are encoded. Folder "P" with
  // "/a/b.jpg" gives "P/a%2Fb.jpg".
  if (!name.empty() && name.front() == '/') {
    folderAddress += '/';
    name.remove_prefix(1);
  }
  return folderAddress + PathSegment(name);
}

std::string PlayerId() { return ReadPrefText(eng::prefs(), PrefKeys::PID); }

eng::Reply<Answer> CallNone(HttpRequest request) {
  // The body is not parsed, so an answer without an error tells only how the transport went.
  return detail::Send<Answer>(std::move(request), [](HttpResult r) {
    Answer a;
    TakeTransport(a, r);
    return a;
  });
}

HttpRequest FormPost(std::string url, eng::net::FormFields fields) {
  HttpRequest r;
  r.method = eng::net::HttpMethod::PostForm;
  r.url = std::move(url);
  r.fields = std::move(fields);
  return r;
}

HttpRequest GetRequest(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

}  // namespace backend
