// 2-D value tweens, by default with exponential ease-out: value(t) = from + (to - from) *
// (1 - 2^(-10 t/d)), reaching `to` exactly at the end; a tween may name another easing curve.
// Each frame calls onUpdate with the new value; the last frame calls onUpdate(to), then
// onComplete. A tween ends silently when its owner component or its
// target object is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Handle.h"
#include "Math.h"

namespace eng {

class Behaviour;
class ScreenObject;

float EaseOutExpo(float t);  // t in 0..1
float EaseLinear(float t);
float EaseOutBack(float t);   // overshoots a little past 1, then settles on it
float EaseInOutSine(float t);
using Ease = float (*)(float);

class Tweens {
 public:
  struct Spec {
    Vec2 from, to;
    float duration = 0;
    std::function<void(Vec2)> onUpdate;
    // onUpdate only stores the value it is given (a position): the frames in between may be passed
    // over, only the last value counts. A tween whose onUpdate does more stops time jumps.
    bool onUpdateOnlyStores = false;
    std::function<void()> onComplete;
    Behaviour* owner = nullptr;          // optional: the tween ends with it
    Handle<ScreenObject> target;         // optional: the tween ends with it
    // Optional: the game time at which it begins, as if it were started in the first frame whose
    // time reaches it (as a task waiting until then would start it): until that frame it stores
    // nothing and counts no time. -infinity: at once.
    double startsAt = -std::numeric_limits<double>::infinity();
    Ease ease = EaseOutExpo;
    // Cosmetic: motion that only shows what has already happened (a hop, a pop, a count on a
    // label); nothing of the game waits for it or reads what it writes. Its onUpdate only stores.
    // While cosmetic motion is off, such a tween ends as it starts: Start stores its last value,
    // runs its completion callback and keeps nothing.
    bool cosmetic = false;
  };
  // Starts a tween; 0 for a cosmetic tween that ended at once.
  uint64_t Start(Spec s);
  // Moves `target`'s world position to `to` over `duration`.
  uint64_t MoveTo(ScreenObject* target, Vec2 worldTo, float duration, std::function<void()> onComplete = {},
                  Behaviour* owner = nullptr);
  void Cancel(uint64_t id);
  void CancelFor(const ScreenObject* target);
  bool Running(uint64_t id) const;
  size_t Count() const { return items_.size(); }
  size_t CosmeticCount() const;

  // Cosmetic motion: off by default (headless runs and tests, where nothing is watched); the
  // window turns it on. Turning it off ends the cosmetic tweens running, each on its last value.
  void SetCosmeticMotion(bool on);
  bool cosmeticMotion() const { return cosmeticMotion_; }
  // A frame of `dt` whose time (after the frame's addition) is `now`.
  void Step(float dt, double now = std::numeric_limits<double>::infinity());

  // Time jumps (see Engine::JumpFrame): whether every running tween can be passed over frame by
  // frame; the ends of the tweens as elapsed-time pairs (infinite for a tween that ends silently:
  // no completion callback and an onUpdate that only stores, so its end may be passed over);
  // bringing every tween forward `frames` frames of `dt` (one onUpdate with the last value),
  // ending only tweens that end silently.
  bool Skippable() const;
  struct Pending {
    float elapsed, duration;  // duration infinite for a tween that ends silently
    double startsAt;          // as in Spec
  };
  void Progress(std::vector<Pending>& out) const;
  // `from`: the time before the first of the frames (each adds dt to it).
  void Skip(uint64_t frames, float dt, double from = -std::numeric_limits<double>::infinity());

 private:
  struct Item {
    uint64_t id;
    Spec s;
    std::weak_ptr<Behaviour> ownerRef;
    bool hasOwner = false;
    bool hasTarget = false;
    float elapsed = 0;
    bool cancelled = false;
  };
  static bool Gone(const Item& it);
  // Ends with nothing but its last value stored: no completion callback, an onUpdate that only stores.
  static bool EndsSilently(const Item& it);
  static void EndNow(Spec& s);
  std::vector<Item> items_;
  uint64_t next_ = 1;
  bool cosmeticMotion_ = false;
};

// Cosmetic motion on an object's own fields (see Tweens::Spec::cosmetic), on the current engine's
// tweens. Each one leaves the object exactly on its rest value at its end, and at once while
// cosmetic motion is off. Each returns the tween's id (0 when it ended at once).
namespace motion {
// `o` rises `height` above `rest` and comes down on it over `duration`, its scale swelling by the
// factor 1 + `swell` at the top; `startsAt` as in Tweens::Spec.
uint64_t Hop(ScreenObject* o, Vec2 rest, Vec2 restScale, float height, float swell, float duration,
             double startsAt = -std::numeric_limits<double>::infinity(), Behaviour* owner = nullptr);
// The scale grows from `restScale` x `from` to `restScale` with a small overshoot.
uint64_t Pop(ScreenObject* o, Vec2 restScale, float from, float duration, Behaviour* owner = nullptr);
// The picture's alpha falls from `alpha` to 0 while the scale grows from `restScale` to
// `restScale` x `grow`; the object stays where it is, drawn transparent at the end.
uint64_t Flash(ScreenObject* o, Vec2 restScale, float grow, float duration, uint8_t alpha = 255,
               Behaviour* owner = nullptr);
// The text shows a whole number counting from `from` to `to` (the last text is `to`'s own).
uint64_t CountTo(ScreenObject* label, long long from, long long to, float duration, Behaviour* owner = nullptr);
}  // namespace motion

}  // namespace eng
