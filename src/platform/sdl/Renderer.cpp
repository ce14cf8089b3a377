/*
 * Draws the engine's screen tree through an SDL renderer, scaled and centred by Layout with bars
 * around the canvas. DrawFrame paints the background, walks the drawn objects and sends each one's
 * parts to the picture, switch, text or input field code. Text and images become textures kept in
 * two caches, and each use stamps them with the current frame number. Eviction by age comes after
 * the last object, so texture pointers obtained while drawing hold until then. Clip, blend and
 * colour modulation are shared SDL state, so the drawing steps set what they depend on.
 */
#include "platform/sdl/Renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/Log.h"
#include "platform/engine/Ui.h"
#include "platform/sdl/TextEdit.h"

namespace eng::sdl {
namespace {

// Textures not drawn for this many frames are released (a picture that comes back is uploaded
// again; a text whose size animates leaves one texture per size behind).
constexpr uint64_t kImageKeepFrames = 300;
constexpr uint64_t kTextKeepFrames = 120;

constexpr float kFieldPadding = 10;  // canvas units between an input field's edge and its text
// A placeholder reads at 5:1 on the light fields (a mid grey gave only 3.7:1).
constexpr SDL_Color kPlaceholderGrey{92, 100, 130, 255};
constexpr SDL_Color kSwitchOn{52, 199, 89, 255};
constexpr SDL_Color kSwitchOff{176, 176, 182, 255};
constexpr SDL_Color kKnob{255, 255, 255, 255};

// The first index is the weight (0 regular, 1 bold), the second the order in which Font tries the
// paths.
const char* const kFontPaths[2][2] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"},
};

SDL_Color ToSdl(Color c) { return {c.r, c.g, c.b, c.a}; }

// `f` must lie in 0..1 for the result to fit a byte. An alpha of 255 at 0.5 becomes 128.
SDL_Color Faded(SDL_Color c, float f) {
  c.a = static_cast<Uint8>(std::lround(c.a * f));
  return c;
}

// The point where a ray from the centre of a (2hw x 2hh) rectangle, at `angle` clockwise from
// straight up, leaves the rectangle.
Vec2 RimPoint(Vec2 c, float hw, float hh, float angle) {
  float dx = std::sin(angle), dy = -std::cos(angle);
  // A direction with almost no part along an axis never meets that pair of sides, so its distance
  // is made huge and the other axis decides. Straight up in a 100 x 40 rectangle, tx is 1e30 and
  // ty is 20, which gives the middle of the top edge.
  float tx = std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e30f;
  float ty = std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e30f;
  float t = std::min(tx, ty);
  return {c.x + dx * t, c.y + dy * t};
}

// A pill (rounded ends on the short axis) as a closed ring of points.
std::vector<Vec2> PillRing(SDL_FRect r) {
  // Each end adds 17 points. The straight sides have no points of their own: they appear where one
  // end joins the other, the last of them only when the caller closes the ring.
  std::vector<Vec2> ring;
  const float rad = std::min(r.w, r.h) / 2;
  const int seg = 16;
  const float pi = std::numbers::pi_v<float>;
  // right end, from the top round to the bottom; then the left end back up.
  Vec2 cr{r.x + r.w - rad, r.y + r.h / 2}, cl{r.x + rad, r.y + r.h / 2};
  for (int i = 0; i <= seg; ++i) {
    float a = -pi / 2 + pi * i / seg;
    ring.push_back({cr.x + rad * std::cos(a), cr.y + rad * std::sin(a)});
  }
  for (int i = 0; i <= seg; ++i) {
    float a = pi / 2 + pi * i / seg;
    ring.push_back({cl.x + rad * std::cos(a), cl.y + rad * std::sin(a)});
  }
  return ring;
}

std::vector<Vec2> CircleRing(Vec2 c, float rad) {
  std::vector<Vec2> ring;
  // About one segment per pixel of radius, kept within 12 to 64, so small knobs stay round and
  // large ones stay cheap. The first point is not repeated at the end, so FillFan has to close the
  // ring.
  const int seg = std::clamp(static_cast<int>(rad), 12, 64);
  for (int i = 0; i < seg; ++i) {
    float a = 2 * std::numbers::pi_v<float> * i / seg;
    ring.push_back({c.x + rad * std::cos(a), c.y + rad * std::sin(a)});
  }
  return ring;
}

}  // namespace

Renderer::Renderer(SDL_Renderer* r) : r_(r) {}

// Must run while the SDL renderer and SDL_ttf are still up, because the textures belong to the one
// and the fonts to the other. `r_` itself is not destroyed here.
Renderer::~Renderer() {
  for (auto& [id, t] : images_) SDL_DestroyTexture(t.tex);
  for (auto& [k, t] : texts_) SDL_DestroyTexture(t.tex);
  for (TTF_Font*& f : fonts_)
    if (f) TTF_CloseFont(f), f = nullptr;
}

// If the size cannot be read, it stays 0 x 0 and Fit returns its default, scale 1 with no offset.
Layout Renderer::CurrentLayout() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r_, &w, &h);
  return Layout::Fit(w, h);
}

void Renderer::DrawFrame(Engine& e) {
  // Advanced before anything is drawn, so a texture used in this frame has age 0 when Evict looks
  // at it.
  ++frame_;
  layout_ = CurrentLayout();
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, kBarColor.r, kBarColor.g, kBarColor.b, kBarColor.a);
  SDL_RenderClear(r_);

  // The whole output already has the bar colour; painting the canvas area over it leaves the bars
  // showing around it.
  SDL_FRect canvas = ToSdl(layout_.ToOutput({0, 0, kCanvasWidth, kCanvasHeight}));
  canvasClip_ = {static_cast<int>(std::floor(canvas.x)), static_cast<int>(std::floor(canvas.y)),
                 static_cast<int>(std::ceil(canvas.w)), static_cast<int>(std::ceil(canvas.h))};
  SDL_SetRenderDrawColor(r_, kCanvasColor.r, kCanvasColor.g, kCanvasColor.b, kCanvasColor.a);
  SDL_RenderFillRectF(r_, &canvas);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
  // From here on drawing is limited to the canvas, so objects that hang over its edge do not paint
  // on the bars.
  SetClip(nullptr);

  const double time = e.time();
  // A copy of the root list: drawing runs no game code, but stay safe against reentry.
  std::vector<std::shared_ptr<ScreenObject>> roots = e.roots();
  for (auto& root : roots)
    ForEachDrawn(root.get(), [&](ScreenObject* o) { DrawObject(o, time); });
  SDL_RenderSetClipRect(r_, nullptr);
  Evict();
}

// Null means the whole canvas. A given rectangle is cut down to the canvas, and one entirely
// outside it gives an empty clip that hides everything. Calls do not nest: each replaces the clip
// before it.
void Renderer::SetClip(const SDL_FRect* r) {
  SDL_Rect clip = canvasClip_;
  if (r) {
    SDL_Rect want{static_cast<int>(std::floor(r->x)), static_cast<int>(std::floor(r->y)),
                  static_cast<int>(std::ceil(r->w)), static_cast<int>(std::ceil(r->h))};
    if (!SDL_IntersectRect(&canvasClip_, &want, &clip)) clip = {canvasClip_.x, canvasClip_.y, 0, 0};
  }
  SDL_RenderSetClipRect(r_, &clip);
}

void Renderer::DrawObject(ScreenObject* o, double time) {
  // The world rectangle is already normalised; a negative scale mirrors the picture in it.
  SDL_FRect dst = ToSdl(layout_.ToOutput(o->WorldRect()));
  const Vec2 ws = o->WorldScale();
  const bool flipX = ws.x < 0, flipY = ws.y < 0;
  // Glyphs are not stretched, so only the vertical scale sets the text size; a mirrored object
  // still gives a positive one.
  const float objScale = std::abs(ws.y);

  if (const PicturePart* p = o->picture())
    DrawPicture(*p, dst, flipX, flipY);
  else if (const TogglePart* t = o->toggle())
    DrawSwitch(*t, dst);

  // Drawn after the picture so that it lies on top. The input part is tested first because a
  // field's text part only supplies its style and must not be drawn as text of its own.
  if (const InputFieldPart* in = o->input())
    DrawInputField(o, *in, dst, objScale, time);
  else if (const TextPart* t = o->text())
    DrawText(*t, dst, objScale);
}

// --- pictures ---------------------------------------------------------------------------

void Renderer::DrawPicture(const PicturePart& p, SDL_FRect dst, bool flipX, bool flipY) {
  float fill = std::min(p.fillAmount, 1.0f);
  // Written as !(fill > 0) so that a NaN amount is turned away along with zero and negative ones.
  if (!(fill > 0) || p.color.a == 0 || dst.w <= 0 || dst.h <= 0) return;
  const SDL_Color c = ToSdl(p.color);
  const Image* img = p.image.get();
  Tex* tex = img && img->width() > 0 && img->height() > 0 ? ImageTexture(*img) : nullptr;
  if (img && !tex) return;  // a picture that could not be uploaded draws nothing

  if (tex && p.preserveAspect) {
    // The smaller ratio fits both axes. A 200 x 100 picture in a 100 x 100 box gets scale 0.5, so
    // it becomes 100 x 50 and moves down by 25.
    float s = std::min(dst.w / tex->w, dst.h / tex->h);
    float w = tex->w * s, h = tex->h * s;
    dst = {dst.x + (dst.w - w) / 2, dst.y + (dst.h - h) / 2, w, h};
  }

  // A full radial fill covers the whole rectangle, so it takes the ordinary path below.
  if (p.fillRadial && fill < 1) {
    RadialFill(dst, fill, c, tex ? tex->tex : nullptr);
    return;
  }

  if (!tex) {
    SDL_FRect d = dst;
    d.w *= fill;
    // A mirrored bar grows from the right edge: 30% of a 100 wide bar at x 10 starts at 80.
    if (flipX) d.x = dst.x + dst.w - d.w;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(r_, &d);
    return;
  }

  // The cached texture may serve several objects with different tints, so its modulation is set
  // again before each copy.
  SDL_SetTextureColorMod(tex->tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(tex->tex, c.a);
  SDL_Rect src{0, 0, tex->w, tex->h};
  SDL_FRect d = dst;
  if (fill < 1) {
    // The source is cut by the same share as the target, so the picture is uncovered rather than
    // squeezed. A 10 pixel wide texture at 0.25 shows 3 columns. At least one column is kept,
    // since a tiny share would round to none.
    src.w = std::max(1, static_cast<int>(std::lround(tex->w * fill)));
    d.w = dst.w * fill;
    if (flipX) d.x = dst.x + dst.w - d.w;
  }
  if (!flipX && !flipY) {
    SDL_RenderCopyF(r_, tex->tex, &src, &d);  // the plain copy scales smoothly in software too
    return;
  }
  int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  SDL_RenderCopyExF(r_, tex->tex, &src, &d, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
}

// Fills a wedge clockwise from straight up. For a square at amount 0.25 the end angle is pi/2 and
// only the corner at pi/4 lies between, so three rim points make two triangles.
void Renderer::RadialFill(SDL_FRect dst, float amount, SDL_Color c, SDL_Texture* tex) {
  const float pi = std::numbers::pi_v<float>;
  const float hw = dst.w / 2, hh = dst.h / 2;
  const Vec2 centre{dst.x + hw, dst.y + hh};
  const float end = 2 * pi * amount;
  // The rim is straight between corners, so the corners and both ends are all the fan needs.
  const float k = std::atan2(hw, hh);
  std::vector<float> angles{0};
  // k is the angle to the top right corner; the others follow by symmetry in clockwise order,
  // which the fan needs. A corner exactly at the end angle is left out because the end is added
  // anyway.
  for (float a : {k, pi - k, pi + k, 2 * pi - k})
    if (a > 0 && a < end) angles.push_back(a);
  angles.push_back(end);
  std::vector<Vec2> ring;
  for (float a : angles) ring.push_back(RimPoint(centre, hw, hh, a));
  // The ring stays open, or the missing part of the wedge would be closed by an extra triangle.
  // Passing the full rectangle for the texture coordinates keeps the picture in place as the wedge
  // grows.
  FillFan(centre, ring, false, c, tex, dst);
}

// Every ring point must be visible in a straight line from the centre, as the area is built of
// triangles that share it. Without a texture `uvRect` is unused and may be empty.
void Renderer::FillFan(Vec2 centre, const std::vector<Vec2>& ring, bool closed, SDL_Color c,
                       SDL_Texture* tex, const SDL_FRect& uvRect) {
  if (ring.size() < 2) return;
  auto vertex = [&](Vec2 p) {
    SDL_Vertex v{};
    v.position = {p.x, p.y};
    v.color = c;
    if (tex && uvRect.w > 0 && uvRect.h > 0)
      // Clamped: SDL refuses coordinates outside 0..1, even by a rounding error.
      v.tex_coord = {std::clamp((p.x - uvRect.x) / uvRect.w, 0.0f, 1.0f),
                     std::clamp((p.y - uvRect.y) / uvRect.h, 0.0f, 1.0f)};
    return v;
  };
  std::vector<SDL_Vertex> verts;
  verts.reserve(ring.size() + 1);
  verts.push_back(vertex(centre));
  for (Vec2 p : ring) verts.push_back(vertex(p));
  std::vector<int> idx;
  const int n = static_cast<int>(ring.size());
  // Vertex 0 is the centre and ring point i is vertex i + 1. Three points give (0,1,2) and
  // (0,2,3); closing adds (0,3,1).
  for (int i = 0; i + 1 < n; ++i) idx.insert(idx.end(), {0, i + 1, i + 2});
  if (closed) idx.insert(idx.end(), {0, n, 1});
  if (tex) {
    // Vertex colours carry the tint; the texture's own modulation stays neutral.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r_, tex, verts.data(), static_cast<int>(verts.size()), idx.data(),
                     static_cast<int>(idx.size()));
}

void Renderer::DrawSwitch(const TogglePart& t, SDL_FRect dst) {
  if (dst.w <= 0 || dst.h <= 0) return;
  // The track is always twice as wide as high. A 100 x 60 box gives 40 high and 80 wide, centred
  // with 10 to spare on each side, and the knob centre sits at 30 when off and 70 when on.
  float th = std::min(dst.h, dst.w / 2) * 0.8f, tw = th * 2;
  SDL_FRect track{dst.x + (dst.w - tw) / 2, dst.y + (dst.h - th) / 2, tw, th};
  float fade = t.interactable ? 1.0f : 0.5f;
  Vec2 mid{track.x + tw / 2, track.y + th / 2};
  FillFan(mid, PillRing(track), true, Faded(t.isOn ? kSwitchOn : kSwitchOff, fade), nullptr, {});
  float rad = th / 2 * 0.82f;
  Vec2 knob{t.isOn ? track.x + tw - th / 2 : track.x + th / 2, mid.y};
  FillFan(knob, CircleRing(knob, rad), true, Faded(kKnob, fade), nullptr, {});
}

// --- text -------------------------------------------------------------------------------

void Renderer::DrawText(const TextPart& t, SDL_FRect dst, float objScale) {
  if (t.text.empty() || t.color.a == 0) return;
  // The font size is worked out in output pixels, so the texture is copied at its own size and
  // stays sharp. Size 28 at a layout scale of 0.5 is rendered at 14.
  int px = static_cast<int>(std::lround(t.fontSize * objScale * layout_.scale));
  if (px < 1) return;
  // A wrap width of 0 breaks lines only at newlines, which is what a box under one pixel wide
  // gets.
  int wrap = dst.w >= 1 ? static_cast<int>(dst.w) : 0;
  Tex* tex = TextTexture(t.text, px, t.bold, ToSdl(t.color), wrap, t.align);
  if (!tex) return;
  float x = t.align == Align::Left     ? dst.x
            : t.align == Align::Right  ? dst.x + dst.w - tex->w
                                       : dst.x + (dst.w - tex->w) / 2;
  // Whole-pixel positions avoid blurring the glyphs. Text taller than its box spreads equally
  // above and below it.
  SDL_FRect d{std::round(x), std::round(dst.y + (dst.h - tex->h) / 2), float(tex->w), float(tex->h)};
  SDL_SetTextureAlphaMod(tex->tex, t.color.a);
  SDL_RenderCopyF(r_, tex->tex, nullptr, &d);
}

void Renderer::DrawInputField(ScreenObject* o, const InputFieldPart& in, SDL_FRect dst,
                              float objScale, double time) {
  // The object's text part, when it has one, gives the field its style.
  const TextPart* style = o->text();
  const float size = style ? style->fontSize : 28;
  const Color col = style ? style->color : colors::Black;
  const Align align = style ? style->align : Align::Left;
  const bool bold = style && style->bold;
  int px = static_cast<int>(std::lround(size * objScale * layout_.scale));
  if (px < 1 || dst.w <= 0 || dst.h <= 0) return;

  const float pad = kFieldPadding * objScale * layout_.scale;
  // Only the sides are padded. The width stops at 0 when the padding takes up the whole field.
  SDL_FRect inner{dst.x + pad, dst.y, std::max(0.0f, dst.w - 2 * pad), dst.h};
  const bool empty = in.text.empty();
  const std::string shown = empty ? in.placeholder : DisplayText(in.text, in.content);
  // The placeholder has its own grey but takes over the alpha of the field's style, so it fades
  // along with the field.
  SDL_Color c = empty ? Faded(kPlaceholderGrey, col.a / 255.0f) : ToSdl(col);
  const bool focused = focused_.get() == o;

  // Long text is cut at the padding instead of running over the neighbours, hence the reset at the
  // end.
  SetClip(&inner);
  // The caret's place while the field is empty, given by the alignment alone.
  float textEnd = align == Align::Left ? inner.x : align == Align::Right ? inner.x + inner.w
                                                                        : inner.x + inner.w / 2;
  if (!shown.empty() && c.a > 0) {
    if (Tex* tex = TextTexture(shown, px, bold, c, 0, align)) {
      float x = align == Align::Left    ? inner.x
                : align == Align::Right ? inner.x + inner.w - tex->w
                                        : inner.x + (inner.w - tex->w) / 2;
      // The caret's place: after the text, or after the part of it before the caret.
      float before = float(tex->w);
      const size_t length = Utf8Length(in.text);
      if (focused && !empty && caret_ < length) {
        // The caret counts code points, so it is turned into a byte offset before cutting. The
        // head goes through DisplayText like the whole text, so that its width is measured in the
        // form that is shown.
        const std::string head = DisplayText(in.text.substr(0, Utf8Offset(in.text, caret_)), in.content);
        // This texture is only measured, not drawn. The call may add to `texts_` while `tex` is
        // still in use, so that container must not move its elements on insertion.
        Tex* part = head.empty() ? nullptr : TextTexture(head, px, bold, c, 0, align);
        before = part ? float(part->w) : 0.f;
      }
      // Too long to fit: while typing, show the end where the caret is.
      if (tex->w > inner.w) x = focused && !empty ? inner.x + inner.w - tex->w : inner.x;
      // A caret scrolled out of the field brings the text with it.
      if (focused && !empty && x + before < inner.x) x = inner.x - before;
      // Take a field from 10 to 110 and a focused text 150 wide: x is first -40, which puts the
      // end at 110. With the caret 30 into the text that would place it at -10, so x becomes -20
      // and the caret stands at 10.
      SDL_FRect d{std::round(x), std::round(inner.y + (inner.h - tex->h) / 2), float(tex->w),
                  float(tex->h)};
      SDL_SetTextureAlphaMod(tex->tex, c.a);
      SDL_RenderCopyF(r_, tex->tex, nullptr, &d);
      if (!empty) textEnd = x + before;
    }
  }
  // Shown for the first half of each second of engine time.
  if (focused && std::fmod(time, 1.0) < 0.5) {
    float h = px * 1.15f, w = std::max(1.0f, 2 * layout_.scale);
    float x = std::clamp(textEnd, inner.x, inner.x + inner.w - w);
    SDL_FRect caret{x, inner.y + (inner.h - h) / 2, w, h};
    // Uses the style colour, not `c`, so the caret does not turn grey over a placeholder.
    SDL_SetRenderDrawColor(r_, col.r, col.g, col.b, col.a);
    SDL_RenderFillRectF(r_, &caret);
  }
  SetClip(nullptr);
}

// Opens each weight on first use. A failure is remembered, so it is logged once and text of that
// weight is then skipped without trying again.
TTF_Font* Renderer::Font(bool bold) {
  int k = bold ? 1 : 0;
  if (fonts_[k] || fontFailed_[k]) return fonts_[k];
  if (!TTF_WasInit()) {  // the window and the screenshot start SDL_ttf around the renderer
    fontFailed_[k] = true;
    Log::Line("text: SDL_ttf is not started");
    return nullptr;
  }
  // The size given here does not matter, since TextTexture sets its own before each rendering.
  for (const char* path : kFontPaths[k])
    if ((fonts_[k] = TTF_OpenFont(path, 28))) break;
  if (!fonts_[k]) {
    fontFailed_[k] = true;
    Log::Line(std::string("text: no font: ") + kFontPaths[k][0] + ": " + TTF_GetError());
  }
  return fonts_[k];
}

// The pointer returned is good for the current frame only, as Evict may drop the entry later. Null
// means there is no font or the rendering failed.
Renderer::Tex* Renderer::TextTexture(const std::string& s, int px, bool bold, SDL_Color c, int wrapPx,
                                     Align a) {
  // The key holds everything that changes the pixels. Alpha is left out, so a text that fades
  // keeps using one texture; the zero byte keeps the end of the text apart from the numbers after
  // it.
  std::string key = s;
  key += '\0';
  key += std::to_string(px) + ',' + (bold ? 'b' : 'r') + ',' + std::to_string(c.r) + ',' +
         std::to_string(c.g) + ',' + std::to_string(c.b) + ',' + std::to_string(wrapPx) + ',' +
         std::to_string(static_cast<int>(a));
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  TTF_Font* f = Font(bold);
  if (!f) return nullptr;
  // One font object per weight serves all sizes and alignments, so both are set before every
  // rendering.
  TTF_SetFontSize(f, px);
  TTF_SetFontWrappedAlign(f, a == Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                             : a == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                 : TTF_WRAPPED_ALIGN_CENTER);
  SDL_Color opaque{c.r, c.g, c.b, 255};  // the alpha is applied when drawing
  SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), opaque, static_cast<Uint32>(wrapPx));
  if (!surf) return nullptr;
  Tex t;
  t.tex = SDL_CreateTextureFromSurface(r_, surf);
  t.w = surf->w;
  t.h = surf->h;
  SDL_FreeSurface(surf);
  if (!t.tex) return nullptr;
  SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
  t.lastUsed = frame_;
  return &(texts_[key] = t);
}

// A hit does not look at the pixels, so an id has to stand for the same picture for as long as its
// texture is cached.
Renderer::Tex* Renderer::ImageTexture(const Image& img) {
  if (auto it = images_.find(img.id()); it != images_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  // SDL's RGBA8888 is a packed 32-bit 0xRRGGBBAA, the engine's own pixel layout.
  SDL_Texture* tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STATIC,
                                       img.width(), img.height());
  if (!tex) {
    Log::Line("picture: cannot make a texture for " + img.name() + ": " + SDL_GetError());
    return nullptr;
  }
  // The pitch is in bytes, four per pixel, with no gap between rows.
  SDL_UpdateTexture(tex, nullptr, img.pixels().data(), img.width() * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  Tex& t = images_[img.id()];
  t = {tex, img.width(), img.height(), frame_};
  return &t;
}

// The age must exceed the limit: a text last used in frame 100 survives frame 220 and goes in 221.
// `lastUsed` is never ahead of `frame_`, so the unsigned difference cannot wrap.
void Renderer::Evict() {
  for (auto it = images_.begin(); it != images_.end();) {
    if (frame_ - it->second.lastUsed > kImageKeepFrames) {
      SDL_DestroyTexture(it->second.tex);
      it = images_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > kTextKeepFrames) {
      SDL_DestroyTexture(it->second.tex);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace eng::sdl
