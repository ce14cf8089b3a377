// The server's one log: plain lines to standard error and to a file in the data folder.
// Request lines carry the method, the path without its query, the status and the time taken;
// never a form field. Registered secrets (the gateway key, the admin key, the redeem codes) are
// replaced by "***" in every line as a second guard.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace korvala {

class ServerLog {
 public:
  void OpenFile(const std::string& path);
  void AddSecret(const std::string& secret);  // ignored when shorter than 4 characters
  void Line(const std::string& text);
  // A request line: to the file only. With a flush interval (0: every line) lines are written
  // in bunches, so that logging every request costs little under load; Flush writes the rest.
  void Request(const std::string& text);
  void SetFlushInterval(int milliseconds) { flushMs_ = milliseconds; }
  void Flush();

 private:
  std::mutex mutex_;
  std::ofstream file_;
  std::vector<std::string> secrets_;
  std::string Clean(const std::string& text);
  std::int64_t lastFlush_ = 0;  // steady milliseconds
  int flushMs_ = 0;
};

}  // namespace korvala
