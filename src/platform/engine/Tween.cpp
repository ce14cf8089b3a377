/*
 * Keeps a list of running value changes. Start adds a Spec, Step adds each frame's time to it and
 * passes the eased value to its callback. Cancelling only marks an entry, and entries leave the
 * list in one sweep after a pass, so indexes stay valid while callbacks run. Skippable, Progress
 * and Skip let a caller pass over many frames and land on the values that stepping would have
 * given. The motion functions build cosmetic tweens on top, whose callbacks turn a progress from 0
 * to 1 into an object's own fields.
 */
#include "Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Behaviour.h"
#include "Engine.h"
#include "ScreenObject.h"

namespace eng {

// The formula alone would stop near 0.999 at t = 1, so the end is returned as exactly 1. Halfway
// it has already covered 1 - 2^-5 = 0.96875 of the distance.
float EaseOutExpo(float t) {
  if (t >= 1) return 1;
  if (t <= 0) return 0;
  return 1 - std::pow(2.f, -10 * t);
}

float EaseLinear(float t) { return t <= 0 ? 0 : t >= 1 ? 1 : t; }

// With c3 = c1 + 1 the polynomial is 0 at t = 0, so the curve starts without a jump. At t = 0.5, u
// is -0.5 and the result is about 1.09, past the target.
float EaseOutBack(float t) {
  if (t >= 1) return 1;
  if (t <= 0) return 0;
  constexpr float c1 = 1.70158f, c3 = c1 + 1;
  const float u = t - 1;
  return 1 + c3 * u * u * u + c1 * u * u;
}

float EaseInOutSine(float t) {
  if (t >= 1) return 1;
  if (t <= 0) return 0;
  return 0.5f - 0.5f * std::cos(float(M_PI) * t);
}

// The last value goes out before completion, so a completion callback sees it stored.
void Tweens::EndNow(Spec& s) {
  auto onUpdate = std::move(s.onUpdate);
  auto onComplete = std::move(s.onComplete);
  if (onUpdate) onUpdate(s.to);
  if (onComplete) onComplete();
}

uint64_t Tweens::Start(Spec s) {
  if (s.cosmetic) {
    // Cosmetic tweens must not hold up time jumps, so the flag is forced on whatever the caller
    // set.
    s.onUpdateOnlyStores = true;
    if (!cosmeticMotion_) {
      EndNow(s);
      // Ids start at 1, so 0 can never name a running tween.
      return 0;
    }
  }
  if (!s.ease) s.ease = EaseOutExpo;
  Item it;
  it.id = next_++;
  // The two flags remember that an owner or target existed at the start. Once it is destroyed, its
  // empty reference would otherwise look the same as none having been given.
  it.hasOwner = s.owner != nullptr;
  if (s.owner) it.ownerRef = s.owner->weak_from_this();
  it.hasTarget = bool(s.target.weak().lock());
  it.s = std::move(s);
  items_.push_back(std::move(it));
  return items_.back().id;
}

uint64_t Tweens::MoveTo(ScreenObject* target, Vec2 worldTo, float duration, std::function<void()> onComplete,
                        Behaviour* owner) {
  Spec s;
  // The starting point is read here, once. The target is used without a test and must not be null.
  s.from = target->WorldPosition();
  s.to = worldTo;
  s.duration = duration;
  s.target = target->handle();
  Handle<ScreenObject> h = s.target;
  s.onUpdate = [h](Vec2 v) {
    if (auto* o = h.get()) o->SetWorldPosition(v);
  };
  s.onUpdateOnlyStores = true;
  s.onComplete = std::move(onComplete);
  s.owner = owner;
  return Start(std::move(s));
}

// Running turns false at once, but Count still includes the entry until the next sweep.
void Tweens::Cancel(uint64_t id) {
  for (auto& it : items_)
    if (it.id == id) it.cancelled = true;
}

void Tweens::CancelFor(const ScreenObject* target) {
  for (auto& it : items_)
    if (it.hasTarget && it.s.target.get() == target) it.cancelled = true;
}

size_t Tweens::CosmeticCount() const {
  size_t n = 0;
  for (auto& it : items_) n += it.s.cosmetic && !it.cancelled;
  return n;
}

void Tweens::SetCosmeticMotion(bool on) {
  cosmeticMotion_ = on;
  if (on) return;
  // Ended in order, on copies: a completion callback may start tweens (ending at once now).
  std::vector<Spec> ending;
  for (auto& it : items_)
    if (it.s.cosmetic && !it.cancelled && !Gone(it)) {
      // Marked before its Spec is moved out, so the sweep below removes the emptied entry before
      // any callback runs. A tween whose owner or target is gone is only marked, and its callbacks
      // do not run.
      it.cancelled = true;
      ending.push_back(std::move(it.s));
    } else if (it.s.cosmetic) {
      it.cancelled = true;
    }
  items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Item& x) { return x.cancelled; }), items_.end());
  for (auto& s : ending) EndNow(s);
}

bool Tweens::Running(uint64_t id) const {
  for (auto& it : items_)
    if (it.id == id) return !it.cancelled;
  return false;
}

void Tweens::Step(float dt, double now) {
  size_t n = items_.size();  // tweens started by a callback begin next frame
  for (size_t i = 0; i < n; ++i) {
    Item& it = items_[i];
    if (it.cancelled) continue;
    // The default for now is infinity, so a caller that passes no time begins every tween with a
    // finite start at once.
    if (now < it.s.startsAt) continue;  // not begun
    if (it.hasOwner) {
      auto o = it.ownerRef.lock();
      if (!o || o->IsDestroyed()) { it.cancelled = true; continue; }
    }
    if (it.hasTarget && !it.s.target.get()) { it.cancelled = true; continue; }
    it.elapsed += dt;
    // A duration of zero or less ends on the first step. With duration 0.5 and elapsed 0.25, t is
    // 0.5.
    float t = it.s.duration > 0 ? std::min(1.f, it.elapsed / it.s.duration) : 1.f;
    Vec2 v = t >= 1 ? it.s.to : Lerp(it.s.from, it.s.to, it.s.ease(t));
    // Callbacks may start tweens (reallocating items_): work on copies.
    auto onUpdate = it.s.onUpdate;
    if (t >= 1) {
      auto onComplete = std::move(items_[i].s.onComplete);
      // Marked before the callbacks, so Running is already false inside onComplete. After the
      // first callback the reference it is not used again.
      items_[i].cancelled = true;
      if (onUpdate) onUpdate(v);
      if (onComplete) onComplete();
    } else if (onUpdate) {
      onUpdate(v);
    }
  }
  // remove_if keeps the remaining tweens in order, so the later of two tweens on one object still
  // writes last.
  items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Item& x) { return x.cancelled; }), items_.end());
}

bool Tweens::Gone(const Item& it) {
  if (it.cancelled) return true;
  if (it.hasOwner) {
    auto o = it.ownerRef.lock();
    if (!o || o->IsDestroyed()) return true;
  }
  return it.hasTarget && !it.s.target.get();
}

// A cancelled or orphaned tween also refuses the jump: Skip does not test owners or targets, so an
// ordinary Step has to clear it first.
bool Tweens::Skippable() const {
  for (auto& it : items_)
    if (Gone(it) || (it.s.onUpdate && !it.s.onUpdateOnlyStores)) return false;
  return true;
}

bool Tweens::EndsSilently(const Item& it) { return !it.s.onComplete && (!it.s.onUpdate || it.s.onUpdateOnlyStores); }

void Tweens::Progress(std::vector<Pending>& out) const {
  // A tween that ends silently (nothing but its last value stored) never stops a jump.
  constexpr float never = std::numeric_limits<float>::infinity();
  for (auto& it : items_) out.push_back({it.elapsed, EndsSilently(it) ? never : it.s.duration, it.s.startsAt});
}

// Call only when Skippable holds and no tween with a completion callback would end within these
// frames, because onComplete is not called here.
void Tweens::Skip(uint64_t frames, float dt, double from) {
  if (frames == 0) return;
  bool ended = false;
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    // With from 1.0, dt 0.25, startsAt 1.5 and 4 frames, the frames end at 1.25, 1.5, 1.75 and
    // 2.0. The last three count, giving 0.75 elapsed, as Step would.
    if (it.s.startsAt > from) {
      // Begins within these frames, or later: it counts the frames from the one reaching its time.
      double t = from;
      bool begun = false;
      for (uint64_t k = 0; k < frames; ++k) {
        t += dt;
        if (t >= it.s.startsAt) {
          begun = true;
          it.elapsed += dt;
        }
      }
      if (!begun) continue;
    } else {
      for (uint64_t k = 0; k < frames; ++k) it.elapsed += dt;  // as many additions as frames: the same sums
    }
    float t = it.s.duration > 0 ? std::min(1.f, it.elapsed / it.s.duration) : 1.f;
    // Only a tween that ends silently may end here: its last value is stored as Step stores it,
    // in the order of the tweens, so that a later tween of the same object still has the last word.
    if (t >= 1) {
      it.cancelled = true;
      ended = true;
    }
    // Called in place: an onUpdate here only stores its value (Skippable), it adds no tween.
    if (it.s.onUpdate) it.s.onUpdate(t >= 1 ? it.s.to : Lerp(it.s.from, it.s.to, it.s.ease(t)));
  }
  if (ended)
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Item& x) { return x.cancelled; }), items_.end());
}

namespace motion {

namespace {

// Only x carries the progress; y stays 0. The end value is exactly 1, also when the tween ends as
// it starts.
Tweens::Spec Phase(ScreenObject* o, float duration, Behaviour* owner) {
  Tweens::Spec s;
  s.from = {0, 0};
  s.to = {1, 0};
  s.duration = duration;
  s.target = o->handle();
  s.owner = owner;
  s.cosmetic = true;
  s.ease = EaseLinear;
  return s;
}

}  // namespace

uint64_t Hop(ScreenObject* o, Vec2 rest, Vec2 restScale, float height, float swell, float duration,
             double startsAt, Behaviour* owner) {
  if (!o) return 0;
  auto s = Phase(o, duration, owner);
  s.startsAt = startsAt;
  Handle<ScreenObject> h = o->handle();
  s.onUpdate = [h, rest, restScale, height, swell](Vec2 v) {
    auto* x = h.get();
    if (!x) return;
    // The sine of a rounded pi is not exactly 0, so the end is set by hand to land on the rest
    // values. Halfway, height 20 and swell 0.1 give y = rest.y - 20 and 1.1 times the scale.
    const float arc = v.x >= 1 ? 0.f : std::sin(float(M_PI) * v.x);
    x->pos = {rest.x, rest.y - height * arc};
    x->scale = restScale * (1 + swell * arc);
  };
  return Engine::Current().tweens().Start(std::move(s));
}

uint64_t Pop(ScreenObject* o, Vec2 restScale, float from, float duration, Behaviour* owner) {
  if (!o) return 0;
  auto s = Phase(o, duration, owner);
  s.ease = EaseOutBack;
  Handle<ScreenObject> h = o->handle();
  s.onUpdate = [h, restScale, from](Vec2 v) {
    if (auto* x = h.get()) x->scale = v.x >= 1 ? restScale : restScale * (from + (1 - from) * v.x);
  };
  return Engine::Current().tweens().Start(std::move(s));
}

uint64_t Flash(ScreenObject* o, Vec2 restScale, float grow, float duration, uint8_t alpha, Behaviour* owner) {
  if (!o || !o->picture()) return 0;
  auto s = Phase(o, duration, owner);
  s.ease = EaseOutExpo;
  Handle<ScreenObject> h = o->handle();
  s.onUpdate = [h, restScale, grow, alpha](Vec2 v) {
    auto* x = h.get();
    if (!x || !x->picture()) return;
    // With alpha 200 and grow 2, a progress of 0.25 gives alpha 150 and 1.25 times the scale.
    x->picture()->color.a = uint8_t(std::lround(float(alpha) * (1 - v.x)));
    x->scale = restScale * (1 + (grow - 1) * v.x);
  };
  return Engine::Current().tweens().Start(std::move(s));
}

uint64_t CountTo(ScreenObject* label, long long from, long long to, float duration, Behaviour* owner) {
  if (!label) return 0;
  auto s = Phase(label, duration, owner);
  s.ease = EaseOutExpo;
  Handle<ScreenObject> h = label->handle();
  s.onUpdate = [h, from, to](Vec2 v) {
    auto* x = h.get();
    if (!x || !x->text()) return;
    // The end uses the whole number itself, since a double cannot hold every large one. From 100
    // to 200, a progress of 0.5 shows 150. The difference must fit in a long long.
    const long long n = v.x >= 1 ? to : from + std::llround(double(to - from) * double(v.x));
    x->text()->text = std::to_string(n);
  };
  return Engine::Current().tweens().Start(std::move(s));
}

}  // namespace motion

}  // namespace eng
