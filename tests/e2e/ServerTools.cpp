/*
 * Drives the server from the test process by starting command-line programs and reading what they
 * print. Requests are built as curl argument lists, run through one fork-and-exec helper and
 * parsed as JSON or as a bare status code; match history comes from sqlite3 the same way. Session
 * tokens sit in one process-wide map that registration fills and later requests read, so a
 * player's details are asked for after its token is stored. A static initializer sets the table
 * checks and the shared service key before main runs.
 */
#include "ServerTools.h"

#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cctype>
#include <chrono>
#include <random>
#include <filesystem>
#include <thread>
#include <sstream>
#include <stdexcept>

#include "ServerProcess.h"

namespace e2e {

// The key is made on first use, so the static initializer below can ask for it at any point of
// start-up. 32 hex digits of 4 bits each give 128 random bits.
const std::string& TableServiceKey() {
  static const std::string key = [] {
    std::random_device entropy;  // the operating system's
    static const char kHex[] = "0123456789abcdef";
    std::string k;
    for (int i = 0; i < 32; ++i) k += kHex[entropy() % 16];
    return k;
  }();
  return key;
}

namespace {
// Before any test runs: the servers of this process get the checks and the key, and a room
// service started without a backend of its own reports to the newest of them.
const bool kTableChecksOn = [] {
  ServerProcess::SetBaseOverrides({{"table_checks", true}, {"service_key", TableServiceKey()}});
  // The lambda looks up the newest server when it is called, not here, since no server exists yet
  // at this point.
  RoomsProcess::SetDefaultBackend([]() -> std::optional<TableBackend> {
    const ServerProcess* server = ServerProcess::Newest();
    if (!server) return std::nullopt;
    return TableBackend{server->baseUrl(), TableServiceKey()};
  });
  return true;
}();
}  // namespace

std::string RunProgram(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> v;
    for (auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    execvp(v[0], v.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  // While the parent holds a write end open, read never reports end of file and the loop below
  // would not finish.
  close(out[1]);
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  close(out[0]);
  // Waits only after the output is drained: a child with more output than the pipe holds would
  // block on writing and never exit.
  waitpid(pid, nullptr, 0);
  return s;
}

namespace {
// Keyed by player id alone, across all servers of the process; a later token for the same id
// replaces the earlier one.
std::map<std::string, std::string>& Sessions() {
  static std::map<std::string, std::string> sessions;
  return sessions;
}

nlohmann::json PostForm(const ServerProcess& server, const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& fields, const std::string& token = {}) {
  std::vector<std::string> argv = {"curl", "-s", "--max-time", "10"};
  if (!token.empty()) {
    argv.push_back("-H");
    argv.push_back("Authorization: Bearer " + token);
  }
  for (auto& [k, v] : fields) {
    argv.push_back("--data-urlencode");
    argv.push_back(k + "=" + v);
  }
  argv.push_back(server.baseUrl() + path);
  // With exceptions off, an empty or malformed reply becomes a discarded value instead of a throw,
  // which is why RegisterPlayer tests is_object first.
  return nlohmann::json::parse(RunProgram(argv), nullptr, false);
}
}  // namespace

bool StartTable(const ServerProcess& server, const std::vector<std::string>& players, int fee, int computers) {
  static int n = 0;
  // Process id plus counter keeps table names distinct: process 4242 sends e2e-4242-1, then
  // e2e-4242-2.
  const nlohmann::json body = {{"table", "e2e-" + std::to_string(getpid()) + "-" + std::to_string(++n)},
                               {"fee", fee},
                               {"players", players},
                               {"computers", computers}};
  // The body is dropped and only the status code printed; without any HTTP reply curl prints 000,
  // which counts as failure.
  std::string status = RunProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", "-H",
                                   "Authorization: Bearer " + TableServiceKey(), "-H", "Content-Type: application/json",
                                   "--data-binary", body.dump(), server.baseUrl() + "internal/tables/start"});
  return status == "200";
}

std::string RegisterPlayer(const ServerProcess& server, const std::string& name, const std::string& email) {
  auto j = PostForm(server, "api/register", {{"first_name", name}, {"device_token", "e2e-" + email}, {"email", email}});
  if (!j.is_object() || !j.contains("playerid")) return {};
  // A numeric id such as 17 becomes "17"; a string is taken with get because dump would add
  // quotes.
  std::string id = j["playerid"].is_string() ? j["playerid"].get<std::string>() : j["playerid"].dump();
  if (j.contains("session") && j["session"].is_string()) KeepSession(id, j["session"]);
  return id;
}

// An unknown player yields an empty token, and PostForm then sends no Authorization header.
std::string SessionOf(const std::string& playerId) {
  auto it = Sessions().find(playerId);
  return it == Sessions().end() ? std::string() : it->second;
}

void KeepSession(const std::string& playerId, const std::string& token) { Sessions()[playerId] = token; }

nlohmann::json PlayerDetails(const ServerProcess& server, const std::string& playerId) {
  return PostForm(server, "api/player/details", {{"playerid", playerId}}, SessionOf(playerId));
}

std::vector<std::string> MatchHistory(const ServerProcess& server, const std::string& playerId) {
  // Only a plain id goes into the query text.
  for (char ch : playerId)
    if (!isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') return {"<not a plain id>"};
  // sqlite3 separates columns with | by default, which gives the row format callers compare
  // against.
  std::string out = RunProgram({"sqlite3", "-readonly", server.dataDir() + "/korvala.db",
                                "SELECT h.status, h.bid_amount, h.win_amount, h.loss_amount, h.seat_limit "
                                "FROM match_history h JOIN players p ON p.id = h.player "
                                "WHERE p.player_id = '" + playerId + "' ORDER BY h.id;"});
  std::vector<std::string> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(line);
  return rows;
}

}  // namespace e2e
