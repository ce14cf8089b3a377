// The generated clips and the mixer output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/sdl/Frontend.h"
#include "platform/sdl/Synth.h"

namespace {

TEST(Synth, EveryClipIsAudibleUnclippedAndItsOwn) {
  const int rate = 44100;
  std::set<std::vector<int16_t>> seen;
  for (const std::string& name : eng::sdl::KnownClips()) {
    SCOPED_TRACE(name);
    std::vector<int16_t> pcm = eng::sdl::SynthesizeClip(name, rate);
    ASSERT_FALSE(pcm.empty());
    EXPECT_GT(pcm.size(), size_t(rate) / 100) << "at least 10 ms";
    EXPECT_LT(pcm.size(), size_t(rate) * 3) << "a sound effect, not a song";
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 8000) << "audible";
    EXPECT_LT(peak, 32767) << "not clipped";
    EXPECT_LT(std::abs(int(pcm.back())), 600) << "fades out instead of ending on a click";
    EXPECT_TRUE(seen.insert(pcm).second) << "sounds like another clip";
    EXPECT_EQ(pcm, eng::sdl::SynthesizeClip(name, rate)) << "the same every time";
  }
}

TEST(Synth, UnknownNameIsAShortBlipAndRateScalesLength) {
  std::vector<int16_t> blip = eng::sdl::SynthesizeClip("no-such-clip", 44100);
  ASSERT_FALSE(blip.empty());
  EXPECT_LT(blip.size(), size_t(44100) / 5);
  EXPECT_EQ(eng::sdl::SynthesizeClip("dice", 22050).size() * 2,
            eng::sdl::SynthesizeClip("dice", 44100).size());
  EXPECT_TRUE(eng::sdl::SynthesizeClip("dice", 0).empty());
}

// SDL's dummy audio driver stands in for a sound card, so the mixer path runs anywhere.
TEST(MixerAudio, PlaysAndStopsEveryClipOnAStandInDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<eng::AudioOut> audio = eng::sdl::MakeMixerAudio();
  unsetenv("SDL_AUDIODRIVER");
  if (!audio) GTEST_SKIP() << "SDL has no dummy audio driver here";
  for (int round = 0; round < 3; ++round)  // more sounds at once than the first channels hold
    for (const std::string& name : eng::sdl::KnownClips()) audio->Play(name, 0.5f, round == 0);
  audio->Play("no-such-clip", 2.0f, false);
  for (const std::string& name : eng::sdl::KnownClips()) audio->Stop(name);
  audio->Stop("never-played");
  audio.reset();
  // A second output after the first is closed opens again.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  audio = eng::sdl::MakeMixerAudio();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_NE(audio, nullptr);
}

}  // namespace
