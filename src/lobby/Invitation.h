// The invitation to a private table, as a private chat message carries it:
//   "INVITE_TO_PLAY_PRIVATE;" + the sender's display name + ";" + fee + ";" + room code
// Fields are separated by ";" with no escaping, so a name holding ";" cannot travel.
#pragma once

#include <optional>
#include <string>

namespace lobby {

inline constexpr const char* kInviteMarker = "INVITE_TO_PLAY_PRIVATE";

struct Invitation {
  std::string name;  // the sender's display name
  int fee = 0;       // the entry fee, in coins
  std::string room;  // the room code: the private room's name
};

// The text of an invitation from `name` to the table `message` = fee + ";" + room code (what
// challengeFriend receives); a ";" in the name is sent as a space.
std::string InvitationText(const std::string& name, const std::string& message);

// Reads a text that contains the marker. Empty, and nothing to show, when it is not an invitation
// this client can act on: fewer than four fields, an empty or overlong name (more than 64 bytes),
// a fee that is not a plain decimal from 0 to 2147483647, or a room code that is not 8 digits.
std::optional<Invitation> ReadInvitation(const std::string& text);

}  // namespace lobby
