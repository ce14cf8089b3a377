// The room service started for a test: node server/rooms/main.js on a port of the test's choice.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace e2e {

// The korvala-server the room service reports its tables to, and the service key it presents.
struct TableBackend {
  std::string url;  // base address, "http://127.0.0.1:PORT/"
  std::string key;  // handed to the service in its environment only
};

// The room service (node server/rooms/main.js --port 0) on a free local port, stopped by its pid.
// Starting it throws when node or the service's packages are missing or it does not start.
class RoomsProcess {
 public:
  // Reports tables to DefaultBackend() when that names one (the end-to-end tests: the newest
  // korvala-server of the test process), else to nobody.
  explicit RoomsProcess(int port = 0);  // 0: a free port
  // Reports tables to `backend` (none: no reports, as in development without a backend).
  RoomsProcess(int port, std::optional<TableBackend> backend);
  ~RoomsProcess();
  RoomsProcess(const RoomsProcess&) = delete;
  RoomsProcess& operator=(const RoomsProcess&) = delete;
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::optional<TableBackend>& backend() const { return backend_; }
  void Stop();  // SIGTERM, then SIGKILL after 5 s; safe to call twice
  // Whether this machine can run it (node and the service's installed packages).
  static bool Available();

  // Where the one-argument constructor sends its reports; asked at each start.
  static void SetDefaultBackend(std::function<std::optional<TableBackend>()> source);
  static std::optional<TableBackend> DefaultBackend();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::optional<TableBackend> backend_;
};

}  // namespace e2e
