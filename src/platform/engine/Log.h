// Diagnostics: plain lines to standard error and to a log file, with no levels. The last lines
// are kept for automation. Registered secrets (keys, tokens, one-time codes) are replaced by
// "***" in every line before it is written anywhere.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace eng {

class Log {
 public:
  static void Line(const std::string& line);
  static void Line(std::string&& line);  // the same; a line built for the call is kept as it is
  static void SetFile(const std::string& path);  // empty: no file
  static void SetStderr(bool on);
  static void AddSecret(const std::string& secret);  // ignored when shorter than 3 characters
  static std::vector<std::string> Last(size_t n);
  static void Clear();  // forgets the kept lines (tests)
};

}  // namespace eng
