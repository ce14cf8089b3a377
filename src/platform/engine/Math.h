// Small value types shared by the engine: 2-D vectors, rectangles and colours.
#pragma once

#include <cmath>
#include <cstdint>

namespace eng {

struct Vec2 {
  float x = 0;
  float y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }  // per axis
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

// t is not clamped: from 0 to 10, 0.5 gives 5 and 1.5 gives 15.
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }

// Axis-aligned rectangle: top-left corner and size, y grows downwards.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  // Left and top edges are inside, right and bottom ones outside: with x 0 and w 10, 0 is in and
  // 10 is out, so adjacent rectangles do not share a border point.
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

struct Color {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr bool operator==(const Color&) const = default;
  constexpr uint32_t Packed() const {  // 0xRRGGBBAA
    // Channels are widened first, because a uint8_t promotes to a signed int that 255 << 24 would
    // not fit.
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | a;
  }
  static constexpr Color Hex(uint32_t rgb, uint8_t alpha = 255) {
    // Each cast keeps the low byte: 0x336699 gives 0x33, 0x66 and 0x99, and bits above the low 24
    // are dropped.
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
  }
};

namespace colors {
inline constexpr Color White{255, 255, 255, 255};
inline constexpr Color Black{0, 0, 0, 255};
inline constexpr Color Clear{0, 0, 0, 0};
}  // namespace colors

}  // namespace eng
