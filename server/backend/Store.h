// The tables of korvala.db and the player record shared by the services.
//
// A player's coins are held in two parts: `deposit_coin` (coins bought, redeemed, received or
// given as bonuses; they can be staked but not withdrawn) and `win_coin` (coins won at tables,
// which can be withdrawn). The balance the client shows is their sum. Both columns are checked
// to stay at or above 0 by the database itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Database.h"

namespace korvala {

void CreateSchema(Database& db);

struct PlayerRow {
  std::int64_t rowid = 0;
  std::string playerId;
  std::string username;
  std::string email;
  std::string mobile;
  std::string deviceToken;
  std::int64_t referCode = 0;
  std::optional<std::int64_t> referredBy;
  std::int64_t depositCoin = 0;
  std::int64_t winCoin = 0;
  std::int64_t totalWon = 0;
  std::int64_t referralCoin = 0;
  std::int64_t gamesPlayed = 0;
  std::int64_t twoPlayWin = 0;
  std::int64_t fourPlayWin = 0;
  std::optional<std::string> photo;
  std::string accountHolder;
  std::string accountNumber;
  std::string ifsc;
  bool banned = false;
  bool statusVerified = false;

  std::int64_t Balance() const { return depositCoin + winCoin; }
};

enum class PlayerKey { kPlayerId, kEmail, kMobile, kDevice };
std::optional<PlayerRow> FindPlayer(Connection& conn, PlayerKey key, const std::string& value);
std::optional<PlayerRow> FindPlayerById(Connection& conn, const std::string& playerId);
std::optional<PlayerRow> FindPlayerByReferCode(Connection& conn, std::int64_t referCode);

// Appends one line to the ledger: every balance change is recorded with its reason.
void RecordLedger(Connection& conn, std::int64_t playerRow, std::int64_t depositDelta, std::int64_t winDelta,
                  const std::string& reason);

std::int64_t NowSeconds();

}  // namespace korvala
