/*
 * Counts calls per key in fixed time windows, spread over separately locked shards so that
 * different keys seldom wait for each other.
 */
#include "RateLimiter.h"

#include <chrono>
#include <functional>

namespace korvala {

bool RateLimiter::Allow(const std::string& key, int perWindow, int windowSeconds) {
  if (perWindow <= 0) return true;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // With 60-second windows, second 119 falls in window 1 and second 120 opens window 2.
  std::int64_t window = now / windowSeconds;
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (shard.counts.size() > 200000) shard.counts.clear();
  auto& [w, calls] = shard.counts[key];
  if (w != window) {
    w = window;
    calls = 0;
  }
  if (calls >= perWindow) return false;
  ++calls;
  return true;
}

}  // namespace korvala
