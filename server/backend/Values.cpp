/*
 * Turns request text into checked values and back, and supplies the random values and time text
 * used elsewhere. The parsers return an empty optional for refused text, and the predicates return
 * false, so bad input raises no error of its own. The functions keep no shared state apart from
 * the per-thread generator behind RandomInt; RandomHex bypasses it and reads the system's source.
 */
#include "Values.h"

#include <ctime>
#include <random>

namespace korvala {

std::optional<std::int64_t> ParseAmount(std::string_view text, std::int64_t max) {
  // Eighteen digits stay below 10^18, which fits in 64 signed bits, so the loop below cannot
  // overflow before max is compared.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseSignedAmount(std::string_view text, std::int64_t max) {
  // A lone "-" leaves empty text and "--5" leaves a second sign; ParseAmount refuses both. "-0"
  // gives 0.
  bool negative = !text.empty() && text.front() == '-';
  auto value = ParseAmount(negative ? text.substr(1) : text, max);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

bool IsPlayerId(std::string_view text) {
  if (text.size() != 10 || text.substr(0, 4) != "LUDO") return false;
  for (char ch : text.substr(4))
    if (ch < '0' || ch > '9') return false;
  return true;
}

std::string MakePlayerId(int number) {
  // 42 becomes "42", gets four zeros in front and ends as LUDO000042. More than six digits would
  // wrap the unsigned padding count.
  std::string digits = std::to_string(number);
  return "LUDO" + std::string(6 - digits.size(), '0') + digits;
}

bool IsPhoneNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.size() < 6 || text.size() > 15) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

bool IsPlainText(std::string_view text, size_t maxLength) {
  if (text.empty() || text.size() > maxLength) return false;
  // The cast keeps bytes from 0x80 up out of the control range, so UTF-8 text passes.
  for (char ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
  return true;
}

bool SecretEquals(std::string_view a, std::string_view b) {
  // The running time depends on the length of b (the presented value) only.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  // Differences are gathered without an early exit, so the time does not tell where the first one
  // is.
  for (size_t i = 0; i < b.size(); ++i) diff |= static_cast<unsigned char>((i < a.size() ? a[i] : 0) ^ b[i]);
  return diff == 0 && !a.empty();
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string FormatTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &utc);
  return buf;
}

namespace {
std::mt19937_64& Generator() {
  // One generator per thread, seeded at its first use, needs no lock.
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }());
  return gen;
}
}  // namespace

std::string RandomHex(size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::random_device rd;  // the system's source: order tokens must not be predictable
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    unsigned v = rd() & 0xff;
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

// lo must not be greater than hi.
std::int64_t RandomInt(std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(Generator());
}

}  // namespace korvala
