// The wallet: entry charges, credits, withdrawals, deposit reports, payment-page orders, redeem
// grants and the operator's decisions. Every balance change is one write transaction that
// checks, changes the balance and records the change in the ledger, or changes nothing.
//
// Balance parts (see Store.h): charges and debits take non-withdrawable coins first, then
// winnings. Match prizes go to the winnings; everything else (bonuses, deposits, payments,
// redeemed codes, received transfers) to the non-withdrawable part.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Config.h"
#include "Database.h"
#include "Store.h"

namespace korvala {

enum class WalletOutcome {
  kDone,
  kUnknownPlayer,
  kBanned,
  kInvalid,       // a value that is not what the request must carry
  kShortBalance,  // the balance (or the winnings, for a withdrawal) does not cover the amount
  kNotAllowed,    // a credit that nothing backs (checked credits)
  kAlreadyRequested,
  kBelowMinimum,
  kInvalidMethod,
  kDuplicate,  // a transaction id seen before
  kNotSeated,  // an entry charge of a fee the player's table does not have, or charged already
};

struct BalanceResult {
  WalletOutcome outcome;
  std::int64_t total = 0;  // the whole balance after the call (also on refusals, when known)
  std::int64_t winnings = 0;
};

struct WithdrawRequest {
  std::string playerId, method, amount, ifsc, upiId, paytmId, accountNumber, bankName;
};

class WalletService {
 public:
  WalletService(Database& db, const ServerConfig& config) : db_(db), config_(config) {}

  // Charges the entry fee of a table; a fee of 0 charges nothing and succeeds.
  BalanceResult Join(const std::string& playerId, const std::string& bidAmount);

  // The credit call: `entry` + `win` coins. A negative `win` with entry 0 is a transfer debit.
  // `winType` is empty when the caller omitted the field. A zero-entry credit of a transfer uses
  // a grant bound to this player by the transfer's "Received" record (see RealtimeDb), the one
  // of the record with the time key `transferKey` when the caller names it.
  BalanceResult Credit(const std::string& playerId, const std::string& entry, const std::string& win,
                       const std::string& status, const std::optional<std::string>& winType,
                       const std::optional<std::string>& transferKey = std::nullopt);

  // The same two, answered on the writer thread once the change is on disk (or failed: the
  // error is set and the result is not to be used).
  using Answer = std::function<void(const BalanceResult&, std::exception_ptr)>;
  void JoinAsync(const std::string& playerId, const std::string& bidAmount, Answer answer);
  void CreditAsync(const std::string& playerId, const std::string& entry, const std::string& win,
                   const std::string& status, const std::optional<std::string>& winType, Answer answer,
                   const std::optional<std::string>& transferKey = std::nullopt);

  BalanceResult Withdraw(const WithdrawRequest& request);

  // A deposit reported from the app: recorded as pending until the operator approves it.
  WalletOutcome ReportDeposit(const std::string& playerId, const std::string& amount, const std::string& number,
                              const std::string& txnId, const std::string& method);

  // Payment page orders. Open returns the order id (empty with the reason on refusal).
  struct Order {
    WalletOutcome outcome;
    std::string orderId{};
    std::int64_t amount = 0;
  };
  Order OpenPaymentOrder(const std::string& playerId, const std::string& amount);
  // Pays an open order once: credits its amount and records the payment. A paid order answers
  // kDuplicate, a cancelled or unknown one kInvalid; neither changes anything.
  WalletOutcome PayOrder(const std::string& orderId);
  WalletOutcome CancelOrder(const std::string& orderId);

  // A redeemed code: the player may now credit `amount` coins with a zero-entry credit.
  // Called inside the redeem service's transaction.
  static void GrantRedeem(WriteTx& tx, std::int64_t playerRow, std::int64_t amount);

  // Gives back to their senders the transfer debits that no "Received" record bound within
  // `transferBindSeconds`, each with the coins as they were taken (winnings as winnings); a
  // record written later finds its debit gone and is refused. Returns how many were given back.
  int ReturnUnboundTransfers(std::int64_t now);

  // Operator decisions.
  WalletOutcome DecideDeposit(const std::string& txnId, bool approve);
  WalletOutcome DecideWithdrawal(std::int64_t withdrawalId, bool paid);

 private:
  BalanceResult JoinIn(WriteTx& tx, const std::string& playerId, const std::string& bidAmount);
  BalanceResult CreditIn(WriteTx& tx, const std::string& playerId, const std::string& entry, const std::string& win,
                         const std::string& status, const std::optional<std::string>& winType,
                         const std::optional<std::string>& transferKey);
  // The table a match win of `fee` paying `credit` settles (see ServerConfig::tableChecks).
  std::optional<std::int64_t> WinnableTable(WriteTx& tx, std::int64_t playerRow, std::int64_t fee,
                                            std::int64_t credit) const;
  // The most the client's prize rule can pay for a fee, as entry + win.
  std::int64_t MaxPrizeCredit(std::int64_t fee, const std::optional<std::string>& winType) const;

  Database& db_;
  const ServerConfig& config_;
};

}  // namespace korvala
