/*
 * Builds and reads the chat text that invites a player to a private table. InvitationText puts the
 * name in front of a ready-made fee and room code, and ReadInvitation splits the text at ";" and
 * answers only when name, fee and room all pass their checks.
 */
#include "lobby/Invitation.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/engine/Text.h"

namespace lobby {

namespace {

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
  auto f = eng::Split(text, ';');
  if (f.size() < 4) return std::nullopt;
  Invitation inv;
  inv.name = f[1];
  if (inv.name.empty() || inv.name.size() > 64) return std::nullopt;
  const std::string& fee = f[2];
  // Ten digits always fit a long long, so "9999999999" is parsed without overflow and then refused
  // by the int limit below, before the cast.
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
