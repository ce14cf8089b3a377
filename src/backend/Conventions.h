// What every call to the game backend has in common, written once:
//   - addresses: StaticStrings::baseURL + a path without a leading "/"; every value inserted into
//     a query is percent-encoded, and a value inserted into a path stays inside its segment;
//   - the player is identified by the field "playerid", the local key "PID" (an empty text when
//     the key is missing: the field is sent empty, never left out);
//   - replies are JSON objects; keys not listed are not read, absent keys read as empty texts, a
//     JSON null reads as the text "null" (callers treat "null" as absent where that applies), and
//     the outcome is a fixed sentence in "notice" or "message", compared literally;
//   - integers are plain decimal numbers: ParseDecimal refuses anything else, and the handling of
//     a reply stops at a field that does not parse; TolerantInt is the lenient reading (0 for a
//     missing or non-numeric value) that a few callers use.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// A folder address and the rest of a path joined so that no empty segment appears where they
// meet: "storage/" + "/Profile/pp1.jpg" gives "storage/Profile/pp1.jpg", never "storage//...".
std::string JoinAddress(std::string folderAddress, std::string_view rest);
// A file name from a reply placed after a folder address, as the replies give it: a leading "/"
// is kept (one, and none doubled with the folder's own), the rest is one percent-encoded segment
// ("storage/Profile" + "/ppX.jpg").
std::string AddressInFolder(std::string folderAddress, std::string_view name);

// ---- the player ---------------------------------------------------------------------------------

// The local key "PID", empty when missing.
std::string PlayerId();

// ---- reading replies ------------------------------------------------------------------------------

// The value of `key` in `object` as text: a string as it is, a number in decimal, true/false,
// null as "null"; an absent key, or an object or array, reads as "".
std::string Text(const nlohmann::json& object, std::string_view key);
// The elements of the array at `key` (none when absent or not an array).
std::vector<nlohmann::json> Elements(const nlohmann::json& object, std::string_view key);
// The object at `key` (an empty object when absent or not an object).
nlohmann::json Object(const nlohmann::json& object, std::string_view key);

// Plain decimal integer: optional sign, then digits only, within int. Nothing else parses: no
// blanks, no fraction, no exponent, no empty text.
std::optional<int> ParseDecimal(std::string_view text);
// The lenient reading: a decimal number (a fraction is cut off), otherwise 0.
int TolerantInt(std::string_view text);
// The literal text "null", which stands for an absent value where a caller says so.
inline bool IsNull(std::string_view text) { return text == "null"; }

// ---- the outcome of a call --------------------------------------------------------------------------

enum class Outcome {
  Ok,              // the reply arrived and was read
  TransportError,  // network error or HTTP error status: log `error`, take the failure branch
  Unreadable,      // the body is not what the endpoint answers (not a JSON object): the handling stops
};

// Common part of every typed reply.
struct Answer {
  Outcome outcome = Outcome::Ok;
  std::string error;  // for the log: the transport's error text, "HTTP <status>", or why the body was unreadable
  std::string body;   // the reply body as received (callers log it)
  bool ok() const { return outcome == Outcome::Ok; }
  bool transportError() const { return outcome == Outcome::TransportError; }
  bool unreadable() const { return outcome == Outcome::Unreadable; }
};

// Fills the common part from the transport result; false when it failed.
bool TakeTransport(Answer& a, const eng::net::HttpResult& r);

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
  auto* http = eng::net::HttpClient::CurrentOrNull();
  if (!http) {
    auto made = eng::MakeReply<T>();
    made.second.Send(convert(eng::net::HttpResult::NetworkError("no HTTP client")));
    return std::move(made.first);
  }
  return http->SendAs<T>(std::move(request), std::move(convert));
}
bool ParseObject(const std::string& body, nlohmann::json& out, std::string& why);
}  // namespace detail

template <class T>
eng::Reply<T> CallJson(eng::net::HttpRequest request, std::function<void(T&, const nlohmann::json&)> read) {
  return detail::Send<T>(std::move(request), [read = std::move(read)](eng::net::HttpResult r) {
    T out;
    if (!TakeTransport(out, r)) return out;
    nlohmann::json j;
    if (!detail::ParseObject(out.body, j, out.error)) {
      out.outcome = Outcome::Unreadable;
      return out;
    }
    try {
      read(out, j);
    } catch (const std::exception& e) {
      out.outcome = Outcome::Unreadable;
      out.error = e.what();
    }
    return out;
  });
}

template <class T>
eng::Reply<T> CallText(eng::net::HttpRequest request, std::function<void(T&, const std::string&)> read) {
  return detail::Send<T>(std::move(request), [read = std::move(read)](eng::net::HttpResult r) {
    T out;
    if (TakeTransport(out, r)) read(out, out.body);
    return out;
  });
}

}  // namespace backend
