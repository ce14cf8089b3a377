#include "ReplyReading.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "config/StaticStrings.h"

namespace backend {

using eng::net::HttpResult;
using nlohmann::json;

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

std::vector<std::reference_wrapper<const json>> Elements(const json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return {};
  std::vector<std::reference_wrapper<const json>> out;
  out.reserve(it->size());
  for (const json& e : *it) out.emplace_back(e);
  return out;
}

const json& Object(const json& object, std::string_view key) {
  static const json empty = json::object();
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object()) return *it;
  }
  return empty;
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
  a.body = LogBody(r.body);
  a.bodyBytes = r.body.size();
  if (!r.Ok()) {
    a.outcome = Outcome::TransportError;
    a.error = r.ErrorText();
    return false;
  }
  a.outcome = Outcome::Ok;
  return true;
}

namespace {


bool SecretKey(std::string_view key) {
  std::string k(key);
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* word : {"token", "key", "secret", "password", "otp", "code", "session"})
    if (k.find(word) != std::string::npos) return true;
  return false;
}

// Blanks secret values in place; the depth is bounded by the parse.
bool Redact(json& j) {
  bool changed = false;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (SecretKey(it.key()) && !it->is_null() && !it->is_structured()) {
        *it = "***";
        changed = true;
      } else {
        changed = Redact(*it) || changed;
      }
    }
  } else if (j.is_array()) {
    for (auto& e : j) changed = Redact(e) || changed;
  }
  return changed;
}

// Up to `limit` characters of `text`, printable: control bytes and broken UTF-8 become "?".
std::string Printable(std::string_view text, size_t limit) {
  std::string out;
  size_t shown = 0, i = 0;
  while (i < text.size() && shown < limit) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    if (!valid || (len == 1 && (c < 0x20 || c == 0x7F))) {
      out += '?';
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
    ++shown;
  }
  if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

int NestingDepth(std::string_view text) {
  // Brackets count only outside strings, as the parser sees them; a string's escapes are skipped
  // so that an escaped quote does not end it. Past the first error the parser stops anyway.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::string LogBody(std::string_view body) {
  // Bodies that could carry a secret are looked at as JSON: only a short document is parsed here.
  if (body.size() <= 64 * 1024) {
    json j;
    std::string why;
    if (detail::ParseObject(body, j, why) && Redact(j)) return Printable(j.dump(), kLogBodyChars);
  }
  return Printable(body, kLogBodyChars);
}

std::string CallName(std::string_view url) {
  const std::string& base = StaticStrings::baseURL;
  if (!base.empty() && url.substr(0, base.size()) == base) {
    url.remove_prefix(base.size());
  } else if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  url = url.substr(0, url.find_first_of("?#"));
  return Printable(url, 80);
}

namespace detail {
bool ParseObject(std::string_view body, json& out, std::string& why) {
  // The nesting is measured before the parser runs, so nothing deeper than the limit is ever
  // built. (The parser's own callback could refuse depth too, but with a callback it revisits the
  // elements of an array at the end of each of its objects: a long list would cost seconds.)
  if (NestingDepth(body) > kMaxJsonDepth) {
    out = json();
    why = "the reply is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  try {
    out = json::parse(body.begin(), body.end(), nullptr, false);
  } catch (const std::exception&) {  // not expected without exceptions on; reported as "not JSON"
    out = json();
    why = "the reply is not JSON";
    return false;
  }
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

}  // namespace backend
