// korvala-server's link to the chat broker: a client of the broker signed in as the
// dynamic-security admin, which changes the players' accounts over the plugin's control topic
// and reads the answers on its response topic. One thread of its own runs the client's network
// loop, connects again after a loss, and fails the changes that the broker has not confirmed in
// time. Tokens and the admin password are never logged.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Config.h"
#include "ServerLog.h"

struct mosquitto;
struct mosquitto_message;

namespace korvala {

class ChatAccounts {
 public:
  // Without a broker in `settings` (or without an admin password) nothing connects and every
  // request fails at once.
  ChatAccounts(const ChatSettings& settings, ServerLog& log);
  // Starts the link's thread (once the server's log is open); it connects in the background.
  void Start();
  ~ChatAccounts();
  ChatAccounts(const ChatAccounts&) = delete;
  ChatAccounts& operator=(const ChatAccounts&) = delete;

  bool Configured() const { return configured_; }

  // A fresh token from the operating system's entropy, set as the player's password at the
  // broker (the account and its roles made the first time). `done` runs once, on the link's
  // thread or at once: with the token after the broker confirmed every command, or with an empty
  // text when the link is down, a command failed or the time ran out.
  using TokenDone = std::function<void(const std::string& token)>;
  void IssueToken(const std::string& playerId, TokenDone done);

  // Disables the player's account (best effort; a banned player also gets no new token).
  void Disable(const std::string& playerId);

  // Disconnects and fails the requests still waiting; the destructor calls it too.
  void Shutdown();

 private:
  struct Pending {
    std::size_t commands = 0;
    std::size_t answered = 0;
    bool failed = false;
    std::chrono::steady_clock::time_point deadline;
    std::string token;
    TokenDone done;
  };

  void Run();
  bool Send(const nlohmann::json& commands);
  void OnMessage(const mosquitto_message* message);
  void FailAll();

  ChatSettings settings_;
  ServerLog& log_;
  bool configured_ = false;
  std::string host_;
  int port_ = 0;
  mosquitto* mosq_ = nullptr;

  std::mutex mutex_;
  bool ready_ = false;  // connected and subscribed to the responses
  bool stop_ = false;
  std::condition_variable wake_;
  std::atomic<bool> refusalLogged_{false};
  std::map<std::string, Pending> pending_;  // by request tag
  std::thread thread_;

  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
  static void OnMessageThunk(mosquitto*, void* self, const mosquitto_message* message);
};

}  // namespace korvala
