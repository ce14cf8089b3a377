// The room service started for a test: node server/rooms/main.js on a port of the test's choice.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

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
