// Turning the bytes of a downloaded picture into an eng::Picture. The window front-end supplies a
// decoder for the compressed formats (PNG, JPEG) through its picture library; the built-in one
// reads the uncompressed formats that need no library, so headless runs and tests work alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/Image.h"

namespace eng::net {

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // The picture, or null when the bytes are not a picture this decoder reads.
  virtual Picture Decode(std::string_view bytes, const std::string& name) const = 0;
};

// The width and height a picture's header states (PNG, JPEG, GIF, BMP, PPM, PAM), read without
// decoding anything; nothing when the header is not one of these or is cut short.
std::optional<std::pair<long long, long long>> PictureSize(std::string_view bytes);
// True when the header can be read and states at most kMaxPictureSide pixels on each side;
// otherwise false, with the reason in `why`.
bool PictureWithinLimits(std::string_view bytes, std::string* why);
// Checks the header, decodes, and checks the decoded picture once more (a decoder may read a
// format differently from its header): null, with the reason in `why`, when any of it fails.
Picture DecodeWithinLimits(const PictureDecoder& decoder, std::string_view bytes, const std::string& name,
                           std::string* why);

// Binary PPM ("P6", maximum value up to 65535), PAM ("P7": depth 1 to 4, maximum value up to 255)
// and uncompressed BMP (24 and 32 bits per pixel, bottom-up or top-down). Pictures wider or
// higher than kMaxSide pixels are refused.
class BuiltinPictureDecoder : public PictureDecoder {
 public:
  static constexpr int kMaxSide = kMaxPictureSide;
  Picture Decode(std::string_view bytes, const std::string& name) const override;
};

// Tries each decoder in turn (the front-end's first, then the built-in one).
class ChainedPictureDecoder : public PictureDecoder {
 public:
  ChainedPictureDecoder(std::shared_ptr<const PictureDecoder> first, std::shared_ptr<const PictureDecoder> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  Picture Decode(std::string_view bytes, const std::string& name) const override;

 private:
  std::shared_ptr<const PictureDecoder> first_, second_;
};

}  // namespace eng::net
