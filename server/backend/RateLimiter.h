// Counts calls per key (an address, a number, a code) in fixed one-minute windows and refuses
// the ones over the limit. Sharded so that busy I/O threads rarely wait on each other; a shard
// that grows past its cap forgets its oldest window wholesale rather than grow without bound.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvala {

class RateLimiter {
 public:
  // True when the call is within `perWindow` calls for `key` in the current window; a limit of
  // 0 allows everything.
  bool Allow(const std::string& key, int perWindow, int windowSeconds = 60);

 private:
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::pair<std::int64_t, int>> counts;  // key -> (window, calls)
  };
  std::array<Shard, 16> shards_;
};

}  // namespace korvala
