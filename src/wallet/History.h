// The payment history window: the player's withdrawal requests and deposits from
// "api/payment/history", as one block of text. It loads each time its panel is shown.
#pragma once

#include <string>

#include "backend/Endpoints.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"

class History : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> HistoryText;

  void OnEnable() override;
  // Reloads without clearing the text first.
  void ShowHistory();
  // A withdrawal's status code as shown: "1" " Successfull ! ", "0" " Pending ! ",
  // "2" " Rejected ! ", anything else empty.
  static std::string Status(const std::string& code);
  // The text block of a history reply, or empty optional when the reply's sentence is neither
  // of the two the history knows (the text then stays as it is).
  static std::optional<std::string> Text(const backend::PaymentHistoryAnswer& r);

 private:
  eng::Task Hist();
};
