#include "platform/sdl/InputRouter.h"

#include <algorithm>

#include "platform/engine/Ui.h"
#include "platform/sdl/TextEdit.h"

namespace eng::sdl {
namespace {

// Keys that type into a focused input field rather than reach the game.
bool IsTypingKey(const std::string& name) {
  return name.size() == 1 || name == "Space" || name == "Backspace" || name == "Delete" || name == "Left" ||
         name == "Right" || name == "Home" || name == "End";
}

}  // namespace

void InputRouter::MouseMove(Vec2 p) { e_.input().MouseMove(p); }

void InputRouter::MouseButton(int button, bool down, Vec2 p) {
  if (button < 0 || button > 2) return;
  e_.input().MouseMove(p);
  e_.input().MouseButton(button, down);
  if (button == 0) down ? Press(p) : Release(p);
}

// One finger acts as the primary mouse button; a second finger makes it a gesture, not a tap.
void InputRouter::FingerDown(int64_t finger, Vec2 p) {
  if (!fingers_.insert(finger).second) return;
  e_.input().SetTouches(static_cast<int>(fingers_.size()));
  if (fingers_.size() == 1) {
    tapFinger_ = finger;
    tapFingerDown_ = true;
    MouseButton(0, true, p);
  } else {
    pressed_ = false;
  }
}

void InputRouter::FingerMove(int64_t finger, Vec2 p) {
  if (tapFingerDown_ && finger == tapFinger_) e_.input().MouseMove(p);
}

void InputRouter::FingerUp(int64_t finger, Vec2 p) {
  if (!fingers_.erase(finger)) return;
  e_.input().SetTouches(static_cast<int>(fingers_.size()));
  if (tapFingerDown_ && finger == tapFinger_) {
    tapFingerDown_ = false;
    MouseButton(0, false, p);
  }
}

void InputRouter::KeyDown(const std::string& name, bool repeat) {
  if (name.empty()) return;
  if (ScreenObject* f = focused_.get()) {
    InputFieldPart* in = f->input();
    const size_t length = Utf8Length(in->text);
    caret_ = std::min(caret_, length);  // the game may have set a shorter text meanwhile
    // These repeat while held, as in any text box.
    if (name == "Backspace" || name == "Delete") {
      if (in->interactable) {
        Edited next = name == "Backspace" ? EraseBefore(in->text, caret_) : EraseAfter(in->text, caret_);
        caret_ = next.caret;
        if (next.text != in->text) f->SetInputText(std::move(next.text));
      }
      return;
    }
    if (name == "Left" || name == "Right" || name == "Home" || name == "End") {
      if (name == "Left" && caret_ > 0) --caret_;
      if (name == "Right" && caret_ < length) ++caret_;
      if (name == "Home") caret_ = 0;
      if (name == "End") caret_ = length;
      return;
    }
    if (name == "Return") {
      if (!repeat) Unfocus();
      return;
    }
    if (IsTypingKey(name)) return;
  }
  if (repeat) return;
  if (sentKeys_.insert(name).second) e_.input().Key(name, true);
}

void InputRouter::KeyUp(const std::string& name) {
  if (sentKeys_.erase(name)) e_.input().Key(name, false);
}

void InputRouter::TextInput(const std::string& utf8) {
  ScreenObject* f = focused_.get();
  InputFieldPart* in = f ? f->input() : nullptr;
  if (!in || !in->interactable) return;
  Edited next = InsertTyped(in->text, caret(), utf8, in->content, in->characterLimit);
  caret_ = next.caret;
  if (next.text != in->text) f->SetInputText(std::move(next.text));
}

size_t InputRouter::caret() const {
  ScreenObject* f = focused_.get();
  if (!f || !f->input()) return 0;
  return std::min(caret_, Utf8Length(f->input()->text));
}

void InputRouter::WindowFocus(bool focused) {
  if (focused != paused_) return;  // no change
  paused_ = !focused;
  e_.device().NotifyPause(paused_);
}

void InputRouter::CheckFocus() {
  if (!hasFocus_) return;
  ScreenObject* f = focused_.get();
  if (!f || !f->activeInHierarchy() || !f->input() || !f->input()->interactable) Unfocus();
}

void InputRouter::ReleaseAll() {
  Unfocus();
  for (const std::string& k : sentKeys_) e_.input().Key(k, false);
  sentKeys_.clear();
}

void InputRouter::Press(Vec2 p) {
  pressed_ = true;
  ScreenObject* t = TapTarget(HitTest(e_, p));
  pressTarget_ = t ? t->handle() : Handle<ScreenObject>();
}

// A release on the object that the press found taps it. A tap that does not reach the focused
// input field takes the focus away from it.
void InputRouter::Release(Vec2 p) {
  if (!pressed_) return;
  pressed_ = false;
  ScreenObject* t = TapTarget(HitTest(e_, p));
  ScreenObject* was = pressTarget_.get();
  pressTarget_.reset();
  if (!t || t != was) {
    Unfocus();
    return;
  }
  const bool field = t->input() && !t->button();  // as TapAt: a button on it wins
  if (!field) Unfocus();
  const bool tapped = Tap(t);
  if (field) tapped ? Focus(t) : Unfocus();
}

void InputRouter::Focus(ScreenObject* o) {
  if (hasFocus_ && focused_.get() == o) return;
  hasFocus_ = true;
  focused_ = o->handle();
  caret_ = o->input() ? Utf8Length(o->input()->text) : 0;
  if (onFocusChanged) onFocusChanged(o);
}

void InputRouter::Unfocus() {
  const bool had = hasFocus_;
  hasFocus_ = false;
  focused_.reset();
  if (had && onFocusChanged) onFocusChanged(nullptr);
}

}  // namespace eng::sdl
