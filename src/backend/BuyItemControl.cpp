#include "backend/BuyItemControl.h"

#include "platform/engine/Log.h"

std::function<void(const std::string&)> BuyItemControl::onBuy;

void BuyItemControl::SetBuyData(const std::string& amount) {
  amt = amount;
  if (auto* c = CoinCount.get()) c->SetText(amount);
  if (auto* a = AmountShow.get()) a->SetText(" \u20B9 " + amount);
}

void BuyItemControl::buyItem() {
  eng::Log::Line("buy coins " + amt);
  if (onBuy) onBuy(amt);
}
