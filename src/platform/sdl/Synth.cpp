/*
 * Turns a clip name into PCM samples in two stages. A table of voices says when each tone or noise
 * burst starts, how long it lasts and how its pitch and loudness move; the synthesis loop then
 * adds the voices into one buffer of doubles. Only after all voices are summed is the buffer
 * scaled to a common peak, faded at its end and rounded to 16 bits, so amplitudes in the table
 * matter only relative to each other within a clip. Nothing is kept between calls.
 */
#include "platform/sdl/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng::sdl {
namespace {

enum class Wave { Sine, Square, Triangle, Noise };

struct Voice {
  double start;     // seconds from the clip's start
  double length;    // seconds
  // Noise voices leave both at 0, as their samples do not depend on pitch.
  double f0, f1;    // pitch at the start and at the end (exponential sweep), Hz
  Wave wave;
  double amp;       // 0..1
  double decay = 2; // envelope (1 - t/length)^decay after the attack; 0 holds flat
  double attack = 0.004;
};

std::vector<Voice> VoicesFor(const std::string& name) {
  using W = Wave;
  if (name == "click")
    return {{0, 0.03, 1800, 1200, W::Square, 0.35, 3}, {0, 0.012, 0, 0, W::Noise, 0.3, 3}};
  if (name == "dice") {
    std::vector<Voice> v;
    const double at[] = {0, 0.05, 0.115, 0.17, 0.24, 0.30, 0.37};
    for (int i = 0; i < 7; ++i) {
      // The seven knocks fade from 0.7 to 0.28, and the starting pitch of their triangle part
      // falls from 340 to 250 Hz.
      double a = 0.7 - i * 0.07;
      v.push_back({at[i], 0.045, 0, 0, W::Noise, a, 3, 0.002});
      v.push_back({at[i], 0.03, 340.0 - i * 15, 220, W::Triangle, a * 0.6, 2, 0.002});
    }
    return v;
  }
  if (name == "move")
    return {{0, 0.09, 520, 780, W::Sine, 0.7, 2}, {0, 0.05, 1040, 1040, W::Triangle, 0.25, 2}};
  if (name == "kill")
    return {{0, 0.35, 700, 120, W::Square, 0.4, 1.5}, {0, 0.25, 0, 0, W::Noise, 0.35, 2}};
  if (name == "home") {
    std::vector<Voice> v;
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i) v.push_back({i * 0.09, 0.18, notes[i], notes[i], W::Sine, 0.6, 2});
    return v;
  }
  if (name == "win") {
    std::vector<Voice> v;
    const double notes[] = {523.25, 659.25, 783.99};
    for (int i = 0; i < 3; ++i) v.push_back({i * 0.12, 0.2, notes[i], notes[i], W::Triangle, 0.6, 1.5});
    // After three rising notes the top note is held from 0.36 s to 1.16 s, with the earlier three
    // sounding quietly under it as a chord.
    v.push_back({0.36, 0.8, 1046.5, 1046.5, W::Triangle, 0.5, 1.2});
    for (double n : notes) v.push_back({0.36, 0.8, n, n, W::Sine, 0.25, 1.2});
    return v;
  }
  if (name == "lose")
    return {{0, 0.3, 392.0, 392.0, W::Triangle, 0.6, 1},
            {0.3, 0.3, 329.63, 329.63, W::Triangle, 0.6, 1},
            {0.6, 0.35, 261.63, 261.63, W::Triangle, 0.6, 1},
            {0.95, 0.6, 246.94, 220.0, W::Triangle, 0.6, 1.5}};
  if (name == "turn")
    return {{0, 0.1, 880, 880, W::Sine, 0.6, 2}, {0.09, 0.14, 1318.5, 1318.5, W::Sine, 0.6, 2}};
  if (name == "warning")
    return {{0, 0.12, 440, 440, W::Square, 0.35, 0.5},
            {0.2, 0.12, 440, 440, W::Square, 0.35, 0.5},
            {0.4, 0.12, 440, 440, W::Square, 0.35, 0.5}};
  if (name == "chat")
    return {{0, 0.08, 1200, 1600, W::Sine, 0.6, 1}, {0.08, 0.1, 1600, 1600, W::Sine, 0.6, 2}};
  if (name == "message")
    return {{0, 0.12, 784, 784, W::Sine, 0.6, 1.5}, {0.1, 0.2, 1046.5, 1046.5, W::Sine, 0.6, 2}};
  return {{0, 0.06, 1000, 1000, W::Sine, 0.6, 2}};  // the blip for unknown names
}

}  // namespace

// Names here must match the branches of VoicesFor; one without a branch would play the fallback
// blip.
const std::vector<std::string>& KnownClips() {
  static const std::vector<std::string> names = {"click", "dice", "move",    "kill", "home",   "win",
                                                 "lose",  "turn", "warning", "chat", "message"};
  return names;
}

std::vector<int16_t> SynthesizeClip(const std::string& name, int rate) {
  if (rate <= 0) return {};
  std::vector<Voice> voices = VoicesFor(name);
  double total = 0;
  for (const Voice& v : voices) total = std::max(total, v.start + v.length);
  const size_t n = static_cast<size_t>(std::ceil(total * rate));
  std::vector<double> mix(n, 0.0);

  uint32_t noise = 0x9E3779B9u;  // fixed seed: the same clip every time
  for (const Voice& v : voices) {
    const size_t begin = static_cast<size_t>(v.start * rate);
    const size_t count = static_cast<size_t>(v.length * rate);
    double phase = 0;  // in cycles
    for (size_t i = 0; i < count && begin + i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double u = t / v.length;
      // Equal times give equal pitch ratios: halfway through, 700 to 120 Hz stands at about 290
      // Hz, not 410. The test for zero avoids a division by zero.
      const double freq = v.f0 > 0 && v.f1 > 0 ? v.f0 * std::pow(v.f1 / v.f0, u) : 0;
      double s = 0;
      switch (v.wave) {
        case Wave::Sine: s = std::sin(2 * std::numbers::pi * phase); break;
        case Wave::Square: s = phase < 0.5 ? 1 : -1; break;
        case Wave::Triangle: s = 4 * std::abs(phase - 0.5) - 1; break;
        case Wave::Noise:
          // A xorshift step; a non-zero state never becomes zero. The state runs on from voice to
          // voice, so reordering noise voices changes the clip.
          noise ^= noise << 13;
          noise ^= noise >> 17;
          noise ^= noise << 5;
          s = static_cast<double>(noise) / 2147483648.0 - 1.0;
          break;
      }
      // Phase is accumulated from the current pitch, so a sweep has no jumps. Wrapping it to 0..1
      // is what the square and triangle formulas rely on.
      phase += freq / rate;
      phase -= std::floor(phase);
      double env = t < v.attack ? t / v.attack : 1.0;
      // The clamp keeps the base from going negative, where a fractional decay would give NaN.
      if (v.decay > 0) env *= std::pow(std::max(0.0, 1 - u), v.decay);
      mix[begin + i] += s * v.amp * env;
    }
  }

  // Every clip gets the same peak, so that no sound is much louder than another; the last
  // few milliseconds fade out so that the end does not click.
  double peak = 0;
  for (double s : mix) peak = std::max(peak, std::abs(s));
  const double gain = peak > 0 ? 0.7 / peak : 0;
  const size_t fade = std::min(n, static_cast<size_t>(rate * 0.003));
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    double s = mix[i] * gain;
    // At 44100 Hz fade is 132 samples: the factor starts at 131/132 and reaches 0 on the last
    // sample.
    if (i + fade >= n && fade > 0) s *= static_cast<double>(n - i - 1) / fade;
    out[i] = static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
  }
  return out;
}

}  // namespace eng::sdl
