// Read-mostly records: the match history the client reports, the payment history (withdrawal
// requests and deposits) and the leaderboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Config.h"
#include "Database.h"

namespace korvala {

struct MatchRecord {
  std::string playerId, status, bidAmount, winAmount, lossAmount, seatLimit, oppo1, oppo2, oppo3;
};

struct WithdrawalLine {
  std::int64_t amount;
  std::string accountNumber;
  int status;  // 0 pending, 1 paid, 2 rejected
};

struct DepositLine {
  std::int64_t amount;
  std::string txnId;
  std::string status;  // "Pending", "Success", "Rejected"
  std::int64_t createdAt;
};

struct PaymentHistory {
  bool knownPlayer = false;
  std::vector<WithdrawalLine> withdrawals;
  std::vector<DepositLine> deposits;
};

struct LeaderboardLine {
  std::string username;
  std::int64_t winnings;  // coins won at tables over all time
  std::optional<std::string> photo;
};

class HistoryService {
 public:
  HistoryService(Database& db, const ServerConfig& config) : db_(db), config_(config) {}

  // kNotSeated: a record of a fee while table checks are on, from a player whose current table
  // has another fee or whose record of that table was kept already.
  enum class Outcome { kRecorded, kUnknownPlayer, kInvalid, kNotSeated };
  Outcome RecordMatch(const MatchRecord& record);

  PaymentHistory Payments(const std::string& playerId);

  // Players ranked by their winnings, banned players left out.
  std::vector<LeaderboardLine> Leaderboard();

 private:
  Database& db_;
  const ServerConfig& config_;
};

}  // namespace korvala
