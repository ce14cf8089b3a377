#include "scenes/Board.h"

#include <cmath>
#include <vector>

#include "match/LudoGameController.h"
#include "rules/GameDiceController.h"
#include "rules/LudoPawnController.h"
#include "scenes/StackBadges.h"

namespace scenes {

namespace {

using eng::Canvas;
using eng::Color;
using eng::Vec2;

constexpr float kPx = 2;  // picture pixels per board unit
constexpr float kCellPx = rules::kCell * kPx;

// Set colours, clockwise from the bottom-left yard.
const Color kSetColor[rules::kSets] = {Color::Hex(0xE23B3B), Color::Hex(0x2FA84F), Color::Hex(0xF2C21B),
                                       Color::Hex(0x2D7FD8)};
const Color kSetDark[rules::kSets] = {Color::Hex(0x8E1D1D), Color::Hex(0x17602B), Color::Hex(0x9A7A06),
                                      Color::Hex(0x174C8C)};
constexpr Color kInk = Color::Hex(0x22304A);
constexpr Color kGrid = Color::Hex(0x9AA3B2);
constexpr Color kStar = Color::Hex(0x8A94A6);

Vec2 Px(Vec2 units) { return units * kPx; }

eng::Rect CellRect(rules::Cell c, float inset = 0) {
  return {c.col * kCellPx + inset, c.row * kCellPx + inset, kCellPx - 2 * inset, kCellPx - 2 * inset};
}

std::vector<Vec2> Ellipse(Vec2 c, float rx, float ry, int n = 40) {
  std::vector<Vec2> p;
  for (int i = 0; i < n; ++i) {
    float a = 2 * float(M_PI) * i / n;
    p.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
  return p;
}

std::vector<Vec2> Rotated(std::vector<Vec2> pts, Vec2 c, float deg) {
  float a = deg * float(M_PI) / 180, cs = std::cos(a), sn = std::sin(a);
  for (auto& p : pts) {
    Vec2 d = p - c;
    p = {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
  }
  return pts;
}

std::vector<Vec2> RoundRectPath(eng::Rect r, float radius, int perCorner = 6) {
  std::vector<Vec2> p;
  const Vec2 centres[4] = {{r.x + r.w - radius, r.y + radius},
                           {r.x + r.w - radius, r.y + r.h - radius},
                           {r.x + radius, r.y + r.h - radius},
                           {r.x + radius, r.y + radius}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i <= perCorner; ++i) {
      float a = float(M_PI) / 2 * (float(k) - 1 + float(i) / perCorner);
      p.push_back({centres[k].x + radius * std::cos(a), centres[k].y + radius * std::sin(a)});
    }
  return p;
}

// ---- the board --------------------------------------------------------------------------

eng::Picture DrawBoard() {
  const int size = int(rules::kBoardSize * kPx);
  Canvas c(size, size, Color::Hex(0xFBF8F1));
  // Yards: the colour with a white court and four spots.
  for (int set = 0; set < rules::kSets; ++set) {
    Vec2 centre = Px(rules::YardCentre(set));
    float half = 3 * kCellPx;
    c.FillRect({centre.x - half, centre.y - half, 2 * half, 2 * half}, kSetColor[set]);
    float court = 2.2f * kCellPx;
    c.FillRoundRect({centre.x - court - 4, centre.y - court - 4, 2 * court + 8, 2 * court + 8}, 26, kSetDark[set]);
    c.FillRoundRect({centre.x - court, centre.y - court, 2 * court, 2 * court}, 22, eng::colors::White);
    for (int i = 0; i < rules::kPawnsPerSet; ++i) {
      Vec2 spot = Px(rules::YardSpot(set, i));
      c.FillCircle(spot, 0.55f * kCellPx, kSetDark[set]);
      c.FillCircle(spot, 0.47f * kCellPx, kSetColor[set]);
      c.FillCircle(spot + Vec2{-6, -6}, 0.16f * kCellPx, Color{255, 255, 255, 90});
    }
  }
  // Track and home columns: white cells on a grid.
  auto cell = [&](rules::Cell k, Color fill) {
    c.FillRect(CellRect(k), kGrid);
    c.FillRect(CellRect(k, 1.5f), fill);
  };
  for (int t = 0; t < rules::kTrackSquares; ++t) cell(rules::TrackCell(t), eng::colors::White);
  for (int set = 0; set < rules::kSets; ++set) {
    for (int k = 0; k < rules::kStretchSquares - 1; ++k) cell(rules::StretchCell(set, k), kSetColor[set]);
    // Start square in the colour with a white star; the star square eight steps on.
    rules::Cell start = rules::TrackCell(rules::StartTrack(set)), star = rules::TrackCell(rules::StarTrack(set));
    cell(start, kSetColor[set]);
    eng::Rect s = CellRect(start), t = CellRect(star);
    c.FillStar({s.x + s.w / 2, s.y + s.h / 2}, 0.36f * kCellPx, 0.16f * kCellPx, 5, eng::colors::White);
    c.FillStar({t.x + t.w / 2, t.y + t.h / 2}, 0.38f * kCellPx, 0.17f * kCellPx, 5, kStar);
    // An arrow on the square where the colour turns into its column.
    eng::Rect e = CellRect(rules::TrackCell(rules::StartTrack(set) + 50));
    Vec2 ec{e.x + e.w / 2, e.y + e.h / 2};
    std::vector<Vec2> arrow{{ec.x - 13, ec.y + 10}, {ec.x + 13, ec.y + 10}, {ec.x, ec.y - 14}};
    c.FillPolygon(Rotated(arrow, ec, 90.f * float(set)), kSetColor[set]);
  }
  // The centre: one triangle per colour, pointing inwards from its column.
  Vec2 mid = Px({rules::kBoardSize / 2, rules::kBoardSize / 2});
  float h = 1.5f * kCellPx;
  for (int set = 0; set < rules::kSets; ++set) {
    std::vector<Vec2> tri{{mid.x - h, mid.y + h}, {mid.x + h, mid.y + h}, mid};
    c.FillPolygon(Rotated(tri, mid, 90.f * float(set)), kSetColor[set]);
  }
  for (int set = 0; set < rules::kSets; ++set) {
    Vec2 a = Rotated({{mid.x - h, mid.y + h}}, mid, 90.f * float(set))[0];
    c.Line(a, mid, 3, eng::colors::White);
  }
  c.FillStar(mid, 0.42f * kCellPx, 0.2f * kCellPx, 5, Color{255, 255, 255, 170});
  // Outer frame.
  c.FillRect({0, 0, float(size), 6}, kInk);
  c.FillRect({0, float(size) - 6, float(size), 6}, kInk);
  c.FillRect({0, 0, 6, float(size)}, kInk);
  c.FillRect({float(size) - 6, 0, 6, float(size)}, kInk);
  return c.Done("board");
}

// ---- pawns ------------------------------------------------------------------------------

// A pin: base, body and head, with an ink rim, a dark outline and a shine; `o` is the top-left corner of its
// 56 x 64 box, `s` its scale.
void DrawPin(Canvas& c, Vec2 o, float s, int set) {
  auto P = [&](float x, float y) { return Vec2{o.x + x * s, o.y + y * s}; };
  const Color dark = kSetDark[set], fill = kSetColor[set];
  c.FillPolygon(Ellipse(P(28, 58), 20 * s, 5 * s), Color{0, 0, 0, 60});
  auto body = [&](float grow) {
    return std::vector<Vec2>{P(20 - grow, 28), P(36 + grow, 28), P(41 + grow, 52 + grow), P(15 - grow, 52 + grow)};
  };
  // An ink rim outside the colour's own dark edge, so that a pawn stands out on a square of its
  // own colour (yellow on yellow above all).
  c.FillPolygon(body(4.5f), kInk);
  c.FillRoundRect({o.x + 7 * s, o.y + 44 * s, 42 * s, 16 * s}, 8 * s, kInk);
  c.FillCircle(P(28, 18), 15.5f * s, kInk);
  c.FillPolygon(body(2.5f), dark);
  c.FillRoundRect({o.x + 9 * s, o.y + 46 * s, 38 * s, 12 * s}, 6 * s, dark);
  c.FillCircle(P(28, 18), 13.5f * s, dark);
  c.FillPolygon(body(0), fill);
  c.FillRoundRect({o.x + 11.5f * s, o.y + 48 * s, 33 * s, 8 * s}, 4 * s, fill);
  c.FillCircle(P(28, 18), 11 * s, fill);
  c.FillCircle(P(24, 14), 4 * s, Color{255, 255, 255, 170});
  c.FillRect({o.x + 15 * s, o.y + 49 * s, 26 * s, 2 * s}, Color{255, 255, 255, 90});
}

eng::Picture DrawPawn(int set) {
  Canvas c(56, 64);
  DrawPin(c, {0, 0}, 1, set);
  return c.Done("pawn_" + std::to_string(set));
}

// Two pins stacked: the joint.
eng::Picture DrawJoint(int set) {
  Canvas c(56, 64);
  DrawPin(c, {-2, -2}, 0.82f, set);
  DrawPin(c, {12, 10}, 0.82f, set);
  return c.Done("joint_" + std::to_string(set));
}

// A round glow; the ring object is wider than tall, which turns it into an ellipse under the pawn.
eng::Picture DrawRing() {
  Canvas c(96, 96);
  c.FillCircle({48, 48}, 46, Color{255, 213, 74, 70});
  c.Ring({48, 48}, 44, 34, Color::Hex(0xFFD54A));
  c.Ring({48, 48}, 40, 37, eng::colors::White);
  return c.Done("highlight");
}

// The plate of a stack's count: a dark disc with a white rim, so that the white number reads on
// every colour and on the white squares.
eng::Picture DrawBadge() {
  Canvas c(48, 48);
  c.FillCircle({24, 24}, 23, eng::colors::White);
  c.FillCircle({24, 24}, 20, kInk);
  return c.Done("stack_count");
}

// ---- dice -------------------------------------------------------------------------------

const std::vector<Vec2>& Pips(int v) {
  static const std::vector<Vec2> pips[7] = {
      {},
      {{0, 0}},
      {{-1, -1}, {1, 1}},
      {{-1, -1}, {0, 0}, {1, 1}},
      {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
      {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}},
      {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}},
  };
  return pips[v];
}

void DrawDie(Canvas& c, Vec2 centre, float half, float deg, int v) {
  eng::Rect r{centre.x - half, centre.y - half, 2 * half, 2 * half};
  c.FillPolygon(Rotated(RoundRectPath({r.x + 3, r.y + 5, r.w, r.h}, half * 0.28f), centre, deg), Color{0, 0, 0, 70});
  c.FillPolygon(Rotated(RoundRectPath(r, half * 0.28f), centre, deg), Color::Hex(0xC9CED8));
  c.FillPolygon(Rotated(RoundRectPath({r.x + 3, r.y + 3, r.w - 6, r.h - 6}, half * 0.24f), centre, deg),
                eng::colors::White);
  float step = half * 0.5f;
  for (Vec2 p : Pips(v)) {
    Vec2 q = Rotated({{centre.x + p.x * step, centre.y + p.y * step}}, centre, deg)[0];
    c.FillCircle(q, half * 0.16f, v == 1 ? Color::Hex(0xD32F2F) : Color::Hex(0x1B1F2A));
  }
}

eng::Picture DrawFace(int v) {
  Canvas c(128, 128);
  DrawDie(c, {64, 62}, 54, 0, v);
  return c.Done("dice_" + std::to_string(v));
}

// A die of face `v` turned by `deg`, with motion marks when `marks`.
eng::Picture DrawTurned(int v, float deg, bool marks, const std::string& name) {
  Canvas c(128, 128);
  if (marks)
    for (int k = 0; k < 3; ++k)
      c.Line({10.f + 6 * k, 30.f + 26 * k}, {30.f + 6 * k, 26.f + 26 * k}, 4, Color{255, 255, 255, 150});
  DrawDie(c, {66, 64}, marks ? 44.f : 50.f, deg, v);
  return c.Done(name);
}

// The rolling look: a tumbling die with motion marks, several frames.
std::vector<eng::Picture> DrawRolling() {
  std::vector<eng::Picture> frames;
  const float angles[] = {18, 41, 63, 82};
  const int faces[] = {3, 5, 2, 6};
  for (int i = 0; i < 4; ++i) {
    Canvas c(128, 128);
    for (int k = 0; k < 3; ++k)
      c.Line({10.f + 6 * k, 30.f + 26 * k}, {30.f + 6 * k, 26.f + 26 * k}, 4, Color{255, 255, 255, 150});
    DrawDie(c, {66, 64}, 44, angles[i], faces[i]);
    frames.push_back(c.Done("dice_rolling_" + std::to_string(i)));
  }
  return frames;
}

// Tumbling frames of every face, three turns each: face v's frames are entries 3 (v - 1) ...
std::vector<eng::Picture> DrawTumble() {
  std::vector<eng::Picture> frames;
  const float angles[] = {22, 47, 71};
  for (int v = 1; v <= 6; ++v)
    for (int k = 0; k < 3; ++k)
      frames.push_back(DrawTurned(v, angles[k], true, "dice_tumble_" + std::to_string(v) + "_" + std::to_string(k)));
  return frames;
}

// The last frames of a roll: the rolled face turning square, before the face itself shows.
std::vector<eng::Picture> DrawSettle() {
  std::vector<eng::Picture> frames;
  const float angles[] = {26, 10};
  for (int v = 1; v <= 6; ++v)
    for (int k = 0; k < 2; ++k)
      frames.push_back(DrawTurned(v, angles[k], false, "dice_settle_" + std::to_string(v) + "_" + std::to_string(k)));
  return frames;
}

// The burst behind a capturing pawn: a bright disc in a ring with short rays.
eng::Picture DrawBurst() {
  Canvas c(96, 96);
  c.FillCircle({48, 48}, 30, Color{255, 244, 200, 200});
  c.Ring({48, 48}, 40, 34, Color::Hex(0xFFD54A));
  for (int k = 0; k < 8; ++k) {
    float a = float(M_PI) / 4 * float(k);
    c.Line({48 + 36 * std::cos(a), 48 + 36 * std::sin(a)}, {48 + 47 * std::cos(a), 48 + 47 * std::sin(a)}, 4,
           eng::colors::White);
  }
  return c.Done("capture_burst");
}

eng::Picture DrawPlate(int set) {
  Canvas c(168, 168);
  c.FillRoundRect({2, 4, 164, 164}, 30, Color{0, 0, 0, 60});
  c.FillRoundRect({0, 0, 164, 164}, 30, kSetDark[set]);
  c.FillRoundRect({6, 6, 152, 152}, 26, kSetColor[set]);
  return c.Done("dice_plate_" + std::to_string(set));
}

eng::Picture DrawCover() {
  Canvas c(168, 168);
  c.FillRoundRect({0, 0, 164, 164}, 30, Color{20, 24, 36, 150});
  return c.Done("dice_cover");
}

eng::Picture DrawArrow() {
  Canvas c(88, 88);
  std::vector<Vec2> a{{30, 6}, {58, 6}, {58, 44}, {78, 44}, {44, 82}, {10, 44}, {30, 44}};
  std::vector<Vec2> in{{34, 10}, {54, 10}, {54, 48}, {69, 48}, {44, 76}, {19, 48}, {34, 48}};
  c.FillPolygon(a, kInk);
  c.FillPolygon(in, Color::Hex(0xFFD54A));
  return c.Done("dice_arrow");
}

eng::Picture DrawLock() {
  Canvas c(52, 52);
  c.Arc({26, 22}, 11, 5, 180, 360, kInk);
  c.Line({15, 22}, {15, 27}, 5, kInk);
  c.Line({37, 22}, {37, 27}, 5, kInk);
  c.FillRoundRect({8, 24, 36, 24}, 5, kInk);
  c.FillRoundRect({11, 27, 30, 18}, 4, Color::Hex(0xF6C344));
  c.FillCircle({26, 34}, 3.5f, kInk);
  c.Line({26, 35}, {26, 41}, 3, kInk);
  return c.Done("home_lock");
}

// ---- small look components ---------------------------------------------------------------

// Breathes its object's scale while it is shown.
class Pulse : public eng::Behaviour {
 public:
  float amount = 0.1f, period = 0.9f;
  void Update() override {
    float k = 1 + amount * std::sin(float(engine().time()) * 2 * float(M_PI) / period);
    object()->scale = {k, k};
  }
};

}  // namespace

// While the dice rolls: with cosmetic motion on, the die tumbles through faces drawn from the
// cosmetics stream while it shakes and swells, and over the roll's last part turns square on the
// face the roll gave (the dice's `steps`, set before the roll starts), which the dice then shows.
// With motion off it flips through the plain rolling pictures by the clock, drawing nothing.
void DiceSpin::OnEnable() {
  rest_ = object()->pos;
  restScale_ = object()->scale;
  placed_ = true;
  auto& tw = engine().tweens();
  if (!tw.cosmeticMotion() || tumble.empty()) return;
  sequence_.clear();
  int last = -1;
  for (int i = 0; i < 10; ++i) {
    int f = eng::CosmeticRandom::Range(0, int(tumble.size()) - 1);
    if (f == last) f = (f + 3) % int(tumble.size());  // never the same picture twice in a row
    sequence_.push_back(f);
    last = f;
  }
  float length = 0.5f;
  if (auto* a = object()->animator())
    if (auto* st = a->Find(GameDiceController::kRollState)) length = st->length;
  eng::Tweens::Spec s;
  s.from = {0, 0};
  s.to = {1, 0};
  s.duration = length;
  s.cosmetic = true;
  s.owner = this;
  s.target = object()->handle();
  eng::Handle<eng::ScreenObject> h = object()->handle();
  const eng::Vec2 rest = rest_, scale = restScale_;
  s.onUpdate = [h, rest, scale](eng::Vec2 v) {
    auto* o = h.get();
    if (!o) return;
    const float t = v.x;
    if (t >= 1) {
      o->pos = rest;
      o->scale = scale;
      return;
    }
    const float fade = 1 - t;  // the shake dies down as the die settles
    const float k = 1 + 0.18f * std::sin(float(M_PI) * t);
    o->pos = {rest.x + 5 * fade * std::sin(t * 47), rest.y + 4 * fade * std::sin(t * 31 + 1)};
    o->scale = scale * k;
  };
  shake_ = tw.Start(std::move(s));
}

void DiceSpin::OnDisable() {
  if (shake_) engine().tweens().Cancel(shake_);
  shake_ = 0;
  if (!placed_) return;
  object()->pos = rest_;
  object()->scale = restScale_;
}

int DiceSpin::Value() const {
  auto* p = object()->parent();
  auto* d = p ? p->GetComponent<GameDiceController>() : nullptr;
  return d ? d->steps : 0;
}

void DiceSpin::Update() {
  auto* pic = object()->picture();
  if (!pic) return;
  if (!engine().tweens().cosmeticMotion() || sequence_.empty() || tumble.empty()) {
    if (frames.empty()) return;
    size_t i = size_t(engine().time() / frameSeconds) % frames.size();
    pic->image = frames[i];
    return;
  }
  auto* a = object()->animator();
  const float t = a ? a->NormalizedTime() : 0.f;
  const int v = Value();
  if (t >= settleFrom && v >= 1 && v <= 6 && settle.size() >= 12) {
    pic->image = settle[size_t(2 * (v - 1) + (t >= (1 + settleFrom) / 2 ? 1 : 0))];
    return;
  }
  const float elapsed = a ? a->elapsed : float(engine().time());
  const size_t i = size_t(elapsed / frameSeconds) % sequence_.size();
  pic->image = tumble[size_t(sequence_[i]) % tumble.size()];
}

namespace {

struct Art {
  rules::BoardLook look;
  std::vector<eng::Picture> rolling, tumble, settle;
  eng::Picture badge, burst;
};

const Art& Artwork() {
  static const Art art = [] {
    Art a;
    a.look.board = DrawBoard();
    for (int set = 0; set < rules::kSets; ++set) {
      a.look.pawn[size_t(set)] = DrawPawn(set);
      a.look.joint[size_t(set)] = DrawJoint(set);
      a.look.dicePlate[size_t(set)] = DrawPlate(set);
    }
    a.look.ring = DrawRing();
    a.badge = DrawBadge();
    for (int v = 1; v <= 6; ++v) a.look.diceFaces.push_back(DrawFace(v));
    a.rolling = DrawRolling();
    a.tumble = DrawTumble();
    a.settle = DrawSettle();
    a.burst = DrawBurst();
    a.look.diceRolling = a.rolling[0];
    a.look.cover = DrawCover();
    a.look.arrow = DrawArrow();
    a.look.lock = DrawLock();
    return a;
  }();
  return art;
}

}  // namespace

const rules::BoardLook& BoardArtwork() { return Artwork().look; }

BoardScene BuildBoard(eng::Engine& e, eng::ScreenObject* gameRoot) {
  const Art& art = Artwork();
  e.BeginBuild();
  BoardScene s;
  s.objects = rules::BuildBoardObjects(gameRoot, art.look);
  auto* ludo = match::AttachLudoController(gameRoot, s.objects);
  s.ludo = ludo->handle<LudoGameController>();
  s.gameSpecific = ludo->object()->handle();

  for (auto& set : s.objects.pawns)
    for (auto& p : set) {
      if (auto* ring = p->FindChild("Highlight")) ring->AddComponent<Pulse>();
      // The capture burst, drawn behind the pawn and transparent until a capture flashes it.
      auto* flash = p->CreateChildAt("CaptureFlash", p->size * 0.5f, p->size * 1.6f);
      auto& pic = flash->AddPicture(art.burst);
      pic.color.a = 0;
      pic.raycastTarget = false;
      flash->SetAsFirstSibling();
      if (auto* c = p->GetComponent<LudoPawnController>()) c->captureFlash = flash->handle();
    }
  AttachStackBadges(s.objects, art.badge);
  for (auto& d : s.objects.dice) {
    if (auto* arrow = d->FindChild("Arrow")) arrow->AddComponent<Pulse>()->amount = 0.15f;
    auto* anim = d->FindChild("DiceAnim");
    auto* spin = anim->AddComponent<DiceSpin>();
    spin->frames = art.rolling;
    spin->tumble = art.tumble;
    spin->settle = art.settle;
    // Before the value is handed to the rules, the pawns' drawing order is put right for the
    // squares of the drawing-order lists.
    eng::Handle<eng::ScreenObject> dice = d;
    anim->animator()->onEnd.insert(anim->animator()->onEnd.begin(), [dice](const std::string&) {
      if (auto* o = dice.get())
        if (auto* c = o->GetComponent<GameDiceController>()) c->AdjustPriority();
    });
    // The shown face lands with a small pop.
    if (auto* face = d->FindChild("DiceValue")) {
      eng::Handle<eng::ScreenObject> fh = face->handle();
      const eng::Vec2 restScale = face->scale;
      anim->animator()->onEnd.push_back([fh, restScale](const std::string& state) {
        if (state == GameDiceController::kRollState) eng::motion::Pop(fh.get(), restScale, 1.3f, 0.22f);
      });
    }
  }
  e.EndBuild();
  return s;
}

}  // namespace scenes
