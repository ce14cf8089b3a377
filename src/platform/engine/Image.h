// Pictures: immutable RGBA pixel buffers shared by handle, and a small rasteriser that the
// game uses to generate its own artwork (board squares, pawns, dice faces, avatars, emoji).
// Front-ends turn a Picture into whatever their renderer needs and may cache by `id()`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Math.h"

namespace eng {

class Image;
using Picture = std::shared_ptr<const Image>;

class Image {
 public:
  Image(int w, int h, std::string name = {});
  // A picture of w x h named `name` whose pixels are those of the picture `draw` returns, drawn
  // when they are first read (from any thread, once): pictures a process may never show cost
  // nothing until shown. `draw` must return a picture of the same size.
  static Picture Drawn(int w, int h, std::string name, std::function<Picture()> draw);
  int width() const { return w_; }
  int height() const { return h_; }
  const std::string& name() const { return name_; }
  uint64_t id() const { return id_; }  // unique per image, for caches
  const std::vector<uint32_t>& pixels() const {  // row-major, 0xRRGGBBAA
    if (pending_) DrawPending();
    return px_;
  }
  std::vector<uint32_t>& pixels() {
    if (pending_) DrawPending();
    return px_;
  }
  uint32_t At(int x, int y) const { return pixels()[size_t(y) * w_ + x]; }

 private:
  struct Pending {
    std::once_flag once;
    std::function<Picture()> draw;
  };
  struct Later {};
  Image(int w, int h, std::string name, Later);
  void DrawPending() const;

  int w_, h_;
  std::string name_;
  uint64_t id_;
  mutable std::vector<uint32_t> px_;
  std::unique_ptr<Pending> pending_;  // set once when made, kept after the drawing
};

// The largest picture the client takes from outside (downloads, chosen files): at most this many
// pixels on a side, so a decoded picture stays within 2048 x 2048 x 4 bytes (16 MB).
inline constexpr int kMaxPictureSide = 2048;

// Draws anti-aliased shapes into a new image. Coordinates are in pixels, y downwards.
// Every shape is blended over what is already there ("source over").
class Canvas {
 public:
  Canvas(int w, int h, Color background = colors::Clear);
  int width() const { return img_->width(); }
  int height() const { return img_->height(); }

  Canvas& FillRect(Rect r, Color c);
  Canvas& FillRoundRect(Rect r, float radius, Color c);
  Canvas& FillCircle(Vec2 centre, float radius, Color c);
  Canvas& Ring(Vec2 centre, float outer, float inner, Color c);
  Canvas& FillPolygon(const std::vector<Vec2>& points, Color c);  // any simple polygon
  Canvas& FillStar(Vec2 centre, float outer, float inner, int points, Color c);
  Canvas& Line(Vec2 a, Vec2 b, float width, Color c);
  Canvas& Arc(Vec2 centre, float radius, float width, float fromDeg, float toDeg, Color c);

  // Finishes the drawing; the canvas is empty afterwards.
  Picture Done(std::string name);

 private:
  void Blend(int x, int y, Color c, float coverage);
  std::shared_ptr<Image> img_;
};

}  // namespace eng
