// The game's sounds, generated rather than stored: each clip is a few voices (sine, square,
// triangle or noise) with a pitch sweep and an envelope, mixed into 16-bit mono PCM.
// No SDL here; the mixer output converts to its own channel count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng::sdl {

// The clip names the game plays; any other name gives a short blip.
const std::vector<std::string>& KnownClips();

// Mono signed 16-bit samples of `name` at `rate` samples per second. Deterministic.
std::vector<int16_t> SynthesizeClip(const std::string& name, int rate);

}  // namespace eng::sdl
