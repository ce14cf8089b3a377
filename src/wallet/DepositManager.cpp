/*
 * Takes a deposit report from a form, writes it to the realtime database and locks a button for a
 * waiting period. Awake shows the fallback numbers first and replaces them when the settings
 * arrive. Diposit checks the inputs, sends the report and continues in OnSetSucc or
 * GetFailHandler; only success restarts the wait. Update derives the countdown from LastChestOpen,
 * which Awake restores from the preferences, so the wait does not depend on a running timer.
 */
#include "wallet/DepositManager.h"

#include <chrono>
#include <cmath>

#include "backend/Conventions.h"
#include "config/PrefKeys.h"
#include "config/StaticStrings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/RealtimeDatabase.h"
#include "wallet/Amounts.h"

namespace {
constexpr eng::Color kRed{255, 0, 0, 255};
constexpr eng::Color kWhite{255, 255, 255, 255};
// Ticks from 0001-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochTicks = 621355968000000000ull;

std::string InputText(const eng::Handle<eng::ScreenObject>& h) {
  auto* o = h.get();
  return o && o->input() ? o->input()->text : std::string();
}
void Activate(const eng::Handle<eng::ScreenObject>& h, bool on) {
  if (auto* o = h.get()) o->SetActive(on);
}
// A number paid from names one record: it may not reach another place of the database.
bool OneLevel(const std::string& number) { return number.find('/') == std::string::npos && number != "." && number != ".."; }
}  // namespace

nlohmann::ordered_json DepositManager::DisposiInfo::ToJson() const {
  nlohmann::ordered_json j;
  j["PlayerID"] = PlayerID;
  j["BkashNumber"] = BkashNumber;
  j["Amount"] = Amount;
  j["TrsnsactionID"] = TrsnsactionID;
  j["PaymentMethod"] = PaymentMethod;
  return j;
}

uint64_t DepositManager::SystemTicks() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // One tick is 100 nanoseconds, hence the division before the offset to year 1 is added.
  return kUnixEpochTicks + uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

double DepositManager::Remaining(float waitSeconds, uint64_t last, uint64_t now) {
  // 10000 ticks make a millisecond. A last time ahead of now, as after the clock was set back,
  // counts as nothing elapsed, because the unsigned difference would wrap. With a wait of 60 s and
  // a gap of 150000000 ticks, 15000 ms have elapsed and 45 s remain.
  const double elapsedMs = now > last ? double((now - last) / 10000) : 0.0;
  return (double(waitSeconds) * 1000.0 - elapsedMs) / 1000.0;
}

std::string DepositManager::TimerText(double remaining) {
  // Fractions are dropped and only the seconds are padded: 3725.9 becomes 3725 and reads "1h 2m
  // 05s". The value must not be negative, which Update ensures by returning earlier.
  const long long whole = (long long)std::floor(remaining);
  const long long h = whole / 3600, m = (whole % 3600) / 60, s = whole % 60;
  std::string ss = (s < 10 ? "0" : "") + std::to_string(s);
  return std::to_string(h) + "h " + std::to_string(m) + "m " + ss + "s";
}

void DepositManager::Awake() {
  fallbackBkash_ = StaticStrings::Deployment().depositBkashNumber;
  fallbackNagad_ = StaticStrings::Deployment().depositNagadNumber;
  BkashNumber = fallbackBkash_;
  NagadNumber = fallbackNagad_;
  try {
    // stoull throws on text that does not start with a number or is out of range; either case then
    // counts as no earlier deposit.
    LastChestOpen = std::stoull(eng::prefs().GetString(PrefKeys::LastDepositTime, "0"));
  } catch (...) {
    LastChestOpen = 0;
  }
  if (auto* n = Number.get()) n->SetText(BkashNumber);
  auto* db = eng::net::RealtimeDatabase::CurrentOrNull();
  if (!db) {
    eng::Log::Line("deposit report: no database");
    return;
  }
  // A failed read has no handler: the fallback numbers stay shown.
  db->Get("depnumber/settings", [h = handle<DepositManager>()](eng::net::DbResult r) {
    if (auto* d = h.get(); d && r.ok) d->GetOKHandler(r.data);
  });
}

void DepositManager::GetOKHandler(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  for (auto& [key, value] : settings.items()) eng::Log::Line(key + " : " + (value.is_string() ? value.get<std::string>() : value.dump()));
  // A settings object without one of the numbers keeps that fallback.
  auto text = [&](const char* key, std::string& into, const char* pref) {
    // Only a non-empty string is accepted; a JSON number, for example, leaves both the member and
    // the stored preference untouched.
    if (settings.contains(key) && settings[key].is_string() && !settings[key].get<std::string>().empty()) {
      into = settings[key].get<std::string>();
      eng::prefs().SetString(pref, into);
    }
  };
  text("BkashNumber", BkashNumber, PrefKeys::BkashNumber);
  text("NagadNumber", NagadNumber, PrefKeys::NagadNumber);
  if (auto* n = Number.get()) n->SetText(BkashNumber);
}

void DepositManager::IsShowingBkash(bool on) {
  // Turning a switch off is ignored, so only the method being chosen writes its number.
  if (!on) return;
  if (auto* n = Number.get()) n->SetText(BkashNumber.empty() ? fallbackBkash_ : BkashNumber);
}

void DepositManager::IsShowingNagad(bool on) {
  if (!on) return;
  if (auto* n = Number.get()) n->SetText(NagadNumber.empty() ? fallbackNagad_ : NagadNumber);
}

void DepositManager::CopyCode() {
  auto* n = Number.get();
  // Copies whatever Number shows at this moment, so the clipboard matches the screen; with no text
  // there it receives an empty string.
  engine().device().CopyToClipboard(n && n->text() ? n->text()->text : std::string());
}

void DepositManager::Update() {
  const double remaining = Remaining(TimeNeedToUnlockEachInSecond, LastChestOpen, Now());
  auto* b = AdButton.get();
  auto* t = timmerText.get();
  // Exactly zero still counts as waiting: the label reads "0h 0m 00s", and the button is enabled
  // once the value turns negative.
  if (remaining < 0) {
    if (t && (!t->text() || !t->text()->text.empty())) t->SetText("");
    if (b && b->button()) b->button()->interactable = true;
    return;
  }
  if (b && b->button()) b->button()->interactable = false;
  if (t) {
    std::string text = TimerText(remaining);
    // The countdown text changes once a second, so the comparison avoids setting the same text
    // again on every frame.
    if (!t->text() || t->text()->text != text) t->SetText(text);
  }
}

void DepositManager::Tint(const eng::Handle<eng::ScreenObject>& h, bool red) {
  if (auto* o = h.get())
    if (o->picture()) o->picture()->color = red ? kRed : kWhite;
}

void DepositManager::Hint(const std::string& text) {
  if (auto* o = amountHint.get()) o->SetText(text);
}

void DepositManager::Diposit() {
  const std::string number = InputText(EnterBkashNumber), amount = InputText(EnterAmmount),
                    trx = InputText(TrsnsactionID);
  auto refuse = [&](const eng::Handle<eng::ScreenObject>& which, const std::string& hint) {
    // The failing field is recognised by its address, so which must refer to one of these three
    // members and not to a copy. The other two are turned white, which clears the mark of an
    // earlier attempt.
    for (auto* h : {&EnterBkashNumber, &EnterAmmount, &TrsnsactionID}) Tint(*h, h == &which);
    Hint(hint);
  };
  // The checks stop at the first failure. Empty fields come before the number and range tests, so
  // those two messages appear only when all three fields are filled.
  if (number.empty() || !OneLevel(number)) return refuse(EnterBkashNumber, "");
  if (amount.empty()) return refuse(EnterAmmount, "");
  if (trx.empty()) return refuse(TrsnsactionID, "");
  auto value = wallet::TypedAmount(amount);
  if (!value) return refuse(EnterAmmount, wallet::kWholeAmountMessage);
  if (*value > MaxCoin || *value < MinCoin)
    return refuse(EnterAmmount, "Amount must be from " + std::to_string(MinCoin) + " to " + std::to_string(MaxCoin));
  for (auto* h : {&EnterBkashNumber, &EnterAmmount, &TrsnsactionID}) Tint(*h, false);
  Hint("");
  auto* toggle = BkashToggle.get();
  // The amount is stored from the parsed value, so a typed "007" is sent as "7". If the toggle is
  // missing, the method is recorded as "Nagad".
  disposiInfo = {backend::PlayerId(), number, std::to_string(*value), trx,
                 toggle && toggle->toggle() && toggle->toggle()->isOn ? "Bkash" : "Nagad"};
  auto* db = eng::net::RealtimeDatabase::CurrentOrNull();
  // This path ends before Loading is shown and before any request is made.
  if (!db) return GetFailHandler("Database unavailable");
  Activate(Loading, true);
  // The number becomes part of the path, which is why OneLevel was checked first: "a/b" would
  // address a deeper record. The conversion to nlohmann::json sorts the keys, so the order set in
  // ToJson does not reach the request.
  db->Put("Deposit/" + number, nlohmann::json(disposiInfo.ToJson()), [h = handle<DepositManager>()](eng::net::DbResult r) {
    auto* d = h.get();
    if (!d) return;
    if (r.ok)
      d->OnSetSucc();
    else
      d->GetFailHandler(r.error);
  });
}

void DepositManager::OnSetSucc() {
  Activate(Loading, false);
  Activate(DepositPanel, false);
  Activate(Success, true);
  // Called on this path only, so a failed write leaves the earlier deposit time in force.
  ResetTime();
}

// Uses the same Success panel as OnSetSucc, with the error written to SuccessText.
void DepositManager::GetFailHandler(const std::string& error) {
  Activate(Loading, false);
  Activate(DepositPanel, false);
  Activate(Success, true);
  if (auto* t = SuccessText.get()) t->SetText(error);
}

void DepositManager::ResetTime() {
  LastChestOpen = Now();
  // Stored as decimal text, the form Awake parses; the tick count is far beyond the range of an
  // int preference.
  eng::prefs().SetString(PrefKeys::LastDepositTime, std::to_string(LastChestOpen));
}
