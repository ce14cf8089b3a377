// Pointer routing shared by the front-ends: which object a tap at a canvas point reaches, and
// clicking it. Objects are hit in reverse drawing order; the first active object under the point
// that has a button, a toggle, an input field or a picture that is a raycast target takes the tap.
// If that object (or an ancestor) has a button, the button is clicked when it is interactable.
#pragma once

#include <string>

#include "Math.h"

namespace eng {

class Engine;
class ScreenObject;

// The object a tap at `p` lands on, or null.
ScreenObject* HitTest(const Engine& e, Vec2 p);

// The object whose button, toggle or input field takes a tap that lands on `hit`.
ScreenObject* TapTarget(ScreenObject* hit);

// Why a tap on `o` would not click (inactive, not interactable, no button), or empty when it would.
std::string WhyNotTappable(const ScreenObject* o);

// Taps `o`: clicks its button, flips its toggle, or (input field) returns it as focused.
// Returns false when it is not tappable.
bool Tap(ScreenObject* o);

// A tap at a canvas point: hit test, then Tap on the target. Returns the focused input field's
// object when the tap reached one, else null.
ScreenObject* TapAt(Engine& e, Vec2 p);

// Visits the active objects in drawing order (parents before children, siblings in order).
template <class F>
void ForEachDrawn(ScreenObject* o, F&& f);

}  // namespace eng

#include "ScreenObject.h"

namespace eng {
template <class F>
void ForEachDrawn(ScreenObject* o, F&& f) {
  if (!o->activeSelf() || o->IsDestroyed()) return;
  f(o);
  for (size_t i = 0; i < o->childCount(); ++i) ForEachDrawn(o->Child(i), f);
}
}  // namespace eng
