/*
 * Cuts the player id out of a room player name: "Ann|42" and "Ann|42|x" both give "42".
 */
#include "match/MatchRoom.h"

namespace match {

std::string IdOfRoomPlayerName(const std::string& name) {
  size_t bar = name.find('|');
  if (bar == std::string::npos) return {};
  size_t end = name.find('|', bar + 1);
  return name.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
}

}  // namespace match
