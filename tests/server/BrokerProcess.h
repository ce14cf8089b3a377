// The chat broker started for a test: mosquitto with our config (server/chat/mosquitto.conf.in)
// on a free port of 127.0.0.1, in a fresh temporary folder that holds its config, its
// dynamic-security file (made by `korvala-server --init-chat-security` with an admin password
// drawn for this broker) and its persistence. The constructor returns once the broker serves
// (it throws std::runtime_error when mosquitto is missing or does not start); the destructor
// stops it by its pid and removes the folder (kept when KORVALA_KEEP_TEST_DATA is set).
//
//   BrokerProcess broker;
//   ServerProcess server({}, broker.link());   // korvala-server signed in there as the admin
//   broker.url();                              // "mqtt://127.0.0.1:PORT" (the client's chatServiceURL)
#pragma once

#include <sys/types.h>

#include <string>

#include "ServerProcess.h"

class BrokerProcess {
 public:
  BrokerProcess();
  ~BrokerProcess();
  BrokerProcess(const BrokerProcess&) = delete;
  BrokerProcess& operator=(const BrokerProcess&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return "mqtt://" + address(); }
  const std::string& folder() const { return root_; }
  const std::string& adminUser() const { return adminUser_; }
  const std::string& adminPassword() const { return adminPassword_; }
  // What ServerProcess needs to start korvala-server wired to this broker.
  ChatBrokerLink link() const { return {address(), adminUser_, adminPassword_}; }
  pid_t pid() const { return pid_; }

  // What the broker wrote (connections, refusals; never a password).
  std::string logText() const;
  // SIGTERM by pid, SIGKILL after 5 s; safe to call twice.
  void Stop();

  // Whether this machine has mosquitto and its dynamic-security plugin.
  static bool Available();

 private:
  bool StartOnce();  // false when the port was taken meanwhile (the caller tries another)
  std::string root_;
  std::string adminUser_ = "korvala-admin";
  std::string adminPassword_;
  pid_t pid_ = -1;
  int port_ = 0;
};
