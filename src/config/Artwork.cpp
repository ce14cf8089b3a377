/*
 * Draws the avatars and emoji from shapes instead of loading image files. An index picks colours,
 * hair, expression or symbol by remainders, so the same index gives the same pixels and a larger
 * one repeats parts. Shapes go on a Canvas from back to front; avatars are then cut to a circle,
 * and face emoji are an expression laid over a head drawn once per pack. The Generate functions
 * draw at once, while the Default functions keep shared lists whose pictures are drawn on demand
 * through the same code.
 */
#include "Artwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using eng::Canvas;
using eng::Color;
using eng::Picture;
using eng::Rect;
using eng::Vec2;

namespace {

constexpr float kPi = 3.14159265f;

// Blends each channel from `a` to `b`: t = 0 gives `a`, t = 1 gives `b`. The difference is taken
// in int, so it may be negative: 200 towards 0 with t = 0.25 gives 150. Keep t within 0 to 1, or a
// channel can leave the range of a byte.
Color Mix(Color a, Color b, float t) {
  auto ch = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}
Color Darker(Color c, float t) {
  // Black takes the alpha of `c`, so only the colour moves and the transparency stays. For
  // 0xFFCC33 and t = 0.25 the channels 255, 204, 51 become 191, 153, 38.
  return Mix(c, Color{0, 0, 0, c.a}, t);
}
Color Lighter(Color c, float t) {
  return Mix(c, Color{255, 255, 255, c.a}, t);
}
Color WithAlpha(Color c, uint8_t a) {
  return {c.r, c.g, c.b, a};
}

// Copies a finished square picture as a round portrait: a light rim of `rim` pixels inside the
// centred circle, everything outside it transparent, with a soft one-pixel edge. Only the pixels
// near the circle are visited.
Picture RoundPortrait(const Picture& src, float rim, const std::string& name) {
  // The source may be shared, so the work is done on a copy of its pixels.
  auto out = std::make_shared<eng::Image>(src->width(), src->height(), name);
  out->pixels() = src->pixels();
  const int w = src->width();
  const float cx = w / 2.f, cy = src->height() / 2.f, r = std::min(cx, cy);
  // One pixel of slack inside the rim: shading starts to change a pixel at r - rim - 0.5, so
  // everything closer than r - rim - 1 can be skipped. With a rim of 6, that is r - 7 against r -
  // 6.5.
  const float inner = r - rim - 1;
  auto shade = [&](int x, int y, float dy) {
    float dx = x + 0.5f - cx;
    float d = std::sqrt(dx * dx + dy * dy);
    uint32_t& p = out->pixels()[size_t(y) * w + x];
    // The rim fades in over one pixel and ends at 80 percent white, so some of the picture shows
    // through. With a rim of 6, a pixel at distance r - 6 gets 0.5 * 0.8 = 0.4, and one from r -
    // 5.5 outwards gets 0.8.
    float rimCover = std::clamp(d - (r - rim) + 0.5f, 0.f, 1.f) * 0.8f;
    if (rimCover > 0) {
      auto toWhite = [rimCover](uint32_t c) { return uint32_t(c + (255 - c) * rimCover); };
      // A pixel holds three colour bytes with alpha in the lowest byte; only the colour bytes are
      // whitened here.
      p = (toWhite(p >> 24) << 24) | (toWhite((p >> 16) & 0xFF) << 16) | (toWhite((p >> 8) & 0xFF) << 8) | (p & 0xFF);
    }
    // Coverage falls from 1 at r - 0.5 to 0 at r + 0.5, so a pixel centred exactly on the circle
    // keeps half its alpha. Alpha is multiplied, not set, so parts that were already transparent
    // stay so.
    float cover = std::clamp(r - d + 0.5f, 0.f, 1.f);
    if (cover < 1) p = (p & 0xFFFFFF00u) | uint32_t((p & 0xFF) * cover + 0.5f);
  };
  for (int y = 0; y < src->height(); ++y) {
    float dy = y + 0.5f - cy;
    // Pixels closer to the centre than `inner` stay as they are.
    float half = dy * dy < inner * inner ? std::sqrt(inner * inner - dy * dy) : 0;
    // Each row is shaded from the left edge to `left` and from `right` to the right edge. In rows
    // beyond the inner circle `half` is 0 and the two meet, covering the whole row; `right` is
    // clamped to at least `left` so that no pixel is shaded twice, which would whiten and fade it
    // again.
    int left = std::clamp(int(std::ceil(cx - half)), 0, w), right = std::clamp(int(std::floor(cx + half)), left, w);
    for (int x = 0; x < left; ++x) shade(x, y, dy);
    for (int x = right; x < w; ++x) shade(x, y, dy);
  }
  return out;
}

// A new picture: `top` laid over `base` ("source over", colours not premultiplied), both of one
// size. Lets a pack draw its face once and only the expression per picture.
Picture Over(const Picture& base, const Picture& top, const std::string& name) {
  auto out = std::make_shared<eng::Image>(base->width(), base->height(), name);
  out->pixels() = base->pixels();
  const auto& src = top->pixels();
  auto& dst = out->pixels();
  // Stops at the shorter of the two pictures, so pixels without a partner keep the base.
  for (size_t i = 0; i < dst.size() && i < src.size(); ++i) {
    uint32_t s = src[i];
    uint32_t sa = s & 0xFF;
    // Fully clear and fully opaque pixels need no arithmetic. Skipping the clear ones also keeps
    // `oa` above zero for the division below.
    if (sa == 0) continue;
    if (sa == 255) {
      dst[i] = s;
      continue;
    }
    uint32_t d = dst[i];
    float fa = sa / 255.f, da = (d & 0xFF) / 255.f;
    // The resulting alpha: what the top covers plus what the base adds through the rest. Colours
    // are weighted by their alphas and divided by this, as they are stored unmultiplied. Over a
    // clear base da is 0, so the colour of the top comes out unchanged; white at alpha 128 over
    // opaque black gives 128 in each colour and alpha 255.
    float oa = fa + da * (1 - fa);
    auto ch = [&](int shift) {
      float sc = ((s >> shift) & 0xFF) / 255.f, dc = ((d >> shift) & 0xFF) / 255.f;
      return uint32_t(std::clamp((sc * fa + dc * da * (1 - fa)) / oa, 0.f, 1.f) * 255 + 0.5f);
    };
    dst[i] = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | uint32_t(oa * 255 + 0.5f);
  }
  return out;
}

// Points on a circle from `fromDeg` to `toDeg` (y downwards, so 90 degrees points down).
std::vector<Vec2> ArcPoints(Vec2 o, float r, float fromDeg, float toDeg, int steps) {
  std::vector<Vec2> pts;
  // Both ends are included, so `steps` segments give steps + 1 points; `steps` must be at least 1.
  // From 0 to 180 degrees with radius 10 and 2 steps the points are (10, 0), (0, 10), (-10, 0): a
  // lower half disc whose flat side is on top, the shape used for open mouths.
  for (int i = 0; i <= steps; ++i) {
    float a = (fromDeg + (toDeg - fromDeg) * i / steps) * kPi / 180;
    pts.push_back({o.x + r * std::cos(a), o.y + r * std::sin(a)});
  }
  return pts;
}

// Two overlapping circles form the lobes and a triangle the point. The shape reaches about 1.05 s
// to each side, 0.8 s above `o` and 1.1 s below it, so it is not centred vertically.
void Heart(Canvas& c, Vec2 o, float s, Color col) {
  c.FillCircle({o.x - s * 0.5f, o.y - s * 0.25f}, s * 0.55f, col);
  c.FillCircle({o.x + s * 0.5f, o.y - s * 0.25f}, s * 0.55f, col);
  c.FillPolygon({{o.x - s * 1.03f, o.y - s * 0.05f}, {o.x + s * 1.03f, o.y - s * 0.05f}, {o.x, o.y + s * 1.1f}}, col);
}

// --- avatars ----------------------------------------------------------------------------------

constexpr std::array<uint32_t, 12> kAvatarBackgrounds = {0x4F86C6, 0xE8875B, 0x6BBF73, 0xB57EDC, 0xF2C14E, 0x4DB6AC,
                                                         0xE57373, 0x7986CB, 0xA1887F, 0x81C784, 0xF06292, 0x90A4AE};
constexpr std::array<uint32_t, 6> kSkinTones = {0xF9D7B9, 0xEDB98A, 0xD08B5B, 0xAE5D29, 0x8D5524, 0xFFE0C4};
constexpr std::array<uint32_t, 7> kHairColours = {0x2B1B10, 0x6A4E2F, 0xD9A441, 0x1C1C1C, 0xA0422A, 0x9E9E9E, 0x4A2C5E};
constexpr std::array<uint32_t, 8> kShirtColours = {0x283593, 0xC62828, 0x2E7D32, 0xF9A825,
                                                   0x6A1B9A, 0x00838F, 0xEF6C00, 0x37474F};

// Count is the number of styles and the divisor in DrawAvatar, so it must stay last. A new style
// goes before it and changes which hair existing indices get.
enum class Hair { Short, Long, Bun, Spiky, SidePart, BaldBeard, Count };

// Expects an index of 0 or more. Sizes follow from the picture size and the face radius, apart
// from some line widths and the rim, which are in pixels.
Picture DrawAvatar(int i) {
  const float S = float(kAvatarSize);
  const Vec2 head{S / 2, S * 0.46f};
  const float faceR = S * 0.22f;
  Color bg = Color::Hex(kAvatarBackgrounds[size_t(i) % kAvatarBackgrounds.size()]);
  // The steps 5 and 3 share no factor with the palette lengths 6, 7 and 8, so successive indices
  // pass through every entry before one repeats. For i = 2 the skin entry is 11 % 6 = 5 and the
  // hair entry 8 % 7 = 1.
  Color skin = Color::Hex(kSkinTones[size_t(i * 5 + 1) % kSkinTones.size()]);
  Color hair = Color::Hex(kHairColours[size_t(i * 3 + 2) % kHairColours.size()]);
  Color shirt = Color::Hex(kShirtColours[size_t(i * 3) % kShirtColours.size()]);
  // The added i / 6 moves the style on by one after each six avatars. Without it the styles would
  // keep step with the twelve backgrounds; as it is, avatar 0 has Short hair and avatar 12, on the
  // same background, has (12 + 2) % 6 = 2, a Bun.
  Hair style = Hair((i + i / int(Hair::Count)) % int(Hair::Count));
  bool glasses = i % 4 == 3;
  Color ink = Color::Hex(0x2A1A12);

  // From here on each shape covers those before it, so the order of the blocks decides what is in
  // front.
  Canvas c(kAvatarSize, kAvatarSize, bg);

  // Behind the head: long hair, bun, spikes and the hair cap that the face covers in part.
  if (style == Hair::Long)
    c.FillRoundRect({head.x - faceR * 1.25f, head.y - faceR * 0.9f, faceR * 2.5f, faceR * 2.6f}, faceR, hair);
  if (style == Hair::Bun) c.FillCircle({head.x, head.y - faceR * 1.2f}, faceR * 0.45f, hair);
  if (style == Hair::Spiky)
    for (int k = 0; k < 7; ++k) {
      // Seven spikes fan over the top of the head from 200 to about 340 degrees, where 270 points
      // up. Each base spans 0.44 radians, about 25 degrees, which is more than the 23.3 between
      // spikes, so there are no gaps.
      float a = (200 + 23.3f * k) * kPi / 180, half = 0.22f;
      Vec2 tip{head.x + faceR * 1.45f * std::cos(a), head.y - faceR * 0.2f + faceR * 1.45f * std::sin(a)};
      c.FillPolygon({{head.x + faceR * std::cos(a - half), head.y - faceR * 0.2f + faceR * std::sin(a - half)},
                     tip,
                     {head.x + faceR * std::cos(a + half), head.y - faceR * 0.2f + faceR * std::sin(a + half)}},
                    hair);
    }
  // The cap is slightly larger than the face and sits higher: its top is 1.32 face radii above the
  // centre, its bottom 0.88 below. Once the face is drawn, hair remains only around the upper
  // part.
  if (style != Hair::BaldBeard) c.FillCircle({head.x, head.y - faceR * 0.22f}, faceR * 1.1f, hair);

  // Shoulders, neck and collar.
  c.FillCircle({S / 2, S * 1.17f}, S * 0.43f, shirt);
  c.FillRoundRect({head.x - faceR * 0.36f, head.y + faceR * 0.6f, faceR * 0.72f, faceR * 0.9f}, faceR * 0.2f,
                  Darker(skin, 0.12f));
  // The V of the neck lies on the shirt, whose top edge is at S * (1.17 - 0.43) = 0.74 S. The two
  // collar lines that follow trace its slanted sides.
  c.FillPolygon({{head.x - faceR * 0.45f, S * 0.76f}, {head.x + faceR * 0.45f, S * 0.76f}, {head.x, S * 0.86f}},
                Darker(skin, 0.12f));
  c.Line({head.x - faceR * 0.5f, S * 0.755f}, {head.x, S * 0.87f}, 5, Lighter(shirt, 0.35f));
  c.Line({head.x + faceR * 0.5f, S * 0.755f}, {head.x, S * 0.87f}, 5, Lighter(shirt, 0.35f));

  // Ears and face.
  c.FillCircle({head.x - faceR * 0.97f, head.y + faceR * 0.08f}, faceR * 0.22f, Darker(skin, 0.06f));
  c.FillCircle({head.x + faceR * 0.97f, head.y + faceR * 0.08f}, faceR * 0.22f, Darker(skin, 0.06f));
  // Covers the inner parts of the ears and the top of the neck. The ears reach 0.97 + 0.22 = 1.19
  // face radii sideways, so about 0.19 stays visible.
  c.FillCircle(head, faceR, skin);

  // In front of the face: fringe or beard.
  if (style == Hair::SidePart)
    c.FillPolygon({{head.x - faceR * 0.95f, head.y - faceR * 0.35f},
                   {head.x - faceR * 0.7f, head.y - faceR * 0.95f},
                   {head.x + faceR * 0.2f, head.y - faceR * 1.08f},
                   {head.x + faceR * 0.95f, head.y - faceR * 0.45f},
                   {head.x + faceR * 0.1f, head.y - faceR * 0.6f}},
                  hair);
  if (style == Hair::Short || style == Hair::Spiky)
    c.FillRoundRect({head.x - faceR * 0.7f, head.y - faceR * 1.02f, faceR * 1.4f, faceR * 0.38f}, faceR * 0.19f, hair);
  // The beard rises to 0.17 face radii above the centre and so reaches the eye area; the eyes must
  // be drawn after it. The strip of skin put back on top leaves a light ground for the upper part
  // of the mouth.
  if (style == Hair::BaldBeard) {
    c.FillCircle({head.x, head.y + faceR * 0.45f}, faceR * 0.62f, hair);
    c.FillRoundRect({head.x - faceR * 0.35f, head.y + faceR * 0.28f, faceR * 0.7f, faceR * 0.25f}, faceR * 0.12f, skin);
  }

  // Eyes, brows, nose, mouth, cheeks.
  const float eyeDx = faceR * 0.38f, eyeY = head.y - faceR * 0.05f;
  for (float sx : {-1.f, 1.f}) {
    Vec2 e{head.x + sx * eyeDx, eyeY};
    c.FillCircle(e, faceR * 0.15f, eng::colors::White);
    c.FillCircle({e.x, e.y + 1}, faceR * 0.085f, ink);
    // The brow's left end is fixed and its right end moves by up to 0.05 face radii, mirrored
    // through `sx`. For i % 3 == 0 the ends near the nose are higher, for 1 the brows are level,
    // for 2 those ends are lower.
    c.Line({e.x - faceR * 0.17f, e.y - faceR * 0.3f},
           {e.x + faceR * 0.17f, e.y - faceR * (0.3f + 0.05f * sx * ((i % 3) - 1))}, 4, Darker(hair, 0.2f));
    c.FillCircle({head.x + sx * faceR * 0.55f, head.y + faceR * 0.3f}, faceR * 0.14f,
                 WithAlpha(Color::Hex(0xFF6F6F), 60));
  }
  c.Line({head.x, head.y + faceR * 0.05f}, {head.x - faceR * 0.06f, head.y + faceR * 0.22f}, 3, Darker(skin, 0.3f));
  // Even indices get a curved line, odd ones an open half disc. With y downwards, 25 to 155
  // degrees is the lower part of the circle and therefore a smile.
  if (i % 2 == 0)
    c.Arc({head.x, head.y + faceR * 0.25f}, faceR * 0.35f, 5, 25, 155, Color::Hex(0x8E2B2B));
  else
    c.FillPolygon(ArcPoints({head.x, head.y + faceR * 0.38f}, faceR * 0.3f, 0, 180, 12), Color::Hex(0x8E2B2B));

  if (glasses)
    for (float sx : {-1.f, 1.f}) {
      // The rims end 0.38 - 0.27 = 0.11 face radii from the middle, so the bridge, 0.12 to each
      // side, just touches both. Both passes draw the same bridge.
      c.Ring({head.x + sx * eyeDx, eyeY}, faceR * 0.27f, faceR * 0.21f, ink);
      c.Line({head.x - faceR * 0.12f, eyeY}, {head.x + faceR * 0.12f, eyeY}, 3, ink);
    }

  return RoundPortrait(c.Done({}), 6, "avatar_" + std::to_string(i));
}

// --- emoji ------------------------------------------------------------------------------------

enum class Eyes { Dots, Wide, Happy, Wink, Hearts, Closed, Angry, Shades, Crosses };
enum class Mouth { Smile, Frown, Open, Grin, Tongue, Flat, Laugh, Smirk, Small, Wavy };
enum class Extra { None, Tear, Blush, Sleep, Sweat };

// One choice for each part of a face. DrawExpression handles the three independently, so a new
// combination needs only a new table row.
struct Expression {
  Eyes eyes;
  Mouth mouth;
  Extra extra;
};

// The twelve expressions of a face pack, in order.
constexpr std::array<Expression, 12> kExpressions = {{
    {Eyes::Dots, Mouth::Smile, Extra::None},     // happy
    {Eyes::Dots, Mouth::Frown, Extra::Tear},     // sad
    {Eyes::Wide, Mouth::Open, Extra::None},      // surprised
    {Eyes::Wink, Mouth::Grin, Extra::None},      // wink
    {Eyes::Dots, Mouth::Tongue, Extra::None},    // cheeky
    {Eyes::Dots, Mouth::Flat, Extra::None},      // neutral
    {Eyes::Happy, Mouth::Laugh, Extra::None},    // laughing
    {Eyes::Hearts, Mouth::Smile, Extra::Blush},  // in love
    {Eyes::Angry, Mouth::Frown, Extra::None},    // angry
    {Eyes::Shades, Mouth::Smirk, Extra::None},   // cool
    {Eyes::Closed, Mouth::Small, Extra::Sleep},  // sleepy
    {Eyes::Crosses, Mouth::Wavy, Extra::Sweat},  // dizzy
}};

// Draws eyes, mouth and extras on a face of radius `r` centred on `o`.
void DrawExpression(Canvas& c, Vec2 o, float r, const Expression& ex, Color ink) {
  // The offsets below are written for a face of radius 52 and scaled by `s`. At radius 104, s is 2
  // and the eyes sit 36 pixels from the middle instead of 18.
  const float s = r / 52;
  const Color red = Color::Hex(0xD32F2F);
  const Color mouthDark = Color::Hex(0x5D1A1A);
  const Vec2 eye[2] = {{o.x - 18 * s, o.y - 10 * s}, {o.x + 18 * s, o.y - 10 * s}};
  const Vec2 m{o.x, o.y + 16 * s};

  for (int k = 0; k < 2; ++k) {
    Vec2 e = eye[k];
    Eyes kind = ex.eyes;
    // A wink is one eye of each of two other kinds, so it is resolved per eye before the switch:
    // the left eye in the picture becomes a dot, the right one a happy arch.
    if (kind == Eyes::Wink) kind = k == 0 ? Eyes::Dots : Eyes::Happy;
    switch (kind) {
      case Eyes::Dots:
        c.FillCircle(e, 6 * s, ink);
        break;
      case Eyes::Wide:
        c.FillCircle(e, 11 * s, eng::colors::White);
        c.Ring(e, 11 * s, 9.5f * s, ink);
        c.FillCircle(e, 5 * s, ink);
        break;
      case Eyes::Happy:
        // 200 to 340 degrees runs over the top of the circle and gives an arch. Closed eyes use 30
        // to 150, the bottom, and so curve the other way.
        c.Arc({e.x, e.y + 4 * s}, 8 * s, 4 * s, 200, 340, ink);
        break;
      case Eyes::Hearts:
        Heart(c, e, 9 * s, red);
        break;
      case Eyes::Closed:
        c.Arc({e.x, e.y - 3 * s}, 8 * s, 3.5f * s, 30, 150, ink);
        break;
      case Eyes::Angry: {
        c.FillCircle({e.x, e.y + 2 * s}, 5 * s, ink);
        // The sign mirrors the brow between the eyes. Its outer end is 11 units above the eye
        // centre and the end near the nose only 4, which makes the slant of a frown.
        float inner = k == 0 ? 1.f : -1.f;
        c.Line({e.x - inner * 10 * s, e.y - 11 * s}, {e.x + inner * 8 * s, e.y - 4 * s}, 4 * s, ink);
        break;
      }
      case Eyes::Shades:
        c.FillRoundRect({e.x - 13 * s, e.y - 8 * s, 26 * s, 16 * s}, 6 * s, Color::Hex(0x111111));
        break;
      case Eyes::Crosses:
        c.Line({e.x - 7 * s, e.y - 7 * s}, {e.x + 7 * s, e.y + 7 * s}, 3.5f * s, ink);
        c.Line({e.x - 7 * s, e.y + 7 * s}, {e.x + 7 * s, e.y - 7 * s}, 3.5f * s, ink);
        break;
      case Eyes::Wink:
        break;
    }
  }
  // The two lenses end 5 units from the middle on either side; this line closes the gap of 10
  // between them.
  if (ex.eyes == Eyes::Shades) c.Line(eye[0], eye[1], 3 * s, Color::Hex(0x111111));

  switch (ex.mouth) {
    case Mouth::Smile:
      c.Arc({m.x, m.y - 10 * s}, 18 * s, 4 * s, 25, 155, ink);
      break;
    case Mouth::Frown:
      // The centre lies below the mouth and the arc runs over the top of the circle, so the
      // corners point down: the middle is 3 units above `m`, the ends 4.5 below.
      c.Arc({m.x, m.y + 12 * s}, 15 * s, 4 * s, 210, 330, ink);
      break;
    case Mouth::Open:
      c.FillCircle({m.x, m.y + 2 * s}, 9 * s, mouthDark);
      break;
    case Mouth::Grin:
      c.FillPolygon(ArcPoints({m.x, m.y - 4 * s}, 17 * s, 0, 180, 14), mouthDark);
      // The teeth must stay within the half disc. At their lower edge, 5 units under its flat
      // side, the disc is still about 16.2 wide to each side, against 15 for the teeth.
      c.FillRect({m.x - 15 * s, m.y - 4 * s, 30 * s, 5 * s}, eng::colors::White);
      break;
    case Mouth::Tongue:
      c.FillPolygon(ArcPoints({m.x, m.y - 2 * s}, 15 * s, 0, 180, 12), mouthDark);
      // The mouth ends 13 units below `m` and the tongue 20, so 7 units hang out over the chin.
      c.FillRoundRect({m.x - 7 * s, m.y, 14 * s, 20 * s}, 7 * s, Color::Hex(0xF06292));
      c.Line({m.x, m.y + 4 * s}, {m.x, m.y + 14 * s}, 2 * s, Darker(Color::Hex(0xF06292), 0.3f));
      break;
    case Mouth::Flat:
      c.Line({m.x - 14 * s, m.y + 2 * s}, {m.x + 14 * s, m.y + 2 * s}, 4 * s, ink);
      break;
    case Mouth::Laugh:
      c.FillPolygon(ArcPoints({m.x, m.y - 6 * s}, 22 * s, 0, 180, 16), mouthDark);
      c.FillCircle({m.x, m.y + 10 * s}, 8 * s, Color::Hex(0xF06292));
      break;
    case Mouth::Smirk:
      c.Arc({m.x + 6 * s, m.y - 8 * s}, 14 * s, 4 * s, 20, 110, ink);
      break;
    case Mouth::Small:
      c.Ring({m.x, m.y + 4 * s}, 5 * s, 2 * s, ink);
      break;
    case Mouth::Wavy:
      // Four strokes of 8 units form a zigzag from -16 to 16. Heights alternate by k, and each
      // stroke starts where the last ended: k = 0 ends at (-8, 4), which is the start of k = 1.
      for (int k = 0; k < 4; ++k)
        c.Line({m.x - 16 * s + 8 * s * k, m.y + (k % 2 ? 4 : -2) * s},
               {m.x - 8 * s + 8 * s * k, m.y + (k % 2 ? -2 : 4) * s}, 3.5f * s, ink);
      break;
  }

  switch (ex.extra) {
    case Extra::None:
      break;
    case Extra::Tear:
      // A drop is a circle with a triangle on top whose tip points up; the sweat drop is built in
      // the same way.
      c.FillCircle({eye[0].x - 2 * s, eye[0].y + 16 * s}, 5 * s, Color::Hex(0x42A5F5));
      c.FillPolygon({{eye[0].x - 6.5f * s, eye[0].y + 14 * s},
                     {eye[0].x + 2.5f * s, eye[0].y + 14 * s},
                     {eye[0].x - 2 * s, eye[0].y + 5 * s}},
                    Color::Hex(0x42A5F5));
      break;
    case Extra::Blush:
      c.FillCircle({o.x - 30 * s, o.y + 8 * s}, 7 * s, WithAlpha(Color::Hex(0xFF5C8A), 120));
      c.FillCircle({o.x + 30 * s, o.y + 8 * s}, 7 * s, WithAlpha(Color::Hex(0xFF5C8A), 120));
      break;
    case Extra::Sleep: {
      // A letter z of three strokes, up and to the right. Its start, 36 across and 44 up, is about
      // 57 units from the centre and so outside the face radius of 52.
      Vec2 z{o.x + 36 * s, o.y - 44 * s};
      c.Line(z, {z.x + 12 * s, z.y}, 3 * s, Color::Hex(0x3949AB));
      c.Line({z.x + 12 * s, z.y}, {z.x, z.y + 12 * s}, 3 * s, Color::Hex(0x3949AB));
      c.Line({z.x, z.y + 12 * s}, {z.x + 12 * s, z.y + 12 * s}, 3 * s, Color::Hex(0x3949AB));
      break;
    }
    case Extra::Sweat:
      c.FillCircle({o.x + 36 * s, o.y - 28 * s}, 6 * s, Color::Hex(0x64B5F6));
      c.FillPolygon({{o.x + 30.5f * s, o.y - 30 * s}, {o.x + 41.5f * s, o.y - 30 * s}, {o.x + 36 * s, o.y - 42 * s}},
                    Color::Hex(0x64B5F6));
      break;
  }
}

enum class FaceKind { Smiley, Blob, Symbols, Cat, Monster, Bear };
constexpr std::array<FaceKind, 6> kPackKinds = {FaceKind::Smiley, FaceKind::Blob,    FaceKind::Symbols,
                                                FaceKind::Cat,    FaceKind::Monster, FaceKind::Bear};

// The base of a face (head shape, ears, horns) in the pack's look; returns the colour of its ink.
Color DrawFaceBase(Canvas& c, FaceKind kind, Vec2 o, float r) {
  // Ears and horns are drawn before the head so that it hides their bases. The returned ink is a
  // dark tone chosen per head, which DrawExpression then uses for lines and pupils.
  switch (kind) {
    case FaceKind::Smiley: {
      Color face = Color::Hex(0xFFCC33);
      c.FillCircle(o, r, face);
      c.Ring(o, r, r - 3, Darker(face, 0.25f));
      c.FillCircle({o.x - r * 0.3f, o.y - r * 0.35f}, r * 0.3f, WithAlpha(eng::colors::White, 50));
      return Color::Hex(0x4A2C0F);
    }
    case FaceKind::Blob: {
      Color face = Color::Hex(0x5C9DFF);
      c.FillRoundRect({o.x - r, o.y - r * 0.95f, 2 * r, 1.95f * r}, r * 0.55f, face);
      c.FillRoundRect({o.x - r * 0.7f, o.y + r * 0.72f, r * 1.4f, r * 0.2f}, r * 0.1f, Darker(face, 0.2f));
      return Color::Hex(0x0D2350);
    }
    case FaceKind::Cat: {
      Color fur = Color::Hex(0xF5A04A);
      // Runs once per side; `sx` mirrors every x offset, so one set of numbers serves both ears.
      for (float sx : {-1.f, 1.f}) {
        c.FillPolygon({{o.x + sx * r * 0.95f, o.y - r * 0.15f},
                       {o.x + sx * r * 0.85f, o.y - r * 1.15f},
                       {o.x + sx * r * 0.2f, o.y - r * 0.8f}},
                      Darker(fur, 0.15f));
        c.FillPolygon({{o.x + sx * r * 0.78f, o.y - r * 0.45f},
                       {o.x + sx * r * 0.78f, o.y - r * 0.95f},
                       {o.x + sx * r * 0.42f, o.y - r * 0.72f}},
                      Color::Hex(0xF8BBD0));
      }
      c.FillCircle({o.x, o.y + r * 0.05f}, r * 0.92f, fur);
      // Two whiskers per cheek. The 7 is in pixels and does not scale with `r`; the factor 1.6
      // spreads the outer ends to 11.2 pixels, so the pair fans out.
      for (float sx : {-1.f, 1.f})
        for (float dy : {0.f, 7.f})
          c.Line({o.x + sx * r * 0.5f, o.y + r * 0.25f + dy}, {o.x + sx * r * 1.0f, o.y + r * 0.15f + dy * 1.6f}, 2,
                 Color::Hex(0x6D3B12));
      return Color::Hex(0x3E2108);
    }
    case FaceKind::Monster: {
      Color skin = Color::Hex(0x7BC950);
      for (float sx : {-1.f, 1.f})
        c.FillPolygon({{o.x + sx * r * 0.35f, o.y - r * 0.75f},
                       {o.x + sx * r * 0.75f, o.y - r * 1.2f},
                       {o.x + sx * r * 0.75f, o.y - r * 0.5f}},
                      Color::Hex(0xFFF3C4));
      c.FillCircle(o, r * 0.95f, skin);
      c.Ring(o, r * 0.95f, r * 0.95f - 3, Darker(skin, 0.2f));
      c.FillCircle({o.x + r * 0.45f, o.y + r * 0.5f}, r * 0.1f, Darker(skin, 0.25f));
      c.FillCircle({o.x - r * 0.55f, o.y + r * 0.35f}, r * 0.07f, Darker(skin, 0.25f));
      return Color::Hex(0x1B3A0E);
    }
    case FaceKind::Bear: {
      Color fur = Color::Hex(0x9C6B4E);
      for (float sx : {-1.f, 1.f}) {
        c.FillCircle({o.x + sx * r * 0.72f, o.y - r * 0.72f}, r * 0.3f, fur);
        c.FillCircle({o.x + sx * r * 0.72f, o.y - r * 0.72f}, r * 0.16f, Lighter(fur, 0.35f));
      }
      c.FillCircle(o, r * 0.92f, fur);
      // The pale muzzle lies under the mouth, which DrawExpression centres at 16 / 52, about 0.31
      // radii, below the middle.
      c.FillCircle({o.x, o.y + r * 0.38f}, r * 0.42f, Lighter(fur, 0.45f));
      return Color::Hex(0x2B160B);
    }
    case FaceKind::Symbols:
      break;
  }
  return eng::colors::Black;
}

// Twelve symbols, one per index; the board game's own motifs among them.
void DrawSymbol(Canvas& c, int index, Vec2 o, float r) {
  const Color gold = Color::Hex(0xFFC107);
  // Higher indices start again from the heart. The 12 here and the one in DrawEmojiPack that marks
  // the second round must change together.
  switch (index % 12) {
    case 0:
      Heart(c, {o.x, o.y - r * 0.05f}, r * 0.85f, Color::Hex(0xE53935));
      break;
    case 1:
      c.FillStar(o, r, r * 0.45f, 5, gold);
      break;
    case 2:
      c.FillCircle(o, r * 0.9f, Color::Hex(0x43A047));
      // The two strokes of the tick share the point (-0.1, 0.38), so they join at the corner.
      c.Line({o.x - r * 0.45f, o.y}, {o.x - r * 0.1f, o.y + r * 0.38f}, r * 0.2f, eng::colors::White);
      c.Line({o.x - r * 0.1f, o.y + r * 0.38f}, {o.x + r * 0.5f, o.y - r * 0.4f}, r * 0.2f, eng::colors::White);
      break;
    case 3:
      c.FillCircle(o, r * 0.9f, Color::Hex(0xE53935));
      c.Line({o.x - r * 0.4f, o.y - r * 0.4f}, {o.x + r * 0.4f, o.y + r * 0.4f}, r * 0.2f, eng::colors::White);
      c.Line({o.x - r * 0.4f, o.y + r * 0.4f}, {o.x + r * 0.4f, o.y - r * 0.4f}, r * 0.2f, eng::colors::White);
      break;
    case 4:
      c.FillPolygon({{o.x + r * 0.15f, o.y - r},
                     {o.x - r * 0.55f, o.y + r * 0.1f},
                     {o.x - r * 0.02f, o.y + r * 0.1f},
                     {o.x - r * 0.2f, o.y + r},
                     {o.x + r * 0.6f, o.y - r * 0.2f},
                     {o.x + r * 0.05f, o.y - r * 0.2f}},
                    Color::Hex(0xFDD835));
      break;
    case 5:
      c.FillPolygon({{o.x, o.y - r * 0.9f},
                     {o.x + r * 0.75f, o.y - r * 0.2f},
                     {o.x, o.y + r * 0.95f},
                     {o.x - r * 0.75f, o.y - r * 0.2f}},
                    Color::Hex(0x26C6DA));
      // A lighter facet that shares the top and bottom corners of the stone, so it must come after
      // it.
      c.FillPolygon({{o.x, o.y - r * 0.9f}, {o.x + r * 0.3f, o.y - r * 0.2f}, {o.x, o.y + r * 0.95f}},
                    Color::Hex(0x80DEEA));
      break;
    case 6:  // crown
      c.FillPolygon({{o.x - r * 0.85f, o.y + r * 0.5f},
                     {o.x - r * 0.85f, o.y - r * 0.45f},
                     {o.x - r * 0.4f, o.y},
                     {o.x, o.y - r * 0.65f},
                     {o.x + r * 0.4f, o.y},
                     {o.x + r * 0.85f, o.y - r * 0.45f},
                     {o.x + r * 0.85f, o.y + r * 0.5f}},
                    gold);
      for (float dx : {-0.85f, 0.f, 0.85f})
        c.FillCircle({o.x + r * dx, o.y - r * (dx == 0 ? 0.7f : 0.5f)}, r * 0.12f, gold);
      c.FillCircle({o.x, o.y + r * 0.22f}, r * 0.13f, Color::Hex(0xE53935));
      break;
    case 7:  // trophy
      // The bowl is a half disc whose flat side is at -0.55 r; the band above ends at -0.54 r and
      // overlaps it a little, leaving no seam. The handle rings have the same gold, so where they
      // cross the bowl they merge with it.
      c.FillPolygon(ArcPoints({o.x, o.y - r * 0.55f}, r * 0.6f, 0, 180, 16), gold);
      c.FillRect({o.x - r * 0.6f, o.y - r * 0.8f, r * 1.2f, r * 0.26f}, gold);
      c.Ring({o.x - r * 0.6f, o.y - r * 0.35f}, r * 0.3f, r * 0.18f, gold);
      c.Ring({o.x + r * 0.6f, o.y - r * 0.35f}, r * 0.3f, r * 0.18f, gold);
      c.FillRect({o.x - r * 0.1f, o.y, r * 0.2f, r * 0.45f}, Darker(gold, 0.2f));
      c.FillRoundRect({o.x - r * 0.45f, o.y + r * 0.45f, r * 0.9f, r * 0.3f}, r * 0.08f, Darker(gold, 0.3f));
      break;
    case 8:  // flame
      c.FillCircle({o.x, o.y + r * 0.3f}, r * 0.6f, Color::Hex(0xFF7043));
      // The base is 0.58 r to each side at a height where the circle is also about 0.58 r wide, so
      // the sides run into the round bottom without a step.
      c.FillPolygon({{o.x - r * 0.58f, o.y + r * 0.15f}, {o.x - r * 0.1f, o.y - r}, {o.x + r * 0.58f, o.y + r * 0.15f}},
                    Color::Hex(0xFF7043));
      c.FillCircle({o.x, o.y + r * 0.45f}, r * 0.32f, Color::Hex(0xFFD54F));
      break;
    case 9:  // music note
      c.FillCircle({o.x - r * 0.3f, o.y + r * 0.55f}, r * 0.28f, Color::Hex(0x5E35B1));
      c.Line({o.x - r * 0.05f, o.y + r * 0.55f}, {o.x - r * 0.05f, o.y - r * 0.8f}, r * 0.12f, Color::Hex(0x5E35B1));
      c.FillPolygon({{o.x - r * 0.1f, o.y - r * 0.85f},
                     {o.x + r * 0.55f, o.y - r * 0.5f},
                     {o.x + r * 0.55f, o.y - r * 0.25f},
                     {o.x - r * 0.1f, o.y - r * 0.55f}},
                    Color::Hex(0x5E35B1));
      break;
    case 10:  // a die showing six
      c.FillRoundRect({o.x - r * 0.8f, o.y - r * 0.8f, r * 1.6f, r * 1.6f}, r * 0.25f, Color::Hex(0x424242));
      // The smaller white square leaves 0.06 r of the dark one visible as an outline.
      c.FillRoundRect({o.x - r * 0.74f, o.y - r * 0.74f, r * 1.48f, r * 1.48f}, r * 0.22f, eng::colors::White);
      for (float dx : {-0.38f, 0.38f})
        for (float dy : {-0.42f, 0.f, 0.42f})
          c.FillCircle({o.x + r * dx, o.y + r * dy}, r * 0.13f, Color::Hex(0x212121));
      break;
    case 11:  // a pawn
      c.FillCircle({o.x, o.y - r * 0.5f}, r * 0.3f, Color::Hex(0x1E88E5));
      c.FillPolygon({{o.x - r * 0.2f, o.y - r * 0.3f},
                     {o.x + r * 0.2f, o.y - r * 0.3f},
                     {o.x + r * 0.5f, o.y + r * 0.55f},
                     {o.x - r * 0.5f, o.y + r * 0.55f}},
                    Color::Hex(0x1E88E5));
      c.FillRoundRect({o.x - r * 0.65f, o.y + r * 0.5f, r * 1.3f, r * 0.3f}, r * 0.1f, Color::Hex(0x1565C0));
      break;
  }
}

constexpr float kEmojiFaceRadius = kEmojiSize * 0.4f;
// The centre is a little below the middle because ears and horns need room above. The monster's
// horns reach 1.2 radii, 0.48 of the size, which leaves 0.05 of it free at the top.
constexpr Vec2 kEmojiFaceCentre{kEmojiSize / 2.f, kEmojiSize * 0.53f};

std::string EmojiName(int pack, int index) {
  return "emoji_" + std::to_string(pack) + "_" + std::to_string(index);
}

// The pictures of one pack. Face packs draw their face once and lay each expression over it.
void DrawEmojiPack(int pack, int perPack, std::vector<Picture>& out) {
  const float S = float(kEmojiSize), r = kEmojiFaceRadius;
  const Vec2 o = kEmojiFaceCentre;
  // Packs beyond the sixth repeat the looks in order: pack 7 is drawn as a Blob again.
  FaceKind kind = kPackKinds[size_t(pack) % kPackKinds.size()];
  if (kind == FaceKind::Symbols) {
    for (int i = 0; i < perPack; ++i) {
      Canvas c(kEmojiSize, kEmojiSize);
      // Symbols have no ears, so they are centred in the picture and not on the face centre.
      DrawSymbol(c, i, {S / 2, S / 2}, r);
      if (i >= 12) c.Ring({S / 2, S / 2}, S / 2, S / 2 - 4, Color::Hex(0x3949AB));  // second round of symbols
      out.push_back(c.Done(EmojiName(pack, i)));
    }
    return;
  }
  Canvas baseCanvas(kEmojiSize, kEmojiSize);
  Color ink = DrawFaceBase(baseCanvas, kind, o, r);
  // Over copies this picture for each expression, so the same base serves the whole pack.
  Picture base = baseCanvas.Done({});
  for (int i = 0; i < perPack; ++i) {
    Canvas c(kEmojiSize, kEmojiSize);
    DrawExpression(c, o, r, kExpressions[size_t(i) % kExpressions.size()], ink);
    // The ring lies just outside the face radius and tells index 12 from index 0, which has the
    // same expression. A third round would look like the second.
    if (i >= int(kExpressions.size())) c.Ring(o, r + 4, r, Color::Hex(0x3949AB));  // second round of expressions
    out.push_back(Over(base, c.Done({}), EmojiName(pack, i)));
  }
}

}  // namespace

std::vector<Picture> GenerateAvatars(int n) {
  std::vector<Picture> out;
  for (int i = 0; i < n; ++i) out.push_back(DrawAvatar(i));
  return out;
}

std::vector<Picture> GenerateEmoji(int packs, int perPack) {
  std::vector<Picture> out;
  // Pictures are appended pack after pack, so index i of pack p is at p * perPack + i.
  for (int p = 0; p < packs; ++p) DrawEmojiPack(p, perPack, out);
  return out;
}

// The shared pictures are drawn when first shown: a process that never shows them (a headless
// benchmark) does not draw them at all. The pixels are the same as the Generate functions'.
const std::vector<Picture>& DefaultAvatars() {
  // A function-local static is built once, even if several threads ask first at the same time. The
  // drawing lambda takes `i` by value because it runs after the loop has ended.
  static const std::vector<Picture> avatars = [] {
    std::vector<Picture> out;
    for (int i = 0; i < kDefaultAvatarCount; ++i)
      out.push_back(eng::Image::Drawn(kAvatarSize, kAvatarSize, "avatar_" + std::to_string(i), [i] { return DrawAvatar(i); }));
    return out;
  }();
  return avatars;
}

const std::vector<Picture>& DefaultEmoji(int packs, int perPack) {
  static std::mutex lock;
  static std::map<std::pair<int, int>, std::vector<Picture>> drawn;
  // Held for both the lookup and the insertion, so two threads cannot build the same list. The
  // returned reference stays valid after the lock is released: entries are not erased, and a
  // std::map does not move its elements when others are added.
  std::lock_guard<std::mutex> hold(lock);
  auto it = drawn.find({packs, perPack});
  if (it != drawn.end()) return it->second;
  std::vector<Picture> out;
  for (int p = 0; p < packs; ++p) {
    // A pack is drawn whole (its face once) when the first of its pictures is shown.
    struct Pack {
      std::once_flag once;
      std::vector<Picture> pictures;
    };
    // The drawing functions of one pack share this object and keep it alive through their copies
    // of the pointer.
    auto pack = std::make_shared<Pack>();
    for (int i = 0; i < perPack; ++i)
      out.push_back(eng::Image::Drawn(kEmojiSize, kEmojiSize, EmojiName(p, i), [pack, p, perPack, i]() -> Picture {
        // Whichever picture is needed first draws the pack; others asking meanwhile wait in
        // call_once and then read the finished list. DrawEmojiPack appends in index order, so
        // picture i is at position i.
        std::call_once(pack->once, [&] { DrawEmojiPack(p, perPack, pack->pictures); });
        return size_t(i) < pack->pictures.size() ? pack->pictures[size_t(i)] : nullptr;
      }));
  }
  return drawn.emplace(std::pair{packs, perPack}, std::move(out)).first->second;
}
