#include "UpdateCoinsFrameValue.h"

#include <cstdlib>

#include "backend/Endpoints.h"
#include "config/GameManager.h"
#include "platform/engine/Log.h"

void UpdateCoinsFrameValue::Awake() {
  text = object()->handle();
  InvokeRepeating("Display", kPeriod, kPeriod, [this] { Display(); });
  InvokeRepeating("PurchasedCoins", kPeriod, kPeriod, [this] { PollPurchased(); });
  InvokeRepeating("DeductedCoins", kPeriod, kPeriod, [this] { PollDeducted(); });
}

std::string UpdateCoinsFrameValue::FormatCoins(int coins) {
  if (coins == 0) return "0 INR";
  long long v = coins;
  bool negative = v < 0;
  std::string digits = std::to_string(negative ? -v : v);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return (negative ? "-" : "") + grouped + " INR";
}

void UpdateCoinsFrameValue::Display() {
  int coins = GameManager::Instance().myPlayerData.GetCoins();
  if (coins == currentValue) return;
  currentValue = coins;
  if (auto* t = text.get()) t->SetText(FormatCoins(coins));
}

void UpdateCoinsFrameValue::PollPurchased() {
  if (purchasedInFlight_) return;
  StartTask(FetchPurchased());
}

void UpdateCoinsFrameValue::PollDeducted() {
  if (deductedInFlight_) return;
  StartTask(FetchDeducted());
}

// The room-service manager's player id is the backend player id, the local key "PID".
eng::Task UpdateCoinsFrameValue::FetchPurchased() {
  purchasedInFlight_ = true;
  auto r = co_await backend::PurchasedCoinsValue(backend::PlayerId());
  purchasedInFlight_ = false;
  if (!r.ok()) {
    eng::Log::Line("WWW Failed!: " + (r.body.empty() ? r.error : r.body));
    co_return;
  }
  if (!r.value) co_return;  // not an integer: this poll ends here
  coinValue = *r.value;
  // A non-zero value goes to the manager's addCoinsRequest, which does no work.
}

eng::Task UpdateCoinsFrameValue::FetchDeducted() {
  deductedInFlight_ = true;
  auto r = co_await backend::DeductCoinsValue(backend::PlayerId());
  deductedInFlight_ = false;
  if (!r.ok()) {
    eng::Log::Line("WWW Failed!: " + (r.body.empty() ? r.error : r.body));
    co_return;
  }
  if (!r.value) co_return;
  deductcoinValue = *r.value;
  // A non-zero value goes to the manager's minusCoinsRequest, which does no work.
}
