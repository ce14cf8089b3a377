#include "Random.h"

#include <utility>

namespace eng {

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Rng::Seed(uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

// xoshiro256**
uint64_t Rng::Next() {
  uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Rng::Range(int lo, int hi) {
  if (lo > hi) std::swap(lo, hi);
  uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
  // Rejection sampling: no bias towards small values.
  uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  uint64_t r;
  do r = Next();
  while (r >= limit);
  return int(int64_t(lo) + int64_t(r % span));
}

float Rng::Value() { return float(Next() >> 40) / float(1ull << 24); }

float Rng::Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

}  // namespace eng
