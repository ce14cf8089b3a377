// Avatar and emoji pictures drawn by the client itself, for scenes that supply none.
#pragma once

#include <vector>

#include "platform/engine/Image.h"

inline constexpr int kAvatarSize = 256;  // pixels, square; round portraits on a clear background
inline constexpr int kEmojiSize = 128;   // pixels, square
inline constexpr int kDefaultAvatarCount = 12;

// `n` portraits named "avatar_0" ... : the background colour, skin, hair style and hair colour,
// shirt and glasses vary with the index, so neighbouring indexes never look alike.
std::vector<eng::Picture> GenerateAvatars(int n);

// `packs` x `perPack` pictures, pack by pack, named "emoji_<pack>_<index>". Each pack has its own
// look (smileys, blobs, symbols, cats, monsters, bears); inside a pack every picture differs.
std::vector<eng::Picture> GenerateEmoji(int packs, int perPack);

// The same pictures, drawn on first use and shared afterwards (pictures never change once drawn):
// kDefaultAvatarCount avatars, and the emoji for the given pack layout.
const std::vector<eng::Picture>& DefaultAvatars();
const std::vector<eng::Picture>& DefaultEmoji(int packs, int perPack);
