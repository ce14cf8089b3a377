// Profile pictures are checked by reading their header before anything is decoded: a PNG or a
// JPEG whose width or height is above the limit is refused, whatever its file size (a small file
// can unpack to gigabytes). An accepted picture is decoded and stored re-encoded as a JPEG, so no
// byte of the upload itself is ever served to other players.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvala {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// Width and height from a PNG's IHDR or a JPEG's frame header; empty for anything else or a
// header that does not read.
std::optional<PictureSize> ReadPictureSize(std::string_view bytes);

enum class PictureVerdict { kOk, kNotAPicture, kTooLarge };

// Checks the header against `maxSide`, decodes and re-encodes as JPEG into `out`.
PictureVerdict Reencode(std::string_view bytes, int maxSide, std::string& out);

}  // namespace korvala
