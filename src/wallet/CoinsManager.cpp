/*
 * Recycles a set of coin images between an idle queue and a list of flights. Awake creates them
 * hidden, AddCoins moves them from the queue into flights_, and Update advances each flight and
 * returns its coin to the queue on landing. AddCoins creates no images, so without a parent in
 * Awake the pool stays empty and no coins fly.
 */
#include "CoinsManager.h"

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Tween.h"

void CoinsManager::Awake() {
  if (auto* t = target.get()) {
    eng::Vec2 p = t->WorldPosition();
    targetPosition = {p.x, p.y, 0};
  }
  auto* parent = CanvasParant.get();
  if (!parent) return;
  auto* model = coinImage.get();
  for (int i = 0; i < maxCoins; ++i) {
    auto* coin = parent->CreateChild("Coin" + std::to_string(i));
    if (model) {
      coin->size = model->size;
      coin->scale = model->scale;
      coin->anchor = model->anchor;
      coin->pivot = model->pivot;
      if (auto* pic = model->picture()) coin->AddPicture() = *pic;
    }
    coin->SetActive(false);
    coinsQueue.push_back(coin->handle());
  }
}

void CoinsManager::AddCoins(Vec3 p) {
  for (int i = 0; i < maxCoins; ++i) {
    eng::ScreenObject* coin = nullptr;
    while (!coinsQueue.empty() && !coin) {
      coin = coinsQueue.front().get();  // a coin image destroyed meanwhile is dropped from the pool
      coinsQueue.pop_front();
    }
    if (!coin) {
      eng::Log::Line("No coin in coinsQueue");
      continue;
    }
    float offset = eng::CosmeticRandom::Range(-spread, spread);
    float duration = eng::CosmeticRandom::Range(minAnimDuration, maxAnimDuration);
    // Only x is scattered: with a spread of 40, a start at x 100 lies between 60 and 140.
    eng::Vec2 from{p.x + offset, p.y};
    coin->SetActive(true);
    coin->SetWorldPosition(from);
    flights_.push_back({coin->handle(), from, duration});
  }
}

void CoinsManager::Update() {
  float dt = eng::Time::deltaTime();
  eng::Vec2 to{targetPosition.x, targetPosition.y};
  for (size_t i = 0; i < flights_.size();) {
    Flight& f = flights_[i];
    auto* coin = f.coin.get();
    if (!coin) {
      flights_.erase(flights_.begin() + long(i));
      // i stays as it is because the erase moves the next flight into this index.
      continue;
    }
    f.elapsed += dt;
    // A duration of zero or less counts as finished, which also avoids the division. Otherwise 0.3
    // s into a 0.6 s flight gives 0.5.
    float t = f.duration > 0 ? f.elapsed / f.duration : 1;
    if (t >= 1) {
      coin->SetWorldPosition(to);
      coin->SetActive(false);
      // f refers into flights_, so its coin must go back to the queue before the erase.
      coinsQueue.push_back(f.coin);
      flights_.erase(flights_.begin() + long(i));
      continue;
    }
    float k = ease ? ease(t) : eng::EaseOutExpo(t);
    coin->SetWorldPosition(eng::Lerp(f.from, to, k));
    ++i;
  }
}
