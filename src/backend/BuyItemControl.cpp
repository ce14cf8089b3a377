/*
 * Fills the coin shop's rows and passes a tapped row's amount to the shared onBuy callback.
 * FillRows compares the wanted amounts with those shown, and only on a difference destroys the old
 * rows and has makeRow build new ones.
 */
#include "backend/BuyItemControl.h"

#include <algorithm>

#include "platform/engine/Engine.h"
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

bool BuyItemControl::FillRows(eng::ScreenObject* list, const std::vector<std::string>& amounts,
                              std::vector<std::string>& shown, const RowMaker& makeRow) {
  if (!list) return false;
  size_t n = std::min(amounts.size(), kMaxRows);
  // The sizes are compared first, so std::equal stays inside both lists. With 120 amounts n is
  // 100, and a change beyond the hundredth rebuilds nothing.
  if (shown.size() == n && std::equal(shown.begin(), shown.end(), amounts.begin())) return false;
  if (amounts.size() > kMaxRows)
    eng::Log::Line("shop: " + std::to_string(amounts.size()) + " packs, the first " + std::to_string(kMaxRows) +
                   " are shown");
  // Collected first, so that destroying does not happen while walking the child list.
  std::vector<eng::ScreenObject*> old;
  for (auto& ch : list->children()) old.push_back(ch.get());
  if (eng::Engine* e = list->engine())
    for (auto* o : old) e->Destroy(o);
  shown.assign(amounts.begin(), amounts.begin() + std::ptrdiff_t(n));
  if (makeRow)
    for (const auto& amount : shown)
      if (auto* row = makeRow(list)) row->SetBuyData(amount);
  return true;
}
