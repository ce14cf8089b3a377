/*
 * Runs the real korvala-server binary as a child process with its own temporary directory.
 * Construction merges the configuration, writes it there and forks the server, then waits for the
 * line on its stdout that tells the port and, with a chat broker, for a new sign-in in its log.
 * Stopping and starting again reuse the same directory, so the stored data carries over, while the
 * destructor ends the child and removes the directory. A registry shared by the process, guarded
 * by a mutex, holds the base overrides and the running instances.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef KORVALA_SERVER_BIN
#error "KORVALA_SERVER_BIN must name the korvala-server binary"
#endif

namespace {

namespace fs = std::filesystem;

std::string MakeTempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvala-server-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy of
  // the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("ServerProcess: mkdtemp failed");
  return buf.data();
}

// A file that does not exist yet reads as empty, which lets the sign-in wait poll the log before
// the server has created it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads one line from `fd`, waiting at most `limit` in all; empty when none arrived.
std::string ReadLine(int fd, std::chrono::seconds limit) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Clamped at zero because a negative timeout would make poll wait for ever.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (poll(&p, 1, left > 0 ? left : 0) <= 0) continue;
    char ch;
    ssize_t n = read(fd, &ch, 1);
    // The end of the pipe means the child has exited, so a failed start is noticed at once and not
    // after the full limit; an unfinished line is dropped.
    if (n <= 0) break;
    if (ch == '\n') return line;
    line += ch;
  }
  return {};
}

// The pointers in `live` are not owned: Init adds an instance and its destructor takes it out.
struct Registry {
  std::mutex mutex;
  nlohmann::json baseOverrides;
  std::vector<const ServerProcess*> live;  // oldest first
};
Registry& TheRegistry() {
  static Registry r;
  return r;
}

}  // namespace

// Applies to servers constructed afterwards; a running one keeps the configuration it was given,
// even over a Restart.
void ServerProcess::SetBaseOverrides(nlohmann::json overrides) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().baseOverrides = std::move(overrides);
}

// Null when no server is live. The pointer is good only until that instance is destroyed.
const ServerProcess* ServerProcess::Newest() {
  std::lock_guard lock(TheRegistry().mutex);
  return TheRegistry().live.empty() ? nullptr : TheRegistry().live.back();
}

nlohmann::json ServerProcess::DefaultConfig() {
  // In these braces a list made up of pairs that start with a string becomes a JSON object, and
  // other lists become arrays: "links" is an object, "bid_values" an array.
  return {
      {"game_name", "Korvala"},
      {"app_version", "1.0"},
      {"notification", "Test notice"},
      {"commission", 10},
      {"min_withdraw", 50},
      {"computer_players", true},
      {"signup_bonus", 1000},
      {"referral_bonus", 100},
      {"bid_values", {500, 2000, 10000}},
      {"shop_packs", {100, 500, 1000}},
      {"links",
       {{"website_url", "http://127.0.0.1/policy"},
        {"download_url", "http://127.0.0.1/download"},
        {"youtube", "http://127.0.0.1/youtube"},
        {"whatsapp", "http://127.0.0.1/whatsapp"},
        {"telegram", "http://127.0.0.1/telegram"},
        {"support_email", "support@example.org"}}},
      {"deposit",
       {{"min_amount", 100},
        {"max_amount", 5000},
        {"bkash_number", "01700000001"},
        {"rocket_number", "01700000002"},
        {"nagad_number", "01700000003"}}},
      {"sms", {{"api_key", kSmsKey}, {"outbox_readable", true}}},
      {"redeem", {{"codes", {{"REDEEM-100", 100}, {"REDEEM-250", 250}}}, {"max_attempts_per_minute", 10}}},
      {"payment", {{"max_amount", 100000}}},
      {"admin_key", kAdminKey},
      {"threads", 4},
      // Tests ask many codes and make many accounts from one address: the limits that matter
      // are tested with their own small values.
      {"codes", {{"sends_per_minute", 1000}, {"checks_per_minute", 1000}}},
      {"rate_limits", {{"account_per_minute", 100000}, {"details_per_minute", 0}, {"redeem_per_minute", 100000}}},
      {"dev", {{"payment_page_credits", true}, {"provider_page", true}}},
      // The older tests follow an account from device to device; the default refusal is tested
      // on its own (ServerTestSessions).
      {"provider_moves_device", true},
  };
}

ServerProcess::ServerProcess(nlohmann::json configOverrides, ChatBrokerLink chat) : chat_(std::move(chat)) {
  if (configOverrides.is_null()) configOverrides = nlohmann::json::object();
  // The broker's user name goes into the configuration file, replacing one in the overrides; the
  // password travels in the environment.
  configOverrides["chat"]["admin_user"] = chat_.adminUser;
  Init(std::move(configOverrides));
}

ServerProcess::ServerProcess(nlohmann::json configOverrides) { Init(std::move(configOverrides)); }

void ServerProcess::Init(nlohmann::json configOverrides) {
  config_ = DefaultConfig();
  {
    std::lock_guard lock(TheRegistry().mutex);
    if (!TheRegistry().baseOverrides.is_null()) config_.merge_patch(TheRegistry().baseOverrides);
  }
  // Later layers win: defaults, base overrides, then the caller's. Objects merge key by key, so
  // {"deposit": {"min_amount": 200}} keeps max_amount at 5000, but an array is replaced whole and
  // a null removes its key. A null patch would wipe the whole configuration, hence the check.
  if (!configOverrides.is_null()) config_.merge_patch(configOverrides);
  root_ = MakeTempRoot();
  std::string configPath = root_ + "/config.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server reads it.
  std::ofstream(configPath) << config_.dump(2);
  try {
    Start();
  } catch (...) {
    std::error_code ec;
    // A constructor that throws gets no destructor call, so the directory is removed here. The
    // error code keeps a failed removal from replacing the original exception.
    fs::remove_all(root_, ec);
    throw;
  }
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().live.push_back(this);
}

void ServerProcess::Start() {
  std::string configPath = root_ + "/config.json";
  int out[2];
  // Close-on-exec drops both pipe ends in the child at execve; the copy that dup2 puts on stdout
  // does not inherit the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("ServerProcess: pipe failed");
  std::string bin = KORVALA_SERVER_BIN;
  std::string data = dataDir();
  std::string errPath = root_ + "/stderr.log";
  std::vector<std::string> args = {bin, "--port", "0", "--data", data, "--config", configPath};
  if (!chat_.address.empty()) {
    args.push_back("--chat-broker");
    args.push_back(chat_.address);
  }
  std::string chatPassword = "KORVALA_CHAT_ADMIN_PASSWORD=" + chat_.adminPassword;
  // Everything the child needs is prepared before fork: after it, only exec-safe calls.
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must not change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The server's environment must not carry key overrides from the developer's shell.
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    // The compared lengths include the "=", so only these exact names are dropped, not longer ones
    // that begin the same way.
    if (std::strncmp(*e, "KORVALA_SMS_API_KEY=", 20) == 0 || std::strncmp(*e, "KORVALA_ADMIN_KEY=", 18) == 0 ||
        std::strncmp(*e, "KORVALA_SERVICE_KEY=", 20) == 0 || std::strncmp(*e, "KORVALA_CHAT_ADMIN_PASSWORD=", 28) == 0)
      continue;
    envp.push_back(*e);
  }
  if (!chat_.address.empty()) envp.push_back(chatPassword.data());  // never on the command line
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("ServerProcess: fork failed");
  if (pid_ == 0) {
    // The signal is tied to the thread that forked: if that thread ends, the server gets SIGTERM
    // even though the test program lives on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server does not outlive a crashed test
    dup2(out[1], STDOUT_FILENO);
    // Truncated on each start, so after a Restart it holds only the latest run.
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execve(bin.c_str(), argv.data(), envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and stream buffers copied from
    // the test program.
    _exit(127);
  }
  // While the parent held this end open, ReadLine would never see the end of the pipe if the child
  // died.
  close(out[1]);
  std::string line = ReadLine(out[0], std::chrono::seconds(30));
  close(out[0]);

  const std::string prefix = "korvala-server listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) == 0) port_ = std::atoi(line.c_str() + prefix.size());
  if (port_ <= 0) {
    // Ending the child first means its stderr is complete when it is read for the message.
    Stop();
    std::string err = stderrText();
    throw std::runtime_error("korvala-server did not start: \"" + line + "\" " + err);
  }
  if (chat_.address.empty()) return;
  // Wired to a broker: ready once the server has signed in there (it does so in the background;
  // after a restart the log holds the sign-ins before).
  auto signIns = [this] {
    std::string log = logText();
    std::size_t n = 0;
    for (auto at = log.find("chat: connected to the broker"); at != std::string::npos;
         at = log.find("chat: connected to the broker", at + 1))
      ++n;
    return n;
  };
  for (int i = 0; i < 500; ++i) {
    // The log grows across restarts: if the first start left the count at 1, a restarted server is
    // ready only once the log shows 2.
    if (signIns() > chatSignIns_) {
      chatSignIns_ = signIns();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("korvala-server did not sign in to the chat broker: " + logText());
}

// Ends the server without a chance to shut down cleanly. It is reaped here and marked stopped, so
// a later Stop sends no signal to a process id that may have been reused, and returns -1.
void ServerProcess::Kill() {
  if (stopped_ || pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  stopped_ = true;
  exitStatus_ = -1;
}

void ServerProcess::Restart() {
  if (!stopped_) Stop();
  stopped_ = false;
  // Start takes a port of 0 as failure, so the old value must not linger. The new port may differ,
  // so callers have to ask for it again.
  port_ = 0;
  Start();
}

ServerProcess::~ServerProcess() {
  {
    // Leaves the registry before stopping, so that Newest no longer hands out a server that is
    // going down.
    std::lock_guard lock(TheRegistry().mutex);
    auto& live = TheRegistry().live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  Stop();
  if (!std::getenv("KORVALA_KEEP_TEST_DATA")) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

int ServerProcess::Stop() {
  // A repeated call returns the status of the first stop.
  if (stopped_ || pid_ <= 0) return exitStatus_;
  stopped_ = true;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {  // up to 10 s for a clean stop
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The server's own exit code if it exited by itself, or -1 if a signal ended it, as with the
      // forced kill below.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exitStatus_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  exitStatus_ = -1;
  return exitStatus_;
}

std::string ServerProcess::logText() const { return ReadFile(dataDir() + "/korvala-server.log"); }

std::string ServerProcess::stderrText() const { return ReadFile(root_ + "/stderr.log"); }
