/*
 * Creates and upgrades the tables of the SQLite database and reads player records for the
 * services. CreateSchema has to run first, since the queries here expect its tables. The lookups
 * share one column list and one reader, which must agree position by position. Lookups and ledger
 * lines use the caller's connection, so inside a write transaction they see its changes and belong
 * to it.
 */
#include "Store.h"

#include <ctime>

namespace korvala {

namespace {

// Each statement has IF NOT EXISTS, so the script can run again and leaves existing tables as they
// are. A column added to a table here therefore reaches new databases only; older ones need an
// ALTER TABLE step in CreateSchema, as from_win has. An index here on such a column would fail on
// an older database, because this script runs before those steps. Many players may have a NULL
// email or mobile, since SQLite's UNIQUE treats NULLs as distinct, but a second empty string would
// be refused.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id            INTEGER PRIMARY KEY,
  player_id     TEXT NOT NULL UNIQUE,
  username      TEXT NOT NULL,
  email         TEXT UNIQUE,
  mobile        TEXT UNIQUE,
  device_token  TEXT NOT NULL,
  refer_code    INTEGER NOT NULL UNIQUE,
  referred_by   INTEGER REFERENCES players(id),
  deposit_coin  INTEGER NOT NULL DEFAULT 0 CHECK (deposit_coin >= 0),
  win_coin      INTEGER NOT NULL DEFAULT 0 CHECK (win_coin >= 0),
  total_won     INTEGER NOT NULL DEFAULT 0,
  referral_coin INTEGER NOT NULL DEFAULT 0,
  games_played  INTEGER NOT NULL DEFAULT 0,
  two_play_win  INTEGER NOT NULL DEFAULT 0,
  four_play_win INTEGER NOT NULL DEFAULT 0,
  photo         TEXT,
  account_holder TEXT NOT NULL DEFAULT '',
  account_number TEXT NOT NULL DEFAULT '',
  ifsc          TEXT NOT NULL DEFAULT '',
  banned        INTEGER NOT NULL DEFAULT 0,
  status_verified INTEGER NOT NULL DEFAULT 0,
  created_at    INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS players_device ON players(device_token);

-- Every change of a balance, with its reason: the audit trail of the coins.
CREATE TABLE IF NOT EXISTS ledger (
  id            INTEGER PRIMARY KEY,
  player        INTEGER NOT NULL REFERENCES players(id),
  deposit_delta INTEGER NOT NULL,
  win_delta     INTEGER NOT NULL,
  reason        TEXT NOT NULL,
  created_at    INTEGER NOT NULL
);

-- Entry fees charged at match start. A win report settles the player's newest entry, the one
-- its row names (players.open_entry), so a join touches no page but its player's and the ends of
-- the appended tables.
CREATE TABLE IF NOT EXISTS entries (
  id          INTEGER PRIMARY KEY,
  player      INTEGER NOT NULL REFERENCES players(id),
  amount      INTEGER NOT NULL,
  settled     INTEGER NOT NULL DEFAULT 0,
  created_at  INTEGER NOT NULL
);

-- Coins a zero-entry credit may claim: a redeemed code (for its player) or a transfer debit (for
-- another player; `player` is NULL and `from_player` is the sender).
CREATE TABLE IF NOT EXISTS credit_grants (
  id          INTEGER PRIMARY KEY,
  kind        TEXT NOT NULL,
  player      INTEGER REFERENCES players(id),
  from_player INTEGER REFERENCES players(id),
  amount      INTEGER NOT NULL,
  from_win    INTEGER,  -- of a transfer: the part of the debit taken from the sender's winnings
  used        INTEGER NOT NULL DEFAULT 0,
  created_at  INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS credit_grants_open ON credit_grants(kind, amount) WHERE used = 0;

CREATE TABLE IF NOT EXISTS match_history (
  id          INTEGER PRIMARY KEY,
  player      INTEGER NOT NULL REFERENCES players(id),
  status      TEXT NOT NULL,
  bid_amount  INTEGER NOT NULL,
  win_amount  INTEGER NOT NULL,
  loss_amount INTEGER NOT NULL,
  seat_limit  TEXT NOT NULL,
  oppo1       TEXT NOT NULL,
  oppo2       TEXT NOT NULL,
  oppo3       TEXT NOT NULL,
  created_at  INTEGER NOT NULL
);

-- status: 0 pending, 1 paid, 2 rejected. At most one pending request per player.
CREATE TABLE IF NOT EXISTS withdrawals (
  id             INTEGER PRIMARY KEY,
  player         INTEGER NOT NULL REFERENCES players(id),
  method         TEXT NOT NULL,
  amount         INTEGER NOT NULL,
  account_number TEXT NOT NULL,
  ifsc           TEXT NOT NULL,
  bank_name      TEXT NOT NULL,
  status         INTEGER NOT NULL DEFAULT 0,
  created_at     INTEGER NOT NULL,
  decided_at     INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS withdrawals_one_open ON withdrawals(player) WHERE status = 0;

-- Deposits reported by players ("manual", pending until the operator decides) and payments made
-- on the payment page ("page", credited at once). A transaction id counts once.
CREATE TABLE IF NOT EXISTS deposits (
  id          INTEGER PRIMARY KEY,
  player      INTEGER NOT NULL REFERENCES players(id),
  amount      INTEGER NOT NULL,
  number      TEXT NOT NULL,
  txn_id      TEXT NOT NULL UNIQUE,
  method      TEXT NOT NULL,
  source      TEXT NOT NULL,
  status      TEXT NOT NULL,
  created_at  INTEGER NOT NULL
);

-- One order per opened payment page; paying or cancelling closes it once.
CREATE TABLE IF NOT EXISTS payment_orders (
  order_id    TEXT PRIMARY KEY,
  player      INTEGER NOT NULL REFERENCES players(id),
  amount      INTEGER NOT NULL,
  status      TEXT NOT NULL,
  created_at  INTEGER NOT NULL
);

-- Sign-in sessions: only the hash of each token is kept.
CREATE TABLE IF NOT EXISTS sessions (
  token_hash  TEXT PRIMARY KEY,
  player_id   TEXT NOT NULL,
  created_at  INTEGER NOT NULL
);

-- Matches the room service reported as started. `won_by` is the player whose win report was
-- paid (0: none yet); `ended_at` when the room service reported the room gone.
CREATE TABLE IF NOT EXISTS match_tables (
  id          INTEGER PRIMARY KEY,
  room        TEXT NOT NULL UNIQUE,
  fee         INTEGER NOT NULL,
  seats       INTEGER NOT NULL,
  computers   INTEGER NOT NULL,
  won_by      INTEGER NOT NULL DEFAULT 0,
  ended_at    INTEGER,
  created_at  INTEGER NOT NULL
);

-- Who sat at which table, and when they left it for good.
CREATE TABLE IF NOT EXISTS table_seats (
  table_id    INTEGER NOT NULL REFERENCES match_tables(id),
  player      INTEGER NOT NULL REFERENCES players(id),
  left_at     INTEGER,
  PRIMARY KEY (table_id, player)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS redeem_uses (
  code        TEXT PRIMARY KEY,
  player      INTEGER NOT NULL REFERENCES players(id),
  amount      INTEGER NOT NULL,
  created_at  INTEGER NOT NULL
);
)sql";

// The order is a contract with ReadPlayer, which reads by position from 0 (id) to 20
// (status_verified): a new column goes at the end, with its index added there. A missing email or
// mobile arrives as an empty string, while referred_by and photo keep their NULL and become
// nullopt.
constexpr const char* kPlayerColumns =
    "id, player_id, username, IFNULL(email,''), IFNULL(mobile,''), device_token, refer_code, referred_by, "
    "deposit_coin, win_coin, total_won, referral_coin, games_played, two_play_win, four_play_win, photo, "
    "account_holder, account_number, ifsc, banned, status_verified";

PlayerRow ReadPlayer(const Statement& s) {
  PlayerRow p;
  p.rowid = s.Int(0);
  p.playerId = s.Text(1);
  p.username = s.Text(2);
  p.email = s.Text(3);
  p.mobile = s.Text(4);
  p.deviceToken = s.Text(5);
  p.referCode = s.Int(6);
  // Without this test a player without a referrer would carry a number instead of nullopt.
  if (!s.IsNull(7)) p.referredBy = s.Int(7);
  p.depositCoin = s.Int(8);
  p.winCoin = s.Int(9);
  p.totalWon = s.Int(10);
  p.referralCoin = s.Int(11);
  p.gamesPlayed = s.Int(12);
  p.twoPlayWin = s.Int(13);
  p.fourPlayWin = s.Int(14);
  if (!s.IsNull(15)) p.photo = s.Text(15);
  p.accountHolder = s.Text(16);
  p.accountNumber = s.Text(17);
  p.ifsc = s.Text(18);
  p.banned = s.Int(19) != 0;
  p.statusVerified = s.Int(20) != 0;
  return p;
}

}  // namespace

// Brings a new or older database to the current layout and commits the steps together. The script
// runs first, so the tables inspected below exist; then each missing column is added, and a second
// run finds nothing to add. The script lacks photo_alias, open_entry and the table columns of
// players, so a new database gets them from these steps too.
void CreateSchema(Database& db) {
  db.Write([](WriteTx& tx) {
    tx.conn().Exec(kSchema);
    bool hasAlias = false, hasOpenEntry = false, hasTable = false;
    {
      // Column 1 of table_info is the column's name. The inner scope ends this statement before
      // the same table is altered.
      Statement columns = tx.Prepare("PRAGMA table_info(players)");
      while (columns.Step()) {
        if (columns.Text(1) == "photo_alias") hasAlias = true;
        if (columns.Text(1) == "open_entry") hasOpenEntry = true;
        if (columns.Text(1) == "table_id") hasTable = true;
      }
    }
    // A new database already has from_win from the script; only a table created without it takes
    // the ALTER.
    bool hasFromWin = false;
    {
      Statement columns = tx.Prepare("PRAGMA table_info(credit_grants)");
      while (columns.Step())
        if (columns.Text(1) == "from_win") hasFromWin = true;
    }
    // Transfer debits of an older store give their coins back as non-withdrawable ones.
    if (!hasFromWin) tx.conn().Exec("ALTER TABLE credit_grants ADD COLUMN from_win INTEGER");
    // Pictures are shown under an alias that does not reveal the player id.
    if (!hasAlias) tx.conn().Exec("ALTER TABLE players ADD COLUMN photo_alias TEXT");
    // A player with entries 3, 7 and 9 gets open_entry 9, settled or not; one without entries
    // keeps NULL. The fill runs only when the column is added, so a later start does not overwrite
    // newer values.
    if (!hasOpenEntry) {
      // The player's newest entry charge, which a win report may settle. A store made before this
      // column kept the open entries in an index of their own: each player's newest one moves into
      // its row, and the index, which every join had to write into, goes.
      tx.conn().Exec(
          "ALTER TABLE players ADD COLUMN open_entry INTEGER;"
          "UPDATE players SET open_entry = (SELECT MAX(e.id) FROM entries e WHERE e.player = players.id) "
          "WHERE id IN (SELECT player FROM entries);"
          "DROP INDEX IF EXISTS entries_open;");
    }
    // table_id stands for all three columns, which are added together. A further column needs its
    // own check, because databases that have table_id skip this block. SQLite adds a NOT NULL
    // column to an existing table only with a non-NULL default, hence the 0.
    if (!hasTable) {
      // The player's current table (see Tables.h): its row, its fee and the seat's state bits.
      tx.conn().Exec(
          "ALTER TABLE players ADD COLUMN table_id INTEGER;"
          "ALTER TABLE players ADD COLUMN table_fee INTEGER;"
          "ALTER TABLE players ADD COLUMN table_state INTEGER NOT NULL DEFAULT 0;");
    }
    tx.Commit();
  });
}

// Banned players are found like others, so a caller to whom that matters has to look at the row's
// banned flag.
std::optional<PlayerRow> FindPlayer(Connection& conn, PlayerKey key, const std::string& value) {
  const char* column = "player_id";
  switch (key) {
    case PlayerKey::kPlayerId: column = "player_id"; break;
    case PlayerKey::kEmail: column = "email"; break;
    case PlayerKey::kMobile: column = "mobile"; break;
    case PlayerKey::kDevice: column = "device_token"; break;
  }
  // The column name comes from the switch, never from the caller's text; the value itself is
  // bound. device_token is not unique, so the order picks the lowest row: with rows 12 and 40 on
  // one device, 12 is answered.
  Statement s = conn.Prepare(std::string("SELECT ") + kPlayerColumns + " FROM players WHERE " + column +
                             " = ?1 ORDER BY id LIMIT 1");
  s.Bind(1, value);
  if (!s.Step()) return std::nullopt;
  return ReadPlayer(s);
}

std::optional<PlayerRow> FindPlayerById(Connection& conn, const std::string& playerId) {
  return FindPlayer(conn, PlayerKey::kPlayerId, playerId);
}

// refer_code is unique, so at most one row matches and no order is needed.
std::optional<PlayerRow> FindPlayerByReferCode(Connection& conn, std::int64_t referCode) {
  Statement s = conn.Prepare(std::string("SELECT ") + kPlayerColumns + " FROM players WHERE refer_code = ?1");
  s.Bind(1, referCode);
  if (!s.Step()) return std::nullopt;
  return ReadPlayer(s);
}

// Writes the record only; the coin columns are the caller's to change, in the same transaction if
// the two are to agree. playerRow is players.id, not the text player_id. Taking 30 deposit coins
// and 20 win coins is recorded as -30 and -20.
void RecordLedger(Connection& conn, std::int64_t playerRow, std::int64_t depositDelta, std::int64_t winDelta,
                  const std::string& reason) {
  conn.Prepare("INSERT INTO ledger(player, deposit_delta, win_delta, reason, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
      .BindAll(playerRow, depositDelta, winDelta, reason, NowSeconds())
      .Run();
}

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace korvala
