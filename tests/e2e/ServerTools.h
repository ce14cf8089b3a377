// What the end-to-end tests ask of korvala-server from outside the client: a registered player,
// the server's replies about that player, and the rows of its match history. Requests go through
// the curl program and the database is read with the sqlite3 program, each started with its
// arguments as they are (no shell).
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RoomsProcess.h"

class ServerProcess;

namespace e2e {

// Settlement bound to the table, on for every end-to-end test: each korvala-server this test
// process starts has "table_checks" on and the service key below, and a room service started
// with RoomsProcess(port) reports its tables to the newest of those servers with that key. The
// key is made at random once per test process and never written anywhere.
const std::string& TableServiceKey();

// Reports a started table to the server as the room service does (with TableServiceKey()): the
// players seated at a fresh table of `fee` with `computers` computer seats, for a test that
// settles a match without playing it. True when the server took it.
bool StartTable(const ServerProcess& server, const std::vector<std::string>& players, int fee, int computers);

// Runs a program with these arguments and answers what it wrote on standard output.
std::string RunProgram(const std::vector<std::string>& argv);

// A new player through "api/register"; answers its player id (empty on failure). The session
// token of the reply is kept for the calls below and for SessionOf.
std::string RegisterPlayer(const ServerProcess& server, const std::string& name, const std::string& email);
std::string SessionOf(const std::string& playerId);
void KeepSession(const std::string& playerId, const std::string& token);

// "api/player/details" for the player, with its session: the whole JSON reply.
nlohmann::json PlayerDetails(const ServerProcess& server, const std::string& playerId);

// The player's match-history rows, oldest first, as "status|bid_amount|win_amount|loss_amount|seat_limit".
std::vector<std::string> MatchHistory(const ServerProcess& server, const std::string& playerId);


}  // namespace e2e
