// The receiving numbers of the mobile-money deposit form, from the backend: a plain-text body
// "bKash,Rocket,Nagad" stored under the local keys "num_bkash", "num_rocket" and "num_nagad".
// The numbers are fetched when the component is created and each time its form is shown again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Task.h"

class depositNumber : public eng::Behaviour {
 public:
  std::string phpURL;  // baseURL + "admin2/deposit/get-number.php?apicall=numbers", set when created
  // Called after the keys were stored (the form shows the chosen method's number again).
  std::function<void()> onStored;

  void Awake() override;
  void OnEnable() override;

  // Stores the parts of a numbers body: three parts go to bKash, Rocket, Nagad in that order;
  // more than three store "017XXXXXXXX" under all three keys; fewer store the first part as the
  // bKash number (when it is not empty) and leave the other keys as they are.
  static void StoreNumbers(const std::vector<std::string>& parts);

 private:
  eng::Task CallAPI();
};
