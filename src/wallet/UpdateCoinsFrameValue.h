// The coin frame's poll: every 0.2 s it refreshes its own text from the local player's record and
// asks the backend for the purchased and the deducted coin values of the player.
//
// The record's coin count is always 0, so the text is never changed in practice; the two values
// are handed to the room-service manager's add and minus requests, which do no work. What the
// component visibly does is send the two requests while it exists. At most one of each kind is in
// flight: a poll whose previous request has not been answered yet is skipped, so a slow backend
// does not pile requests up.
#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class UpdateCoinsFrameValue : public eng::Behaviour {
 public:
  static constexpr float kPeriod = 0.2f;

  int currentValue = 0;
  eng::Handle<eng::ScreenObject> text;  // its own object, taken when created
  int coinValue = 0;
  int deductcoinValue = 0;

  void Awake() override;

  // "0 INR" for 0, otherwise the number with its thousands separated by blanks, then " INR".
  static std::string FormatCoins(int coins);

 private:
  void Display();
  void PollPurchased();
  void PollDeducted();
  eng::Task FetchPurchased();
  eng::Task FetchDeducted();
  bool purchasedInFlight_ = false;
  bool deductedInFlight_ = false;
};
