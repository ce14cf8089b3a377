// Match tables as the room service reports them: which players sit at which table with which
// fee, how many computer seats take part, who left for good and how the table ended. The wallet
// and the history bind a player's entry charge, win report and match record to the table the
// player sits at (see ServerConfig::tableChecks).
//
// A player's current table lives in its own row (players.table_id, table_fee, table_state), so
// that an entry charge reads nothing beyond the row it already reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Config.h"
#include "Database.h"

namespace korvala {

// Bits of players.table_state for the player's current table.
namespace seat {
constexpr std::int64_t kCharged = 1;   // the entry fee of this table was charged
constexpr std::int64_t kLeft = 2;      // the player left this table for good (or was put out)
constexpr std::int64_t kRecorded = 4;  // the player's match record of this table was kept
}  // namespace seat

struct TableStart {
  std::string table;                 // the room service's name for the table
  std::int64_t fee = 0;
  std::vector<std::string> players;  // player ids of the people seated
  int computers = 0;                 // computer seats taking part
};

class TableService {
 public:
  TableService(Database& db, const ServerConfig& config) : db_(db), config_(config) {}

  enum class Outcome { kDone, kInvalid, kUnknownPlayer, kAlreadyStarted, kUnknownTable, kNotSeated };

  // Records a started match. Each seated player's current table becomes this one (a seat at an
  // older table no longer counts for that player). A table name starts once.
  Outcome Start(const TableStart& start);
  // The player left the table for good: from now on it may not report the table's win.
  Outcome Leave(const std::string& table, const std::string& playerId);
  // The match is over (its room is gone). The report names no winner: the room service relays
  // the devices' messages without following the game, so its word cannot pick the one paid. A
  // win report that arrives after the end (the winner's device leaves at once) still counts.
  Outcome End(const std::string& table);

  // The credit (entry + win, as the client reports it) of the first place at a table of `fee`
  // with `seats` seats taking part.
  static std::int64_t PrizeCredit(std::int64_t fee, int seats, int commissionPercent);

 private:
  Database& db_;
  const ServerConfig& config_;
};

// Parses the body of a start report: {"table": text, "fee": whole number, "players": [ids],
// "computers": whole number}. Empty on anything else.
std::optional<TableStart> ParseTableStart(const std::string& body, std::int64_t maxFee);

}  // namespace korvala
