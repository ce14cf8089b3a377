/*
 * Stores the match results that clients report, and reads back a player's payment lists and the
 * ranking by winnings. A match report passes the checks that need no database first; then one
 * write transaction finds the player, claims the table's single record where that applies, and
 * inserts the row. The two read methods each acquire a connection for the call and return plain
 * structs, so nothing they hand out depends on the connection afterwards.
 */
#include "History.h"

#include "Store.h"
#include "Tables.h"
#include "Values.h"

namespace korvala {

namespace {
constexpr size_t kMaxOpponentName = 60;

// Opponent names are free text from the client: kept short and without control characters.
std::string CleanName(const std::string& name) {
  std::string out;
  for (char ch : name) {
    // The limit counts kept bytes, not characters: dropped control bytes use up none of the 60.
    if (out.size() >= kMaxOpponentName) break;
    // Without the cast, bytes from 0x80 up are negative where char is signed, and every non-ASCII
    // letter would be dropped.
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) out += ch;
  }
  return out;
}
}  // namespace

HistoryService::Outcome HistoryService::RecordMatch(const MatchRecord& r) {
  if (!IsPlayerId(r.playerId)) return Outcome::kUnknownPlayer;
  if (r.status != "win" && r.status != "loss") return Outcome::kInvalid;
  if (r.seatLimit != "2" && r.seatLimit != "4" && !r.seatLimit.empty()) return Outcome::kInvalid;
  auto bid = ParseAmount(r.bidAmount, config_.maxAmount);
  auto win = ParseAmount(r.winAmount, config_.maxAmount);
  auto loss = ParseAmount(r.lossAmount, config_.maxAmount);
  // All three amounts must parse, whatever the status says: a win with an unreadable loss amount
  // is refused too.
  if (!bid || !win || !loss) return Outcome::kInvalid;

  return db_.Write([&](WriteTx& tx) -> HistoryService::Outcome {
    auto player = FindPlayerById(tx.conn(), r.playerId);
    if (!player) return Outcome::kUnknownPlayer;
    // A bid of 0 skips the table claim, so such records are not limited to one per table.
    if (config_.tableChecks && *bid > 0) {
      // A record of a table only from one of its players, once.
      Statement seatRow = tx.Prepare(
          "UPDATE players SET table_state = table_state | ?3 WHERE id = ?1 AND table_fee = ?2 AND "
          "(table_state & ?3) = 0 RETURNING id");
      seatRow.BindAll(player->rowid, *bid, seat::kRecorded);
      // The condition and the flag are one UPDATE, so a second report of the same table finds the
      // flag set, matches no row and stops here before anything is inserted.
      if (!seatRow.Step()) return Outcome::kNotSeated;
      seatRow.Run();
    }
    tx.Prepare(
          "INSERT INTO match_history(player, status, bid_amount, win_amount, loss_amount, seat_limit, oppo1, oppo2, "
          "oppo3, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .BindAll(player->rowid, r.status, *bid, *win, *loss, r.seatLimit, CleanName(r.oppo1), CleanName(r.oppo2),
                 CleanName(r.oppo3), NowSeconds())
        .Run();
    // The claim and the history row share this commit; a claim kept without its row would block
    // the player's retry.
    tx.Commit();
    return Outcome::kRecorded;
  });
}

PaymentHistory HistoryService::Payments(const std::string& playerId) {
  PaymentHistory h;
  if (!IsPlayerId(playerId)) return h;
  Connection conn = db_.Acquire();
  auto player = FindPlayerById(conn, playerId);
  if (!player) return h;
  // Set only once the player is found, so a caller can tell an unknown id from a known player
  // whose lists are empty.
  h.knownPlayer = true;
  Statement w = conn.Prepare("SELECT amount, account_number, status FROM withdrawals WHERE player = ?1 ORDER BY id");
  w.Bind(1, player->rowid);
  while (w.Step()) h.withdrawals.push_back({w.Int(0), w.Text(1), static_cast<int>(w.Int(2))});
  Statement d = conn.Prepare("SELECT amount, txn_id, status, created_at FROM deposits WHERE player = ?1 ORDER BY id");
  d.Bind(1, player->rowid);
  while (d.Step()) h.deposits.push_back({d.Int(0), d.Text(1), d.Text(2), d.Int(3)});
  return h;
}

std::vector<LeaderboardLine> HistoryService::Leaderboard() {
  Connection conn = db_.Acquire();
  Statement s = conn.Prepare(
      "SELECT username, total_won, photo_alias FROM players WHERE banned = 0 "
      "ORDER BY total_won DESC, id LIMIT ?1");
  s.Bind(1, config_.leaderboardSize);
  std::vector<LeaderboardLine> lines;
  // Equal winnings are ordered by id, which keeps the ranking stable between calls.
  while (s.Step()) {
    LeaderboardLine line{s.Text(0), s.Int(1), std::nullopt};
    // The picture by its alias: public lists carry no player id.
    if (!s.IsNull(2)) line.photo = "/" + s.Text(2);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace korvala
