#!/usr/bin/env python3
# After join runs: every player's balance is the seeded coins less exactly the fees of its
# entries, and every entry has its ledger row with its debit. Prints one line; exits 1 when not.
#   check_balances.py DB COINS FEE
import sqlite3
import sys

db, coins, fee = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
conn = sqlite3.connect(db)
# Sums per player first (one pass over each table), then compared player by player.
conn.execute("CREATE TEMP TABLE charged AS SELECT player, COUNT(*) AS n, SUM(amount) AS coins FROM entries GROUP BY player")
conn.execute("CREATE TEMP TABLE debited AS SELECT player, COUNT(*) AS n FROM ledger WHERE reason = 'entry fee' GROUP BY player")
bad = conn.execute(
    "SELECT COUNT(*) FROM players p LEFT JOIN charged c ON c.player = p.id "
    "WHERE p.deposit_coin + p.win_coin + IFNULL(c.coins, 0) <> ?", (coins,)).fetchone()[0]
entries, charged = conn.execute("SELECT COUNT(*), IFNULL(SUM(amount), 0) FROM entries").fetchone()
odd_fee = conn.execute("SELECT COUNT(*) FROM entries WHERE amount <> ?", (fee,)).fetchone()[0]
debits, debited = conn.execute(
    "SELECT COUNT(*), IFNULL(-SUM(deposit_delta + win_delta), 0) FROM ledger WHERE reason = 'entry fee'").fetchone()
missing = conn.execute(
    "SELECT COUNT(*) FROM players p LEFT JOIN charged c ON c.player = p.id LEFT JOIN debited d ON d.player = p.id "
    "WHERE IFNULL(c.n, 0) <> IFNULL(d.n, 0)").fetchone()[0]
integrity = conn.execute("PRAGMA integrity_check").fetchone()[0]
ok = bad == 0 and odd_fee == 0 and entries == debits and charged == debited and missing == 0 and integrity == "ok"
print("balances %s: %d joins charged %d coins, %d ledger debits of %d coins, %d players off, integrity %s"
      % ("exact" if ok else "WRONG", entries, charged, debits, debited, bad + missing, integrity))
sys.exit(0 if ok else 1)
