/*
 * Events change the held state at once, while presses and releases collect in pending fields that
 * BeginFrame turns into one frame's flags.
 */
#include "Input.h"

namespace eng {

void InputState::Key(const std::string& key, bool down) {
  if (down) {
    // A repeat of a key already held is no new press, so this test must come before the insert
    // below.
    if (!held_.count(key)) pendingDown_.insert(key);
    held_.insert(key);
  } else {
    if (held_.erase(key)) pendingUp_.insert(key);
  }
}

void InputState::MouseButton(int b, bool down) {
  if (b < 0 || b >= 3) return;
  if (down && !mouseHeld_[b]) pendingMouseDown_[b] = true;
  mouseHeld_[b] = down;
}

void InputState::BeginFrame() {
  if (!down_.empty() || !up_.empty() || !pendingDown_.empty() || !pendingUp_.empty()) {  // mostly all empty
    down_ = std::move(pendingDown_);
    up_ = std::move(pendingUp_);
    pendingDown_.clear();
    pendingUp_.clear();
  }
  for (int i = 0; i < 3; ++i) {
    mouseDown_[i] = pendingMouseDown_[i];
    pendingMouseDown_[i] = false;
  }
  // A one-frame touch count taken by the previous BeginFrame ends here, before a newer count can
  // replace it.
  if (clearTouchesNext_) {
    touchCount_ = 0;
    clearTouchesNext_ = false;
  }
  if (pendingTouches_ >= 0) {
    touchCount_ = pendingTouches_;
    pendingTouches_ = -1;
    clearTouchesNext_ = touchesOneFrame_;
  }
}

}  // namespace eng
