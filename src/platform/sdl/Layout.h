// Where the portrait canvas lands in an output of any size: one scale for both axes, centred,
// the rest left as bars (letterbox). Used to draw and to map pointer positions back.
#pragma once

#include <algorithm>

#include "platform/engine/Math.h"
#include "platform/engine/ScreenObject.h"

namespace eng::sdl {

// The smallest window: the canvas at half its size, where the smallest text of the screens (20
// canvas units) is still 10 pixels high. Smaller windows made the texts unreadable.
inline constexpr int kMinWindowWidth = 360, kMinWindowHeight = 640;

struct Layout {
  float scale = 1, offX = 0, offY = 0;

  static Layout Fit(int outW, int outH) {
    Layout l;
    if (outW <= 0 || outH <= 0) return l;
    l.scale = std::min(outW / kCanvasWidth, outH / kCanvasHeight);
    l.offX = (outW - kCanvasWidth * l.scale) / 2;
    l.offY = (outH - kCanvasHeight * l.scale) / 2;
    return l;
  }
  Vec2 ToCanvas(Vec2 outputPixel) const {
    return {(outputPixel.x - offX) / scale, (outputPixel.y - offY) / scale};
  }
  Rect ToOutput(const Rect& r) const {
    return {offX + r.x * scale, offY + r.y * scale, r.w * scale, r.h * scale};
  }
};

}  // namespace eng::sdl
