// Drives a real korvala process through its automation protocol: one command a line in, one
// JSON line out. End-to-end tests start one client per simulated device.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace e2e {

class Client {
 public:
  // Starts `korvala --headless --automation` with the extra arguments (e.g. "--seed", "3").
  explicit Client(std::vector<std::string> args = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  nlohmann::json Send(const std::string& command);  // throws when the process stopped answering
  int Quit();                                        // sends quit, waits, returns the exit status
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

struct RunResult {
  int status = -1;  // exit code, or -1 when killed
  std::string out, err;
};
// Runs korvala with `args` and the environment changes ("NAME=value", or "NAME=" to unset) to the end.
RunResult RunKorvala(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

}  // namespace e2e
