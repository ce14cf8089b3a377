// How the peer-message fuzz targets read a remote call's arguments from their input: fields
// separated by 0x1f; a field starting with '#' is an integer, any other a text (an empty input is
// one empty text).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "match/MatchRoom.h"

namespace fuzz {

inline std::vector<match::CallArg> CallArgs(const std::string& rest) {
  std::vector<match::CallArg> args;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\x1f', start);
    std::string f = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!f.empty() && f[0] == '#')
      args.emplace_back(int(std::strtol(f.c_str() + 1, nullptr, 10)));
    else
      args.emplace_back(f);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace fuzz
