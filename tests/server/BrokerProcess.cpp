/*
 * Runs a private mosquitto broker for tests and cleans up after it. The constructor makes a
 * temporary folder and a random admin password, has korvala-server write the security file there,
 * then tries StartOnce until the broker serves. StartOnce fills in the config template, forks the
 * broker and polls its log. Stop ends the child and sets pid_ to -1 once it is reaped, so the
 * number is not signalled again.
 */
#include "BrokerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef KORVALA_SERVER_BIN
#error "KORVALA_SERVER_BIN must name the korvala-server binary"
#endif
#ifndef KORVALA_MOSQUITTO_BIN
#error "KORVALA_MOSQUITTO_BIN must name the mosquitto binary"
#endif
#ifndef KORVALA_CHAT_CONFIG
#error "KORVALA_CHAT_CONFIG must name server/chat/mosquitto.conf.in"
#endif

namespace {

namespace fs = std::filesystem;

// The Debian-style path for x86-64; where the plugin lies elsewhere, Available returns false.
constexpr const char* kDynsecPlugin = "/usr/lib/x86_64-linux-gnu/mosquitto_dynamic_security.so";

// A file that cannot be opened gives an empty string, not an error; StartOnce relies on that to
// notice a missing template.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RandomPassword() {
  std::random_device rd;  // the system's entropy
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each digit takes the low 4 bits of a random value, so 32 digits carry 128 bits.
  for (int i = 0; i < 32; ++i) out += hex[rd() & 15];
  return out;
}

// A port that was free a moment ago (bound to 0, read, closed); the broker may still lose it to
// another process, which the caller notices and answers with another port.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("BrokerProcess: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reports which port it took.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("BrokerProcess: no free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. An empty from would never end the loop.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

// Runs `korvala-server --init-chat-security FILE` with the password in its environment only.
void MakeSecurityFile(const std::string& file, const std::string& adminUser, const std::string& password,
                      const std::string& configFile) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // child reads it.
  std::ofstream(configFile) << "{\"chat\": {\"admin_user\": \"" << adminUser << "\"}}\n";
  std::vector<std::string> args = {KORVALA_SERVER_BIN, "--init-chat-security", file, "--config", configFile};
  std::vector<char*> argv;
  // These pointers refer into args, which must stay alive and unchanged until the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string passwordVar = "KORVALA_CHAT_ADMIN_PASSWORD=" + password;
  std::vector<char*> envp;
  // Inherited KORVALA_ settings are dropped so the caller's environment cannot change the result,
  // and the password variable appears just once.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KORVALA_", 8) != 0) envp.push_back(*e);
  envp.push_back(passwordVar.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("BrokerProcess: fork failed");
  if (pid == 0) {
    // execve returns only on failure. _exit then skips the exit handlers and stream buffers copied
    // from the test process, and 127 reaches the parent as a failure.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("BrokerProcess: korvala-server --init-chat-security failed");
}

}  // namespace

bool BrokerProcess::Available() { return fs::exists(KORVALA_MOSQUITTO_BIN) && fs::exists(kDynsecPlugin); }

BrokerProcess::BrokerProcess() {
  if (!Available()) throw std::runtime_error("BrokerProcess: mosquitto or its dynamic-security plugin is missing");
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the X characters in place, so it needs a
  // writable, null-terminated buffer.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvala-broker-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("BrokerProcess: mkdtemp failed");
  root_ = buf.data();
  adminPassword_ = RandomPassword();
  try {
    MakeSecurityFile(root_ + "/dynsec.json", adminUser_, adminPassword_, root_ + "/init.json");
    fs::remove(root_ + "/init.json");
    // False means the port was lost, and the next attempt picks another; any other failure throws
    // and ends the loop.
    for (int attempt = 0; attempt < 5; ++attempt)
      if (StartOnce()) return;
    throw std::runtime_error("BrokerProcess: mosquitto did not start: " + logText());
  } catch (...) {
    // The destructor does not run when a constructor throws, so the cleanup is repeated here. The
    // error_code form keeps a failed removal from replacing the original exception.
    Stop();
    std::error_code ec;
    fs::remove_all(root_, ec);
    throw;
  }
}

bool BrokerProcess::StartOnce() {
  port_ = FreePort();
  std::string config = ReadFile(KORVALA_CHAT_CONFIG);
  if (config.empty()) throw std::runtime_error("BrokerProcess: cannot read " + std::string(KORVALA_CHAT_CONFIG));
  Replace(config, "@PORT@", std::to_string(port_));
  Replace(config, "@RUN_DIR@", root_);
  std::string configPath = root_ + "/mosquitto.conf";
  std::ofstream(configPath, std::ios::trunc) << config;

  // A test running as root starts the broker as the broker's own user (its folder handed over
  // first); the broker never serves as root, and the parent-death signal, set after the change of
  // user, still ends it when the test process dies.
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (geteuid() == 0) {
    passwd* pw = getpwnam("mosquitto");
    if (!pw) throw std::runtime_error("BrokerProcess: running as root needs the user \"mosquitto\"");
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (lchown(entry.path().c_str(), uid, gid) != 0) throw std::runtime_error("BrokerProcess: chown failed");
    if (chown(root_.c_str(), uid, gid) != 0) throw std::runtime_error("BrokerProcess: chown failed");
  }
  bool dropUser = geteuid() == 0;

  std::string logPath = root_ + "/broker.log";
  // Truncating removes the last attempt's messages, which the polling below would otherwise take
  // for this one's. The file is opened before the change of user, and the broker writes through
  // the inherited descriptor.
  int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) throw std::runtime_error("BrokerProcess: cannot open its log");
  std::vector<std::string> args = {KORVALA_MOSQUITTO_BIN, "-c", configPath};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t parent = getpid();

  pid_ = fork();
  if (pid_ < 0) {
    close(logFd);
    throw std::runtime_error("BrokerProcess: fork failed");
  }
  if (pid_ == 0) {
    // The order matters: after setuid the process no longer has the right to change its groups.
    if (dropUser && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(125);  // the test ended before the signal was set
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // The copies made by dup2 stay open across the exec, while logFd itself closes.
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(logFd);

  // Serving once it says so; gone (a port taken meanwhile, a bad config) when it exits.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string log = logText();
    if (log.find(" running") != std::string::npos) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped and its number may be reused, so Stop must not signal it.
      pid_ = -1;
      if (log.find("Address already in use") != std::string::npos) return false;
      throw std::runtime_error("BrokerProcess: mosquitto exited: " + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Stop();
  throw std::runtime_error("BrokerProcess: mosquitto did not say it runs: " + logText());
}

BrokerProcess::~BrokerProcess() {
  Stop();
  // Any value keeps the folder, even an empty one.
  if (!std::getenv("KORVALA_KEEP_TEST_DATA")) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

void BrokerProcess::Stop() {
  // Makes repeated calls harmless, and keeps kill from getting 0 or -1, which address whole groups
  // of processes.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Allows 250 * 20 ms = 5 s for an orderly end. SIGKILL cannot be caught, so the wait after it
  // can block.
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string BrokerProcess::logText() const { return ReadFile(root_ + "/broker.log"); }
