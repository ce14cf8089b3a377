/*
 * Reads picture sizes from headers and decodes the uncompressed formats to pixels.
 * DecodeWithinLimits joins the two: PictureWithinLimits judges the size found by PictureSize, then
 * the given decoder runs, and its result is measured again. The built-in decoder chooses by the
 * first two bytes, and its three format functions compare the stated size with the bytes present
 * before they allocate an image. Pixels are stored top row first with red in the highest byte.
 */
#include "PictureDecoder.h"

#include <cstdint>
#include <optional>

namespace eng::net {

namespace {

// Opaque red is 0xFF0000FF. Each argument must be within 0 to 255, or it spills into the
// neighbouring channel.
uint32_t Rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return (r << 24) | (g << 16) | (b << 8) | a; }

// Takes long long so that header values are judged before they are narrowed to int.
bool SizeOk(long long w, long long h) {
  return w > 0 && h > 0 && w <= BuiltinPictureDecoder::kMaxSide && h <= BuiltinPictureDecoder::kMaxSide;
}

// ---- netpbm headers ----------------------------------------------------------------------

struct Cursor {
  std::string_view s;
  // Stays at or below s.size(), so callers can subtract it from the size without wrapping.
  size_t p = 0;
  void SkipBlanksAndComments() {
    while (p < s.size()) {
      char c = s[p];
      if (c == '#') {
        while (p < s.size() && s[p] != '\n') ++p;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++p;
      } else {
        break;
      }
    }
  }
  // Skips line ends too, so a number may stand on a later line. Fails when no digit follows.
  // Testing the cap after each digit keeps v far from overflow, however long the digit run.
  std::optional<long long> Number() {
    SkipBlanksAndComments();
    long long v = 0;
    size_t start = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      v = v * 10 + (s[p] - '0');
      if (v > 1'000'000'000) return std::nullopt;
      ++p;
    }
    if (p == start) return std::nullopt;
    return v;
  }
  // Does not cross a line end: an empty line gives an empty word, and the caller's SkipLine moves
  // on.
  std::string_view Word() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r')) ++p;
    size_t start = p;
    while (p < s.size() && s[p] != ' ' && s[p] != '\t' && s[p] != '\r' && s[p] != '\n') ++p;
    return s.substr(start, p - start);
  }
  void SkipLine() {
    while (p < s.size() && s[p] != '\n') ++p;
    if (p < s.size()) ++p;
  }
};

// Rounds to the nearest value: 1 of 3 gives (255 + 1) / 3 = 85. With v up to 65535 the product
// still fits 32 bits; maxval must not be 0.
unsigned Scale(unsigned v, unsigned maxval) { return maxval == 255 ? v : (v * 255 + maxval / 2) / maxval; }

Picture DecodePpm(std::string_view b, const std::string& name) {
  Cursor c{b, 2};
  // The declarators are evaluated left to right, which matches the header's order.
  auto w = c.Number(), h = c.Number(), maxval = c.Number();
  if (!w || !h || !maxval || !SizeOk(*w, *h) || *maxval < 1 || *maxval > 65535) return nullptr;
  if (c.p >= b.size()) return nullptr;
  // Just one byte is skipped, because the first pixel bytes may themselves equal a blank or '#'.
  ++c.p;  // the single blank that ends the header
  size_t bytesPer = *maxval < 256 ? 1 : 2;
  // A 2 x 2 picture needs 12 bytes with maximum 255 and 24 with maximum 65535.
  size_t need = size_t(*w) * size_t(*h) * 3 * bytesPer;
  // Tested before the image is allocated, so a short file cannot claim a large one. Extra bytes at
  // the end are accepted.
  if (b.size() - c.p < need) return nullptr;
  auto img = std::make_shared<Image>(int(*w), int(*h), name);
  auto& px = img->pixels();
  const auto* d = reinterpret_cast<const unsigned char*>(b.data() + c.p);
  unsigned mv = unsigned(*maxval);
  for (size_t i = 0; i < px.size(); ++i) {
    unsigned ch[3];
    for (int k = 0; k < 3; ++k) {
      // Two-byte samples have the high byte first: 1, 0 reads as 256.
      unsigned v = bytesPer == 1 ? d[0] : (unsigned(d[0]) << 8 | d[1]);
      d += bytesPer;
      // Samples above the stated maximum are clamped, which keeps the scaled result within 255.
      ch[k] = Scale(v > mv ? mv : v, mv);
    }
    px[i] = Rgba(ch[0], ch[1], ch[2], 255);
  }
  return img;
}

Picture DecodePam(std::string_view b, const std::string& name) {
  Cursor c{b, 2};
  // Drops the rest of the "P7" line; the keys may then come in any order.
  c.SkipLine();
  long long w = 0, h = 0, depth = 0, maxval = 0;
  bool ended = false;
  while (c.p < b.size() && !ended) {
    if (b[c.p] == '#') {
      c.SkipLine();
      continue;
    }
    std::string_view key = c.Word();
    // An unreadable number becomes -1 and a key that never appears stays 0; the range checks after
    // the loop refuse both.
    auto number = [&]() -> long long {
      auto n = c.Number();
      return n ? *n : -1;
    };
    if (key == "WIDTH") w = number();
    else if (key == "HEIGHT") h = number();
    else if (key == "DEPTH") depth = number();
    else if (key == "MAXVAL") maxval = number();
    else if (key == "ENDHDR") ended = true;
    // After ENDHDR this also leaves the cursor on the first pixel byte.
    c.SkipLine();  // TUPLTYPE and unknown lines are ignored; the depth says what a pixel is
  }
  if (!ended || !SizeOk(w, h) || depth < 1 || depth > 4 || maxval < 1 || maxval > 255) return nullptr;
  size_t need = size_t(w) * size_t(h) * size_t(depth);
  if (b.size() - c.p < need) return nullptr;
  auto img = std::make_shared<Image>(int(w), int(h), name);
  auto& px = img->pixels();
  const auto* d = reinterpret_cast<const unsigned char*>(b.data() + c.p);
  unsigned mv = unsigned(maxval);
  // Reads sample k of the current pixel, clamped and scaled. One byte per sample is enough, as the
  // maximum is at most 255.
  auto at = [&](size_t k) { return Scale(d[k] > mv ? mv : d[k], mv); };
  for (size_t i = 0; i < px.size(); ++i, d += depth) {
    // Depth 1 is grey, 2 grey with alpha, 3 RGB and 4 RGBA.
    switch (depth) {
      case 1: px[i] = Rgba(at(0), at(0), at(0), 255); break;
      case 2: px[i] = Rgba(at(0), at(0), at(0), at(1)); break;
      case 3: px[i] = Rgba(at(0), at(1), at(2), 255); break;
      default: px[i] = Rgba(at(0), at(1), at(2), at(3)); break;
    }
  }
  return img;
}

// ---- BMP -----------------------------------------------------------------------------------

uint32_t U32(std::string_view b, size_t at) {
  // Little-endian, as BMP stores its numbers: 54, 0, 0, 0 reads as 54. The caller must have
  // checked that four bytes exist at this position.
  const auto* d = reinterpret_cast<const unsigned char*>(b.data() + at);
  return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}
uint16_t U16(std::string_view b, size_t at) {
  const auto* d = reinterpret_cast<const unsigned char*>(b.data() + at);
  return uint16_t(d[0] | d[1] << 8);
}

Picture DecodeBmp(std::string_view b, const std::string& name) {
  // 14 bytes of file header and 40 of the smallest accepted info header cover the fixed positions
  // read below.
  if (b.size() < 54) return nullptr;
  uint32_t offset = U32(b, 10), dib = U32(b, 14);
  if (dib < 40 || 14 + size_t(dib) > b.size()) return nullptr;
  long long w = int32_t(U32(b, 18)), h = int32_t(U32(b, 22));
  uint16_t planes = U16(b, 26), bpp = U16(b, 28);
  uint32_t compression = U32(b, 30);
  // A negative height marks rows stored top first. Negating it as long long works even for the
  // lowest 32-bit value.
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (planes != 1 || (bpp != 24 && bpp != 32) || compression != 0 || !SizeOk(w, h)) return nullptr;
  size_t bytesPer = bpp / 8;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and are stored
  // in 16.
  size_t stride = (size_t(w) * bytesPer + 3) / 4 * 4;
  // The offset is tested first so that the subtraction cannot wrap.
  if (offset > b.size() || b.size() - offset < stride * size_t(h)) return nullptr;
  auto img = std::make_shared<Image>(int(w), int(h), name);
  auto& px = img->pixels();
  const auto* base = reinterpret_cast<const unsigned char*>(b.data() + offset);
  // In 32-bit pictures the fourth byte is alpha when any pixel uses it, padding otherwise.
  bool alpha = false;
  // Without this scan, a file that leaves the fourth byte at zero would come out fully
  // transparent.
  if (bpp == 32)
    for (long long y = 0; y < h && !alpha; ++y)
      for (long long x = 0; x < w; ++x)
        if (base[size_t(y) * stride + size_t(x) * 4 + 3] != 0) {
          alpha = true;
          break;
        }
  for (long long y = 0; y < h; ++y) {
    // In a bottom-up file of 3 rows, output row 0 comes from stored row 2.
    const unsigned char* row = base + size_t(topDown ? y : h - 1 - y) * stride;
    for (long long x = 0; x < w; ++x) {
      const unsigned char* p = row + size_t(x) * bytesPer;
      unsigned a = (bpp == 32 && alpha) ? p[3] : 255;
      // BMP stores blue, green, red, so the indexes run backwards.
      px[size_t(y) * size_t(w) + size_t(x)] = Rgba(p[2], p[1], p[0], a);
    }
  }
  return img;
}

uint32_t Be32(std::string_view b, size_t at) {
  const auto* d = reinterpret_cast<const unsigned char*>(b.data() + at);
  return uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | uint32_t(d[3]);
}
unsigned Be16(std::string_view b, size_t at) {
  const auto* d = reinterpret_cast<const unsigned char*>(b.data() + at);
  return unsigned(d[0]) << 8 | d[1];
}

using Size = std::optional<std::pair<long long, long long>>;

Size PngSize(std::string_view b) {
  // Signature, then the IHDR chunk first: length, "IHDR", width, height.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  // Widening from unsigned keeps a huge stated side positive, so the size limit refuses it.
  return std::pair<long long, long long>(Be32(b, 16), Be32(b, 20));
}

Size JpegSize(std::string_view b) {
  // Walks the markers up to the first start-of-frame, which holds the height and the width.
  size_t p = 2;
  // Four bytes hold a marker and its length. Each pass that continues moves p forward, so the walk
  // ends even on damaged data.
  while (p + 4 <= b.size()) {
    if (uint8_t(b[p]) != 0xFF) return std::nullopt;
    uint8_t m = uint8_t(b[p + 1]);
    if (m == 0xFF) {  // fill byte
      ++p;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
      p += 2;
      continue;
    }
    unsigned len = Be16(b, p + 2);
    if (len < 2) return std::nullopt;
    // C4, C8 and CC lie inside the range but do not start a frame.
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (p + 9 > b.size()) return std::nullopt;
      // Length and sample precision come first, then the height at p + 5 and the width at p + 7.
      return std::pair<long long, long long>(Be16(b, p + 7), Be16(b, p + 5));
    }
    if (m == 0xD9 || m == 0xDA) return std::nullopt;  // end, or image data before any frame header
    // The length counts its own two bytes but not the marker's: a length of 16 moves p by 18.
    p += 2 + len;
  }
  return std::nullopt;
}

Size NetpbmSize(std::string_view b) {
  Cursor c{b, 2};
  // The caller has already checked that the second byte exists and is '6' or '7'.
  if (b[1] == '6') {
    auto w = c.Number(), h = c.Number();
    if (!w || !h) return std::nullopt;
    return std::pair<long long, long long>(*w, *h);
  }
  c.SkipLine();
  // -1 marks a side not yet seen, so a stated 0 is still reported as a size.
  long long w = -1, h = -1;
  while (c.p < b.size()) {
    if (b[c.p] == '#') {
      c.SkipLine();
      continue;
    }
    std::string_view key = c.Word();
    auto n = (key == "WIDTH" || key == "HEIGHT") ? c.Number() : std::nullopt;
    if (key == "WIDTH" && n) w = *n;
    if (key == "HEIGHT" && n) h = *n;
    if (key == "ENDHDR") break;
    c.SkipLine();
  }
  if (w < 0 || h < 0) return std::nullopt;
  return std::pair<long long, long long>(w, h);
}

}  // namespace

// Each test checks the length before it looks at bytes, and the minimum covers the fixed fields
// read in that branch.
std::optional<std::pair<long long, long long>> PictureSize(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return PngSize(b);
  if (b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF) return JpegSize(b);
  if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
    return std::pair<long long, long long>(U16(b, 6), U16(b, 8));
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    long long h = int32_t(U32(b, 22));
    // The height loses its sign, which only tells the row order. A negative width is passed on and
    // fails the limit check as empty.
    return std::pair<long long, long long>(int32_t(U32(b, 18)), h < 0 ? -h : h);
  }
  if (b.size() >= 3 && b[0] == 'P' && (b[1] == '6' || b[1] == '7')) return NetpbmSize(b);
  return std::nullopt;
}

bool PictureWithinLimits(std::string_view bytes, std::string* why) {
  auto size = PictureSize(bytes);
  // Returns false each time, so a failed check can report and leave in one statement; why may be
  // null.
  auto say = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (!size) return say("the picture's size cannot be read (not a PNG, JPEG, GIF, BMP or PPM picture)");
  auto [w, h] = *size;
  if (w < 1 || h < 1) return say("the picture is empty");
  if (w > kMaxPictureSide || h > kMaxPictureSide)
    return say("the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, larger than " +
               std::to_string(kMaxPictureSide) + " x " + std::to_string(kMaxPictureSide));
  return true;
}

Picture DecodeWithinLimits(const PictureDecoder& decoder, std::string_view bytes, const std::string& name,
                           std::string* why) {
  // Comes before decoding, so the decoder is not run on a picture whose header states too large a
  // size.
  if (!PictureWithinLimits(bytes, why)) return nullptr;
  Picture p = decoder.Decode(bytes, name);
  if (!p) {
    if (why) *why = "the picture could not be decoded";
    return nullptr;
  }
  if (p->width() > kMaxPictureSide || p->height() > kMaxPictureSide) {
    if (why) *why = "the decoded picture is larger than its header said";
    return nullptr;
  }
  return p;
}

// Null for other signatures, which lets a chain go on to its next decoder.
Picture BuiltinPictureDecoder::Decode(std::string_view bytes, const std::string& name) const {
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] == '6') return DecodePpm(bytes, name);
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] == '7') return DecodePam(bytes, name);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes, name);
  return nullptr;
}

// Either decoder may be null; with neither, the result is null.
Picture ChainedPictureDecoder::Decode(std::string_view bytes, const std::string& name) const {
  if (first_)
    if (auto p = first_->Decode(bytes, name)) return p;
  return second_ ? second_->Decode(bytes, name) : nullptr;
}

}  // namespace eng::net
