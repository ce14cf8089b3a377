// The event codes of the match and the room on the room channel. The member names and numbers
// are what the devices of a table exchange.
#pragma once

#include <cstdint>

namespace match {

enum class EnumPhoton : uint8_t {
  BeginPrivateGame = 171,
  NextPlayerTurn = 172,
  StartWithBots = 173,
  StartGame = 174,
  SendChatMessage = 175,
  SendChatEmojiMessage = 176,
  AddFriend = 177,
  FinishedGame = 178,
  ReadyToPlay = 179,
};

// Raised by the game screen's start-up component on the room's creator; nothing handles it.
inline constexpr uint8_t kGameInitCode = 198;

inline constexpr uint8_t Code(EnumPhoton c) { return static_cast<uint8_t>(c); }

}  // namespace match
