// Checks and conversions of the values that arrive in requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvala {

// A non-negative decimal integer of at most 18 digits and at most `max`: "0", "500", "007".
// Refused: empty, signs, blanks, "12.5", "1e3", anything above max.
std::optional<std::int64_t> ParseAmount(std::string_view text, std::int64_t max);

// The same with an optional leading "-" (a transfer debit); |value| at most max.
std::optional<std::int64_t> ParseSignedAmount(std::string_view text, std::int64_t max);

// Player ids are "LUDO" followed by six digits.
bool IsPlayerId(std::string_view text);
std::string MakePlayerId(int number);  // number 0..999999

// A phone number: 6 to 15 digits, optionally after one "+".
bool IsPhoneNumber(std::string_view text);

// Printable text (no control characters) of 1 to maxLength bytes after trimming nothing.
bool IsPlainText(std::string_view text, size_t maxLength);

// Constant-time comparison of two secrets.
bool SecretEquals(std::string_view a, std::string_view b);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

// "YYYY-MM-DD HH:MM:SS" in UTC.
std::string FormatTime(std::int64_t unixSeconds);

// Random hexadecimal text of 2 * bytes characters from the system's random source.
std::string RandomHex(size_t bytes);
// A uniform random integer in [lo, hi].
std::int64_t RandomInt(std::int64_t lo, std::int64_t hi);

}  // namespace korvala
