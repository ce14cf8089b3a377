/*
 * Finds what a pointer reaches and acts on it: HitTest picks the topmost object, TapTarget climbs
 * to the nearest one with a control, and Tap acts if WhyNotTappable has no objection. TapAt runs
 * them in that order.
 */
#include "Ui.h"

#include "Engine.h"

namespace eng {

namespace {
bool TakesTaps(const ScreenObject* o) {
  if (o->button() || o->toggle() || o->input()) return true;
  return o->picture() && o->picture()->raycastTarget;
}

// Children go first because they are drawn over their parent, and they may be hit outside its
// rectangle.
ScreenObject* HitIn(ScreenObject* o, Vec2 p) {
  if (!o->activeSelf() || o->IsDestroyed()) return nullptr;
  for (size_t i = o->childCount(); i-- > 0;)  // last drawn is on top
    if (auto* h = HitIn(o->Child(i), p)) return h;
  if (TakesTaps(o) && o->WorldRect().Contains(p)) return o;
  return nullptr;
}
}  // namespace

ScreenObject* HitTest(const Engine& e, Vec2 p) {
  auto& roots = e.roots();
  for (size_t i = roots.size(); i-- > 0;)
    if (auto* h = HitIn(roots[i].get(), p)) return h;
  return nullptr;
}

// A picture inside a button passes its tap up to the button; with no control above it, the tap
// ends there.
ScreenObject* TapTarget(ScreenObject* hit) {
  for (auto* o = hit; o; o = o->parent())
    if (o->button() || o->toggle() || o->input()) return o;
  return nullptr;
}

std::string WhyNotTappable(const ScreenObject* o) {
  if (!o) return "no such object";
  if (o->IsDestroyed()) return "destroyed";
  if (!o->activeInHierarchy()) return "inactive";
  if (auto* b = o->button()) return b->interactable ? "" : "not interactable";
  if (auto* t = o->toggle()) return t->interactable ? "" : "not interactable";
  if (auto* f = o->input()) return f->interactable ? "" : "not interactable";
  return "no button";
}

bool Tap(ScreenObject* o) {
  if (!WhyNotTappable(o).empty()) return false;
  if (o->button())
    o->Click();
  else if (o->toggle())
    o->SetToggle(!o->toggle()->isOn);
  return true;
}

ScreenObject* TapAt(Engine& e, Vec2 p) {
  ScreenObject* t = TapTarget(HitTest(e, p));
  if (!t || !Tap(t)) return nullptr;
  // A button takes precedence over an input field here, as in Tap.
  return t->input() && !t->button() ? t : nullptr;
}

}  // namespace eng
