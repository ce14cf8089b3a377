/*
 * Moves players' coins inside database write transactions and keeps the rows that justify each
 * move. A balance is the sum of two columns, deposit coins and winnings, and a change to either is
 * paired with a ledger line. JoinIn charges a fee and leaves an open entry, which CreditIn settles
 * when the win is reported. Transfers, withdrawals, reported deposits and payment orders are rows
 * that wait in an open state until a later call completes, returns or refuses them. A path that
 * changes something ends with tx.Commit(), and the new balance is read before that.
 */
#include "Wallet.h"

#include <algorithm>
#include <cstdlib>

#include "Tables.h"
#include "Values.h"

namespace korvala {

namespace {

// Limit in bytes for account numbers, bank names, IFSC texts and transaction ids.
constexpr size_t kMaxAccountText = 64;

// Takes `amount` from a player inside the transaction: non-withdrawable coins first, then
// winnings. The caller has checked that the balance covers it. Returns the part taken from the
// winnings.
std::int64_t Debit(WriteTx& tx, const PlayerRow& p, std::int64_t amount, const std::string& reason) {
  // With 30 deposit coins and an amount of 50, 30 come from the deposit coins and 20 from the
  // winnings. The winnings stay at zero or above only because the amount is within the balance.
  std::int64_t fromDeposit = std::min(p.depositCoin, amount);
  std::int64_t fromWin = amount - fromDeposit;
  tx.Prepare("UPDATE players SET deposit_coin = deposit_coin - ?1, win_coin = win_coin - ?2 WHERE id = ?3")
      .BindAll(fromDeposit, fromWin, p.rowid)
      .Run();
  // The ledger takes signed changes, so a debit is written with both parts negated.
  RecordLedger(tx.conn(), p.rowid, -fromDeposit, -fromWin, reason);
  return fromWin;
}

// Adds to both kinds of coins in one statement and writes one ledger line for the pair. It neither
// checks the player nor commits; both are left to the caller.
void AddCoins(WriteTx& tx, std::int64_t playerRow, std::int64_t deposit, std::int64_t win, const std::string& reason) {
  tx.Prepare("UPDATE players SET deposit_coin = deposit_coin + ?1, win_coin = win_coin + ?2 WHERE id = ?3")
      .BindAll(deposit, win, playerRow)
      .Run();
  RecordLedger(tx.conn(), playerRow, deposit, win, reason);
}

// Reads the balance back within the same transaction, so it includes the updates just made. The
// result holds the sum of both columns first and the winnings alone second.
BalanceResult Totals(WriteTx& tx, std::int64_t playerRow, WalletOutcome outcome) {
  Statement s = tx.Prepare("SELECT deposit_coin, win_coin FROM players WHERE id = ?1");
  s.Bind(1, playerRow);
  if (!s.Step()) return {WalletOutcome::kUnknownPlayer};
  return {outcome, s.Int(0) + s.Int(1), s.Int(1)};
}

// Finds the player for a money call; refusals carry the balance when the player is known.
std::optional<PlayerRow> Payer(WriteTx& tx, const std::string& playerId, BalanceResult& refusal) {
  // The form of the id is checked first, so malformed text never reaches the query.
  if (!IsPlayerId(playerId)) {
    refusal = {WalletOutcome::kUnknownPlayer};
    return std::nullopt;
  }
  auto p = FindPlayerById(tx.conn(), playerId);
  if (!p) {
    refusal = {WalletOutcome::kUnknownPlayer};
    return std::nullopt;
  }
  if (p->banned) {
    refusal = {WalletOutcome::kBanned, p->Balance(), p->winCoin};
    return std::nullopt;
  }
  return p;
}

// The grant a zero-entry credit of `amount` uses: a redeemed code of the player, else a transfer
// bound to the player by its "Received" record (the record with `transferKey`, when named). A
// transfer debit not yet bound to a recipient backs no one's credit.
std::optional<std::int64_t> ZeroEntryGrant(WriteTx& tx, std::int64_t playerRow, std::int64_t amount,
                                           const std::optional<std::string>& transferKey) {
  // A named key is matched exactly, with the same amount and player. When it finds nothing the
  // credit is refused, with no fallback to a redeemed code or another transfer.
  if (transferKey) {
    Statement s = tx.Prepare(
        "SELECT id FROM credit_grants WHERE used = 0 AND amount = ?1 AND kind = 'transfer' AND player = ?2 AND "
        "record_key = ?3 LIMIT 1");
    s.BindAll(amount, playerRow, *transferKey);
    if (s.Step()) return s.Int(0);
    return std::nullopt;
  }
  // The comparison kind = 'redeem' yields 1 or 0, so descending order puts redeemed codes before
  // transfers, and the lowest id comes first within each kind. An unbound transfer has a NULL
  // player, which never equals ?2.
  Statement s = tx.Prepare(
      "SELECT id FROM credit_grants WHERE used = 0 AND amount = ?1 AND player = ?2 AND kind IN ('redeem', 'transfer') "
      "ORDER BY kind = 'redeem' DESC, id LIMIT 1");
  s.BindAll(amount, playerRow);
  if (s.Step()) return s.Int(0);
  return std::nullopt;
}

// The win types a credit may name. "Private" is accepted but raises neither the two-player nor the
// four-player win counter in CreditIn.
bool IsWinType(const std::string& t) {
  return t == "twoplayerwin" || t == "fourplayerwin" || t == "Private";
}

}  // namespace

BalanceResult WalletService::Join(const std::string& playerId, const std::string& bidAmount) {
  return db_.Write([&](WriteTx& tx) { return JoinIn(tx, playerId, bidAmount); });
}

void WalletService::JoinAsync(const std::string& playerId, const std::string& bidAmount, Answer answer) {
  // Shared by the change and the completion, since both need it after this function has returned.
  // It starts as kInvalid so that the answer has a defined result to pass on even when an
  // exception kept the change from setting one.
  auto result = std::make_shared<BalanceResult>(BalanceResult{WalletOutcome::kInvalid});
  // Rerunnable: the change only touches the database, sets its result again on each run, and a
  // refusal returns before it writes anything.
  db_.Submit([this, result, playerId, bidAmount](WriteTx& tx) { *result = JoinIn(tx, playerId, bidAmount); },
             [result, answer = std::move(answer)](std::exception_ptr e) { answer(*result, e); },
             /*rerunnable=*/true);
}

// Charges an entry fee. The checks run from the player through the amount and the table to the
// balance, and all of them come before the first write. The entry, the charge, the open entry and
// the ledger line then commit together, so a fee is never taken without the entry that a later win
// settles.
BalanceResult WalletService::JoinIn(WriteTx& tx, const std::string& playerId, const std::string& bidAmount) {
  {
    // The hottest money call reads only the four columns it needs.
    if (!IsPlayerId(playerId)) return {WalletOutcome::kUnknownPlayer};
    Statement find = tx.Prepare(
        "SELECT id, deposit_coin, win_coin, banned, table_fee, table_state FROM players WHERE player_id = ?1");
    find.Bind(1, playerId);
    if (!find.Step()) return {WalletOutcome::kUnknownPlayer};
    // Holds the three columns under PlayerRow's field names, so the code below reads as it would
    // with a full row.
    struct {
      std::int64_t rowid, depositCoin, winCoin;
      std::int64_t Balance() const { return depositCoin + winCoin; }
    } row{find.Int(0), find.Int(1), find.Int(2)}, *p = &row;
    bool banned = find.Int(3) != 0;
    if (banned) return {WalletOutcome::kBanned, p->Balance(), p->winCoin};
    auto fee = ParseAmount(bidAmount, config_.maxAmount);
    if (!fee) return {WalletOutcome::kInvalid, p->Balance(), p->winCoin};
    // A free game succeeds without an entry row, a games_played count or a look at the table.
    if (*fee == 0) return {WalletOutcome::kDone, p->Balance(), p->winCoin};
    // Bound to the table: the fee of the player's current table, charged once, not after leaving.
    std::int64_t tableState = find.Int(5);
    // A NULL table_fee means there is no current table to charge for. Either bit refuses as well:
    // after a successful charge kCharged is set, so a second join at the same table gets
    // kNotSeated and is not charged again.
    if (config_.tableChecks &&
        (find.IsNull(4) || find.Int(4) != *fee || (tableState & (seat::kCharged | seat::kLeft)) != 0))
      return {WalletOutcome::kNotSeated, p->Balance(), p->winCoin};
    if (p->Balance() < *fee) return {WalletOutcome::kShortBalance, p->Balance(), p->winCoin};
    // With the table checks off this is 0, and OR-ing it in below leaves table_state as it was.
    std::int64_t chargedBit = config_.tableChecks ? seat::kCharged : 0;

    // The entry is appended first, so that the one statement that takes the fee (non-withdrawable
    // coins first), counts the game and answers the new balance also names it as the player's
    // open entry; its ledger line follows.
    std::int64_t fromDeposit = std::min(p->depositCoin, *fee);
    // With 80 deposit coins, 50 winnings and a fee of 100, the charge takes 80 and 20 and leaves a
    // balance of 30, all of it winnings.
    std::int64_t fromWin = *fee - fromDeposit;
    tx.Prepare("INSERT INTO entries(player, amount, created_at) VALUES (?1, ?2, ?3)")
        .BindAll(p->rowid, *fee, NowSeconds())
        .Run();
    // Read straight after the insert, because the next insert on this connection would replace the
    // value.
    std::int64_t entryRow = sqlite3_last_insert_rowid(tx.conn().raw());
    Statement charge = tx.Prepare(
        "UPDATE players SET deposit_coin = deposit_coin - ?1, win_coin = win_coin - ?2, games_played = games_played + 1, "
        "open_entry = ?4, table_state = table_state | ?5 WHERE id = ?3 RETURNING deposit_coin, win_coin");
    charge.BindAll(fromDeposit, fromWin, p->rowid, entryRow, chargedBit);
    if (!charge.Step()) return {WalletOutcome::kUnknownPlayer};
    // RETURNING gives the columns as they are after the update, so the answer needs no second
    // query.
    BalanceResult result{WalletOutcome::kDone, charge.Int(0) + charge.Int(1), charge.Int(1)};
    charge.Run();
    RecordLedger(tx.conn(), p->rowid, -fromDeposit, -fromWin, "entry fee");
    tx.Commit();
    return result;
  }
}

// Gives the row id of the table this player may win now, or nothing. It only reads; CreditIn marks
// the table as won in the same transaction, so two reports cannot both pass.
std::optional<std::int64_t> WalletService::WinnableTable(WriteTx& tx, std::int64_t playerRow, std::int64_t fee,
                                                         std::int64_t credit) const {
  // The player's current table: of this fee, charged there, not left; the table not won yet and
  // not closed by its age; the credit no more than that table's first prize. The first such
  // report of a table is its win (no one else can tell the backend who won).
  Statement s = tx.Prepare(
      "SELECT t.id, t.fee, t.seats, t.won_by, t.created_at, p.table_state FROM players p "
      "JOIN match_tables t ON t.id = p.table_id WHERE p.id = ?1");
  s.Bind(1, playerRow);
  // No row comes back when the player has no current table or its record does not exist.
  if (!s.Step()) return std::nullopt;
  std::int64_t state = s.Int(5);
  // kCharged must be set and kLeft clear, so a state of 1 passes while 0 and 3 fail. kRecorded has
  // no say: 5 passes too, and the win may arrive after the match record.
  if (s.Int(1) != fee || (state & seat::kCharged) == 0 || (state & seat::kLeft) != 0) return std::nullopt;
  // won_by holds the winner's player row id, and 0 stands for a table nobody has won.
  if (s.Int(3) != 0) return std::nullopt;
  // The age counts from the table's creation, and a report at exactly tableSeconds is still
  // accepted.
  if (NowSeconds() - s.Int(4) > config_.tableSeconds) return std::nullopt;
  // Uses the number of seats recorded for the table, which is a tighter bound than MaxPrizeCredit,
  // where the seat count is not known.
  if (credit > TableService::PrizeCredit(fee, static_cast<int>(s.Int(2)), config_.commissionPercent))
    return std::nullopt;
  return s.Int(0);
}

// Gives the largest credit that a win of this fee can carry. For a fee of 100 and a commission of
// 10, p is 90: two prizes make 180 and three make 270, so "twoplayerwin" allows 180 and any other
// type, or none, allows 270.
std::int64_t WalletService::MaxPrizeCredit(std::int64_t fee, const std::optional<std::string>& winType) const {
  // The client's prizes: with pct = 100 - commission and p = fee * pct / 100, a four-seat match
  // pays 3p, a two- or three-seat match 2p, any other count the fee. It reports entry = fee and
  // win = |prize - fee|, so the credit is fee + |prize - fee|.
  std::int64_t pct = 100 - config_.commissionPercent;
  // Whole-number division rounds down: a fee of 5 at 90 percent gives 4.
  std::int64_t p = fee * pct / 100;
  // A prize below the fee still raises the credit. At a commission of 60, a fee of 100 gives 2p =
  // 80 and a credit of 100 + 20 = 120.
  auto credit = [&](std::int64_t prize) { return fee + (prize > fee ? prize - fee : fee - prize); };
  std::int64_t best = std::max(credit(2 * p), credit(fee));
  // Without a type the seat count is open, so the four-seat prize has to be allowed.
  if (!winType || *winType != "twoplayerwin") best = std::max(best, credit(3 * p));
  return best;
}

BalanceResult WalletService::Credit(const std::string& playerId, const std::string& entryText,
                                    const std::string& winText, const std::string& status,
                                    const std::optional<std::string>& winType,
                                    const std::optional<std::string>& transferKey) {
  return db_.Write([&](WriteTx& tx) { return CreditIn(tx, playerId, entryText, winText, status, winType, transferKey); });
}

// The texts are captured by value, so the change does not depend on the caller's strings living
// on.
void WalletService::CreditAsync(const std::string& playerId, const std::string& entryText, const std::string& winText,
                                const std::string& status, const std::optional<std::string>& winType, Answer answer,
                                const std::optional<std::string>& transferKey) {
  auto result = std::make_shared<BalanceResult>(BalanceResult{WalletOutcome::kInvalid});
  db_.Submit([this, result, playerId, entryText, winText, status, winType,
              transferKey](WriteTx& tx) { *result = CreditIn(tx, playerId, entryText, winText, status, winType, transferKey); },
             [result, answer = std::move(answer)](std::exception_ptr e) { answer(*result, e); },
             /*rerunnable=*/true);  // as the join: database only, refusals write nothing
}

// The signs of entry and win choose the path. Entry 0 with a negative win is a transfer debit, a
// positive entry is a match win, and entry 0 with a positive win is a credit backed by a grant.
// With both at 0 nothing changes and the current balance is answered. Each path makes its refusals
// before its first write.
BalanceResult WalletService::CreditIn(WriteTx& tx, const std::string& playerId, const std::string& entryText,
                                      const std::string& winText, const std::string& status,
                                      const std::optional<std::string>& winType,
                                      const std::optional<std::string>& transferKey) {
  {
    BalanceResult refusal{WalletOutcome::kUnknownPlayer};
    auto p = Payer(tx, playerId, refusal);
    if (!p) return refusal;
    // Copies the balance before any change, which is what a refusal should show.
    BalanceResult invalid{WalletOutcome::kInvalid, p->Balance(), p->winCoin};
    auto entry = ParseAmount(entryText, config_.maxAmount);
    auto win = ParseSignedAmount(winText, config_.maxAmount);
    if (!entry || !win || status != "win") return invalid;
    if (winType && !IsWinType(*winType)) return invalid;
    // A negative win has a meaning only without an entry, so the combination is refused here and
    // the match path can count on a win of 0 or more.
    if (*entry > 0 && *win < 0) return invalid;

    if (*entry == 0 && *win < 0) {
      // A transfer debit: the sender pays now; the amount waits for the receiver's claim.
      std::int64_t amount = -*win;
      if (p->Balance() < amount) return {WalletOutcome::kShortBalance, p->Balance(), p->winCoin};
      // The part taken from the winnings is kept as from_win, so that ReturnUnboundTransfers can
      // give back the same mix of coins. The grant's player stays NULL until a receiver is bound
      // to it.
      std::int64_t fromWin = Debit(tx, *p, amount, "transfer sent");
      tx.Prepare(
            "INSERT INTO credit_grants(kind, player, from_player, amount, from_win, created_at) "
            "VALUES ('transfer', NULL, ?1, ?2, ?3, ?4)")
          .BindAll(p->rowid, amount, fromWin, NowSeconds())
          .Run();
    } else if (*entry > 0) {
      // A match win settles the player's newest entry charge when it is of the same fee and not
      // settled yet: the win of the match last joined, paid once.
      std::int64_t credit = *entry + *win;
      // open_entry names the last entry that JoinIn charged, so an older unsettled entry is not
      // found here, even one of the same fee.
      Statement open = tx.Prepare(
          "SELECT e.id FROM players p JOIN entries e ON e.id = p.open_entry "
          "WHERE p.id = ?1 AND e.amount = ?2 AND e.settled = 0");
      open.BindAll(p->rowid, *entry);
      std::optional<std::int64_t> entryRow;
      if (open.Step()) entryRow = open.Int(0);
      // Under the checks a win needs both an open entry and a plausible size. An entry of 100 with
      // a win of 80 credits 180, which a commission of 10 just allows for two players; a win of 81
      // would not pass as "twoplayerwin".
      if (config_.creditChecks && (!entryRow || credit > MaxPrizeCredit(*entry, winType)))
        return {WalletOutcome::kNotAllowed, p->Balance(), p->winCoin};
      if (config_.tableChecks) {
        auto table = WinnableTable(tx, p->rowid, *entry, credit);
        if (!table) return {WalletOutcome::kNotAllowed, p->Balance(), p->winCoin};
        // Closes the table for everyone: WinnableTable refuses any later report because won_by is
        // no longer 0.
        tx.Prepare("UPDATE match_tables SET won_by = ?2 WHERE id = ?1").BindAll(*table, p->rowid).Run();
      }
      // A settled entry no longer matches the query above, so under the checks the same win cannot
      // be paid twice.
      if (entryRow) tx.Prepare("UPDATE entries SET settled = 1 WHERE id = ?1").Bind(1, *entryRow).Run();
      // Stake and prize both go to the winnings, even when the fee was paid from deposit coins.
      AddCoins(tx, p->rowid, 0, credit, "match win");
      // Each fragment is a fixed literal with its own trailing comma, so the statement below is
      // complete with or without it. No request text enters the SQL.
      const char* counter = winType && *winType == "fourplayerwin"  ? "four_play_win = four_play_win + 1, "
                            : winType && *winType == "twoplayerwin" ? "two_play_win = two_play_win + 1, "
                                                                    : "";
      // total_won grows by the win alone, not by the returned stake: a credit of 180 on an entry
      // of 100 adds 80.
      tx.Prepare(std::string("UPDATE players SET ") + counter + "total_won = total_won + ?1 WHERE id = ?2")
          .BindAll(*win, p->rowid)
          .Run();
    } else if (*win > 0) {
      // A zero-entry credit: a redeemed code of this player, else a transfer bound to this player.
      if (config_.creditChecks) {
        auto grantRow = ZeroEntryGrant(tx, p->rowid, *win, transferKey);
        if (!grantRow) return {WalletOutcome::kNotAllowed, p->Balance(), p->winCoin};
        // Using up the grant in the transaction that pays it makes each grant good for one credit.
        tx.Prepare("UPDATE credit_grants SET used = 1 WHERE id = ?1").Bind(1, *grantRow).Run();
      }
      // These coins go to the deposit side, so they can be played with or sent on but not
      // withdrawn.
      AddCoins(tx, p->rowid, *win, 0, "credit");
    }
    BalanceResult result = Totals(tx, p->rowid, WalletOutcome::kDone);
    tx.Commit();
    return result;
  }
}

// Opens a withdrawal request and takes the coins out of the winnings at once, so they cannot be
// spent while the request waits. DecideWithdrawal later closes it.
BalanceResult WalletService::Withdraw(const WithdrawRequest& r) {
  return db_.Write([&](WriteTx& tx) -> BalanceResult {
    BalanceResult refusal{WalletOutcome::kUnknownPlayer};
    auto p = Payer(tx, r.playerId, refusal);
    if (!p) return refusal;
    auto refuse = [&](WalletOutcome o) { return BalanceResult{o, p->Balance(), p->winCoin}; };
    // Status 0 is an undecided request. A player may have one at a time, and a decided one does
    // not block the next.
    if (tx.Prepare("SELECT 1 FROM withdrawals WHERE player = ?1 AND status = 0").Bind(1, p->rowid).Step())
      return refuse(WalletOutcome::kAlreadyRequested);
    if (r.method != "upi" && r.method != "paytm" && r.method != "bank") return refuse(WalletOutcome::kInvalidMethod);
    auto amount = ParseAmount(r.amount, config_.maxAmount);
    if (!amount || !IsPlainText(r.accountNumber, kMaxAccountText)) return refuse(WalletOutcome::kInvalid);
    bool bank = r.method == "bank";
    if (bank && (!IsPlainText(r.bankName, kMaxAccountText) || !IsPlainText(r.ifsc, kMaxAccountText)))
      return refuse(WalletOutcome::kInvalid);
    // Zero is tested on its own, so an empty request is refused even when the configured minimum
    // is 0.
    if (*amount == 0 || *amount < config_.minWithdraw) return refuse(WalletOutcome::kBelowMinimum);
    // Measured against the winnings alone: a player with 400 deposit coins and 100 winnings can
    // withdraw at most 100.
    if (*amount > p->winCoin) return refuse(WalletOutcome::kShortBalance);

    // The winnings are held at once; a rejected request gives them back.
    tx.Prepare("UPDATE players SET win_coin = win_coin - ?1 WHERE id = ?2").BindAll(*amount, p->rowid).Run();
    RecordLedger(tx.conn(), p->rowid, 0, -*amount, "withdrawal requested");
    tx.Prepare(
          "INSERT INTO withdrawals(player, method, amount, account_number, ifsc, bank_name, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .BindAll(p->rowid, r.method, *amount, r.accountNumber, bank ? r.ifsc : std::string(),
                 bank ? r.bankName : std::string(), NowSeconds())
        .Run();
    if (bank) {
      // A bank request also updates the account details in the player's own row, with the username
      // as holder. The other methods leave those columns alone.
      tx.Prepare("UPDATE players SET account_holder = username, account_number = ?1, ifsc = ?2 WHERE id = ?3")
          .BindAll(r.accountNumber, r.ifsc, p->rowid)
          .Run();
    }
    BalanceResult result = Totals(tx, p->rowid, WalletOutcome::kDone);
    tx.Commit();
    return result;
  });
}

// Gives senders their coins back for transfers that no receiver was bound to in time, and returns
// how many it handled. A transferBindSeconds of 0 or less turns this off.
int WalletService::ReturnUnboundTransfers(std::int64_t now) {
  if (config_.transferBindSeconds <= 0) return 0;
  return db_.Write([&](WriteTx& tx) {
    int returned = 0;
    {
      // A bounded pass: whatever is left waits for the next one.
      Statement due = tx.Prepare(
          "SELECT id, from_player, amount, IFNULL(from_win, 0) FROM credit_grants "
          "WHERE kind = 'transfer' AND used = 0 AND player IS NULL AND created_at <= ?1 ORDER BY id LIMIT 500");
      // With now at 10000 and a limit of 3600 seconds, transfers made at 6400 or earlier are due.
      due.Bind(1, now - config_.transferBindSeconds);
      struct Due {
        std::int64_t grant, sender, amount, fromWin;
      };
      // The due rows are collected first, so the query has finished before the loop updates the
      // table it reads.
      std::vector<Due> list;
      while (due.Step()) list.push_back({due.Int(0), due.Int(1), due.Int(2), due.Int(3)});
      for (const Due& d : list) {
        // Marked as used, the grant is skipped by later passes. The mark and the refund share a
        // transaction, so neither can happen without the other.
        tx.Prepare("UPDATE credit_grants SET used = 1 WHERE id = ?1").Bind(1, d.grant).Run();
        // Keeps both parts at zero or above and their sum equal to the amount. A transfer of 500
        // with from_win 200 returns 300 deposit coins and 200 winnings; a missing from_win counts
        // as 0 and returns everything as deposit coins.
        std::int64_t win = std::clamp<std::int64_t>(d.fromWin, 0, d.amount);
        AddCoins(tx, d.sender, d.amount - win, win, "transfer returned");
        ++returned;
      }
    }
    tx.Commit();
    return returned;
  });
}

// Records a deposit the player says was made. No coins move here: the row waits as 'Pending' until
// DecideDeposit approves it.
WalletOutcome WalletService::ReportDeposit(const std::string& playerId, const std::string& amountText,
                                           const std::string& number, const std::string& txnId,
                                           const std::string& method) {
  return db_.Write([&](WriteTx& tx) -> WalletOutcome {
    BalanceResult refusal{WalletOutcome::kUnknownPlayer};
    auto p = Payer(tx, playerId, refusal);
    if (!p) return refusal.outcome;
    auto amount = ParseAmount(amountText, config_.maxAmount);
    // Both deposit limits are inclusive, and they apply on top of the general maximum used in
    // parsing.
    if (!amount || *amount < config_.deposit.minAmount || *amount > config_.deposit.maxAmount)
      return WalletOutcome::kInvalid;
    if (!IsPlainText(number, 32) || !IsPlainText(txnId, kMaxAccountText) || !IsPlainText(method, 16))
      return WalletOutcome::kInvalid;
    // The id is looked up among all deposits, whoever made them and whatever their status, so a
    // rejected one cannot be reported again under the same id.
    if (tx.Prepare("SELECT 1 FROM deposits WHERE txn_id = ?1").Bind(1, txnId).Step()) return WalletOutcome::kDuplicate;
    tx.Prepare(
          "INSERT INTO deposits(player, amount, number, txn_id, method, source, status, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'manual', 'Pending', ?6)")
        .BindAll(p->rowid, *amount, number, txnId, method, NowSeconds())
        .Run();
    tx.Commit();
    return WalletOutcome::kDone;
  });
}

// Creates an order that PayOrder or CancelOrder later closes. It has its own upper limit,
// payment.maxAmount, and adds no coins.
WalletService::Order WalletService::OpenPaymentOrder(const std::string& playerId, const std::string& amountText) {
  return db_.Write([&](WriteTx& tx) -> WalletService::Order {
    BalanceResult refusal{WalletOutcome::kUnknownPlayer};
    auto p = Payer(tx, playerId, refusal);
    if (!p) return {refusal.outcome};
    auto amount = ParseAmount(amountText, config_.payment.maxAmount);
    if (!amount || *amount == 0) return {WalletOutcome::kInvalid};
    // Sixteen random bytes give a token of 32 hexadecimal characters, the key by which the later
    // calls find the order.
    std::string orderId = RandomHex(16);
    tx.Prepare(
          "INSERT INTO payment_orders(order_id, player, amount, status, created_at) VALUES (?1, ?2, ?3, 'open', ?4)")
        .BindAll(orderId, p->rowid, *amount, NowSeconds())
        .Run();
    tx.Commit();
    return {WalletOutcome::kDone, orderId, *amount};
  });
}

// Moves an order from 'open' to 'paid' and credits its amount. The player and amount come from the
// stored order, so the call cannot change either.
WalletOutcome WalletService::PayOrder(const std::string& orderId) {
  return db_.Write([&](WriteTx& tx) -> WalletOutcome {
    Statement s = tx.Prepare("SELECT player, amount, status FROM payment_orders WHERE order_id = ?1");
    s.Bind(1, orderId);
    if (!s.Step()) return WalletOutcome::kInvalid;
    std::int64_t player = s.Int(0), amount = s.Int(1);
    std::string status = s.Text(2);
    // A repeated payment is told apart from an unknown or cancelled order, and neither adds coins.
    if (status == "paid") return WalletOutcome::kDuplicate;
    if (status != "open") return WalletOutcome::kInvalid;
    tx.Prepare("UPDATE payment_orders SET status = 'paid' WHERE order_id = ?1").Bind(1, orderId).Run();
    // The matching deposit is stored as finished, with source 'page', so DecideDeposit, which
    // looks for pending manual rows, does not credit it again. Its transaction id is "PAY" and the
    // first 12 characters of the order id.
    tx.Prepare(
          "INSERT INTO deposits(player, amount, number, txn_id, method, source, status, created_at) "
          "VALUES (?1, ?2, '', ?3, 'payment page', 'page', 'Success', ?4)")
        .BindAll(player, amount, "PAY" + orderId.substr(0, 12), NowSeconds())
        .Run();
    AddCoins(tx, player, amount, 0, "payment page");
    tx.Commit();
    return WalletOutcome::kDone;
  });
}

// The status test sits inside the update, so a paid order stays paid. An unknown, paid or already
// cancelled order changes no row and is answered with kInvalid.
WalletOutcome WalletService::CancelOrder(const std::string& orderId) {
  return db_.Write([&](WriteTx& tx) -> WalletOutcome {
    tx.Prepare("UPDATE payment_orders SET status = 'failed' WHERE order_id = ?1 AND status = 'open'")
        .Bind(1, orderId)
        .Run();
    // Read before another statement can replace the connection's change count.
    bool changed = tx.conn().Changes() > 0;
    tx.Commit();
    return changed ? WalletOutcome::kDone : WalletOutcome::kInvalid;
  });
}

// Leaves a grant for a redeemed code but adds no coins; the player's zero-entry credit in CreditIn
// uses it up. It runs in the caller's transaction and leaves the commit to the caller. The player
// is set from the start, so the return of unbound transfers never touches it.
void WalletService::GrantRedeem(WriteTx& tx, std::int64_t playerRow, std::int64_t amount) {
  tx.Prepare("INSERT INTO credit_grants(kind, player, amount, created_at) VALUES ('redeem', ?1, ?2, ?3)")
      .BindAll(playerRow, amount, NowSeconds())
      .Run();
}

// Settles a deposit recorded by ReportDeposit. Only a pending manual row is found, so a second
// decision gets kInvalid and an approval cannot pay twice.
WalletOutcome WalletService::DecideDeposit(const std::string& txnId, bool approve) {
  return db_.Write([&](WriteTx& tx) -> WalletOutcome {
    Statement s = tx.Prepare(
        "SELECT id, player, amount FROM deposits WHERE txn_id = ?1 AND source = 'manual' AND status = 'Pending'");
    s.Bind(1, txnId);
    if (!s.Step()) return WalletOutcome::kInvalid;
    std::int64_t id = s.Int(0), player = s.Int(1), amount = s.Int(2);
    tx.Prepare("UPDATE deposits SET status = ?1 WHERE id = ?2").BindAll(approve ? "Success" : "Rejected", id).Run();
    // Deposits are added as deposit coins; a rejection changes the status and nothing else.
    if (approve) AddCoins(tx, player, amount, 0, "deposit " + txnId);
    tx.Commit();
    return WalletOutcome::kDone;
  });
}

// Closes a request opened by Withdraw. One already decided is no longer at status 0 and gives
// kInvalid, so the coins cannot be returned twice.
WalletOutcome WalletService::DecideWithdrawal(std::int64_t withdrawalId, bool paid) {
  return db_.Write([&](WriteTx& tx) -> WalletOutcome {
    Statement s = tx.Prepare("SELECT player, amount FROM withdrawals WHERE id = ?1 AND status = 0");
    s.Bind(1, withdrawalId);
    if (!s.Step()) return WalletOutcome::kInvalid;
    std::int64_t player = s.Int(0), amount = s.Int(1);
    // Status 1 means paid and 2 means rejected; either one lets the player make a new request.
    tx.Prepare("UPDATE withdrawals SET status = ?1, decided_at = ?2 WHERE id = ?3")
        .BindAll(paid ? 1 : 2, NowSeconds(), withdrawalId)
        .Run();
    // A rejection puts the amount back into the winnings it was held from. A paid request needs no
    // change of coins, since Withdraw has already taken them.
    if (!paid) AddCoins(tx, player, 0, amount, "withdrawal rejected");
    tx.Commit();
    return WalletOutcome::kDone;
  });
}

}  // namespace korvala
