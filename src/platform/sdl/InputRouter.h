// Pointer and keyboard events, already in canvas units and engine key names, routed into the
// engine: taps (a press and a release on the same target), the focused input field and what
// is typed into it, touches, keys held, window focus as pause. No SDL here: the window
// translates its events and calls these.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "platform/engine/Engine.h"

namespace eng::sdl {

class InputRouter {
 public:
  explicit InputRouter(Engine& e) : e_(e) {}

  // Told when the focused field changes (null: none), so that the window can start or stop
  // text input and the renderer can draw the caret.
  std::function<void(ScreenObject* field)> onFocusChanged;

  void MouseMove(Vec2 p);
  void MouseButton(int button, bool down, Vec2 p);  // 0 primary (taps), 1 secondary, 2 middle
  void FingerDown(int64_t finger, Vec2 p);
  void FingerMove(int64_t finger, Vec2 p);
  void FingerUp(int64_t finger, Vec2 p);
  void KeyDown(const std::string& name, bool repeat);  // engine key names; empty: ignored
  void KeyUp(const std::string& name);
  void TextInput(const std::string& utf8);  // typed text, or pasted text
  void WindowFocus(bool focused);           // lost: the game is paused; regained: resumed
  void CheckFocus();                        // once a frame: a field gone or hidden loses the focus
  void ReleaseAll();                        // keys up and the focus off, when the window closes

  ScreenObject* focused() const { return focused_.get(); }
  // Where typing goes in the focused field, in code points from its start: at the end when the
  // field is focused, moved by Left, Right, Home and End.
  size_t caret() const;

 private:
  void Press(Vec2 p);
  void Release(Vec2 p);
  void Focus(ScreenObject* o);
  void Unfocus();

  Engine& e_;
  bool pressed_ = false;
  Handle<ScreenObject> pressTarget_, focused_;
  bool hasFocus_ = false;  // also when the focused field has gone since
  std::set<int64_t> fingers_;
  int64_t tapFinger_ = -1;
  bool tapFingerDown_ = false;
  std::set<std::string> sentKeys_;
  bool paused_ = false;
  size_t caret_ = 0;
};

}  // namespace eng::sdl
