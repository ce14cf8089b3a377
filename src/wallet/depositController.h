// The mobile-money deposit form that reports to the backend: the player sends money by bKash,
// Nagad or Rocket to the receiving number shown, then types the amount, the number paid from and
// the transaction id; the backend ("admin2/deposit/add-deposit.php") checks the payment and
// credits the coins. The method switches are named after their method ("bkash", "nagad", any
// other name for Rocket) and one of them is on at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"

class depositController : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> DialogWindow, dialogTxt;
  eng::Handle<eng::ScreenObject> depositNumber;  // shows the receiving number
  eng::Handle<eng::ScreenObject> amount, number, trxid;
  std::vector<eng::Handle<eng::ScreenObject>> toggleGroup;
  std::string method;

  void Awake() override;     // wires the switches when the form is first shown
  void OnEnable() override;  // shows the chosen method's number

  void ToggleValueChanged(eng::ScreenObject* toggle);
  void UpdateDeposit();
  void CopyNumber();
  // Shows the number of the switch that is on (the numbers may have arrived since).
  void ShowActiveNumber();

  static constexpr int kMinimum = 100;
  static constexpr int kMaximum = 5000;

 private:
  eng::Task SendRequest(std::string amountText, std::string numberText, std::string trx, std::string how);
  void ShowDialog(const std::string& text);
  eng::ScreenObject* ActiveToggle() const;
};
