// Percent-encoding of inserted values and the built-in decoder of uncompressed pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/net/PictureDecoder.h"
#include "platform/net/Url.h"

using namespace eng;
using namespace eng::net;

namespace {

TEST(PercentEncoding, EncodesEverythingButUnreservedCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"017&number=5", "017%26number%3D5"},
      {"1+1", "1%2B1"},
      {"../x/y?z#f", "..%2Fx%2Fy%3Fz%23f"},
      {"100%", "100%25"},
      {"\xc3\xa9", "%C3%A9"},
      {std::string("\0", 1), "%00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
    // The way back works although decoding reads "+" as a blank, because the encoder never leaves
    // a bare "+": "1+1" travels as "1%2B1". Bytes are encoded one by one, so a two-byte character
    // gives two escapes and a zero byte gives "%00".
    EXPECT_EQ(PercentDecode(PercentEncode(c.in)), c.in) << c.in;
  }
}

TEST(PercentEncoding, DecodingKeepsMalformedEscapesAndReadsPlusAsBlank) {
  EXPECT_EQ(PercentDecode("a+b"), "a b");
  EXPECT_EQ(PercentDecode("50%"), "50%");
  EXPECT_EQ(PercentDecode("%4"), "%4");
  // "zz" is not hexadecimal, so that percent sign stays as it is and reading goes on behind it,
  // where "%41" still becomes "A".
  EXPECT_EQ(PercentDecode("%zz%41"), "%zzA");
}

TEST(PercentEncoding, FormBodyKeepsTheOrderAndEncodesNamesAndValues) {
  EXPECT_EQ(FormBody({}), "");
  // An empty value keeps its name and the equals sign.
  EXPECT_EQ(FormBody({{"playerid", ""}}), "playerid=");
  // The pairs stay as given, z before a, without sorting. A blank becomes "%20" here, not the "+"
  // the decoder would also accept.
  EXPECT_EQ(FormBody({{"z", "1"}, {"a", "x & y"}, {"b c", "="}}), "z=1&a=x%20%26%20y&b%20c=%3D");
}

// ---- pictures -------------------------------------------------------------------------------

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Lowest byte first, as BMP headers store numbers: 24 becomes the bytes 0x18 0x00.
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }

// A BMP of 2 x 2 pixels: red, green on the top row; blue, white (or half-transparent) below.
std::string Bmp(int bpp, bool topDown, bool withAlpha = false) {
  int w = 2, h = 2, bytes = bpp / 8;
  // BMP rows are padded to a multiple of four bytes. At 24 bits a row has 2 * 3 = 6 bytes and (6 +
  // 3) / 4 * 4 gives 8, so two bytes of padding; at 32 bits the 8 bytes need none.
  int stride = (w * bytes + 3) / 4 * 4;
  std::string px;
  auto row = [&](uint32_t a, uint32_t b, uint8_t alphaB) {
    std::string r;
    for (auto [c, al] : {std::pair{a, uint8_t(255)}, std::pair{b, alphaB}}) {
      r += char(c & 0xFF);          // blue
      r += char((c >> 8) & 0xFF);   // green
      r += char((c >> 16) & 0xFF);  // red
      // Without alpha the fourth byte is 0 in every pixel. The decoder is expected to read such a
      // picture as opaque, not as fully transparent.
      if (bytes == 4) r += char(withAlpha ? al : 0);
    }
    r.resize(size_t(stride), '\0');
    return r;
  };
  std::string top = row(0xFF0000, 0x00FF00, 255), bottom = row(0x0000FF, 0xFFFFFF, 128);
  // A BMP stores its bottom row first; a negative height in the header marks the opposite order.
  px = topDown ? top + bottom : bottom + top;
  std::string dib = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(topDown ? -h : h)) + Le16(1) + Le16(uint16_t(bpp)) +
                    Le32(0) + Le32(uint32_t(px.size())) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  // The file header takes 14 bytes and the picture header 40, so the pixels start at byte 54. With
  // two rows of 8 bytes the whole file has 70.
  std::string head = "BM" + Le32(uint32_t(14 + dib.size() + px.size())) + Le32(0) + Le32(uint32_t(14 + dib.size()));
  return head + dib + px;
}

TEST(BuiltinPictures, ReadsTheUncompressedFormats) {
  BuiltinPictureDecoder d;
  struct Case {
    const char* what;
    std::string bytes;
    // Colours are written as red, green, blue, alpha from the highest byte down: 0xFFFFFF80 is
    // white with alpha 128.
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {"PPM with a comment", std::string("P6\n# made by hand\n2 2\n255\n") + std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12),
       0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF},
      {"PPM with maximum 15", std::string("P6 2 2 15\n") + std::string("\x0f\0\0\0\x0f\0\0\0\x0f\x0f\x0f\x0f", 12),
       0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF},
      {"PAM RGBA", std::string("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
                       std::string("\xff\0\0\xff\0\xff\0\xff\0\0\xff\xff\xff\xff\xff\x80", 16),
       0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFF80},
      {"BMP 24 bottom-up", Bmp(24, false), 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF},
      {"BMP 32 top-down, no alpha", Bmp(32, true), 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF},
      {"BMP 32 with alpha", Bmp(32, false, true), 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFF80},
  };
  // Samples are scaled to the full range, so 15 of a maximum of 15 has to come out as 255.
  for (const auto& c : cases) {
    auto p = d.Decode(c.bytes, "p");
    ASSERT_TRUE(p) << c.what;
    ASSERT_EQ(p->width(), 2) << c.what;
    ASSERT_EQ(p->height(), 2) << c.what;
    // Row 0 is the top of the picture, whichever order the file stores its rows in.
    EXPECT_EQ(p->At(0, 0), c.topLeft) << c.what;
    EXPECT_EQ(p->At(1, 0), c.topRight) << c.what;
    EXPECT_EQ(p->At(0, 1), c.bottomLeft) << c.what;
    EXPECT_EQ(p->At(1, 1), c.bottomRight) << c.what;
  }
}

TEST(BuiltinPictures, RefusesWhatItCannotReadSafely) {
  BuiltinPictureDecoder d;
  std::string bmp = Bmp(24, false);
  std::string rle = bmp;
  // Byte 30 is the low byte of the compression field: 14 bytes of file header plus 16 into the
  // picture header.
  rle[30] = 1;  // compressed
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "{\"notice\":\"x\"}"},
      {"PNG signature", "\x89PNG\r\n\x1a\n"},
      {"PPM cut short", std::string("P6\n2 2\n255\n") + "\xff\xff"},
      {"PPM without size", "P6\n"},
      {"PPM of zero width", "P6\n0 2\n255\n"},
      {"PPM too large", "P6\n100000 100000\n255\n"},
      {"PAM without end", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n"},
      {"PAM depth 5", std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n") + "12345"},
      {"BMP cut short", bmp.substr(0, bmp.size() - 1)},
      {"BMP compressed", rle},
      {"BMP header only", bmp.substr(0, 20)},
  };
  // A refusal is an empty picture. The shortened BMP lacks only one byte of row padding, 69 of 70,
  // and is still refused.
  for (const auto& c : cases) EXPECT_FALSE(d.Decode(c.bytes, "p")) << c.what;
}

TEST(BuiltinPictures, ChainTriesTheFrontEndDecoderFirst) {
  // Answers a single input and with a size of 3 x 3, which none of the 2 x 2 test pictures has, so
  // the width shows which decoder replied.
  struct Fixed : PictureDecoder {
    Picture Decode(std::string_view bytes, const std::string& name) const override {
      if (bytes != "special") return nullptr;
      return std::make_shared<Image>(3, 3, name);
    }
  };
  ChainedPictureDecoder chain(std::make_shared<Fixed>(), std::make_shared<BuiltinPictureDecoder>());
  ASSERT_TRUE(chain.Decode("special", "a"));
  EXPECT_EQ(chain.Decode("special", "a")->width(), 3);
  // The first decoder returns null for these bytes, which passes them on to the built-in one.
  ASSERT_TRUE(chain.Decode(Bmp(24, true), "b"));
  // When both decoders refuse, the chain's result is empty too.
  EXPECT_FALSE(chain.Decode("neither", "c"));
}

}  // namespace
