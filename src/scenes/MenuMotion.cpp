/*
 * Runs the menu's two cosmetic movements on the engine's tweens. A new balance reaches
 * BalanceMotion through the menu's callback; the component compares it with the figure it knew,
 * records it, and on a rise starts the count and the coins. The last balance also lives in an
 * engine service, so that the next menu can count on from it. An arriving player's slot leads to
 * the SeatArrival on that seat. Running tweens are cancelled before new ones start, so repeated
 * calls do not pile up.
 */
#include "scenes/MenuMotion.h"

#include <charconv>
#include <cmath>
#include <string>

#include "lobby/ControlAvatars.h"
#include "lobby/InitMenuScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Tween.h"

namespace scenes {

// Drawn on the first call and kept from then on, so later calls do not draw it again.
eng::Picture CoinPicture() {
  static const eng::Picture coin = [] {
    eng::Canvas c(48, 48);
    c.FillCircle({24, 24}, 23, eng::Color::Hex(0x9A6A00));
    c.FillCircle({24, 24}, 20, eng::Color::Hex(0xF6C344));
    c.Ring({24, 24}, 15, 12, eng::Color::Hex(0xD9A21E));
    c.FillCircle({18, 17}, 4, eng::Color{255, 255, 255, 150});
    return c.Done("menu_coin");
  }();
  return coin;
}

// Takes the starting figure from the label, if the whole text is a number. "1500" is accepted; an
// empty text, "1,500" or a number too large for long long leaves the balance unknown, and Start
// then does nothing.
void BalanceMotion::Awake() {
  if (auto* l = label.get(); l && l->text()) {
    const std::string& t = l->text()->text;
    long long v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
      shown_ = v;
      known_ = true;
    }
  }
}

void BalanceMotion::Start() {
  if (!known_) return;
  auto& last = engine().Service<ShownBalance>();
  const long long now = shown_;
  if (last.known && last.value < now) {
    // Steps back to the old figure so that Shown sees a rise. With 500 remembered and 800 on the
    // label it counts from 500 to 800; without this line it would compare 800 with 800 and stay
    // still.
    shown_ = last.value;
    Shown(now);
  }
  last = {true, now};
}

void BalanceMotion::Shown(long long balance) {
  const bool rises = known_ && balance > shown_;
  const long long before = shown_;
  // Recorded before the early return, so the next comparison is right even when the balance fell
  // or motion is off.
  shown_ = balance;
  known_ = true;
  engine().Service<ShownBalance>() = {true, balance};
  auto& tw = engine().tweens();
  // A count still running would go on writing its old target over the new balance, so it stops
  // even when nothing rises.
  if (count_) tw.Cancel(count_);
  count_ = 0;
  if (!rises || !tw.cosmeticMotion()) return;
  if (auto* l = label.get()) {
    // The label already reads the new balance; the old one is put back at once so the new figure
    // does not flash before the count.
    l->SetText(std::to_string(before));
    count_ = eng::motion::CountTo(l, before, balance, countSeconds, this);
  }
  Fly();
}

void BalanceMotion::Fly() {
  auto* to = icon.get() ? icon.get() : label.get();
  auto* parent = layer.get();
  if (!to || !parent) return;
  auto& tw = engine().tweens();
  for (auto id : flights_) tw.Cancel(id);
  flights_.clear();
  // Coins are created once and reused by later flights. The pool grows up to `coins` but does not
  // shrink when that is lowered.
  while (int(pool_.size()) < coins) {
    auto* c = parent->CreateChild("FlyingCoin" + std::to_string(pool_.size()));
    c->anchor = {0, 0};
    c->size = {44, 44};
    c->AddPicture(coinPicture ? coinPicture : CoinPicture()).raycastTarget = false;
    c->SetActive(false);
    pool_.push_back(c->handle());
  }
  const eng::Vec2 end = to->WorldPosition();
  for (size_t i = 0; i < pool_.size(); ++i) {
    auto* c = pool_[i].get();
    if (!c) continue;
    c->SetAsLastSibling();
    c->SetActive(true);
    const eng::Vec2 start{eng::CosmeticRandom::Range(220.f, 500.f), eng::CosmeticRandom::Range(600.f, 760.f)};
    // The way bends upwards through a point beside its middle.
    const eng::Vec2 bend{(start.x + end.x) / 2 + eng::CosmeticRandom::Range(-120.f, 120.f),
                         std::min(start.y, end.y) - eng::CosmeticRandom::Range(40.f, 160.f)};
    c->SetWorldPosition(start);
    c->scale = {1, 1};
    eng::Tweens::Spec s;
    s.from = {0, 0};
    s.to = {1, 0};
    // Each coin takes a little longer than the one before: with six coins 0.55 for the first and
    // 0.90 for the last, which matches the default counting time.
    s.duration = 0.55f + 0.07f * float(i);
    s.cosmetic = true;
    s.ease = eng::EaseInOutSine;
    s.owner = this;
    s.target = c->handle();
    eng::Handle<eng::ScreenObject> h = c->handle();
    s.onUpdate = [h, start, bend, end](eng::Vec2 v) {
      auto* o = h.get();
      if (!o) return;
      const float t = v.x, u = 1 - t;
      // A quadratic curve: at t = 0.5 the coin is at a quarter of start, half of bend and a
      // quarter of end. It reaches `end` exactly at t = 1.
      o->SetWorldPosition(start * (u * u) + bend * (2 * u * t) + end * (t * t));
      const float k = 1 - 0.35f * t;
      o->scale = {k, k};
    };
    s.onComplete = [h] {
      if (auto* o = h.get()) o->SetActive(false);
    };
    if (auto id = tw.Start(std::move(s))) flights_.push_back(id);
  }
  eng::motion::Pop(to, to->scale, 1.25f, 0.3f, this);
}

void SeatArrival::Arrive() {
  auto& tw = engine().tweens();
  auto* o = object();
  // The place is read from the object below, so a seat caught in mid-slide must go back first.
  // Otherwise a seat resting at 300 and caught at 345 would take 345 as its new place.
  if (tween_ && tw.Running(tween_)) {  // arriving again while still sliding: from its place
    tw.Cancel(tween_);
    o->pos = rest_;
    o->scale = restScale_;
  }
  tween_ = 0;
  if (!tw.cosmeticMotion()) return;
  rest_ = o->pos;
  restScale_ = o->scale;
  eng::Tweens::Spec s;
  s.from = {0, 0};
  s.to = {1, 0};
  s.duration = seconds;
  s.cosmetic = true;
  s.ease = eng::EaseOutBack;
  s.owner = this;
  s.target = o->handle();
  eng::Handle<eng::ScreenObject> h = o->handle();
  const eng::Vec2 rest = rest_, scale = restScale_;
  const float away = from;
  s.onUpdate = [h, rest, scale, away](eng::Vec2 v) {
    auto* x = h.get();
    if (!x) return;
    // From 1 upwards the stored place and scale are set as they are, so no rounding remains. Below
    // that, at 0.5 with `from` at 90, the seat is 45 to the right at 0.85 of its scale.
    if (v.x >= 1) {
      x->pos = rest;
      x->scale = scale;
      return;
    }
    x->pos = {rest.x + away * (1 - v.x), rest.y};
    const float k = 0.7f + 0.3f * v.x;
    x->scale = scale * k;
  };
  // Set to the starting position right away, so the seat is not seen at its final place before the
  // first update.
  o->pos = {rest.x + away, rest.y};
  o->scale = restScale_ * 0.7f;
  tween_ = tw.Start(std::move(s));
}

void AttachBalanceMotion(InitMenuScript* menu, eng::ScreenObject* layer, eng::ScreenObject* icon,
                         eng::ScreenObject* label) {
  if (!menu || !label) return;
  auto* m = label->AddComponent<BalanceMotion>();
  m->label = label->handle();
  if (icon) m->icon = icon->handle();
  if (layer) m->layer = layer->handle();
  eng::Handle<BalanceMotion> h = m->handle<BalanceMotion>();
  menu->onBalanceShown = [h](long long balance) {
    if (auto* x = h.get()) x->Shown(balance);
  };
}

// Does nothing for a slot out of range, an empty seat handle or a seat without the motion, so
// callers need not check.
void ArriveAtSeat(const eng::Handle<ControlAvatars>& avatars, int slot) {
  auto* ca = avatars.get();
  if (!ca || slot < 0 || slot >= int(ca->OppoAvatar.size())) return;
  if (auto* seat = ca->OppoAvatar[size_t(slot)].get())
    if (auto* a = seat->GetComponent<SeatArrival>()) a->Arrive();
}

}  // namespace scenes
