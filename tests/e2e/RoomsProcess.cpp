/*
 * Launches the room service as a child process and holds its pid until it is stopped. The
 * constructor builds arguments and environment, forks, then blocks until the child prints its
 * listening line on a pipe, from which the port is read. A process-wide source, guarded by a
 * mutex, supplies the backend when the caller passes none.
 */
#include "RoomsProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace e2e {

namespace {
std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}
std::function<std::optional<TableBackend>()>& Source() {
  static std::function<std::optional<TableBackend>()> source;
  return source;
}
}  // namespace

void RoomsProcess::SetDefaultBackend(std::function<std::optional<TableBackend>()> source) {
  std::lock_guard lock(SourceMutex());
  Source() = std::move(source);
}

std::optional<TableBackend> RoomsProcess::DefaultBackend() {
  // The lock stays held while the source runs, so a source that calls SetDefaultBackend or
  // DefaultBackend itself would deadlock.
  std::lock_guard lock(SourceMutex());
  return Source() ? Source()() : std::nullopt;
}

bool RoomsProcess::Available() {
  return std::filesystem::exists(KORVALA_ROOMS_MAIN) &&
         std::filesystem::exists(std::filesystem::path(KORVALA_ROOMS_MAIN).parent_path() / "node_modules") &&
         !std::string(KORVALA_NODE_BIN).empty();
}

RoomsProcess::RoomsProcess(int port) : RoomsProcess(port, DefaultBackend()) {}

RoomsProcess::RoomsProcess(int port, std::optional<TableBackend> backend) : backend_(std::move(backend)) {
  const std::string portText = std::to_string(port);
  // Everything the child needs is prepared before fork: after it, only exec-safe calls.
  std::vector<std::string> args = {KORVALA_NODE_BIN, "--max-semi-space-size=32", KORVALA_ROOMS_MAIN, "--port", portText};
  if (backend_) {
    args.push_back("--backend");
    args.push_back(backend_->url);
  }
  // These pointers refer into the strings of args, so args must not change from here to the exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The key goes in the environment only (never on the command line); the developer's own
  // backend settings stay out.
  std::string keyVar = "KORVALA_SERVICE_KEY=" + (backend_ ? backend_->key : std::string());
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    // Both names are 20 characters long including the equals sign, so a longer variable name with
    // the same start is kept.
    if (std::strncmp(*e, "KORVALA_SERVICE_KEY=", 20) == 0 || std::strncmp(*e, "KORVALA_BACKEND_URL=", 20) == 0) continue;
    envp.push_back(*e);
  }
  if (backend_) envp.push_back(keyVar.data());
  envp.push_back(nullptr);
  int out[2];
  // Close-on-exec keeps both pipe ends out of the started program; the copy dup2 puts on stdout
  // loses that flag and survives.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    // The node flags the service is always started with (server/rooms/src/launch.js).
    execve(KORVALA_NODE_BIN, argv.data(), envp.data());
    // Reached only when execve fails; the pipe then closes and the parent stops waiting.
    _exit(127);
  }
  // With the parent's own write end open, read would never report end of file after the child
  // dies.
  close(out[1]);
  std::string line;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c[256];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, size_t(n));
  }
  close(out[0]);
  const std::string prefix = "korvala-rooms listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) == 0) port_ = std::atoi(line.c_str() + prefix.size());
  if (port_ <= 0) {
    // A throwing constructor gets no destructor call, so the child must be ended here.
    Stop();
    throw std::runtime_error("the room service did not start: " + line);
  }
}

RoomsProcess::~RoomsProcess() { Stop(); }

void RoomsProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  bool gone = false;
  // 250 rounds of 20 ms give the 5 seconds; WNOHANG returns 0 while the child still runs.
  for (int i = 0; i < 250 && !gone; ++i) {
    gone = waitpid(pid_, &status, WNOHANG) == pid_;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!gone) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

}  // namespace e2e
