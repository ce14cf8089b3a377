// Typing into input fields and mapping the letterboxed output back onto the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/Layout.h"
#include "platform/sdl/TextEdit.h"

namespace {

using eng::InputContent;
using eng::sdl::AppendTyped;

// Each case gives AppendTyped the old text and the typed text and compares the whole new text, so
// one call may keep some typed characters and drop others.
TEST(TextEdit, TypingHonoursContentTypeAndLimit) {
  struct Case {
    const char* name;
    std::string before, typed;
    InputContent content;
    // Counts characters of the whole resulting text; 0 means no limit, as the plain case shows by
    // growing "ab" to "abcd".
    int limit;
    std::string after;
  };
  // In the two-byte "é" case the text holds two characters in four bytes. A limit of 3 leaves room
  // for one more "é" and the "x" is cut; a byte count would already be past the limit.
  const std::vector<Case> cases = {
      {"plain", "ab", "cd", InputContent::Standard, 0, "abcd"},
      {"limit cuts what goes beyond", "ab", "cdef", InputContent::Standard, 4, "abcd"},
      {"at the limit nothing is added", "abcd", "e", InputContent::Standard, 4, "abcd"},
      {"limit counts characters, not bytes", "\xC3\xA9\xC3\xA9", "\xC3\xA9x", InputContent::Standard, 3,
       "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"integer keeps digits", "1", "2a3.4", InputContent::Integer, 0, "1234"},
      {"integer minus only first", "", "-5-", InputContent::Integer, 0, "-5"},
      {"phone", "", "+91 (98) 7-x", InputContent::Phone, 0, "+91 (98) 7-"},
      {"email has no spaces", "a", " b@c.d ", InputContent::Email, 0, "ab@c.d"},
      {"control characters never", "a", "b\tc\n", InputContent::Standard, 0, "abc"},
      {"rejected characters do not use the limit", "", "x1y2", InputContent::Integer, 2, "12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppendTyped(c.before, c.typed, c.content, c.limit), c.after) << c.name;
}

// Cutting a single byte off a multibyte character would leave broken UTF-8. The masked text has
// one three-byte bullet per character: "xéz" is four bytes but shows three bullets.
TEST(TextEdit, BackspaceAndPasswordWorkOnWholeCharacters) {
  EXPECT_EQ(eng::sdl::Utf8DropLast("ab\xE2\x82\xAC"), "ab");  // a three-byte euro sign goes at once
  EXPECT_EQ(eng::sdl::Utf8DropLast("a"), "");
  EXPECT_EQ(eng::sdl::Utf8DropLast(""), "");
  EXPECT_EQ(eng::sdl::DisplayText("x\xC3\xA9z", InputContent::Password), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(eng::sdl::DisplayText("x\xC3\xA9z", InputContent::Standard), "x\xC3\xA9z");
}

TEST(Layout, CanvasIsLetterboxedAndPointsMapBack) {
  struct Case {
    int w, h;
    float scale, offX, offY;
  };
  // The scale is the smaller of w/720 and h/1280, and each offset is half the space left over. For
  // 1000x800 that is 0.625, a canvas 450 wide, and (1000 - 450) / 2 = 275.
  const std::vector<Case> cases = {
      {720, 1280, 1, 0, 0},
      {450, 800, 0.625f, 0, 0},
      {1000, 800, 0.625f, 275, 0},   // wide window: bars left and right
      {360, 1000, 0.5f, 0, 180},     // tall window: bars above and below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    eng::sdl::Layout l = eng::sdl::Layout::Fit(c.w, c.h);
    EXPECT_FLOAT_EQ(l.scale, c.scale);
    EXPECT_FLOAT_EQ(l.offX, c.offX);
    EXPECT_FLOAT_EQ(l.offY, c.offY);
    // The bars are equal on both sides, so the canvas centre lands on the output centre: 360 *
    // 0.625 + 275 = 500 for the 1000 wide window.
    eng::Rect r = l.ToOutput({360, 640, 0, 0});
    EXPECT_FLOAT_EQ(r.x, c.w / 2.0f);
    EXPECT_FLOAT_EQ(r.y, c.h / 2.0f);
    eng::Vec2 back = l.ToCanvas({r.x, r.y});
    EXPECT_FLOAT_EQ(back.x, 360);
    EXPECT_FLOAT_EQ(back.y, 640);
    // The inner corner of the bars is the canvas origin. EXPECT_FLOAT_EQ allows almost no error
    // around zero, hence the absolute tolerance.
    eng::Vec2 corner = l.ToCanvas({c.offX, c.offY});
    EXPECT_NEAR(corner.x, 0, 1e-3);
    EXPECT_NEAR(corner.y, 0, 1e-3);
  }
}

}  // namespace
