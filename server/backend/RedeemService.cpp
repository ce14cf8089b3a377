/*
 * Accepts a redeem code once. Format, player and attempt counts are checked first, then the code
 * is looked up in the config, and only a known code opens a transaction, which records the use and
 * grants the credit together. Attempts are counted in memory under a mutex.
 */
#include "RedeemService.h"

#include "Store.h"
#include "Values.h"
#include "Wallet.h"

namespace korvala {

bool RedeemService::Allow(const std::string& key) {
  // A sliding window per user id keeps codes from being guessed by trying many.
  using clock = std::chrono::steady_clock;
  auto now = clock::now();
  std::lock_guard<std::mutex> lock(attemptsMutex_);
  if (attempts_.size() > 100000) attempts_.clear();
  auto& times = attempts_[key];
  while (!times.empty() && now - times.front() > std::chrono::seconds(60)) times.pop_front();
  if (static_cast<int>(times.size()) >= config_.redeem.maxAttemptsPerMinute) return false;
  times.push_back(now);
  return true;
}

RedeemService::Result RedeemService::Redeem(const std::string& code, const std::string& userId) {
  using O = Result::Outcome;
  if (!IsPlayerId(userId)) return {O::kUnknownUser};
  {
    Connection conn = db_.Acquire();
    auto player = FindPlayerById(conn, userId);
    if (!player || player->banned) return {O::kUnknownUser};
  }
  bool allowed = Allow("player|" + userId);
  // Allow stands left of &&, so the code's attempt is counted even when the player is already over
  // the limit.
  if (!code.empty()) allowed = Allow("code|" + code) && allowed;
  if (!allowed) return {O::kTooManyAttempts};
  if (code.empty()) return {O::kEmptyCode};
  auto it = config_.redeem.codes.find(code);
  if (it == config_.redeem.codes.end()) return {O::kUnknownCode};

  return db_.Write([&](WriteTx& tx) -> RedeemService::Result {
    // Checked again, because a ban may have arrived since the first look.
    auto player = FindPlayerById(tx.conn(), userId);
    if (!player || player->banned) return {O::kUnknownUser};
    // Check and insert share one transaction, so no other use can slip between them.
    if (tx.Prepare("SELECT 1 FROM redeem_uses WHERE code = ?1").Bind(1, code).Step()) return {O::kUsedCode};
    tx.Prepare("INSERT INTO redeem_uses(code, player, amount, created_at) VALUES (?1, ?2, ?3, ?4)")
        .BindAll(code, player->rowid, it->second, NowSeconds())
        .Run();
    WalletService::GrantRedeem(tx, player->rowid, it->second);
    tx.Commit();
    return {O::kAccepted, it->second};
  });
}

}  // namespace korvala
