// Seedable uniform random numbers with results that are the same on every platform and library
// (the draws do not go through std distributions, whose results vary between implementations).
#pragma once

#include <cstdint>

namespace eng {

class Rng {
 public:
  explicit Rng(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
  void Seed(uint64_t seed);
  uint64_t Next();                    // 64 random bits
  int Range(int minInclusive, int maxInclusive);  // both ends included; min > max swaps them
  float Value();                      // [0, 1)
  float Range(float min, float max);  // [min, max)

 private:
  uint64_t s_[4];
};

}  // namespace eng
