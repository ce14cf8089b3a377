// The realtime JSON database that korvala-server serves under "/db/": the REST protocol (GET, PUT,
// PATCH, DELETE and POST of JSON at "/db/<path>.json") and its event stream (a GET with
// "Accept: text/event-stream"), on korvala.db, with the access rules enforced here.
//
// Store: one row per scalar value (table db_nodes: its path as "a/b/c" and its JSON text). A read
// assembles the rows under a path into a tree; a write at a path removes the rows at and under it
// (and a scalar at any of its ancestors) and inserts the new value's scalars. Every write is one
// change of the group-commit writer, so a rule's check, the records it writes and any wallet row
// it binds commit together, and the write's event is published to the streams only after the
// commit is on disk.
//
// Who asks: `auth=<session token>` names the player; `admin_key=<key>` (when the server has an
// admin key) is the operator, who reads and writes everything. `key=` and `ns=` are ignored.
//
// What a player may do (everything else answers 401 "Permission denied" and changes nothing):
//   read   "Player/<own id>" and anything under it; "depnumber" and under it; "<own id>" (the coin
//          counter); "Deposit/<number>" when that record is the player's own report.
//   write  records only, each whole (PUT or DELETE at the record, PATCH at the record merges its
//          children, PATCH or POST at the list holding records writes each named child):
//   - "Player/<own id>/Coin Transfer Hestory/Send/<key>": "<amount>|<recipient id>", amount a whole
//     number above 0, the recipient another player; written once (the same text again is
//     accepted and changes nothing); never removed.
//   - "Player/<B>/Coin Transfer Hestory/Received/<key>": created once, by the sender S it names, as
//     "<amount>|<S>|Unclam", only while S has a transfer debit of exactly that amount not yet bound
//     to a recipient (WalletService records one per transfer debit); writing it binds that debit
//     to B and this record. Then B alone may rewrite it once, to "<amount>|<S>|clam", after the
//     bound debit has been credited to B. Never removed.
//   - "Deposit/<number>": {"PlayerID": own id, "BkashNumber": <number>, "Amount": whole number
//     above 0 as text, "TrsnsactionID": text, "PaymentMethod": "Bkash" or "Nagad"}; a second report
//     from the same number replaces the first only when the first is the same player's. Never
//     removed by a player.
//   - "<own id>": {"coin": n}, a whole number; a new counter starts at no more than coin_start, and
//     later writes may lower it or keep it, never raise it. Never removed.
//   "depnumber/settings" is written by the operator only; when it is missing at start it is filled
//   from the server's deposit numbers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Config.h"
#include "Database.h"
#include "DbPath.h"
#include "DbStreams.h"
#include "Http.h"
#include "Sessions.h"

namespace korvala {

namespace db {

// The value stored at `path` (null when nothing is).
nlohmann::json ReadAt(Connection& conn, const Path& path);
// Replaces the value at `path` with `value` (already in its stored form; null removes it).
void WriteAt(Connection& conn, const Path& path, const nlohmann::json& value);

}  // namespace db

class RealtimeDb {
 public:
  RealtimeDb(Database& db, const ServerConfig& config, SessionStore& sessions, http::Server& server);

  // The database's table and the wallet column it binds transfers with; then the deposit
  // settings when they are missing. Call once after CreateSchema.
  void Prepare();
  // GET, PUT, PATCH, DELETE and POST under "/db/".
  void RegisterRoutes(http::Server& server);

  std::size_t OpenStreams() const { return streams_.Open(); }
  // A banned player's open streams end with a "cancel" frame; its later requests are refused.
  void PlayerBanned(const std::string& playerId) { streams_.Cancel(playerId, "Permission denied"); }

  struct Caller {
    bool admin = false;
    std::string playerId;  // empty for the operator
  };

 private:
  void Read(const http::Request& req, http::Response& res);
  void Write(const http::Request& req, http::Done done);
  std::optional<Caller> Identify(const http::Request& req) const;
  bool MayRead(Connection& conn, const Caller& caller, const db::Path& path) const;

  Database& db_;
  const ServerConfig& config_;
  SessionStore& sessions_;
  db::Limits limits_;
  db::Streams streams_;
};

}  // namespace korvala
