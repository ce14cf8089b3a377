/*
 * Draws shapes with soft edges into 32-bit pixel buffers, on the CPU. Each filled shape or line
 * visits the pixels of its bounding box, clipped to the canvas, works out how much of each pixel
 * it covers (0 to 1) and passes that to Blend, which mixes the colour over what is there; later
 * shapes therefore lie on top of earlier ones. Done then hands the buffer over as a finished
 * picture. An image can also be made from a stored function, which DrawPending runs once to fill
 * in the pixels.
 */
#include "Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace eng {

namespace {
// Atomic, so that images made on different threads still get different ids.
std::atomic<uint64_t> g_nextImageId{1};

// Signed distance from p to segment ab.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a, ap = p - a;
  float len2 = ab.x * ab.x + ab.y * ab.y;
  // The nearest point is kept between the two ends; a segment of no length counts as the point a,
  // which avoids dividing by zero.
  float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.f, 1.f) : 0.f;
  return (p - (a + ab * t)).Length();
}

// Coverage of a pixel by a shape given the signed distance of its centre (negative inside).
float Coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.f, 1.f); }
}  // namespace

Image::Image(int w, int h, std::string name)
    : w_(std::max(1, w)), h_(std::max(1, h)), name_(std::move(name)), id_(g_nextImageId++), px_(size_t(w_) * h_, 0) {}

// Leaves the pixel buffer empty: DrawPending gives it its full size.
Image::Image(int w, int h, std::string name, Later)
    : w_(std::max(1, w)), h_(std::max(1, h)), name_(std::move(name)), id_(g_nextImageId++) {}

Picture Image::Drawn(int w, int h, std::string name, std::function<Picture()> draw) {
  auto img = std::shared_ptr<Image>(new Image(w, h, std::move(name), Later{}));
  img->pending_ = std::make_unique<Pending>();
  img->pending_->draw = std::move(draw);
  return img;
}

void Image::DrawPending() const {
  // Threads arriving together wait for the one that draws. If the function throws, the next call
  // tries again.
  std::call_once(pending_->once, [this] {
    Picture p = pending_->draw ? pending_->draw() : nullptr;
    // Frees whatever the function captured, as it will not run again.
    pending_->draw = nullptr;
    if (p) px_ = p->pixels();
    px_.resize(size_t(w_) * size_t(h_), 0);  // a picture of another size is cut or padded
  });
}

Canvas::Canvas(int w, int h, Color background) : img_(std::make_shared<Image>(w, h)) {
  std::fill(img_->pixels().begin(), img_->pixels().end(), background.Packed());
}

// Stored colours are not multiplied by their alpha, so the mix is divided by the resulting alpha.
// Opaque white at coverage 0.5 over an empty pixel gives alpha 128 with the channels still 255,
// not grey.
void Canvas::Blend(int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= img_->width() || y >= img_->height() || coverage <= 0) return;
  uint32_t& d = img_->pixels()[size_t(y) * img_->width() + x];
  if (coverage >= 1 && c.a == 255) {  // fully covered by an opaque colour: no blending needed
    d = c.Packed();
    return;
  }
  float sa = (c.a / 255.f) * std::min(coverage, 1.f);
  float da = (d & 0xFF) / 255.f;
  float oa = sa + da * (1 - sa);
  if (oa <= 0) {
    d = 0;
    return;
  }
  auto ch = [&](int shift, uint8_t s) {
    float dc = ((d >> shift) & 0xFF) / 255.f;
    float oc = (s / 255.f * sa + dc * da * (1 - sa)) / oa;
    return uint32_t(std::lround(std::clamp(oc, 0.f, 1.f) * 255));
  };
  d = (ch(24, c.r) << 24) | (ch(16, c.g) << 16) | (ch(8, c.b) << 8) | uint32_t(std::lround(oa * 255));
}

Canvas& Canvas::FillRect(Rect r, Color c) {
  int x0 = std::max(0, int(std::floor(r.x))), y0 = std::max(0, int(std::floor(r.y)));
  int x1 = std::min(width(), int(std::ceil(r.x + r.w))), y1 = std::min(height(), int(std::ceil(r.y + r.h)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // The covered share is the overlap in x times that in y: a rectangle from x = 1.25 to 3.25
      // covers 0.75 of column 1, all of column 2 and 0.25 of column 3.
      float cx = std::clamp(std::min(x + 1.f, r.x + r.w) - std::max(float(x), r.x), 0.f, 1.f);
      float cy = std::clamp(std::min(y + 1.f, r.y + r.h) - std::max(float(y), r.y), 0.f, 1.f);
      Blend(x, y, c, cx * cy);
    }
  return *this;
}

Canvas& Canvas::FillRoundRect(Rect r, float radius, Color c) {
  radius = std::clamp(radius, 0.f, std::min(r.w, r.h) / 2);
  int x0 = std::max(0, int(r.x)), y0 = std::max(0, int(r.y));
  int x1 = std::min(width(), int(std::ceil(r.x + r.w))), y1 = std::min(height(), int(std::ceil(r.y + r.h)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Vec2 p{x + 0.5f, y + 0.5f};
      // Symmetry folds the four corners into one: qx and qy tell how far the pixel lies beyond the
      // rectangle shrunk by the radius, negative when within it.
      float qx = std::abs(p.x - (r.x + r.w / 2)) - (r.w / 2 - radius);
      float qy = std::abs(p.y - (r.y + r.h / 2)) - (r.h / 2 - radius);
      float outside = Vec2(std::max(qx, 0.f), std::max(qy, 0.f)).Length();
      float d = outside + std::min(std::max(qx, qy), 0.f) - radius;
      Blend(x, y, c, Coverage(d));
    }
  return *this;
}

Canvas& Canvas::FillCircle(Vec2 o, float radius, Color c) { return Ring(o, radius, 0, c); }

Canvas& Canvas::Ring(Vec2 o, float outer, float inner, Color c) {
  int x0 = std::max(0, int(o.x - outer - 1)), y0 = std::max(0, int(o.y - outer - 1));
  int x1 = std::min(width(), int(o.x + outer + 2)), y1 = std::min(height(), int(o.y + outer + 2));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float r = (Vec2{x + 0.5f, y + 0.5f} - o).Length();
      float cov = Coverage(r - outer);
      // Skipped for a full disc, where a pixel centred on o would otherwise be only half covered.
      if (inner > 0) cov = std::min(cov, Coverage(inner - r));
      Blend(x, y, c, cov);
    }
  return *this;
}

Canvas& Canvas::FillPolygon(const std::vector<Vec2>& pts, Color c) {
  if (pts.size() < 3) return *this;
  float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
  for (auto p : pts) {
    minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
  }
  int x0 = std::max(0, int(minX - 1)), y0 = std::max(0, int(minY - 1));
  int x1 = std::min(width(), int(maxX + 2)), y1 = std::min(height(), int(maxY + 2));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Vec2 p{x + 0.5f, y + 0.5f};
      bool inside = false;
      float dist = 1e9f;
      // j trails i by one and starts at the last point, which closes the outline.
      for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        Vec2 a = pts[i], b = pts[j];
        // Each edge crossed to the right of the pixel flips inside. Edges with both ends on the
        // same side in y, horizontal ones included, are passed over, so the division is never by
        // zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        dist = std::min(dist, SegmentDistance(p, a, b));
      }
      Blend(x, y, c, Coverage(inside ? -dist : dist));
    }
  return *this;
}

Canvas& Canvas::FillStar(Vec2 o, float outer, float inner, int points, Color c) {
  std::vector<Vec2> pts;
  for (int i = 0; i < points * 2; ++i) {
    // The first tip is at -90 degrees, towards smaller y; tips and notches then alternate, every
    // 36 degrees for five points.
    float a = float(M_PI) * i / points - float(M_PI) / 2;
    float r = (i % 2 == 0) ? outer : inner;
    pts.push_back({o.x + r * std::cos(a), o.y + r * std::sin(a)});
  }
  return FillPolygon(pts, c);
}

Canvas& Canvas::Line(Vec2 a, Vec2 b, float w, Color c) {
  int x0 = std::max(0, int(std::min(a.x, b.x) - w - 1)), y0 = std::max(0, int(std::min(a.y, b.y) - w - 1));
  int x1 = std::min(width(), int(std::max(a.x, b.x) + w + 2)), y1 = std::min(height(), int(std::max(a.y, b.y) + w + 2));
  // Distance is measured to the segment, ends included, so the line gets round caps.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Blend(x, y, c, Coverage(SegmentDistance({x + 0.5f, y + 0.5f}, a, b) - w / 2));
  return *this;
}

Canvas& Canvas::Arc(Vec2 o, float radius, float w, float fromDeg, float toDeg, Color c) {
  // Pieces of about 6 degrees: a sweep of 90 makes 15 lines, and a tiny one still makes 2.
  int steps = std::max(2, int(std::abs(toDeg - fromDeg) / 6));
  for (int i = 0; i < steps; ++i) {
    float a0 = float(M_PI / 180) * (fromDeg + (toDeg - fromDeg) * i / steps);
    float a1 = float(M_PI / 180) * (fromDeg + (toDeg - fromDeg) * (i + 1) / steps);
    Line({o.x + radius * std::cos(a0), o.y + radius * std::sin(a0)},
         {o.x + radius * std::cos(a1), o.y + radius * std::sin(a1)}, w, c);
  }
  return *this;
}

Picture Canvas::Done(std::string name) {
  auto out = std::make_shared<Image>(img_->width(), img_->height(), std::move(name));
  out->pixels() = std::move(img_->pixels());
  // The canvas keeps a valid 1 by 1 image, so drawing on it afterwards cannot touch the picture
  // handed out.
  img_ = std::make_shared<Image>(1, 1);
  return out;
}

}  // namespace eng
