/*
 * Draws integers, fractions and hex text from two sources that share one range mapper. The
 * seedable generator expands a single seed into four state words and changes them on each draw, so
 * equal seeds and an equal order of calls give equal results. The entropy source keeps no state
 * between calls and asks the kernel each time.
 */
#include "Random.h"

#include <sys/random.h>

#include <cerrno>
#include <random>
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

// Rejection sampling: no bias towards small values.
template <class Next>
int UniformInt(int lo, int hi, Next next) {
  if (lo > hi) std::swap(lo, hi);
  // Widened to 64 bits before subtracting, because hi - lo can overflow an int.
  uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
  // The largest multiple of span that fits. For 1 to 6, span is 6 and the top four 64-bit values
  // are redrawn, so each remainder is equally likely.
  uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  uint64_t r;
  do r = next();
  while (r >= limit);
  return int(int64_t(lo) + int64_t(r % span));
}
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
  return UniformInt(lo, hi, [this] { return Next(); });
}

// A float holds 24 bits exactly, so the largest result is 16777215/16777216, below 1.
float Rng::Value() { return float(Next() >> 40) / float(1ull << 24); }

float Rng::Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

uint64_t Entropy::Next() {
  uint64_t v = 0;
  auto* p = reinterpret_cast<unsigned char*>(&v);
  size_t got = 0;
  while (got < sizeof v) {
    // The kernel may deliver fewer bytes than asked or be interrupted, so the loop continues from
    // what it has.
    ssize_t n = getrandom(p + got, sizeof v - got, 0);
    if (n > 0) {
      got += size_t(n);
    } else if (n < 0 && errno != EINTR) {
      // No getrandom (an old kernel): the library's device source, which reads the same pool.
      std::random_device rd;
      return (uint64_t(rd()) << 32) ^ uint64_t(rd());
    }
  }
  return v;
}

int Entropy::Range(int lo, int hi) { return UniformInt(lo, hi, [] { return Next(); }); }

std::string Entropy::Hex(size_t digits) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(digits);
  while (out.size() < digits) {
    uint64_t v = Next();
    for (int i = 0; i < 16 && out.size() < digits; ++i, v >>= 4) out += hex[v & 15];
  }
  return out;
}

}  // namespace eng
