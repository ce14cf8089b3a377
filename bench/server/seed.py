#!/usr/bin/env python3
# Seeds korvala.db (made by korvala-server, schema in place) with the benchmark's players:
# "LUDO000001" to "LUDO0NNNNN", each with the given coins, and one session per player. Writes the
# "PLAYERID TOKEN" lines the load script reads.
#   seed.py DB PLAYERS COINS TOKENS_FILE
import hashlib
import secrets
import sqlite3
import sys
import time

db, players, coins, tokens_path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
conn = sqlite3.connect(db)
now = int(time.time())
lines = []
with conn:
    for i in range(1, players + 1):
        pid = "LUDO%06d" % i
        conn.execute(
            "INSERT INTO players(player_id, username, email, device_token, refer_code, deposit_coin, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            (pid, "Bench %d" % i, "bench%d@example.org" % i, "bench-device-%d" % i, 100000000 + i, coins, now))
        token = secrets.token_hex(32)
        conn.execute("INSERT INTO sessions(token_hash, player_id, created_at) VALUES (?, ?, ?)",
                     (hashlib.sha256(token.encode()).hexdigest(), pid, now))
        lines.append("%s %s\n" % (pid, token))
conn.close()
with open(tokens_path, "w") as f:
    f.writelines(lines)
