// Starts the real korvala-server for a test: a fresh temporary folder, a config file written
// from DefaultConfig() with the overrides merged in (JSON merge patch), --port 0 on 127.0.0.1.
// The constructor returns once the server has printed its listening line (it throws
// std::runtime_error when the server does not start); the destructor stops it with SIGTERM and
// removes the folder (kept when KORVALA_KEEP_TEST_DATA is set).
//
//   ServerProcess server({{"signup_bonus", 500}});
//   server.baseUrl();  // "http://127.0.0.1:PORT/"
#pragma once

#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

// The chat broker a korvala-server signs in to as the dynamic-security admin (BrokerProcess::link).
// The server gets `--chat-broker address` and the password in KORVALA_CHAT_ADMIN_PASSWORD.
struct ChatBrokerLink {
  std::string address;  // "127.0.0.1:PORT"
  std::string adminUser = "korvala-admin";
  std::string adminPassword;
};

class ServerProcess {
 public:
  explicit ServerProcess(nlohmann::json configOverrides = {});
  // So that one override reads ServerProcess({{"key", value}}) without ambiguity.
  explicit ServerProcess(nlohmann::json::initializer_list_t overrides) : ServerProcess(nlohmann::json(overrides)) {}
  // Wired to a chat broker: the token call answers for real. Returns once the server has signed
  // in to the broker as its admin (throws when it has not within 10 s).
  ServerProcess(nlohmann::json configOverrides, ChatBrokerLink chat);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string dataDir() const { return root_ + "/data"; }
  const nlohmann::json& config() const { return config_; }

  // The server's log file (DIR/korvala-server.log) and what it wrote to standard error.
  std::string logText() const;
  std::string stderrText() const;

  pid_t pid() const { return pid_; }
  // Ends the server at once with SIGKILL (a crash) and reaps it.
  void Kill();
  // Starts the server again on the same folder and config (after Stop or Kill); a new port.
  void Restart();

  // Sends SIGTERM and waits for the process; returns its exit status (0 after a clean stop,
  // -1 when it had to be killed). Further calls return the same value.
  int Stop();

  // The config every test server starts from: local test keys, two redeem codes
  // ("REDEEM-100" worth 100, "REDEEM-250" worth 250), sign-up bonus 1000, referral bonus 100,
  // commission 10, minimum withdrawal 50, deposits from 100 to 5000.
  static nlohmann::json DefaultConfig();
  static constexpr const char* kSmsKey = "test-gateway-key-7Qx2Lm9PzR";
  static constexpr const char* kAdminKey = "test-admin-key-Vb81KcN3wE";

  // Config merged into every server this test process starts from now on, under the test's own
  // overrides (the end-to-end tests switch the table checks on this way for all their servers).
  static void SetBaseOverrides(nlohmann::json overrides);
  // The server of this process started last and not yet destroyed; nullptr when none.
  static const ServerProcess* Newest();

 private:
  void Init(nlohmann::json configOverrides);
  void Start();
  std::string root_;
  nlohmann::json config_;
  ChatBrokerLink chat_;
  std::size_t chatSignIns_ = 0;  // sign-ins to the broker the log showed at the last start
  pid_t pid_ = -1;
  int port_ = 0;
  int exitStatus_ = 0;
  bool stopped_ = false;
};
