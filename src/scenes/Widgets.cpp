/*
 * Draws the screens' pictures in code and assembles the common screen objects from them. The art
 * functions paint on a Canvas and keep their results in static maps, so a second request with the
 * same key gets the same picture. Shapes meant for tinting are drawn white and take their colour
 * from the object that shows them, while cards, bars and backgrounds carry their own colours. The
 * builders stack up: Place makes the object, Label, Button, Card and Box dress it, and Window sets
 * a Card on a FullPanel. Callbacks made here hold handles and check them on use, since the objects
 * may be gone by then.
 */
#include "Widgets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace scenes {

namespace {

using eng::Canvas;
using eng::Color;
using eng::Vec2;

// Moves each channel, alpha included, the fraction t of the way from a to b, rounded to the
// nearest step: 27 and 11 at t = 0.5 give 19. Keep t within 0 to 1, or the result can leave the
// range of a byte.
Color Mix(Color a, Color b, float t) {
  auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(float(x) + (float(y) - float(x)) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Color WithAlpha(Color c, uint8_t a) {
  c.a = a;
  return c;
}

// A vertical gradient from `top` to `bottom` over the rectangle, one row at a time.
void Gradient(Canvas& c, eng::Rect r, Color top, Color bottom) {
  // At least one row is drawn even for a flat rectangle. Dividing by rows - 1 makes the last row
  // exactly `bottom`; a single row takes `top`, which also avoids dividing by zero.
  const int rows = std::max(1, int(r.h));
  for (int y = 0; y < rows; ++y)
    c.FillRect({r.x, r.y + float(y), r.w, 1}, Mix(top, bottom, rows > 1 ? float(y) / float(rows - 1) : 0));
}

// The four seat colours side by side along a strip.
void SeatStripe(Canvas& c, eng::Rect r) {
  const Color seats[4] = {palette::LudoRed, palette::LudoGreen, palette::LudoYellow, palette::LudoBlue};
  // Each stripe is half a unit wider than its quarter, so the next one overlaps it and no gap
  // shows where a quarter ends between pixels.
  for (int i = 0; i < 4; ++i) c.FillRect({r.x + r.w * float(i) / 4, r.y, r.w / 4 + 0.5f, r.h}, seats[i]);
}

void Die(Canvas& c, Vec2 at, float side, Color col, int face) {
  c.FillRoundRect({at.x - side / 2, at.y - side / 2, side, side}, side * 0.22f, col);
  const Color pip = WithAlpha(palette::Background, 200);
  const float q = side * 0.26f, r = side * 0.08f;
  auto dot = [&](float dx, float dy) { c.FillCircle({at.x + dx, at.y + dy}, r, pip); };
  // The faces build on each other: odd ones get the centre, 2 and up one diagonal, 4 and up the
  // other, and 6 the middle pair. So 5 is the centre plus both diagonals.
  if (face % 2 == 1) dot(0, 0);
  if (face >= 2) dot(-q, -q), dot(q, q);
  if (face >= 4) dot(q, -q), dot(-q, q);
  if (face == 6) dot(-q, 0), dot(q, 0);
}

// The head, the body and the foot are sized from h and centred on `at`: the head's top is 0.48 h
// above it and the foot's bottom 0.48 h below.
void Pawn(Canvas& c, Vec2 at, float h, Color col) {
  c.FillCircle({at.x, at.y - h * 0.28f}, h * 0.2f, col);
  c.FillPolygon({{at.x - h * 0.12f, at.y - h * 0.12f},
                 {at.x + h * 0.12f, at.y - h * 0.12f},
                 {at.x + h * 0.3f, at.y + h * 0.38f},
                 {at.x - h * 0.3f, at.y + h * 0.38f}},
                col);
  c.FillRoundRect({at.x - h * 0.36f, at.y + h * 0.34f, h * 0.72f, h * 0.14f}, h * 0.06f, col);
}

// A picture drawn only when its pixels are first read (headless runs never read them), kept by
// name and size for the whole process.
eng::Picture Cached(const std::string& key, int w, int h, std::function<eng::Picture()> draw) {
  // The key must name everything the drawing depends on, because a later call with the same key
  // gets the first picture and its own `draw` is dropped. As drawing happens after the caller has
  // returned, `draw` must capture by value.
  static std::map<std::string, eng::Picture> cache;
  auto& pic = cache[key];
  if (!pic) pic = eng::Image::Drawn(w, h, key, std::move(draw));
  return pic;
}

// Fractions are cut off, so sizes that differ by less than a unit can share a key. A 580 x 420
// card with radius 30 and header 96 becomes "card-580x420-30-96".
std::string SizeKey(const char* kind, Vec2 size, float a, float b = 0) {
  return std::string(kind) + "-" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) + "-" +
         std::to_string(int(a)) + "-" + std::to_string(int(b));
}

}  // namespace

// Each channel is turned from its sRGB value into linear light before the weighted sum, in which
// green counts most. Alpha is ignored.
double Luminance(eng::Color c) {
  auto lin = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double ContrastRatio(eng::Color a, eng::Color b) {
  double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the order of the arguments doesn't matter. White on black
  // gives 1.05 / 0.05 = 21, and equal colours give 1.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

eng::Color TextOn(eng::Color fill) {
  // A tie goes to white. The gold Accent, being light, gets Ink.
  return ContrastRatio(palette::Text, fill) >= ContrastRatio(palette::Ink, fill) ? palette::Text : palette::Ink;
}

eng::Color FillOf(ButtonStyle s) {
  switch (s) {
    case ButtonStyle::Primary: return palette::Green;
    case ButtonStyle::Secondary: return palette::Blue;
    case ButtonStyle::Danger: return palette::Red;
    case ButtonStyle::Accent: return palette::Accent;
    case ButtonStyle::Quiet: return palette::Raised;
  }
  // Reached only by a value outside the enum. With no default above, a compiler can warn when a
  // new style has no case.
  return palette::Blue;
}

eng::Picture RoundedPicture(eng::Vec2 size, float radius) {
  static std::map<std::tuple<int, int, int>, eng::Picture> cache;
  int w = int(size.x), h = int(size.y), r = int(radius);
  auto& pic = cache[{w, h, r}];
  if (!pic) pic = eng::Canvas(w, h).FillRoundRect({0, 0, float(w), float(h)}, float(r), eng::colors::White).Done("rounded");
  return pic;
}

eng::Picture ButtonPicture(eng::Vec2 size, float radius) {
  const int w = std::max(1, int(size.x)), h = std::max(1, int(size.y));
  // The radius is capped at half the shorter side, where the corners meet in a half circle.
  const float r = std::min({radius, size.x / 2, size.y / 2});
  return Cached(SizeKey("button", size, r), w, h, [w, h, r] {
    auto base = Canvas(w, h).FillRoundRect({0, 0, float(w), float(h)}, r, eng::colors::White).Done("button-base");
    auto out = std::make_shared<eng::Image>(w, h, "button");
    // The shading works on a copy of the white base shape, row by row, so the base only supplies
    // the outline.
    out->pixels() = base->pixels();
    // The lip is a eighteenth of the height but at least 3 rows. An 80 high button has 4: rows 0
    // to 75 fade from 1.0 to about 0.88, and rows 76 to 79 are at 0.7.
    const int lip = std::max(3, h / 18);
    for (int y = 0; y < h; ++y) {
      // Lit from above: full at the top, a little darker towards the bottom, a darker lip under it.
      const float f = y >= h - lip ? 0.7f : 1.0f - 0.12f * float(y) / float(std::max(1, h - lip));
      for (int x = 0; x < w; ++x) {
        uint32_t& p = out->pixels()[size_t(y) * size_t(w) + size_t(x)];
        // Alpha is the lowest byte of a pixel. Only the three colour bytes above it are scaled, so
        // the smooth rounded edge stays as it was.
        const auto ch = [&](int s) { return uint32_t(std::lround(float((p >> s) & 0xFF) * f)) << s; };
        p = ch(24) | ch(16) | ch(8) | (p & 0xFF);
      }
    }
    return eng::Picture(out);
  });
}

eng::Picture CardPicture(eng::Vec2 size, float radius, float header) {
  const int w = std::max(1, int(size.x)), h = std::max(1, int(size.y));
  return Cached(SizeKey("card", size, radius, header), w, h, [w, h, radius, header] {
    Canvas c(w, h);
    const float fw = float(w), fh = float(h);
    // The border is what remains of the full shape once the panel colour is painted 2 units
    // further in. The inner radius is 2 smaller to keep the border even round the corners.
    c.FillRoundRect({0, 0, fw, fh}, radius, palette::Line);
    c.FillRoundRect({2, 2, fw - 4, fh - 4}, radius - 2, palette::Panel);
    if (header > 0) {
      // The band is drawn `radius` too tall so that its rounded lower corners fall below the
      // header line, where the next rectangle covers them. With header 96 and radius 30 the band
      // reaches 128, the panel colour covers 96 to 128, and the stripe takes 90 to 96.
      c.FillRoundRect({2, 2, fw - 4, header + radius}, radius - 2, palette::Header);
      c.FillRect({2, header, fw - 4, radius + 2}, palette::Panel);
      SeatStripe(c, {2, header - 6, fw - 4, 6});
    }
    return c.Done("card");
  });
}

eng::Picture BackgroundArt() {
  const int w = int(eng::kCanvasWidth), h = int(eng::kCanvasHeight);
  return Cached("background", w, h, [w, h] {
    Canvas c(w, h);
    Gradient(c, {0, 0, float(w), float(h)}, Color::Hex(0x1B2754), Color::Hex(0x0B1126));
    // The pattern: dice, pawns and stars on a staggered grid, very faint, in the seat colours.
    const Color seats[4] = {palette::LudoRed, palette::LudoGreen, palette::LudoYellow, palette::LudoBlue};
    // Odd rows are shifted by half a cell, so columns start at -1 and both loops run past the
    // canvas to leave no bare edge.
    const float cell = 120;
    int k = 0;
    for (int row = 0; row * cell < float(h) + cell; ++row)
      for (int col = -1; col * cell < float(w) + cell; ++col, ++k) {
        const Vec2 at{float(col) * cell + (row % 2 ? cell / 2 : 0) + 30, float(row) * cell + 40};
        // The added 4, like the 9 below, keeps the remainder from going negative at column -1. Row
        // 0, column 0 gives 9 % 3 = 0, a die, and k is 1 there, so it shows face 2.
        const Color tint = WithAlpha(seats[(row + col + 4) % 4], 18);
        switch ((row * 2 + col + 9) % 3) {
          case 0: Die(c, at, 40, tint, 1 + (k % 6)); break;
          case 1: Pawn(c, at, 46, tint); break;
          default: c.FillStar(at, 20, 9, 5, tint); break;
        }
      }
    return c.Done("background");
  });
}

eng::Picture BarArt(eng::Vec2 size, bool stripeAtTop) {
  const int w = std::max(1, int(size.x)), h = std::max(1, int(size.y));
  return Cached(SizeKey("bar", size, stripeAtTop ? 1 : 0), w, h, [w, h, stripeAtTop] {
    Canvas c(w, h);
    Gradient(c, {0, 0, float(w), float(h)}, Color::Hex(0x30407A), palette::Panel);
    SeatStripe(c, {0, stripeAtTop ? 0.f : float(h) - 6, float(w), 6});
    return c.Done("bar");
  });
}

eng::Picture PawnsArt(int count) {
  // Pawns stand 40 apart with 28 on either side: two make a picture 96 wide, with centres at 28
  // and 68.
  const int w = 40 * count + 16, h = 60;
  return Cached("pawns-" + std::to_string(count), w, h, [w, h, count] {
    Canvas c(w, h);
    const Color seats[4] = {palette::LudoRed, palette::LudoGreen, palette::LudoYellow, palette::LudoBlue};
    for (int i = 0; i < count; ++i) {
      const Vec2 at{28.f + 40.f * float(i), 30};
      Pawn(c, at + Vec2{0, 2}, 52, Color{0, 0, 0, 70});  // its shadow
      Pawn(c, at, 52, palette::Text);
      // The smaller coloured pawn over the white one leaves a white outline. Two pawns take seats
      // 0 and 2, red and yellow; larger counts go through the colours in order and start again
      // after four.
      Pawn(c, at, 44, seats[(i * (count == 2 ? 2 : 1)) % 4]);
    }
    (void)h;
    return c.Done("pawns");
  });
}

eng::Picture EmblemArt(int side) {
  return Cached("emblem-" + std::to_string(side), side, side, [side] {
    Canvas c(side, side);
    const float s = float(side), r = s / 2 - 2;
    const Vec2 mid{s / 2, s / 2};
    const Color seats[4] = {palette::LudoRed, palette::LudoGreen, palette::LudoYellow, palette::LudoBlue};
    c.FillCircle(mid, r + 2, palette::Text);
    for (int q = 0; q < 4; ++q) {
      std::vector<Vec2> pie{mid};
      for (int i = 0; i <= 16; ++i) {
        // Sixteen steps of a 32nd of pi make a quarter turn. Quarter 0 runs from the left to the
        // top, as y grows downwards, so red is upper left, then green, yellow and blue follow
        // clockwise.
        const float a = std::numbers::pi_v<float> * (float(q) / 2 + float(i) / 32) - std::numbers::pi_v<float>;
        pie.push_back({mid.x + (r - 3) * std::cos(a), mid.y + (r - 3) * std::sin(a)});
      }
      c.FillPolygon(pie, seats[q]);
      const float a = std::numbers::pi_v<float> * (float(q) / 2 + 0.25f) - std::numbers::pi_v<float>;
      c.FillCircle({mid.x + r * 0.62f * std::cos(a), mid.y + r * 0.62f * std::sin(a)}, r * 0.13f, Color{255, 255, 255, 210});
    }
    // The white cross covers the seams between the quarters, and the discs then cover its middle,
    // so this order matters.
    c.Line({mid.x - r, mid.y}, {mid.x + r, mid.y}, s * 0.03f, palette::Text);
    c.Line({mid.x, mid.y - r}, {mid.x, mid.y + r}, s * 0.03f, palette::Text);
    c.FillCircle(mid, r * 0.4f, palette::Text);
    c.FillCircle(mid, r * 0.34f, palette::Ink);
    Pawn(c, {mid.x, mid.y + r * 0.02f}, r * 0.5f, palette::Accent);
    return c.Done("emblem");
  });
}

eng::Picture RoundCut(const eng::Picture& p) {
  // A missing or empty picture comes back as it is, so callers may get the same picture and not a
  // copy.
  if (!p || p->width() <= 0 || p->height() <= 0) return p;
  const int side = std::min(p->width(), p->height());
  // Cuts equal margins off the longer side: a 300 x 200 photo keeps columns 50 to 249 and all its
  // rows.
  const int x0 = (p->width() - side) / 2, y0 = (p->height() - side) / 2;
  auto out = std::make_shared<eng::Image>(side, side, p->name() + "-round");
  const auto& in = p->pixels();
  auto& px = out->pixels();
  const float r = side / 2.f;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float dx = x + 0.5f - r, dy = y + 0.5f - r;
      // Coverage of the pixel by the disc, over about one pixel of edge: a smooth rim.
      const float cover = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.f, 1.f);
      uint32_t c = in[size_t(y + y0) * size_t(p->width()) + size_t(x + x0)];
      // The coverage scales the alpha already there, so parts that were transparent stay so. The
      // colour bytes are kept.
      const uint32_t a = uint32_t(float(c & 0xFF) * cover + 0.5f);
      px[size_t(y) * size_t(side) + size_t(x)] = (c & 0xFFFFFF00u) | a;
    }
  return out;
}

void RoundPicture::Update() {
  auto* pic = object() ? object()->picture() : nullptr;
  // shown_ holds the id of the cut result, so the cut isn't cut again on each update; a picture
  // put there later has another id and gets through.
  if (!pic || !pic->image || pic->image->id() == shown_) return;
  pic->image = RoundCut(pic->image);
  pic->preserveAspect = false;
  shown_ = pic->image ? pic->image->id() : 0;
}

eng::ScreenObject* FullPanel(eng::Engine& e, eng::ScreenObject* parent, const std::string& name, eng::Color c) {
  // Without a parent the panel becomes a root of its own.
  eng::ScreenObject* o = parent ? parent->CreateChild(name) : e.CreateRoot(name);
  o->FillParent();
  o->AddPicture().color = c;
  return o;
}

eng::ScreenObject* SceneRoot(eng::Engine& e, const std::string& name) {
  // White as the tint leaves the art's own colours unchanged.
  auto* o = FullPanel(e, nullptr, name, eng::colors::White);
  o->picture()->image = BackgroundArt();
  return o;
}

eng::ScreenObject* Place(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size) {
  return parent->CreateChildAt(name, pos, size);
}

eng::ScreenObject* Label(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                         eng::Vec2 size, float fontSize, eng::Color c, bool bold) {
  auto* o = Place(parent, name, pos, size);
  auto& t = o->AddText(text);
  t.fontSize = fontSize;
  t.color = c;
  t.bold = bold;
  return o;
}

eng::ScreenObject* Button(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                          eng::Vec2 size, eng::Color c, std::function<void()> onClick) {
  auto* o = Place(parent, name, pos, size);
  o->AddPicture(ButtonPicture(size, std::min(22.f, size.y / 2))).color = c;
  o->AddButton().AddListener(std::move(onClick));
  // The name "Text" is relied on: Restyle and several window builders find the label by it.
  auto* label = o->CreateChild("Text");
  label->anchor = {0.5f, 0.5f};
  label->size = size;
  auto& t = label->AddText(text);
  // Half the button's height, kept between Caption (20) and 30: a height of 80 gives 30, 46 gives
  // 23, and 36 gives 20.
  t.fontSize = std::max(type::Caption, std::min(30.f, size.y * 0.5f));  // 30, less on low buttons
  t.color = TextOn(c);
  t.bold = true;
  return o;
}

eng::ScreenObject* Button(eng::ScreenObject* parent, const std::string& name, const std::string& text, eng::Vec2 pos,
                          eng::Vec2 size, ButtonStyle s, std::function<void()> onClick) {
  return Button(parent, name, text, pos, size, FillOf(s), std::move(onClick));
}

void Restyle(eng::ScreenObject* button, eng::Color fill) {
  if (!button) return;
  if (auto* p = button->picture()) p->color = fill;
  if (auto* t = button->FindChild("Text"))
    if (t->text()) t->text()->color = TextOn(fill);
}

eng::ScreenObject* Card(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size,
                        float header) {
  auto* c = Place(parent, name, pos, size);
  c->AddPicture(CardPicture(size, 30, header)).color = eng::colors::White;
  return c;
}

eng::ScreenObject* Box(eng::ScreenObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size,
                       float radius) {
  auto* b = Place(parent, name, pos, size);
  b->AddPicture(RoundedPicture(size, radius)).color = palette::Raised;
  return b;
}

namespace {
// Removes its toast after a while.
struct ToastLife : eng::Behaviour {
  float seconds = 2.5f;
  // `seconds` is read here, so it has to be set before Start runs; Toast does so before EndBuild.
  void Start() override {
    Invoke("end", seconds, [this] { engine().Destroy(object()); });
  }
};
}  // namespace

void Toast(eng::Engine& e, const std::string& text, float seconds) {
  // The old toast goes first, which keeps to one at a time and frees the name this lookup depends
  // on.
  if (auto* old = e.Find("Toast")) e.Destroy(old);
  e.BeginBuild();
  auto* root = e.CreateRoot("Toast");  // the last root: drawn over the scene
  root->FillParent();
  // At the top, above the tallest window's card, so that it never hides a window's buttons.
  auto* card = Place(root, "ToastCard", {360, 38}, {640, 60});
  card->AddPicture(RoundedPicture({640, 60}, 30)).color = Color{10, 14, 30, 238};
  card->picture()->raycastTarget = false;
  Label(card, "ToastText", text, {320, 30}, {600, 56}, type::Label, palette::Text);
  root->AddComponent<ToastLife>()->seconds = seconds;
  e.EndBuild();
}

// Switches of which exactly one is on: turning one on turns the others off; the one that is on
// cannot be turned off by itself.
void RadioGroup(std::vector<eng::ScreenObject*> items, std::function<void(int)> chose) {
  // Only later changes are handled: the caller must have one switch on from the start, and each
  // item needs a toggle already.
  std::vector<eng::Handle<eng::ScreenObject>> hs;
  for (auto* o : items) hs.push_back(o->handle());
  for (size_t i = 0; i < items.size(); ++i)
    items[i]->toggle()->AddListener([hs, i, chose](bool on) {
      // Turning off the chosen switch puts it back on and returns, so `chose` isn't called for it.
      if (!on) {
        if (auto* me = hs[i].get()) me->SetToggle(true, false);
        return;
      }
      for (size_t k = 0; k < hs.size(); ++k)
        if (k != i)
          if (auto* o = hs[k].get()) o->SetToggle(false, false);
      chose(int(i));
    });
}

eng::ScreenObject* Window(eng::Engine& e, eng::ScreenObject* root, const std::string& name, const std::string& title,
                          eng::Vec2 cardSize) {
  // The panel covers the root and the card is its child, so callers that show or hide the window
  // use card->parent(). The card's centre, 360 by 640, is the middle of the 720 x 1280 canvas.
  auto* panel = FullPanel(e, root, name, palette::Shade);
  auto* card = Card(panel, name + "Card", {360, 640}, cardSize, kWindowHeader);
  Label(card, name + "Title", title, {cardSize.x / 2, 56}, {cardSize.x - 60, 70}, type::Heading, palette::Accent, true);
  eng::Handle<eng::ScreenObject> ph = panel->handle();
  // Closing is the way back, not a destructive act: the secondary style.
  Button(card, name + "Close", "Close", {cardSize.x / 2, cardSize.y - 70}, {240, 80}, ButtonStyle::Secondary, [ph] {
    if (auto* p = ph.get()) p->SetActive(false);
  });
  // Closing only deactivates the panel, so the window and its contents remain for the next
  // opening.
  panel->SetActive(false);
  return card;
}

// Shows a window or dialog over everything else of its parent.
void Show(eng::ScreenObject* panel) {
  // Null is allowed because Opener passes on whatever its handle still finds; a click after the
  // panel is gone does nothing.
  if (!panel) return;
  panel->SetActive(true);
  panel->SetAsLastSibling();
}

std::function<void()> Opener(eng::ScreenObject* panel) {
  // The panel itself must exist at this point, which is why BuildWalletWindows skips ways without
  // a window first.
  eng::Handle<eng::ScreenObject> h = panel->handle();
  return [h] { Show(h.get()); };
}

}  // namespace scenes
