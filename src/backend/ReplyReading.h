// Reading what the backend answers, apart from sending (so that it can be tried on its own with
// any bytes at all):
//   - a reply body is parsed as one JSON document with a depth limit (kMaxJsonDepth): a deeper
//     document is refused before anything is built from it, so no copy, comparison or printing
//     of a sub-tree can recurse without bound;
//   - keys not listed are not read, absent keys read as empty texts, a JSON null reads as the
//     text "null"; arrays and objects are read in place (Elements and Object hand out references
//     into the one parsed document, never copies);
//   - integers are plain decimal numbers (ParseDecimal); TolerantInt is the lenient reading;
//   - what reaches the log of a reply is short and holds no secret (LogBody), and every error
//     says which call it belongs to (CallName).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpClient.h"

namespace backend {

// The deepest nesting of arrays and objects a reply may have; no reply of the catalogue comes
// near it.
inline constexpr int kMaxJsonDepth = 64;
// How much of a reply body a log line shows.
inline constexpr size_t kLogBodyChars = 300;

// The value of `key` in `object` as text: a string as it is, a number in decimal, true/false,
// null as "null"; an absent key, or an object or array, reads as "".
std::string Text(const nlohmann::json& object, std::string_view key);
// The elements of the array at `key`, as references into `object` (none when absent or not an
// array). They are valid while `object` is.
std::vector<std::reference_wrapper<const nlohmann::json>> Elements(const nlohmann::json& object, std::string_view key);
// The object at `key`, as a reference into `object` (an empty object when absent or not an object).
const nlohmann::json& Object(const nlohmann::json& object, std::string_view key);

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
  // For the log: the call's name, then the transport's error text, "HTTP <status>", or why the
  // body was unreadable ("api/player/details: HTTP 500").
  std::string error;
  // The reply body for the log (LogBody): the body itself when it is short and holds no secret,
  // otherwise cut and with secret values blanked. The full body went to the reader.
  std::string body;
  size_t bodyBytes = 0;  // the length of the body as received
  bool ok() const { return outcome == Outcome::Ok; }
  bool transportError() const { return outcome == Outcome::TransportError; }
  bool unreadable() const { return outcome == Outcome::Unreadable; }
};

// Fills the common part from the transport result; false when it failed.
bool TakeTransport(Answer& a, const eng::net::HttpResult& r);

// What a log line shows of a reply body: at most kLogBodyChars characters (then "... (N bytes)"),
// control bytes and invalid UTF-8 shown as "?", and the values of keys that hold secrets
// (token, key, secret, password, otp, code) replaced by "***" when the body is JSON.
std::string LogBody(std::string_view body);
// The name of a call for the log: the address without the backend base, the query or the
// fragment ("api/player/details"), at most 80 characters.
std::string CallName(std::string_view url);

namespace detail {
// Parses `body` as one JSON object within kMaxJsonDepth; false with the reason in `why`.
bool ParseObject(std::string_view body, nlohmann::json& out, std::string& why);

// The conversions under CallJson and CallText, on a result that has arrived.
template <class T>
T ConvertJson(const eng::net::HttpResult& r, const std::function<void(T&, const nlohmann::json&)>& read) {
  T out;
  if (!TakeTransport(out, r)) return out;
  nlohmann::json j;
  if (!ParseObject(r.body, j, out.error)) {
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
}
template <class T>
T ConvertText(const eng::net::HttpResult& r, const std::function<void(T&, const std::string&)>& read) {
  T out;
  if (TakeTransport(out, r)) read(out, r.body);
  return out;
}
}  // namespace detail

}  // namespace backend
