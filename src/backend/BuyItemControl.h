// One row of the menu's coin shop: the pack's amount, its price text, and the buy action that
// opens the payment page for that amount.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class BuyItemControl : public eng::Behaviour {
 public:
  std::string amt;                             // the pack's amount
  eng::Handle<eng::ScreenObject> AmountShow;   // " ₹ " + amount (one coin costs one rupee)
  eng::Handle<eng::ScreenObject> CoinCount;    // the amount

  // Opens the payment page for an amount; set by whoever owns the payment screen. Without it a
  // tap only logs.
  static std::function<void(const std::string& amount)> onBuy;

  void SetBuyData(const std::string& amount);
  void buyItem();

  // The most rows a shop shows; a longer list from a reply is cut here.
  static constexpr size_t kMaxRows = 100;
  using RowMaker = std::function<BuyItemControl*(eng::ScreenObject* list)>;
  // Makes the rows under `list` show `amounts` (at most kMaxRows, in order). `shown` is what the
  // list shows now and is updated; when the amounts are the same, nothing is rebuilt, so a reply
  // that repeats its list every poll costs nothing. True when the rows were rebuilt.
  static bool FillRows(eng::ScreenObject* list, const std::vector<std::string>& amounts,
                       std::vector<std::string>& shown, const RowMaker& makeRow);
};
