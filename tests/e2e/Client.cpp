/*
 * Starts korvala as a child process and talks to it over pipes. A Client keeps one process running
 * and exchanges a command line for a JSON line; RunKorvala runs one to its end and collects both
 * outputs and the status. Both fork, wire the pipes to the standard streams and exec, and the
 * parent then closes the ends it does not use.
 */
#include "Client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace e2e {

namespace {
// The pointers borrow from args, which must outlive the result; execv needs the closing null.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Runs in the child, so the test's own environment stays as it was. "DISPLAY=" and a bare
// "DISPLAY" both unset the variable.
void ApplyEnv(const std::vector<std::string>& env) {
  for (auto& kv : env) {
    auto eq = kv.find('=');
    std::string k = kv.substr(0, eq), v = eq == std::string::npos ? "" : kv.substr(eq + 1);
    if (v.empty())
      unsetenv(k.c_str());
    else
      setenv(k.c_str(), v.c_str(), 1);
  }
}

// Ends when the last write end is closed, so the caller must close its own copy first.
std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  return s;
}
}  // namespace

Client::Client(std::vector<std::string> args) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {KORVALA_BIN, "--headless", "--automation"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (!std::getenv("KORVALA_E2E_LOG")) dup2(devnull, 2);  // the client's log is noise here
    close(toChild[1]);
    close(fromChild[0]);
    auto v = Argv(argv);
    execv(v[0], v.data());
    // _exit skips the exit handlers and buffers copied from the test process.
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  // Writing to a dead client then fails with an error, which Send turns into an exception, instead
  // of killing the test process.
  signal(SIGPIPE, SIG_IGN);
}

Client::~Client() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

// Bytes after the newline stay in buffer_ for the next call. The 120000 ms limit applies to each
// wait for data.
nlohmann::json Client::Send(const std::string& command) {
  std::string line = command + "\n";
  if (write(in_, line.data(), line.size()) != ssize_t(line.size())) throw std::runtime_error("client gone");
  for (;;) {
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return nlohmann::json::parse(answer);
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) throw std::runtime_error("no answer to: " + command);
    char buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("client closed its output after: " + command);
    buffer_.append(buf, size_t(n));
  }
}

int Client::Quit() {
  Send("quit");
  int status = 0;
  waitpid(pid_, &status, 0);
  // Already reaped, so the destructor must not signal this pid.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult RunKorvala(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {KORVALA_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    ApplyEnv(env);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    auto v = Argv(argv);
    execv(v[0], v.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  RunResult r;
  r.out = ReadAll(out[0]);  // small outputs: reading one pipe, then the other, cannot block
  r.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace e2e
