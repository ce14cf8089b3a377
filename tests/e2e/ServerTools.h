// What the end-to-end tests ask of korvala-server from outside the client: a registered player,
// the server's replies about that player, and the rows of its match history. Requests go through
// the curl program and the database is read with the sqlite3 program, each started with its
// arguments as they are (no shell).
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class ServerProcess;

namespace e2e {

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

// The room service (node server/rooms/main.js --port 0) on a free local port, stopped by its pid.
// Starting it throws when node or the service's packages are missing or it does not start.
class RoomsProcess {
 public:
  explicit RoomsProcess(int port = 0);  // 0: a free port
  ~RoomsProcess();
  RoomsProcess(const RoomsProcess&) = delete;
  RoomsProcess& operator=(const RoomsProcess&) = delete;
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Stop();  // SIGTERM, then SIGKILL after 5 s; safe to call twice
  // Whether this machine can run it (node and the service's installed packages).
  static bool Available();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace e2e
