#include "Settlement.h"

#include "config/GameManager.h"
#include "config/PrefKeys.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "config/StaticStrings.h"

namespace wallet {

using backend::CoinAnswer;
using eng::Log;

namespace {
constexpr char kTwoPlayerWin[] = "twoplayerwin";

void LogFailure(const CoinAnswer& r) { Log::Line("Error: " + r.error); }
}  // namespace

long long WinAmountFor(long long win, long long payoutCoins) {
  long long d = win - payoutCoins;
  return d < 0 ? -d : d;
}

bool ApplyWinStatus(const CoinAnswer& r) {
  if (!r.ok() || r.notice != backend::sentence::UserWinStatusUpdate) return false;
  if (!r.totalcoin) {
    Log::Line("totalcoin is not a whole number: " + backend::LogBody(r.totalcoinText));
    return false;
  }
  Log::Line("Won Amount added !");
  eng::prefs().SetInt(PrefKeys::Coins, *r.totalcoin);
  return true;
}

eng::Task JoinFees() {
  int fee = ReadPrefInt(eng::prefs(), PrefKeys::EN);
  Log::Line("Bud amount " + std::to_string(fee));
  auto r = co_await backend::JoinGame(fee);
  // The devices charge as soon as the match starts, while the room service's report of the
  // table may still be on its way to the backend, which then refuses the charge as not seated.
  // That refusal, and no other outcome, is tried again a few times on game time: nothing was
  // charged, and the backend charges a player at most once per table, so a repeat never charges
  // twice. A failed transport is not repeated (the charge may have been taken).
  auto notSeated = [](const CoinAnswer& a) { return a.ok() && a.notice == backend::sentence::NotSeatedAtThisTable; };
  for (int retry = 0; retry < kSeatRetries && notSeated(r); ++retry) {
    Log::Line("Entry charge refused as not seated: again in " + std::to_string(kSeatRetrySeconds) + " s");
    co_await eng::Wait(static_cast<float>(kSeatRetrySeconds));
    r = co_await backend::JoinGame(fee);
  }
  if (r.transportError()) {
    LogFailure(r);
    co_return;
  }
  if (!r.ok() || r.notice != backend::sentence::CoinUpdated) co_return;
  if (!r.totalcoin) {
    Log::Line("totalcoin is not a whole number: " + backend::LogBody(r.totalcoinText));
    co_return;
  }
  Log::Line("Entry Charged !");
  eng::prefs().SetInt(PrefKeys::Coins, *r.totalcoin);
}

eng::Task WinAmount(int win, bool /*status*/, std::string wintype, bool& wonApicalled) {
  wonApicalled = false;
  int payoutCoins = GameManager::Instance().payoutCoins;
  long long winamount = WinAmountFor(win, payoutCoins);
  Log::Line("total win---> " + std::to_string(win));
  Log::Line("winamount--> " + std::to_string(winamount));
  Log::Line("entrycoin--> " + std::to_string(payoutCoins));
  auto r = co_await backend::GameplayStatus(payoutCoins, winamount, std::move(wintype));
  if (r.transportError()) {
    LogFailure(r);
    co_return;
  }
  if (ApplyWinStatus(r)) wonApicalled = true;
}

eng::Reply<CoinAnswer> RedeemCredit(int amount) { return backend::GameplayStatus(0, amount, std::string(kTwoPlayerWin)); }

eng::Reply<CoinAnswer> TransferCredit(int signedAmount) {
  return backend::GameplayStatus(0, signedAmount, std::string(kTwoPlayerWin));
}

eng::Task UpdateCoin(int wincoin) {
  auto r = co_await TransferCredit(wincoin);
  if (r.transportError()) {
    LogFailure(r);
    co_return;
  }
  ApplyWinStatus(r);
}

bool DebugInputsEnabled() { return StaticStrings::DebugInputs(); }

eng::Task DebugCreditKeyK() {
  if (!DebugInputsEnabled()) co_return;
  auto r = co_await backend::GameplayStatus(0, 1000, std::string(kTwoPlayerWin));
  if (r.transportError()) {
    LogFailure(r);
    co_return;
  }
  ApplyWinStatus(r);
}

eng::Task DebugCreditKeyP() {
  if (!DebugInputsEnabled()) co_return;
  int payoutCoins = GameManager::Instance().payoutCoins;
  auto r = co_await backend::GameplayStatus(payoutCoins, WinAmountFor(1000, payoutCoins), std::nullopt);
  if (r.transportError()) {
    LogFailure(r);
    co_return;
  }
  ApplyWinStatus(r);
}

eng::Task DebugCreditMouse() {
  if (!DebugInputsEnabled()) co_return;
  co_await UpdateCoin(5000);
}

}  // namespace wallet
