// The deposit report written to the realtime database: the player sends money by bKash or Nagad
// to the receiving number shown (from "depnumber"/"settings"), then reports the amount, the
// number paid from and the transaction id as one record at "Deposit"/<number paid from>. After a
// report the form waits TimeNeedToUnlockEachInSecond seconds before the next, across restarts (the
// time of the last report is kept in "LastDepositTime").
//
// Times are in 100-nanosecond ticks counted from 0001-01-01 (the form of "LastDepositTime").
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ScreenObject.h"

class DepositManager : public eng::Behaviour {
 public:
  struct DisposiInfo {
    std::string PlayerID, BkashNumber, Amount, TrsnsactionID, PaymentMethod;
    // The record as written: the fields in this order, all texts.
    nlohmann::ordered_json ToJson() const;
  };
  DisposiInfo disposiInfo;

  // --- scene values ---------------------------------------------------------------------------
  eng::Handle<eng::ScreenObject> Number;  // shows the receiving number
  eng::Handle<eng::ScreenObject> BkashToggle;
  eng::Handle<eng::ScreenObject> AdButton;  // the submit button
  eng::Handle<eng::ScreenObject> EnterBkashNumber, EnterAmmount, TrsnsactionID;  // inputs
  eng::Handle<eng::ScreenObject> Loading, Success, SuccessText, DepositPanel;
  eng::Handle<eng::ScreenObject> timmerText;
  eng::Handle<eng::ScreenObject> amountHint;  // says why an amount was refused
  float TimeNeedToUnlockEachInSecond = 600;
  uint64_t LastChestOpen = 0;
  int MinCoin = 100, MaxCoin = 5000;
  // The clock, in ticks (the system clock unless a test sets one).
  std::function<uint64_t()> nowTicks;

  // The receiving numbers of the database, the fallbacks until they arrive.
  std::string BkashNumber, NagadNumber;

  void Awake() override;
  void Update() override;

  void IsShowingBkash(bool on);
  void IsShowingNagad(bool on);
  void Diposit();
  void CopyCode();
  void ResetTime();

  // The database's answers.
  void GetOKHandler(const nlohmann::json& settings);
  void GetFailHandler(const std::string& error);
  void OnSetSucc();
  void UpdateOKHandler() {}

  // Seconds left of the wait after a report at `last` (ticks), seen at `now`; a clock that went
  // back counts as no time passed.
  static double Remaining(float waitSeconds, uint64_t last, uint64_t now);
  // "H" + "h " + "M" + "m " + "SS" + "s" for a remaining time that is not negative.
  static std::string TimerText(double remainingSeconds);
  static uint64_t SystemTicks();
  static constexpr uint64_t kTicksPerSecond = 10'000'000;

 private:
  uint64_t Now() const { return nowTicks ? nowTicks() : SystemTicks(); }
  void Tint(const eng::Handle<eng::ScreenObject>& h, bool red);
  void Hint(const std::string& text);
  std::string fallbackBkash_, fallbackNagad_;
};
