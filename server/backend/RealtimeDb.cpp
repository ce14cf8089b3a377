/*
 * Stores JSON trees as path-keyed rows, rebuilds them on reading and decides which of them a
 * caller may touch. A read is parsed, identified and checked, then answered with one assembled
 * tree or with a stream that gets a function for reading the path again. A write becomes a list of
 * record changes inside one transaction, and a player's changes must all pass the rules before the
 * first is stored. Reply and event travel from the transaction to the completion callback in a
 * shared result. Prepare has to run before requests arrive, because it creates the table they use.
 */
#include "RealtimeDb.h"

#include "Store.h"
#include "Values.h"

namespace korvala {

using nlohmann::json;

namespace db {

namespace {

// One row per leaf, keyed by its full path. WITHOUT ROWID keeps the rows in the primary key's own
// tree, so a range over a path's descendants reads neighbouring entries.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS db_nodes (
  path   TEXT PRIMARY KEY,
  value  TEXT NOT NULL
) WITHOUT ROWID;
)sql";

// Walks the value depth first and appends one pair per leaf, with `path` as a shared buffer that
// has its old length again on return. From path "a", {"b":1,"c":{"d":2}} gives "a/b" with 1 and
// "a/c/d" with 2. Nulls and empty objects add no row, so both read back as null.
void Flatten(const json& value, std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
  if (value.is_null()) return;
  if (!value.is_object()) {
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default one would throw and
    // abort the write.
    out.emplace_back(path, value.dump(-1, ' ', false, json::error_handler_t::replace));
    return;
  }
  for (const auto& [key, child] : value.items()) {
    std::size_t mark = path.size();
    if (!path.empty()) path += '/';
    path += key;
    Flatten(child, path, out);
    path.resize(mark);
  }
}

}  // namespace

json ReadAt(Connection& conn, const Path& path) {
  std::string key = Join(path);
  // The range holds exactly the paths that begin with key + "/", because '0' follows '/' directly
  // in ASCII. For "a" it lies between "a/" and "a0": "a/b" is inside, "a-b" and "ab" are outside.
  Statement s = key.empty() ? conn.Prepare("SELECT path, value FROM db_nodes ORDER BY path")
                            : conn.Prepare(
                                  "SELECT path, value FROM db_nodes WHERE path = ?1 OR (path > ?2 AND path < ?3) "
                                  "ORDER BY path");
  if (!key.empty()) s.BindAll(key, key + "/", key + "0");
  json out = nullptr;
  while (s.Step()) {
    std::string at = s.Text(0);
    json leaf = json::parse(s.Text(1), nullptr, false);
    if (leaf.is_discarded()) continue;
    if (at == key) return leaf;  // a scalar has nothing under it
    std::string_view rest(at);
    if (!key.empty()) rest.remove_prefix(key.size() + 1);
    if (rest.empty()) continue;  // a scalar at the root, beside children: not written by WriteAt
    // `node` goes down one level per segment and creates what is missing: for "c/d" it moves from
    // the root to "c", then to "d", where the leaf lands. A level that is no object is replaced by
    // one first, since indexing a scalar by name would throw.
    json* node = &out;
    while (true) {
      std::size_t slash = rest.find('/');
      std::string level(rest.substr(0, slash));
      if (!node->is_object()) *node = json::object();
      node = &(*node)[level];
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    *node = std::move(leaf);
  }
  return out;
}

// Deletes before it inserts, so the plain INSERTs meet no old row with the same path. Nothing is
// committed here; the caller's transaction makes the steps one change. A null value yields no
// rows, which turns the write into a removal.
void WriteAt(Connection& conn, const Path& path, const json& value) {
  std::string key = Join(path);
  if (key.empty()) {
    conn.Prepare("DELETE FROM db_nodes").Run();
  } else {
    conn.Prepare("DELETE FROM db_nodes WHERE path = ?1 OR (path > ?2 AND path < ?3)").BindAll(key, key + "/", key + "0").Run();
    // A scalar at an ancestor gives way to the object the new value sits in.
    Path ancestor;
    // The root is an ancestor too: a scalar under the empty path sorts first, and a read of the
    // root would return it instead of the tree.
    conn.Prepare("DELETE FROM db_nodes WHERE path = ''").Run();
    // Stops before the last segment, whose row is already gone. For "a/b/c" it clears "a" and
    // "a/b".
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      ancestor.push_back(path[i]);
      conn.Prepare("DELETE FROM db_nodes WHERE path = ?1").Bind(1, Join(ancestor)).Run();
    }
  }
  std::vector<std::pair<std::string, std::string>> rows;
  std::string at = key;
  Flatten(value, at, rows);
  for (const auto& [p, v] : rows) conn.Prepare("INSERT INTO db_nodes(path, value) VALUES (?1, ?2)").BindAll(p, v).Run();
}

}  // namespace db

namespace {

using db::Path;
using http::Request;
using http::Response;

constexpr const char* kDenied = "Permission denied";
constexpr const char* kHistory = "Coin Transfer Hestory";

void ReplyError(Response& res, int status, const std::string& message) { ReplyJson(res, {{"error", message}}, status); }

enum class Kind { kNone, kSend, kReceived, kDeposit, kCoin, kSettings };

// What the record at `path` is, when `path` names one.
Kind RecordKind(const Path& p) {
  if (p.size() == 5 && p[0] == "Player" && p[2] == kHistory) {
    if (p[3] == "Send") return Kind::kSend;
    if (p[3] == "Received") return Kind::kReceived;
  }
  if (p.size() == 2 && p[0] == "Deposit") return Kind::kDeposit;
  if (p.size() == 2 && p[0] == "depnumber" && p[1] == "settings") return Kind::kSettings;
  if (p.size() == 1 && IsPlayerId(p[0])) return Kind::kCoin;
  return Kind::kNone;
}

// True when `path` is a list whose children are records a player may write one by one.
bool IsRecordList(const Path& p) {
  if (p.size() == 4 && p[0] == "Player" && p[2] == kHistory && (p[3] == "Send" || p[3] == "Received")) return true;
  return p.size() == 1 && p[0] == "Deposit";
}

struct Change {
  Path path;
  json value;  // the record's new value (null: removed)
};

// "<amount>|<id>" and "<amount>|<id>|<state>" split at "|".
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (true) {
    std::size_t bar = text.find('|', at);
    // Empty parts are kept, so "5|" gives "5" and "", and callers can rely on the number of parts
    // to refuse a malformed text.
    parts.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return parts;
}

std::optional<std::int64_t> PositiveAmount(const std::string& text, std::int64_t max) {
  auto a = ParseAmount(text, max);
  if (!a || *a == 0) return std::nullopt;
  return a;
}

std::optional<std::int64_t> PlayerRowOf(Connection& conn, const std::string& playerId) {
  if (!IsPlayerId(playerId)) return std::nullopt;
  Statement s = conn.Prepare("SELECT id FROM players WHERE player_id = ?1");
  s.Bind(1, playerId);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

// The checks of one record change by a player; true when it may be written. Binds the transfer
// debit of a new "Received" record (inside the caller's change, so it is undone with it).
class RecordRules {
 public:
  RecordRules(WriteTx& tx, const ServerConfig& config, const std::string& me) : tx_(tx), config_(config), me_(me) {}

  bool Allow(const Change& c) {
    // Read through the transaction's connection, so the rules judge the state that the write will
    // replace. Other changes of the same request are not visible yet, as they are stored only
    // after all checks have passed.
    json old = db::ReadAt(tx_.conn(), c.path);
    switch (RecordKind(c.path)) {
      case Kind::kSend: return Send(c, old);
      case Kind::kReceived: return Received(c, old);
      case Kind::kDeposit: return Deposit(c, old);
      case Kind::kCoin: return Coin(c, old);
      case Kind::kSettings:
      case Kind::kNone: return false;
    }
    return false;
  }

 private:
  bool Send(const Change& c, const json& old) {
    if (c.path[1] != me_ || !c.value.is_string()) return false;
    // A removal arrives as null and has already failed the string test, so only a repeat or an
    // altered text gets this far.
    if (!old.is_null()) return old == c.value;  // written once
    auto parts = Split(c.value.get<std::string>());
    if (parts.size() != 2) return false;
    auto amount = PositiveAmount(parts[0], config_.maxAmount);
    return amount && parts[0] == std::to_string(*amount) && IsPlayerId(parts[1]) && parts[1] != me_;
  }

  // Covers both steps of a transfer record: the sender creates it and the recipient marks it
  // claimed. Creation ties it to one credit_grants row by recipient and record key, and with
  // creditChecks on the claim looks that row up again.
  bool Received(const Change& c, const json& old) {
    const std::string& recipient = c.path[1];
    const std::string& key = c.path[4];
    if (!c.value.is_string()) return false;
    auto parts = Split(c.value.get<std::string>());
    if (parts.size() != 3) return false;
    auto amount = PositiveAmount(parts[0], config_.maxAmount);
    if (!amount || parts[0] != std::to_string(*amount)) return false;  // one spelling per amount
    if (old.is_null()) {
      // A new record: by the sender it names, backed by that sender's unbound debit.
      if (parts[1] != me_ || parts[2] != "Unclam" || recipient == me_) return false;
      auto senderRow = PlayerRowOf(tx_.conn(), me_);
      auto recipientRow = PlayerRowOf(tx_.conn(), recipient);
      if (!senderRow || !recipientRow) return false;
      // Takes the matching debit with the lowest id. The update below fills in `player`, so a
      // second record in the same request cannot find the same row: two records of 50 need two
      // debits of 50.
      Statement grant = tx_.Prepare(
          "SELECT id FROM credit_grants WHERE kind = 'transfer' AND from_player = ?1 AND player IS NULL AND used = 0 "
          "AND amount = ?2 ORDER BY id LIMIT 1");
      grant.BindAll(*senderRow, *amount);
      if (!grant.Step()) return false;
      std::int64_t grantRow = grant.Int(0);
      tx_.Prepare("UPDATE credit_grants SET player = ?1, record_key = ?2 WHERE id = ?3")
          .BindAll(*recipientRow, key, grantRow)
          .Run();
      return true;
    }
    // The one rewrite: the recipient marks it claimed, amount and sender as they were.
    if (recipient != me_ || !old.is_string()) return false;
    // With "50|S|Unclam" stored, only "50|S|clam" passes. Repeating the claim is refused, because
    // the stored text no longer ends in "Unclam".
    if (old.get<std::string>() != parts[0] + "|" + parts[1] + "|Unclam" || parts[2] != "clam") return false;
    if (!config_.creditChecks) return true;
    // Only once its coins are credited: "clam" then always means the recipient has them.
    auto recipientRow = PlayerRowOf(tx_.conn(), recipient);
    if (!recipientRow) return false;
    Statement used = tx_.Prepare(
        "SELECT 1 FROM credit_grants WHERE kind = 'transfer' AND player = ?1 AND record_key = ?2 AND amount = ?3 AND "
        "used = 1");
    used.BindAll(*recipientRow, key, *amount);
    return used.Step();
  }

  bool Deposit(const Change& c, const json& old) {
    if (!old.is_null() && !(old.is_object() && old.value("PlayerID", json()) == json(me_))) return false;
    const json& v = c.value;
    // Exactly five members, together with the loop below, means these five names and no others. A
    // removal fails here as well, since null is no object.
    if (!v.is_object() || v.size() != 5) return false;
    for (const char* field : {"PlayerID", "BkashNumber", "Amount", "TrsnsactionID", "PaymentMethod"})
      if (!v.contains(field) || !v[field].is_string()) return false;
    auto text = [&](const char* field) { return v[field].get<std::string>(); };
    return text("PlayerID") == me_ && text("BkashNumber") == c.path[1] &&
           PositiveAmount(text("Amount"), config_.maxAmount) && IsPlainText(text("TrsnsactionID"), 64) &&
           (text("PaymentMethod") == "Bkash" || text("PaymentMethod") == "Nagad");
  }

  bool Coin(const Change& c, const json& old) {
    if (c.path[0] != me_) return false;
    const json& v = c.value;
    // Null is no object, so a removal is refused too; otherwise deleting the counter would let it
    // start afresh at coinStart.
    if (!v.is_object() || v.size() != 1 || !v.contains("coin") || !v["coin"].is_number_integer()) return false;
    std::int64_t n = v["coin"].get<std::int64_t>();
    if (n < 0) return false;
    if (old.is_null()) return n <= config_.realtimeDb.coinStart;
    if (!old.is_object() || !old.contains("coin") || !old["coin"].is_number_integer()) return true;
    // From 80, a write of 80 or 30 passes and 81 is refused.
    return n <= old["coin"].get<std::int64_t>();
  }

  WriteTx& tx_;
  const ServerConfig& config_;
  const std::string& me_;
};

// A PATCH's children applied to an object record: each named child replaced (null removes it).
json Merged(const json& old, const json& patch) {
  json out = old.is_object() ? old : json::object();
  for (const auto& [key, child] : patch.items()) {
    if (child.is_null())
      out.erase(key);
    else
      out[key] = child;
  }
  // An object without members would leave no rows anyway; as null the rules see it as the removal
  // it is.
  if (out.empty()) return nullptr;
  return out;
}

Path Child(Path path, const std::string& key) {
  path.push_back(key);
  return path;
}

// The outcome of one write, set again on each run of the change.
struct WriteResult {
  int status = 200;
  json reply;
  bool changed = false;
  db::Event event;
};

}  // namespace

RealtimeDb::RealtimeDb(Database& db, const ServerConfig& config, SessionStore& sessions, http::Server& server)
    : db_(db),
      config_(config),
      sessions_(sessions),
      limits_{config.realtimeDb.maxBodyBytes, static_cast<std::size_t>(config.realtimeDb.maxDepth),
              static_cast<std::size_t>(config.realtimeDb.maxLeaves)},
      streams_(server, std::chrono::milliseconds(config.realtimeDb.keepAliveMs),
               static_cast<std::size_t>(config.realtimeDb.maxStreams),
               static_cast<std::size_t>(config.realtimeDb.maxStreamsPerPlayer)) {}

void RealtimeDb::Prepare() {
  db_.Write([this](WriteTx& tx) {
    tx.conn().Exec(db::kSchema);
    // The "Received" record a transfer debit is bound to (with `player`, its recipient).
    bool hasKey = false;
    // SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a column that is already there, so the
    // columns are listed first.
    Statement columns = tx.Prepare("PRAGMA table_info(credit_grants)");
    while (columns.Step())
      if (columns.Text(1) == "record_key") hasKey = true;
    if (!hasKey) tx.conn().Exec("ALTER TABLE credit_grants ADD COLUMN record_key TEXT");
    // Has to follow the ALTER TABLE, because it names the new column. It serves the claim's lookup
    // by player and record key.
    tx.conn().Exec(
        "CREATE INDEX IF NOT EXISTS credit_grants_bound ON credit_grants(player, record_key) WHERE kind = 'transfer'");
    Path settings{"depnumber", "settings"};
    if (db::ReadAt(tx.conn(), settings).is_null()) {
      json value = json::object();
      if (!config_.deposit.bkashNumber.empty()) value["BkashNumber"] = config_.deposit.bkashNumber;
      if (!config_.deposit.nagadNumber.empty()) value["NagadNumber"] = config_.deposit.nagadNumber;
      if (!value.empty()) db::WriteAt(tx.conn(), settings, value);
    }
    tx.Commit();
  });
}

void RealtimeDb::RegisterRoutes(http::Server& server) {
  const std::string pattern = "/db/.*";
  server.Route("GET", pattern, [this](const Request& req, Response& res) { Read(req, res); }, http::Mode::kInline);
  for (const char* method : {"PUT", "PATCH", "DELETE", "POST"})
    server.RouteAsync(method, pattern, [this](const Request& req, http::Done done) { Write(req, std::move(done)); });
}

std::optional<RealtimeDb::Caller> RealtimeDb::Identify(const Request& req) const {
  // A request that carries admin_key is judged by that alone: with a wrong key it fails even when
  // its `auth` names a live session.
  if (req.has_param("admin_key")) {
    if (SecretEquals(config_.adminKey, req.get_param_value("admin_key"))) return Caller{true, {}};
    return std::nullopt;
  }
  auto player = sessions_.PlayerFor(req.get_param_value("auth"));
  if (!player) return std::nullopt;
  // A banned player's session reads and writes nothing here.
  Connection conn = db_.Acquire();
  Statement s = conn.Prepare("SELECT banned FROM players WHERE player_id = ?1");
  s.Bind(1, *player);
  if (!s.Step() || s.Int(0) != 0) return std::nullopt;
  return Caller{false, *player};
}

bool RealtimeDb::MayRead(Connection& conn, const Caller& caller, const Path& path) const {
  if (caller.admin) return true;
  if (path.empty()) return false;
  const std::string& me = caller.playerId;
  if (path[0] == "Player") return path.size() >= 2 && path[1] == me;
  if (path[0] == "depnumber") return true;
  if (path[0] == me) return true;
  if (path[0] == "Deposit" && path.size() >= 2) {
    // Reads the whole report even for a deeper path, because its owner is named in "PlayerID":
    // "Deposit/<number>/Amount" is decided by it too.
    json report = db::ReadAt(conn, {"Deposit", path[1]});
    return report.is_object() && report.value("PlayerID", json()) == json(me);
  }
  return false;
}

void RealtimeDb::Read(const Request& req, Response& res) {
  auto path = db::ParsePath(req.path, limits_.maxDepth);
  if (!path) return ReplyError(res, 400, "Invalid path");
  auto caller = Identify(req);
  if (!caller) return ReplyError(res, 401, kDenied);
  Connection conn = db_.Acquire();
  if (!MayRead(conn, *caller, *path)) return ReplyError(res, 401, kDenied);
  if (req.accept.find("text/event-stream") == std::string::npos) {
    res.set_header("Cache-Control", "no-cache");
    return ReplyJson(res, db::ReadAt(conn, *path));
  }
  // The function is handed over to the streams, so it keeps its own copy of the path and acquires
  // its own connection instead of using the local one. Permission is checked once, above; a later
  // ban reaches the stream through PlayerBanned.
  Database* database = &db_;
  auto start = streams_.Start(*path, caller->playerId, config_.realtimeDb.maxUnsentBytes, [database, p = *path] {
    Connection c = database->Acquire();
    return db::ReadAt(c, p);
  });
  if (!start) return ReplyError(res, 503, "Too many streams");
  res.status = 200;
  res.contentType = "text/event-stream; charset=utf-8";
  res.stream = std::move(start);
}

void RealtimeDb::Write(const Request& req, http::Done done) {
  auto answer = [&done](int status, const std::string& message) {
    done([status, message] {
      Response r;
      ReplyError(r, status, message);
      return r;
    });
  };
  auto path = db::ParsePath(req.path, limits_.maxDepth);
  if (!path) return answer(400, "Invalid path");
  auto caller = Identify(req);
  if (!caller) return answer(401, kDenied);
  std::string method = req.method;
  json body = nullptr;
  if (method != "DELETE") {
    // A POST lands one level below the request's path, under the generated key, so that level
    // counts towards the depth limit.
    std::size_t depth = path->size() + (method == "POST" ? 1 : 0);
    auto parsed = method == "PATCH" ? db::ParsePatch(req.body, depth, limits_) : db::ParseBody(req.body, depth, limits_);
    if (!parsed) return answer(400, "Invalid data; couldn't parse JSON object, array, or value.");
    body = std::move(*parsed);
    if (method == "POST" && body.is_null()) return answer(400, "Invalid data; nothing to add.");
  }
  bool silent = req.get_param_value("print") == "silent";
  // Drawn before the transaction, so the stored path, the event and the reply name the same key.
  std::string pushKey = method == "POST" ? db::PushKey() : std::string();

  // Filled by the transaction and read by the completion callback. Both may run after this
  // function has returned, so what they need is copied or shared, and the request is not used
  // again.
  auto result = std::make_shared<WriteResult>();
  Caller who = *caller;
  Path at = *path;
  const ServerConfig* config = &config_;
  auto work = [result, who, at, method, body, pushKey, config](WriteTx& tx) {
    *result = WriteResult{};
    // The request as changes: the whole write for the operator, records for a player.
    std::vector<Change> changes;
    if (method == "PUT") {
      changes.push_back({at, body});
    } else if (method == "DELETE") {
      changes.push_back({at, nullptr});
    } else if (method == "POST") {
      changes.push_back({Child(at, pushKey), body});
    } else if (who.admin || IsRecordList(at)) {  // PATCH: each child
      if (body.is_object())
        for (const auto& [key, child] : body.items()) changes.push_back({Child(at, key), child});
    } else {  // PATCH at a record: its children merged
      // The merged record is checked and stored whole: a deposit report patched in one field still
      // has to meet the rules for all five.
      changes.push_back({at, Merged(db::ReadAt(tx.conn(), at), body)});
    }
    if (!who.admin) {
      // A player may PUT, DELETE or PATCH at a record, and PATCH or POST at a list. PUT at
      // "Deposit" is refused, because it would replace the reports of all players.
      bool recordLevel = RecordKind(at) != Kind::kNone;
      bool listLevel = IsRecordList(at) && (method == "PATCH" || method == "POST");
      if (!(recordLevel && method != "POST") && !listLevel) {
        result->status = 401;
        result->reply = {{"error", kDenied}};
        return;
      }
      RecordRules rules(tx, *config, who.playerId);
      for (const Change& c : changes) {
        if (!rules.Allow(c)) {
          // Nothing of the write stays: the savepoint (or the rerun) undoes a bound debit.
          result->status = 401;
          result->reply = {{"error", kDenied}};
          return;
        }
      }
    }
    for (const Change& c : changes) db::WriteAt(tx.conn(), c.path, c.value);
    tx.Commit();
    // Set only after Commit has returned, so a write that throws or is refused publishes no event.
    result->changed = true;
    if (method == "PATCH") {
      result->event = {"patch", at, body};
      result->reply = body;
    } else if (method == "POST") {
      result->event = {"put", Child(at, pushKey), body};
      result->reply = {{"name", pushKey}};
    } else {
      result->event = {"put", at, body};
      result->reply = body;
    }
  };
  db::Streams* streams = &streams_;
  // Not rerunnable: a refused write may have bound a transfer debit before a later record of the
  // same write was refused, and only a savepoint undoes that part alone.
  db_.Submit(std::move(work), [result, done, silent, streams](std::exception_ptr error) {
    // The writer's answer first, so that it does not wait behind the fan-out on its I/O thread;
    // the listeners get the change right after (both only once the change is on disk).
    done([result, error, silent] {
      Response r;
      if (error) {
        ReplyError(r, 500, "Internal server error");
      } else if (result->status != 200) {
        ReplyJson(r, result->reply, result->status);
      } else if (silent) {
        r.status = 204;
        r.contentType = "application/json";
      } else {
        ReplyJson(r, result->reply);
      }
      return r;
    });
    if (!error && result->changed) streams->Publish(std::move(result->event));
  });
}

}  // namespace korvala
