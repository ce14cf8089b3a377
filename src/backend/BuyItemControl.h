// One row of the menu's coin shop: the pack's amount, its price text, and the buy action that
// opens the payment page for that amount.
#pragma once

#include <functional>
#include <string>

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
};
