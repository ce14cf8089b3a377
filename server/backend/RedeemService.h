// The redeem service's local counterpart: single-use codes from the config. Accepting a code
// credits nothing by itself; it tells the client the amount, and the client credits it through
// the backend's credit call, which the accepted code authorises once (see WalletService).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "Config.h"
#include "Database.h"

namespace korvala {

class RedeemService {
 public:
  RedeemService(Database& db, const ServerConfig& config) : db_(db), config_(config) {}

  struct Result {
    enum class Outcome { kAccepted, kEmptyCode, kUnknownCode, kUsedCode, kUnknownUser, kTooManyAttempts } outcome;
    std::int64_t amount = 0;
  };
  // Tries are counted per player and per code (successes and refusals alike; the handler counts
  // them per address too); a code's worth is told only to a real, unbanned player.
  Result Redeem(const std::string& code, const std::string& userId);

 private:
  bool Allow(const std::string& key);

  Database& db_;
  const ServerConfig& config_;
  std::mutex attemptsMutex_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> attempts_;
};

}  // namespace korvala
