// Drawing, checked on real pixels: the tree is rendered off-screen to a PNG and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/sdl/Frontend.h"

namespace {

using eng::Color;
using eng::ScreenObject;
using eng::Vec2;

// Every channel is 0 or 255, so any two of these colours differ by 255 in at least one channel and
// Near cannot take one for the other.
constexpr Color kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255},
    kYellow{255, 255, 0, 255}, kWhite{255, 255, 255, 255};

// One screenshot in memory: px holds w * h packed values, row after row from the top. At does no
// bounds check, so callers must stay inside the image.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  Color At(int x, int y) const {
    // The cast comes before the multiplication so that the index is computed in size_t. With w =
    // 720, the point (50, 2) is element 2 * 720 + 50 = 1490.
    uint32_t v = px[size_t(y) * w + x];
    // Red sits in the top byte and alpha in the lowest, so 0xFF0000FF reads back as opaque red.
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }
  // Bounding box of the pixels that satisfy `pred` inside [x0,x1) x [y0,y1); count 0 if none.
  struct Box {
    // The limits start inverted so that the first match replaces all four. They mean nothing while
    // count is 0, so check count before using them.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
  };
  // A negative x1 or y1 stands for the right or bottom edge. Other limits are used as given,
  // without clamping, and must lie inside the image.
  template <class P>
  Box Find(P pred, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
    if (x1 < 0) x1 = w;
    if (y1 < 0) y1 = h;
    Box b;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (pred(At(x, y))) {
          // The maxima are the last matching pixels, not one past them: a match in columns 5 to 7
          // gives maxX - minX = 2.
          b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
          b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
          ++b.count;
        }
    return b;
  }
};

// Each channel is compared by itself and alpha is ignored, so a transparent black would also pass
// for an opaque one.
bool Near(Color a, Color b, int tol = 3) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

eng::Picture SolidImage(int w, int h, Color c) {
  auto img = std::make_shared<eng::Image>(w, h, "solid");
  std::fill(img->pixels().begin(), img->pixels().end(), c.Packed());
  return img;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own engine and
// tree. A test sets up objects, calls Shot, and may change the objects and call Shot again.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time from overwriting each
    // other's picture.
    file_ = (std::filesystem::temp_directory_path() /
             ("korvala_sdl_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png"))
                .string();
  }
  // Removing a file that does not exist is no error, so a test that never took a shot also ends
  // cleanly.
  void TearDown() override { std::filesystem::remove(file_); }

  // An object at an absolute canvas rectangle (root) or at a rectangle from its parent's
  // top-left corner (child of a parent whose pivot is its top-left corner).
  ScreenObject* Place(ScreenObject* o, float x, float y, float w, float h) {
    o->anchor = {0, 0};
    o->pivot = {0, 0};
    o->pos = {x, y};
    o->size = {w, h};
    return o;
  }
  ScreenObject* Root(const std::string& name, float x, float y, float w, float h) {
    return Place(e_.CreateRoot(name), x, y, w, h);
  }
  ScreenObject* Child(ScreenObject* parent, const std::string& name, float x, float y, float w, float h) {
    return Place(parent->CreateChild(name), x, y, w, h);
  }
  ScreenObject* Rect(ScreenObject* parent, const std::string& name, float x, float y, float w, float h,
                     Color c) {
    // A null parent asks for a new root, and x and y are then canvas coordinates.
    ScreenObject* o = parent ? Child(parent, name, x, y, w, h) : Root(name, x, y, w, h);
    o->AddPicture().color = c;
    return o;
  }

  // Renders the tree as it is now and overwrites this test's file, so a change to an object shows
  // only in the next call. The checks are EXPECT because the ASSERT macros cannot be used in a
  // function that returns a value.
  Pixels Shot() {
    Pixels p;
    std::string err;
    EXPECT_TRUE(eng::sdl::Screenshot(e_, file_, &err)) << err;
    EXPECT_TRUE(eng::sdl::LoadPngPixels(file_, p.w, p.h, p.px));
    EXPECT_EQ(p.w, int(eng::kCanvasWidth));
    EXPECT_EQ(p.h, int(eng::kCanvasHeight));
    // When the pixels are missing or do not match the size, a zeroed buffer of canvas size takes
    // their place, so later At calls stay inside the vector and the test can run to its end.
    if (p.px.size() != size_t(p.w) * p.h || p.px.empty()) {
      p.w = int(eng::kCanvasWidth), p.h = int(eng::kCanvasHeight);
      p.px.assign(size_t(p.w) * p.h, 0);
    }
    return p;
  }

  eng::Engine e_;
  std::string file_;
};

TEST_F(ScreenshotTest, DrawsActiveObjectsInTreeOrder) {
  ScreenObject* bg = Rect(nullptr, "Bg", 0, 0, 720, 1280, kRed);
  // Blue spans 100 to 300 and Yellow 200 to 400 on both axes, so (250, 250) lies in their overlap
  // and shows which was drawn last.
  Rect(bg, "Blue", 100, 100, 200, 200, kBlue);
  ScreenObject* yellow = Rect(bg, "Yellow", 200, 200, 200, 200, kYellow);
  // Both green rectangles cover the whole canvas and come after the visible children, so drawing
  // either one would be plain to see.
  Rect(bg, "Hidden", 0, 0, 720, 1280, kGreen)->SetActive(false);
  ScreenObject* off = Child(bg, "OffParent", 0, 0, 720, 1280);
  off->SetActive(false);
  Rect(off, "UnderHidden", 0, 0, 720, 1280, kGreen);  // active itself, hidden by its parent
  Rect(nullptr, "LaterRoot", 600, 1200, 50, 50, kWhite);

  Pixels p = Shot();
  EXPECT_TRUE(Near(p.At(50, 50), kRed)) << Describe(p.At(50, 50));
  EXPECT_TRUE(Near(p.At(150, 150), kBlue)) << Describe(p.At(150, 150));
  EXPECT_TRUE(Near(p.At(250, 250), kYellow)) << "the later sibling draws over the earlier";
  EXPECT_TRUE(Near(p.At(620, 1220), kWhite)) << "a later root draws over an earlier one";
  // Yellow and white also have full green, but their red of 255 keeps them out of this count.
  EXPECT_EQ(p.Find([](Color c) { return c.g > 200 && c.r < 60; }).count, 0) << "hidden objects drew";

  // Yellow is now drawn before Blue, yet still after their parent, so Blue wins the overlap.
  yellow->SetAsFirstSibling();
  p = Shot();
  EXPECT_TRUE(Near(p.At(250, 250), kBlue)) << "sibling order is the drawing order";
}

TEST_F(ScreenshotTest, ChildPlacementFollowsParentScale) {
  ScreenObject* parent = Root("Holder", 0, 0, 360, 640);
  // The pivot is the corner at (0, 0), so scaling leaves that point in place and doubles both the
  // child's offset and its size: 50 * 2 = 100 and (50 + 50) * 2 = 200.
  parent->scale = {2, 2};
  Rect(parent, "Square", 50, 50, 50, 50, kBlue);  // lands at (100,100)-(200,200)
  Pixels p = Shot();
  EXPECT_TRUE(Near(p.At(110, 110), kBlue)) << Describe(p.At(110, 110));
  // Scaling the offset but not the size would end the square at 150, and this point would miss it.
  EXPECT_TRUE(Near(p.At(190, 190), kBlue)) << Describe(p.At(190, 190));
  EXPECT_FALSE(Near(p.At(90, 90), kBlue));
  EXPECT_FALSE(Near(p.At(210, 210), kBlue));
}

// Fill amounts, for a plain rectangle and for a picture: which sample points get colour.
// The filled object is the square (100,100)-(500,500) on a black canvas.
TEST_F(ScreenshotTest, FillAmountDrawsOnlyTheFilledPart) {
  struct Case {
    const char* name;
    bool radial;
    float fill;
    std::vector<Vec2> drawn, undrawn;
  };
  // Half of the 400 pixel width ends at x = 100 + 200 = 300. Lc and Rc lie 10 pixels to either
  // side of that edge.
  const Vec2 L{150, 300}, Lc{290, 300}, Rc{310, 300}, R{450, 300};
  // One point in the middle of each quadrant around the centre (300, 300).
  const Vec2 TR{400, 200}, BR{400, 400}, BL{200, 400}, TL{200, 200};
  // The radial rows fix the start and the direction: the fill begins at the top and runs
  // clockwise, adding TR, BR, BL and TL in turn with each quarter.
  const std::vector<Case> cases = {
      {"linear full", false, 1, {L, R}, {}},
      {"linear half", false, 0.5f, {L, Lc}, {Rc, R}},
      {"linear none", false, 0, {}, {L, R}},
      {"radial quarter", true, 0.25f, {TR}, {BR, BL, TL}},
      {"radial half", true, 0.5f, {TR, BR}, {BL, TL}},
      {"radial three quarters", true, 0.75f, {TR, BR, BL}, {TL}},
      {"radial full", true, 1, {TR, BR, BL, TL}, {}},
  };
  ScreenObject* o = Root("Fill", 100, 100, 400, 400);
  eng::PicturePart& pic = o->AddPicture();
  // The same part serves both rounds; setting image to null makes it a plain rectangle.
  for (bool image : {false, true}) {
    pic.image = image ? SolidImage(8, 8, kWhite) : nullptr;
    pic.color = image ? kWhite : kRed;
    const Color want = pic.color;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (image ? " (picture)" : " (plain)"));
      pic.fillRadial = c.radial;
      pic.fillAmount = c.fill;
      Pixels p = Shot();
      for (Vec2 v : c.drawn)
        EXPECT_TRUE(Near(p.At(int(v.x), int(v.y)), want)) << v.x << "," << v.y << " " << Describe(p.At(int(v.x), int(v.y)));
      // Where nothing is drawn, the black canvas shows.
      for (Vec2 v : c.undrawn)
        EXPECT_TRUE(Near(p.At(int(v.x), int(v.y)), {0, 0, 0, 255})) << v.x << "," << v.y << " " << Describe(p.At(int(v.x), int(v.y)));
    }
  }
}

// Tint and transparency blend over what lies below, for a picture and for a plain rectangle.
TEST_F(ScreenshotTest, ColourTintsAndBlends) {
  Rect(nullptr, "Bg", 0, 0, 720, 1280, kRed);
  // Alpha 128 keeps 127/255 of the red below and adds 128/255 of the green, which gives about
  // (127, 128, 0).
  ScreenObject* o = Rect(nullptr, "Over", 100, 100, 200, 200, {0, 255, 0, 128});
  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "picture" : "plain");
    // A white picture under this tint has the same colour as the plain rectangle, so one expected
    // value serves both rounds.
    o->picture()->image = image ? SolidImage(4, 4, kWhite) : nullptr;
    Pixels p = Shot();
    EXPECT_TRUE(Near(p.At(200, 200), {127, 128, 0, 255}, 4)) << Describe(p.At(200, 200));
  }
  // A tint multiplies the picture's own colours.
  o->picture()->image = SolidImage(4, 4, {255, 128, 255, 255});
  // Per channel, picture times tint over 255: red 255 * 128 / 255 = 128, green 128 * 255 / 255 =
  // 128, blue 255 * 0 / 255 = 0. The tint is opaque, so the red background adds nothing.
  o->picture()->color = {128, 255, 0, 255};
  Pixels p = Shot();
  EXPECT_TRUE(Near(p.At(200, 200), {128, 128, 0, 255}, 4)) << Describe(p.At(200, 200));
}

TEST_F(ScreenshotTest, PreserveAspectFitsThePictureInside) {
  ScreenObject* o = Root("Wide", 100, 100, 400, 400);
  o->AddPicture(SolidImage(200, 100, kWhite));
  Pixels stretched = Shot();
  EXPECT_TRUE(Near(stretched.At(300, 150), kWhite));

  // The scale is the smaller of 400 / 200 and 400 / 100, which is 2. The 200 rows left over split
  // into bands of 100 above and below, where rows 150 and 450 fall.
  o->picture()->preserveAspect = true;  // 400x200, centred: rows 200..400
  Pixels fitted = Shot();
  EXPECT_TRUE(Near(fitted.At(300, 150), {0, 0, 0, 255})) << Describe(fitted.At(300, 150));
  EXPECT_TRUE(Near(fitted.At(300, 210), kWhite));
  EXPECT_TRUE(Near(fitted.At(300, 390), kWhite));
  EXPECT_TRUE(Near(fitted.At(300, 450), {0, 0, 0, 255}));
}

TEST_F(ScreenshotTest, NegativeScaleMirrorsThePicture) {
  // Two pixels of different colour make left and right distinguishable. The samples at x = 150 and
  // 450 lie well away from the middle, where enlarging may blend the two.
  auto img = std::make_shared<eng::Image>(2, 1, "halves");
  img->pixels() = {kWhite.Packed(), kBlue.Packed()};
  ScreenObject* o = Root("Mirror", 100, 100, 400, 400);
  o->AddPicture(img);
  // With the pivot in the centre, pos must become 100 + 400 / 2 = 300 to cover the same square.
  // Mirrored about its left edge instead, the picture would land at x = -300 to 100.
  o->pivot = {0.5f, 0.5f};
  o->pos = {300, 300};
  Pixels plain = Shot();
  EXPECT_TRUE(Near(plain.At(150, 300), kWhite));
  EXPECT_TRUE(Near(plain.At(450, 300), kBlue));
  o->scale = {-1, 1};
  Pixels mirrored = Shot();
  EXPECT_TRUE(Near(mirrored.At(150, 300), kBlue)) << Describe(mirrored.At(150, 300));
  EXPECT_TRUE(Near(mirrored.At(450, 300), kWhite));
}

// All three channels must be dark, so white paper, light grey and strong red do not count as ink,
// nor do the faint edges of smoothed letters.
auto IsInk = [](Color c) { return c.r < 128 && c.g < 128 && c.b < 128; };

TEST_F(ScreenshotTest, TextIsAlignedInsideItsRectangle) {
  struct Case {
    eng::Align align;
    const char* name;
  };
  const int x0 = 100, x1 = 600, y0 = 300, y1 = 400;
  Rect(nullptr, "Paper", 0, 0, 720, 1280, kWhite);
  ScreenObject* t = Root("Label", x0, y0, x1 - x0, y1 - y0);
  t->AddText("Hello").fontSize = 40;
  for (const Case& c : {Case{eng::Align::Left, "left"}, Case{eng::Align::Center, "center"},
                        Case{eng::Align::Right, "right"}}) {
    SCOPED_TRACE(c.name);
    t->text()->align = c.align;
    Pixels p = Shot();
    auto ink = p.Find(IsInk);
    // Without ink the box holds only its starting limits, so the test stops before comparing them.
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.minX, x0);
    EXPECT_LE(ink.maxX, x1);
    // "Hello" has no letters reaching below the baseline, so the middle of its ink can differ a
    // little from the middle of its line.
    EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, (y0 + y1) / 2.0, 8) << "vertically centred";
    EXPECT_GT(ink.maxY - ink.minY, 20) << "about the font size";
    EXPECT_LT(ink.maxY - ink.minY, 45);
    switch (c.align) {
      case eng::Align::Left: EXPECT_LT(ink.minX - x0, 10); break;
      case eng::Align::Right: EXPECT_LT(x1 - ink.maxX, 10); break;
      // The middle of the rectangle is (100 + 600) / 2 = 350.
      case eng::Align::Center: EXPECT_NEAR((ink.minX + ink.maxX) / 2.0, (x0 + x1) / 2.0, 6); break;
    }
  }
}

// The stages share one label, so each undoes the settings that would disturb the next: bold goes
// off before the colour check, and black returns before heights are measured.
TEST_F(ScreenshotTest, TextWrapsScalesAndTakesStyle) {
  Rect(nullptr, "Paper", 0, 0, 720, 1280, kWhite);
  ScreenObject* t = Root("Label", 100, 100, 220, 600);
  eng::TextPart& tp = t->AddText("one two three four five six");
  tp.fontSize = 36;
  Pixels p = Shot();
  auto ink = p.Find(IsInk);
  ASSERT_GT(ink.count, 0);
  EXPECT_GE(ink.minX, 100);
  EXPECT_LE(ink.maxX, 320) << "wrapped to the rectangle's width";
  // One line of size 36 cannot span 108 pixels.
  EXPECT_GT(ink.maxY - ink.minY, 3 * 36) << "on several lines";

  tp.text = "Bold";
  // The number of dark pixels measures stroke area; bold must raise it by more than 15 percent for
  // the same word.
  const int regular = Shot().Find(IsInk).count;
  tp.bold = true;
  EXPECT_GT(Shot().Find(IsInk).count, regular * 1.15) << "bold draws thicker strokes";

  tp.bold = false;
  tp.color = {220, 0, 0, 255};
  p = Shot();
  EXPECT_GT(p.Find([](Color c) { return c.r > 180 && c.g < 60 && c.b < 60; }).count, 0) << "in its colour";
  // Red text blended with white paper keeps its red at 220 or above, so even smoothed edges cannot
  // pass as ink.
  EXPECT_EQ(p.Find(IsInk).count, 0);

  tp.color = eng::colors::Black;
  const int plainHeight = [&] { auto b = Shot().Find(IsInk); return b.maxY - b.minY; }();
  t->scale = {2, 2};
  auto big = Shot().Find(IsInk);
  // An error of one pixel in the plain height counts twice after doubling, hence a margin of a few
  // pixels.
  EXPECT_NEAR(big.maxY - big.minY, 2 * plainHeight, 6) << "the object's scale enlarges its text";
}

// A placeholder is a hint a player must read: its fully covered pixels stand out 4.5:1 from the
// light field the screens use (0xF4F6FB).
TEST_F(ScreenshotTest, APlaceholderReadsOnALightField) {
  const Color field{0xF4, 0xF6, 0xFB, 255};
  Rect(nullptr, "Paper", 0, 0, 720, 1280, field);
  ScreenObject* f = Root("Field", 100, 100, 520, 120);
  f->AddInput("Mobile number");
  // Large bold strokes are thick enough to hold fully covered pixels, so the darkest one shows the
  // real text colour and not a blend with the field.
  f->AddText().fontSize = 60;
  f->text()->bold = true;
  Pixels p = Shot();
  // Relative luminance as WCAG defines it: each channel is made linear, then weighted. Black gives
  // 0 and white gives 1.
  auto lum = [](Color c) {
    auto lin = [](uint8_t v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  double darkest = 1;
  for (int y = 100; y < 220; ++y)
    for (int x = 100; x < 620; ++x) darkest = std::min(darkest, lum(p.At(x, y)));
  // If nothing was drawn, darkest equals the field's own luminance and the ratio below would be 1.
  ASSERT_LT(darkest, lum(field)) << "the placeholder is drawn";
  // The field's luminance is about 0.92, so the darkest pixel may reach about 0.166 at most: 0.971
  // / 0.216 is roughly 4.5.
  EXPECT_GE((lum(field) + 0.05) / (darkest + 0.05), 4.5);
}

TEST_F(ScreenshotTest, InputFieldShowsPlaceholderTextOrDots) {
  Rect(nullptr, "Paper", 0, 0, 720, 1280, kWhite);
  ScreenObject* f = Root("Field", 100, 100, 500, 80);
  eng::InputFieldPart& in = f->AddInput("Phone number");
  // Looser than IsInk: any channel below 250 counts, which catches the grey placeholder and faint
  // letter edges.
  auto marked = [](Color c) { return c.r < 250 || c.g < 250 || c.b < 250; };

  Pixels p = Shot();
  auto ph = p.Find(marked);
  ASSERT_GT(ph.count, 0) << "the placeholder shows while the text is empty";
  EXPECT_EQ(p.Find(IsInk).count, 0) << "in grey, not in the text colour";
  EXPECT_GE(ph.minX, 100);
  EXPECT_LE(ph.maxX, 600);

  in.text = "Abc";
  auto plain = Shot().Find(IsInk);
  ASSERT_GT(plain.count, 0);

  in.content = eng::InputContent::Password;
  auto dots = Shot().Find(IsInk);
  ASSERT_GT(dots.count, 0);
  // The text is still "Abc", so the two heights differ only through the content type.
  EXPECT_LT(dots.maxY - dots.minY, (plain.maxY - plain.minY) / 2) << "a password shows dots, not letters";

  in.text = std::string(200, 'W');  // far wider than the field: clipped to it
  // Back to Standard, so that wide letters and not dots test the clipping. The field ends at 100 +
  // 500 = 600, which is the first column outside it.
  in.content = eng::InputContent::Standard;
  auto longText = Shot().Find(marked);
  EXPECT_GE(longText.minX, 100);
  EXPECT_LT(longText.maxX, 600);
}

TEST_F(ScreenshotTest, ToggleWithoutPictureShowsItsState) {
  Rect(nullptr, "Paper", 0, 0, 720, 1280, kWhite);
  ScreenObject* t = Root("Switch", 100, 100, 160, 80);
  t->AddToggle(true);
  // White paper fails this because its red and blue are 255.
  auto greenish = [](Color c) { return c.g > 150 && c.r < 120 && c.b < 140; };
  Pixels on = Shot();
  auto onBox = on.Find(greenish);
  EXPECT_GT(onBox.count, 0);
  EXPECT_GE(onBox.minX, 100);
  EXPECT_LE(onBox.maxX, 260);
  t->toggle()->isOn = false;
  Pixels off = Shot();
  EXPECT_EQ(off.Find(greenish).count, 0);
  // Something neutral and darker than the paper must remain, so a switch that vanished when off
  // would fail here.
  EXPECT_GT(off.Find([](Color c) { return c.r < 200 && std::abs(c.r - c.g) < 10; }).count, 0);
}

TEST_F(ScreenshotTest, ReportsAFileThatCannotBeWritten) {
  std::string err;
  // The folder itself is missing, so creating the file fails whatever rights the process has.
  EXPECT_FALSE(eng::sdl::Screenshot(e_, "/nonexistent-dir/x/shot.png", &err));
  EXPECT_FALSE(err.empty());
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  EXPECT_FALSE(eng::sdl::LoadPngPixels("/nonexistent-dir/x/shot.png", w, h, px));
}

}  // namespace
