// One entry per parser of outside input; each fuzz target's main calls one of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {
void VersionCheck(const uint8_t* data, size_t size);
void Details(const uint8_t* data, size_t size);
void SignIn(const uint8_t* data, size_t size);
void History(const uint8_t* data, size_t size);
void Leaderboard(const uint8_t* data, size_t size);
void Settlement(const uint8_t* data, size_t size);
void Picture(const uint8_t* data, size_t size);
void RoomFrames(const uint8_t* data, size_t size);
}  // namespace fuzz
