/*
 * Keeps the record of matches from reports of a start, a player's leaving and an end. Each report
 * is one write that first resolves names to row ids and answers an outcome without writing when
 * that fails. A start also points each player's own row at the table, so a later leave is noted
 * both there and in table_seats. Leave and End need a started table, and repeating either still
 * answers kDone.
 */
#include "Tables.h"

#include "Store.h"
#include "Values.h"

namespace korvala {

namespace {

std::optional<std::int64_t> TableRow(WriteTx& tx, const std::string& table) {
  Statement s = tx.Prepare("SELECT id FROM match_tables WHERE room = ?1");
  s.Bind(1, table);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

std::optional<std::int64_t> PlayerRowOf(WriteTx& tx, const std::string& playerId) {
  if (!IsPlayerId(playerId)) return std::nullopt;
  Statement s = tx.Prepare("SELECT id FROM players WHERE player_id = ?1");
  s.Bind(1, playerId);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

// The seat row stays after the player has left, so a repeated leave still finds it.
bool Seated(WriteTx& tx, std::int64_t tableRow, std::int64_t playerRow) {
  Statement s = tx.Prepare("SELECT 1 FROM table_seats WHERE table_id = ?1 AND player = ?2");
  s.BindAll(tableRow, playerRow);
  return s.Step();
}

}  // namespace

std::int64_t TableService::PrizeCredit(std::int64_t fee, int seats, int commissionPercent) {
  // The client's first prize: with p = fee * (100 - commission) / 100, 3p with four seats, 2p
  // with two or three, the fee otherwise. It reports entry = fee and win = |prize - fee|.
  std::int64_t p = fee * (100 - commissionPercent) / 100;
  // p is rounded down: fee 15 with 10 percent commission gives p = 13, so two seats make a prize
  // of 26 and the result is 15 + 11 = 26.
  std::int64_t prize = seats == 4 ? 3 * p : (seats == 2 || seats == 3) ? 2 * p : fee;
  return fee + (prize > fee ? prize - fee : fee - prize);
}

TableService::Outcome TableService::Start(const TableStart& start) {
  return db_.Write([&](WriteTx& tx) -> Outcome {
    // A repeated start report stops here, so it cannot add seats again or clear the state bits of
    // players who have left.
    if (TableRow(tx, start.table)) return Outcome::kAlreadyStarted;
    std::vector<std::int64_t> rows;
    // The players are all resolved before the first insert, so an unknown one leaves nothing
    // written.
    for (const auto& id : start.players) {
      auto row = PlayerRowOf(tx, id);
      if (!row) return Outcome::kUnknownPlayer;
      rows.push_back(*row);
    }
    int seats = static_cast<int>(start.players.size()) + start.computers;
    tx.Prepare("INSERT INTO match_tables(room, fee, seats, computers, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .BindAll(start.table, start.fee, seats, start.computers, NowSeconds())
        .Run();
    // The id column is the table's rowid; it is read before another insert on this connection can
    // replace it.
    std::int64_t tableRow = sqlite3_last_insert_rowid(tx.conn().raw());
    for (std::int64_t row : rows) {
      tx.Prepare("INSERT INTO table_seats(table_id, player) VALUES (?1, ?2)").BindAll(tableRow, row).Run();
      // Replaces the pointer to an earlier table and clears the state bits; the earlier table's
      // seat rows stay.
      tx.Prepare("UPDATE players SET table_id = ?1, table_fee = ?2, table_state = 0 WHERE id = ?3")
          .BindAll(tableRow, start.fee, row)
          .Run();
    }
    tx.Commit();
    return Outcome::kDone;
  });
}

TableService::Outcome TableService::Leave(const std::string& table, const std::string& playerId) {
  return db_.Write([&](WriteTx& tx) -> Outcome {
    auto tableRow = TableRow(tx, table);
    if (!tableRow) return Outcome::kUnknownTable;
    auto playerRow = PlayerRowOf(tx, playerId);
    if (!playerRow || !Seated(tx, *tableRow, *playerRow)) return Outcome::kNotSeated;
    // The left_at test keeps the time of the first leave when the report is repeated.
    tx.Prepare("UPDATE table_seats SET left_at = ?3 WHERE table_id = ?1 AND player = ?2 AND left_at IS NULL")
        .BindAll(*tableRow, *playerRow, NowSeconds())
        .Run();
    // Only while this is the player's current table: a seat at a newer table stays as it is.
    tx.Prepare("UPDATE players SET table_state = table_state | ?3 WHERE id = ?1 AND table_id = ?2")
        .BindAll(*playerRow, *tableRow, seat::kLeft)
        .Run();
    tx.Commit();
    return Outcome::kDone;
  });
}

// Marks the table alone: its seat rows and the players' table columns keep their values.
TableService::Outcome TableService::End(const std::string& table) {
  return db_.Write([&](WriteTx& tx) -> Outcome {
    auto tableRow = TableRow(tx, table);
    if (!tableRow) return Outcome::kUnknownTable;
    // The first end report counts; a later one changes nothing.
    tx.Prepare("UPDATE match_tables SET ended_at = ?2 WHERE id = ?1 AND ended_at IS NULL")
        .BindAll(*tableRow, NowSeconds())
        .Run();
    tx.Commit();
    return Outcome::kDone;
  });
}

}  // namespace korvala
