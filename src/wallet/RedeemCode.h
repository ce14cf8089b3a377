// The redeem dialog: a code bought outside the game is checked by the redeem service, and the
// amount it is worth is credited through the backend's credit call. At most MAX_REQUESTS tries
// in REQUEST_WINDOW seconds (of engine time). A second button opens the service's code shop in
// the browser.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"
#include "platform/engine/Task.h"

class RedeemCode : public eng::Behaviour {
 public:
  eng::Handle<eng::ScreenObject> redeemCodeInput;
  eng::Handle<eng::ScreenObject> redeemButton, buyButton;
  eng::Handle<eng::ScreenObject> errorText;  // red for errors, green for success
  eng::Handle<eng::ScreenObject> redeemDialog;
  std::string redeemApiUrl;    // the service's redeem address (backend::RedeemUrl())
  std::string addCoinsApiUrl;  // baseURL + "api/gameplay/status", for the log
  std::string shop_url;        // the service's code shop
  std::vector<float> requestTimestamps;

  static constexpr int MAX_REQUESTS = 3;
  static constexpr float REQUEST_WINDOW = 60.0f;

  void Awake() override;
  void OEnable();  // bound to the dialog being shown

  void OnRedeemButtonClick();
  void OnBuyBtnClick();
  bool CanMakeRequest();
  void ShowError(const std::string& text);
  void ShowSuccess(const std::string& text);
  // The test button's credit of 100 coins without a code: only with the setting "debugInputs".
  void TestAddMoney();

 private:
  eng::Task RedeemCode2(std::string code);
  eng::Task UpdateCoins(int coinAmount);
  float Now() const;
};
