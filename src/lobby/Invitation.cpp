#include "lobby/Invitation.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace lobby {

namespace {

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t semi = text.find(';', start);
    out.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}

bool Digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string InvitationText(const std::string& name, const std::string& message) {
  // A ";" in the name would move the fee and the code to other fields: it travels as a space.
  std::string shown = name;
  std::replace(shown.begin(), shown.end(), ';', ' ');
  return std::string(kInviteMarker) + ";" + shown + ";" + message;
}

std::optional<Invitation> ReadInvitation(const std::string& text) {
  if (text.find(kInviteMarker) == std::string::npos) return std::nullopt;
  auto f = Fields(text);
  if (f.size() < 4) return std::nullopt;
  Invitation inv;
  inv.name = f[1];
  if (inv.name.empty() || inv.name.size() > 64) return std::nullopt;
  const std::string& fee = f[2];
  if (!Digits(fee) || fee.size() > 10) return std::nullopt;
  long long v = 0;
  auto [p, ec] = std::from_chars(fee.data(), fee.data() + fee.size(), v);
  if (ec != std::errc() || p != fee.data() + fee.size() || v > 2147483647LL) return std::nullopt;
  inv.fee = int(v);
  inv.room = f[3];
  if (inv.room.size() != 8 || !Digits(inv.room)) return std::nullopt;
  return inv;
}

}  // namespace lobby
