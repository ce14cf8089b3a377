// What every call to the game backend has in common, written once:
//   - addresses: StaticStrings::baseURL + a path without a leading "/"; every value inserted into
//     a query is percent-encoded, and a value inserted into a path stays inside its segment;
//   - the player is identified by the field "playerid", the local key "PID" (an empty text when
//     the key is missing: the field is sent empty, never left out);
//   - replies are JSON objects, read as ReplyReading.h says (depth limit, no copies of sub-trees,
//     short log lines that name the call); the outcome is a fixed sentence in "notice" or
//     "message", compared literally.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ReplyReading.h"
#include "platform/net/HttpClient.h"

namespace backend {

// ---- addresses --------------------------------------------------------------------------------

// StaticStrings::baseURL + path (+ query); `path` is written as in the endpoint list.
std::string Address(std::string_view path);
// path + "?" + name=value pairs joined by "&", each value percent-encoded.
std::string WithQuery(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query);
// A value placed inside a path: percent-encoded, so "/", "..", "?" or "#" in it cannot leave its
// segment.
std::string PathSegment(std::string_view value);
// A file name from a reply placed after a folder address, as the replies give it: a leading "/"
// is kept, the rest is one percent-encoded segment ("storage/Profile" + "/ppX.jpg").
std::string AddressInFolder(std::string folderAddress, std::string_view name);

// ---- the player ---------------------------------------------------------------------------------

// The local key "PID", empty when missing.
std::string PlayerId();

// ---- sending ---------------------------------------------------------------------------------------

// Sends `request` through the current HTTP client and turns the result into T:
//   ReadJson  parses the body as a JSON object and hands it to `read` (a body that does not parse
//             makes the answer Unreadable, and `read` is not called);
//   ReadText  hands the body text to `read`;
//   ReadNone  looks at the transport only.
// Without an HTTP client the answer is a transport error.
template <class T>
eng::Reply<T> CallJson(eng::net::HttpRequest request, std::function<void(T&, const nlohmann::json&)> read);
template <class T>
eng::Reply<T> CallText(eng::net::HttpRequest request, std::function<void(T&, const std::string&)> read);
eng::Reply<Answer> CallNone(eng::net::HttpRequest request);

// Request builders for the shapes the backend uses.
eng::net::HttpRequest FormPost(std::string url, eng::net::FormFields fields);
eng::net::HttpRequest GetRequest(std::string url);

// ---- implementation of the templates -------------------------------------------------------------

namespace detail {
template <class T>
eng::Reply<T> Send(eng::net::HttpRequest request, std::function<T(eng::net::HttpResult)> convert) {
  if constexpr (std::is_base_of_v<Answer, T>) {
    // Every error names its call, so a log line says which call failed.
    convert = [call = CallName(request.url), convert = std::move(convert)](eng::net::HttpResult r) {
      T out = convert(std::move(r));
      if (!out.error.empty()) out.error = call + ": " + out.error;
      return out;
    };
  }
  auto* http = eng::net::HttpClient::CurrentOrNull();
  if (!http) {
    auto made = eng::MakeReply<T>();
    made.second.Send(convert(eng::net::HttpResult::NetworkError("no HTTP client")));
    return std::move(made.first);
  }
  return http->SendAs<T>(std::move(request), std::move(convert));
}
}  // namespace detail

template <class T>
eng::Reply<T> CallJson(eng::net::HttpRequest request, std::function<void(T&, const nlohmann::json&)> read) {
  return detail::Send<T>(std::move(request),
                         [read = std::move(read)](eng::net::HttpResult r) { return detail::ConvertJson<T>(r, read); });
}

template <class T>
eng::Reply<T> CallText(eng::net::HttpRequest request, std::function<void(T&, const std::string&)> read) {
  return detail::Send<T>(std::move(request),
                         [read = std::move(read)](eng::net::HttpResult r) { return detail::ConvertText<T>(r, read); });
}

}  // namespace backend
