// Small text helpers shared by the game's message and reply parsing.
#pragma once

#include <string>
#include <vector>

namespace eng {

// Splits at every `sep`; empty fields are kept, so "a;;b" gives three fields and "" gives one.
inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace eng
