// The palette's contrast: the ratio itself, the pairs the design system puts together, and every
// text of the built screens against what it is drawn on (its own picture or its ancestors',
// translucent overlays blended over what lies below them); and the smallest text size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/GameManager.h"
#include "config/StaticStrings.h"
#include "lobby/PhotonChatListener.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"
#include "platform/net/LoopbackHttp.h"
#include "scenes/Scenes.h"
#include "scenes/Widgets.h"

#include "SceneFixture.h"

namespace {

using eng::Color;
using scenes::ContrastRatio;
namespace palette = scenes::palette;

TEST(Contrast, RatioFollowsTheLuminanceFormula) {
  struct Case {
    Color a, b;
    double ratio;
  } cases[] = {
      {eng::colors::White, eng::colors::Black, 21.0},
      {eng::colors::Black, eng::colors::White, 21.0},  // either order
      {Color::Hex(0x777777), eng::colors::White, 4.48},
      {Color::Hex(0x3BAA5C), eng::colors::White, 2.96},  // a mid green under white text: too weak
      {palette::Panel, palette::Panel, 1.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << int(c.a.r) << "," << int(c.b.r);
}

TEST(Contrast, ButtonLabelsTakeTheColourThatReadsOnTheirFill) {
  using S = scenes::ButtonStyle;
  for (S s : {S::Primary, S::Secondary, S::Danger, S::Accent, S::Quiet}) {
    const Color fill = scenes::FillOf(s);
    EXPECT_GE(ContrastRatio(scenes::TextOn(fill), fill), 4.5) << int(s);
  }
  EXPECT_EQ(scenes::TextOn(palette::Accent), palette::Ink);
  EXPECT_EQ(scenes::TextOn(palette::Blue), palette::Text);
}

TEST(Contrast, ThePalettesTextPairsReachTheirMark) {
  struct Pair {
    const char* what;
    Color fg, bg;
    double mark;
  } pairs[] = {
      {"text on background", palette::Text, palette::Background, 4.5},
      {"text on panel", palette::Text, palette::Panel, 4.5},
      {"text on header", palette::Text, palette::Header, 4.5},
      {"muted on panel", palette::Muted, palette::Panel, 4.5},
      {"muted on raised", palette::Muted, palette::Raised, 4.5},
      {"muted on header", palette::Muted, palette::Header, 4.5},
      {"accent on panel", palette::Accent, palette::Panel, 4.5},
      {"accent on header", palette::Accent, palette::Header, 4.5},
      {"accent on raised", palette::Accent, palette::Raised, 4.5},
      {"green text on panel", palette::GreenText, palette::Panel, 4.5},
      {"red text on panel", palette::RedText, palette::Panel, 4.5},
      {"red text on background", palette::RedText, palette::Background, 4.5},
      {"field text on field", palette::FieldText, palette::Field, 4.5},
      {"ink on accent", palette::Ink, palette::Accent, 4.5},
      {"white on violet", palette::Text, palette::Violet, 4.5},
  };
  for (const auto& p : pairs) EXPECT_GE(ContrastRatio(p.fg, p.bg), p.mark) << p.what;
}

// The colour a picture puts on the screen where `area` (canvas units) lies over it: its pixels
// there averaged, weighted by their cover, and tinted. Nothing when the two do not meet.
std::optional<Color> UnderArea(const eng::ScreenObject& o, const eng::Rect& area) {
  const eng::PicturePart& p = *o.picture();
  const eng::Rect r = o.WorldRect();
  const float x0 = std::max(r.x, area.x), y0 = std::max(r.y, area.y);
  const float x1 = std::min(r.x + r.w, area.x + area.w), y1 = std::min(r.y + r.h, area.y + area.h);
  if (x1 <= x0 || y1 <= y0 || r.w <= 0 || r.h <= 0) return std::nullopt;
  if (!p.image || p.image->width() <= 0) return p.color;
  const int w = p.image->width(), h = p.image->height();
  const int px0 = std::clamp(int((x0 - r.x) / r.w * float(w)), 0, w - 1);
  const int px1 = std::clamp(int(std::ceil((x1 - r.x) / r.w * float(w))), px0 + 1, w);
  const int py0 = std::clamp(int((y0 - r.y) / r.h * float(h)), 0, h - 1);
  const int py1 = std::clamp(int(std::ceil((y1 - r.y) / r.h * float(h))), py0 + 1, h);
  double sum[3] = {0, 0, 0}, cover = 0, n = 0;
  const auto& px = p.image->pixels();
  for (int y = py0; y < py1; ++y)
    for (int x = px0; x < px1; ++x, ++n) {
      const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
      const double a = (c & 0xFF) / 255.0;
      sum[0] += ((c >> 24) & 0xFF) * a;
      sum[1] += ((c >> 16) & 0xFF) * a;
      sum[2] += ((c >> 8) & 0xFF) * a;
      cover += a;
    }
  if (cover <= 0) return Color{0, 0, 0, 0};
  auto ch = [&](int k, uint8_t tint) { return uint8_t(sum[k] / cover * tint / 255.0 + 0.5); };
  return Color{ch(0, p.color.r), ch(1, p.color.g), ch(2, p.color.b), uint8_t(cover / n * p.color.a + 0.5)};
}

Color Over(Color top, Color below) {
  const double a = top.a / 255.0;
  auto m = [a](uint8_t t, uint8_t b) { return uint8_t(t * a + b * (1 - a) + 0.5); };
  return {m(top.r, below.r), m(top.g, below.g), m(top.b, below.b), 255};
}

// What `o`'s text is drawn on: the pictures of the object and its ancestors, from the root down,
// where the middle of the text's box (its glyphs) lies over them.
Color Backdrop(eng::ScreenObject* o) {
  eng::Rect area = o->WorldRect();
  const float keepW = o->text()->align == eng::Align::Center ? 0.6f : 1.0f, keepH = 0.6f;
  area = {area.x + area.w * (1 - keepW) / 2, area.y + area.h * (1 - keepH) / 2, area.w * keepW, area.h * keepH};
  std::vector<eng::ScreenObject*> chain;
  for (auto* x = o; x; x = x->parent()) chain.push_back(x);
  Color c = eng::colors::Black;  // the canvas
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->picture())
      if (auto under = UnderArea(**it, area)) c = Over(*under, c);
  return c;
}

void EachText(eng::ScreenObject* o, const std::function<void(eng::ScreenObject*)>& f) {
  if (o->text() && !o->input()) f(o);
  for (auto& ch : o->children()) EachText(ch.get(), f);
}

class SceneContrast : public SceneFixture<::testing::TestWithParam<const char*>> {};

// The friends list makes its rows only when someone is online: one row is made the way the list
// makes them, so that its texts are walked as well.
void AddAFriendsRow(eng::Engine& engine) {
  for (auto& root : engine.roots())
    if (auto* w = root->FindDescendant("FriendsWindow"))
      if (auto* f = w->GetComponent<FacebookFriendsMenu>(); f && f->makeRow && f->list.get())
        f->makeRow(f->list.get(), "friend-with-a-long-id", 40);
}

// Every text of the scene and of all its windows (shown or not): 4.5:1, large text 3:1.
TEST_P(SceneContrast, EveryTextStandsOutFromWhatItIsDrawnOn) {
  engine.LoadSceneNow(GetParam());
  eng::headless::Advance(engine, 0.2);
  AddAFriendsRow(engine);
  int checked = 0;
  for (auto& root : engine.roots())
    EachText(root.get(), [&](eng::ScreenObject* o) {
      const auto& t = *o->text();
      if (t.color.a == 0) return;
      const bool large = t.fontSize >= 32 || (t.bold && t.fontSize >= 24);
      const Color bg = Backdrop(o);
      const double ratio = ContrastRatio(t.color, bg);
      ++checked;
      EXPECT_GE(ratio, large ? 3.0 : 4.5)
          << o->Path() << " \"" << t.text << "\": " << ratio << ":1 (text " << std::hex << t.color.Packed()
          << " on " << bg.Packed() << ")";
    });
  EXPECT_GT(checked, 20) << "the scene has its texts";
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneContrast, ::testing::Values("LoginSplash", "MenuScene", "GameScene"));

// The smallest window shows the canvas at half its size: no text of the start screen and the menu
// (with all their windows) is smaller than the caption size, 10 pixels high there.
class SceneTextSize : public SceneContrast {};

TEST_P(SceneTextSize, NoTextIsSmallerThanACaption) {
  engine.LoadSceneNow(GetParam());
  eng::headless::Advance(engine, 0.2);
  for (auto& root : engine.roots())
    EachText(root.get(), [&](eng::ScreenObject* o) {
      EXPECT_GE(o->text()->fontSize * std::abs(o->WorldScale().y), scenes::type::Caption)
          << o->Path() << " \"" << o->text()->text << "\"";
    });
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTextSize, ::testing::Values("LoginSplash", "MenuScene"));

}  // namespace
