/*
 * Runs the redeem dialog from the click to the credited coins. A click passes the rate limit and
 * the empty check, RedeemCode2 has the code checked by the service, and on success UpdateCoins
 * asks the backend for the credit and stores the new balance through ApplyWinStatus. Every outcome
 * is written to errorText, where errors clear themselves after five seconds.
 */
#include "wallet/RedeemCode.h"

#include "backend/Conventions.h"
#include "backend/OutsideServices.h"
#include "backend/Sentences.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "wallet/Settlement.h"

namespace {
constexpr eng::Color kRed{255, 0, 0, 255};
constexpr eng::Color kGreen{0, 255, 0, 255};
}  // namespace

float RedeemCode::Now() const { return float(engine().time()); }

void RedeemCode::Awake() {
  addCoinsApiUrl = backend::Address("api/gameplay/status");
  if (redeemApiUrl.empty()) redeemApiUrl = backend::RedeemUrl();
  // The listeners hold a handle instead of this, so a click after the component is gone does
  // nothing.
  if (auto* b = redeemButton.get())
    if (b->button()) b->button()->AddListener([h = handle<RedeemCode>()] {
        if (auto* r = h.get()) r->OnRedeemButtonClick();
      });
  if (auto* b = buyButton.get())
    if (b->button()) b->button()->AddListener([h = handle<RedeemCode>()] {
        if (auto* r = h.get()) r->OnBuyBtnClick();
      });
  if (auto* t = errorText.get()) t->SetText("");
}

void RedeemCode::OEnable() {
  if (auto* t = errorText.get()) t->SetText("");
  if (auto* i = redeemCodeInput.get()) i->SetInputText("");
  if (auto* b = redeemButton.get())
    if (b->button()) b->button()->interactable = true;
}

// Drops the tries older than the window, then counts the rest. With tries at 0, 10 and 20 seconds,
// one at 50 is refused, while at 61 the first has expired and the new one passes. A try exactly 60
// seconds old still counts.
bool RedeemCode::CanMakeRequest() {
  const float now = Now();
  const size_t before = requestTimestamps.size();
  std::erase_if(requestTimestamps, [now](float t) { return now - t > REQUEST_WINDOW; });
  if (before > 2 && requestTimestamps.size() <= 2)
    if (auto* t = errorText.get()) t->SetText("");
  return requestTimestamps.size() < size_t(MAX_REQUESTS);
}

void RedeemCode::OnRedeemButtonClick() {
  if (!CanMakeRequest()) return ShowError("Too many requests. Please try again later.");
  // Counted before the input is read, so a click with an empty field uses up a try as well.
  requestTimestamps.push_back(Now());
  auto* in = redeemCodeInput.get();
  std::string code = in && in->input() ? in->input()->text : std::string();
  if (code.empty()) return ShowError("Please enter a redeem code");
  // Stays off while the request runs, so one code is not sent twice; RedeemCode2 turns it on again
  // as soon as the reply is in, whatever the outcome.
  if (auto* b = redeemButton.get())
    if (b->button()) b->button()->interactable = false;
  if (auto* t = errorText.get()) t->SetText("");
  StartTask(RedeemCode2(std::move(code)));
}

void RedeemCode::OnBuyBtnClick() { engine().device().OpenURL(shop_url); }

void RedeemCode::ShowError(const std::string& text) {
  auto* t = errorText.get();
  if (!t) return;
  t->SetText(text);
  if (t->text()) t->text()->color = kRed;
  // Without this the timer of an earlier message would wipe the new one too soon.
  CancelInvoke("clearError");
  Invoke("clearError", 5.0f, [h = errorText] {
    if (auto* o = h.get()) o->SetText("");
  });
}

void RedeemCode::ShowSuccess(const std::string& text) {
  auto* t = errorText.get();
  if (!t) return;
  // Cancels the pending clear and sets no new one, so the success text stays until something else
  // replaces it.
  CancelInvoke("clearError");
  t->SetText(text);
  if (t->text()) t->text()->color = kGreen;
}

void RedeemCode::TestAddMoney() {
  if (!wallet::DebugInputsEnabled()) return;
  StartTask(UpdateCoins(100));
}

eng::Task RedeemCode::RedeemCode2(std::string code) {
  auto r = co_await backend::Redeem(code);
  if (auto* b = redeemButton.get())
    if (b->button()) b->button()->interactable = true;
  if (r.transportError()) {
    ShowError("Error: " + r.error);
    co_return;
  }
  eng::Log::Line("Redeem response: " + r.body);
  if (!r.ok()) {
    ShowError("Error: Unknown error occurred");
    co_return;
  }
  if (r.status == backend::sentence::RedeemSuccess) {
    StartTask(UpdateCoins(r.amount));
    // The dialog closes by itself; the credit's outcome still lands in its text.
    Invoke("closeDialog", 2.0f, [h = redeemDialog] {
      if (auto* d = h.get()) d->SetActive(false);
    });
    co_return;
  }
  ShowError("Error: " + r.message.value_or("Unknown error occurred"));
}

eng::Task RedeemCode::UpdateCoins(int coinAmount) {
  eng::Log::Line("Updating coins: " + std::to_string(coinAmount) + " for player: " + backend::PlayerId());
  auto r = co_await wallet::RedeemCredit(coinAmount);
  eng::Log::Line("Coin update response: " + r.body);
  if (r.transportError()) {
    ShowError("Error updating coins: " + r.error);
    co_return;
  }
  // True only once the new total is stored in "Coins", so success is never shown for an
  // unconfirmed credit.
  if (wallet::ApplyWinStatus(r)) {
    ShowSuccess("Redeem successful! " + std::to_string(coinAmount) + " coins added.");
    co_return;
  }
  ShowError("Failed to update coins. Server response: " + r.body);
}
