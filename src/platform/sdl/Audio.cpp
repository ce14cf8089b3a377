// Sound output through SDL_mixer. Clips are synthesised once, on first use, at the mixer's
// rate and channel count, and kept (the mixer plays straight out of our buffers).
#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/sdl/Frontend.h"
#include "platform/sdl/Synth.h"

namespace eng::sdl {
namespace {

// Channels grow from here in eights as they run short: 16, 24, 32 and so on up to 64.
constexpr int kChannelsAtStart = 16;
constexpr int kMostChannels = 64;

// Expects an open mixer and the audio subsystem already started, and shuts both down when
// destroyed, so MakeMixerAudio hands over that duty by constructing it.
class MixerAudio final : public AudioOut {
 public:
  MixerAudio(int rate, int outChannels) : rate_(rate), outChannels_(outChannels) {
    Mix_AllocateChannels(kChannelsAtStart);
  }
  ~MixerAudio() override {
    // Playback stops first because busy channels still read from the clips' sample buffers.
    Mix_HaltChannel(-1);
    for (auto& [name, clip] : clips_) Mix_FreeChunk(clip.chunk);  // the buffer is ours, freed after
    clips_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void Play(const std::string& name, float volume, bool loop) override {
    Mix_Chunk* chunk = Chunk(name);
    if (!chunk) return;
    int ch = FreeChannel();
    if (ch < 0) return;  // every channel busy: this sound is dropped
    float v = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    // The level belongs to the channel and outlives a sound, so it is set for each play. Half
    // volume gives 0.5 * 128 + 0.5, cut to 64.
    Mix_Volume(ch, static_cast<int>(v * MIX_MAX_VOLUME + 0.5f));
    Mix_PlayChannel(ch, chunk, loop ? -1 : 0);
  }

  void Stop(const std::string& name) override {
    auto it = clips_.find(name);
    if (it == clips_.end()) return;
    // An argument of -1 changes nothing and returns the current channel count.
    const int n = Mix_AllocateChannels(-1);
    for (int ch = 0; ch < n; ++ch)
      if (Mix_Playing(ch) && Mix_GetChunk(ch) == it->second.chunk) Mix_HaltChannel(ch);
  }

 private:
  struct Clip {
    std::vector<int16_t> pcm;  // interleaved, the mixer's channel count
    Mix_Chunk* chunk = nullptr;
  };

  // The entry is added before synthesis, so a clip that came out empty or failed to load stays as
  // a null chunk and is not tried again. Once loaded, `pcm` must not be resized, since the chunk
  // points into it.
  Mix_Chunk* Chunk(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second.chunk;
    Clip& c = clips_[name];
    std::vector<int16_t> mono = SynthesizeClip(name, rate_);
    c.pcm.reserve(mono.size() * outChannels_);
    for (int16_t s : mono)
      for (int k = 0; k < outChannels_; ++k) c.pcm.push_back(s);
    if (c.pcm.empty()) return nullptr;
    c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.pcm.data()),
                                static_cast<Uint32>(c.pcm.size() * sizeof(int16_t)));
    if (!c.chunk) Log::Line(std::string("sound: cannot load clip ") + name + ": " + Mix_GetError());
    return c.chunk;
  }

  // Returns the first idle channel. With all 16 busy it allocates 24 and returns 16, the first new
  // one; with 64 busy it returns -1.
  int FreeChannel() {
    int n = Mix_AllocateChannels(-1);
    for (int ch = 0; ch < n; ++ch)
      if (!Mix_Playing(ch)) return ch;
    if (n >= kMostChannels) return -1;
    Mix_AllocateChannels(n + 8);
    return n;
  }

  int rate_, outChannels_;
  std::map<std::string, Clip> clips_;
};

}  // namespace

std::unique_ptr<AudioOut> MakeMixerAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Line(std::string("sound: no audio: ") + SDL_GetError());
    return nullptr;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    Log::Line(std::string("sound: no audio device: ") + Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // The device may settle on another rate or channel count than requested, so clips are built from
  // what the mixer reports.
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&rate, &format, &channels) || format != AUDIO_S16SYS || rate <= 0 ||
      channels <= 0) {
    Log::Line("sound: the audio device does not take 16-bit samples");
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<MixerAudio>(rate, channels);
}

}  // namespace eng::sdl
