// Input state for the frame: keys held and pressed or released this frame, mouse buttons and
// touches. Front-ends feed events between frames; the engine moves "this frame" flags along.
// Keys are named by what they show: "6", "N", "K", "P", "Escape", "Return", "Space", "Left"...
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "Math.h"

namespace eng {

class InputState {
 public:
  // --- queries (game code) --------------------------------------------------------------
  bool GetKey(const std::string& key) const { return held_.count(key) > 0; }
  bool GetKeyDown(const std::string& key) const { return down_.count(key) > 0; }
  bool GetKeyUp(const std::string& key) const { return up_.count(key) > 0; }
  bool GetMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
  bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }  // 0 primary, 1 secondary
  int touchCount() const { return touchCount_; }
  Vec2 mousePosition() const { return mouse_; }

  // --- feeding (front-ends) -------------------------------------------------------------
  void Key(const std::string& key, bool down);
  void MouseButton(int b, bool down);
  void MouseMove(Vec2 canvasPos) { mouse_ = canvasPos; }
  void SetTouches(int n) { pendingTouches_ = n; touchesOneFrame_ = false; }  // from the next frame on
  void TouchesForOneFrame(int n) { pendingTouches_ = n; touchesOneFrame_ = true; }  // the next frame only

  // Called by the engine at the start of a frame: events fed since the last frame become this
  // frame's "down"/"up" flags.
  void BeginFrame();
  // Events fed since the last BeginFrame (the next frame must run to take them).
  bool HasPending() const {
    return !pendingDown_.empty() || !pendingUp_.empty() || pendingMouseDown_[0] || pendingMouseDown_[1] ||
           pendingMouseDown_[2] || pendingTouches_ >= 0 || clearTouchesNext_;
  }

 private:
  std::unordered_set<std::string> held_, down_, up_, pendingDown_, pendingUp_;
  bool mouseHeld_[3]{}, mouseDown_[3]{}, pendingMouseDown_[3]{};
  int touchCount_ = 0;
  int pendingTouches_ = -1;
  bool touchesOneFrame_ = false;
  bool clearTouchesNext_ = false;
  Vec2 mouse_;
};

}  // namespace eng
