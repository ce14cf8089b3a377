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

std::string JoinAddress(std::string folderAddress, std::string_view rest) {
  if (!rest.empty() && rest.front() == '/') {
    while (!folderAddress.empty() && folderAddress.back() == '/') folderAddress.pop_back();
    while (rest.size() > 1 && rest[1] == '/') rest.remove_prefix(1);
  }
  return folderAddress + std::string(rest);
}

std::string AddressInFolder(std::string folderAddress, std::string_view name) {
  if (!name.empty() && name.front() == '/') {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return JoinAddress(std::move(folderAddress), "/" + PathSegment(name));
  }
  return folderAddress + PathSegment(name);
}

std::string PlayerId() { return ReadPrefText(eng::prefs(), PrefKeys::PID); }

std::string Text(const json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  const json& v = *it;
  switch (v.type()) {
    case json::value_t::string: return v.get<std::string>();
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer: return std::to_string(v.get<long long>());
    case json::value_t::number_unsigned: return std::to_string(v.get<unsigned long long>());
    case json::value_t::number_float: {
      double d = v.get<double>();
      // Whole numbers read as integers ("250" rather than "250.0"), as a server that sends 250.0
      // means 250; other values in their shortest form.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string((long long)d);
      return v.dump();
    }
    default: return {};
  }
}

std::vector<json> Elements(const json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return {};
  return std::vector<json>(it->begin(), it->end());
}

json Object(const json& object, std::string_view key) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object()) return *it;
  }
  return json::object();
}

std::optional<int> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  long long v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > (long long)std::numeric_limits<int>::max() + 1) return std::nullopt;
  }
  if (text[0] == '-') v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
  return int(v);
}

int TolerantInt(std::string_view text) {
  if (auto v = ParseDecimal(text)) return *v;
  // A decimal number with a fraction or exponent ("12.5", "1e3"); nothing else.
  std::string s(text);
  if (s.empty() || s.find_first_not_of("+-0123456789.eE") != std::string::npos) return 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return 0;
  if (d >= double(std::numeric_limits<int>::max()) || d <= double(std::numeric_limits<int>::min())) return 0;
  return int(d);
}

bool TakeTransport(Answer& a, const HttpResult& r) {
  a.body = r.body;
  if (!r.Ok()) {
    a.outcome = Outcome::TransportError;
    a.error = r.ErrorText();
    return false;
  }
  a.outcome = Outcome::Ok;
  return true;
}

namespace detail {
bool ParseObject(const std::string& body, json& out, std::string& why) {
  out = json::parse(body, nullptr, false);
  if (out.is_discarded()) {
    why = "the reply is not JSON";
    return false;
  }
  if (!out.is_object()) {
    why = "the reply is not a JSON object";
    return false;
  }
  return true;
}
}  // namespace detail

eng::Reply<Answer> CallNone(HttpRequest request) {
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
