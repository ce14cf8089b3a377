// Random numbers, by purpose:
//   Rng       seedable uniform draws with results that are the same on every platform and library
//             (the draws do not go through std distributions, whose results vary between
//             implementations). An engine holds two: the rules stream (dice, computer choices, the
//             computer dice script) and the cosmetics stream (animations, figures on screen), so
//             that a screen effect never shifts what the rules draw.
//   Entropy   the operating system's entropy, for one-time codes and ids: never seeded, never
//             derived from the clock, never reproducible.
#pragma once

#include <cstdint>
#include <string>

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

struct Entropy {
  static uint64_t Next();                              // 64 bits from getrandom
  static int Range(int minInclusive, int maxInclusive);  // both ends included, no bias
  static std::string Hex(size_t digits);               // lower-case hexadecimal digits
};

}  // namespace eng
