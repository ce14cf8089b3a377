// The desktop clipboard through SDL.
#include <SDL.h>

#include "platform/engine/Log.h"
#include "platform/sdl/Frontend.h"

namespace eng::sdl {
namespace {

class SdlClipboard final : public Clipboard {
 public:
  void SetText(const std::string& text) override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;  // no window yet: nothing to copy to
    if (SDL_SetClipboardText(text.c_str()) != 0) Log::Line(std::string("clipboard: ") + SDL_GetError());
  }
};

}  // namespace

std::unique_ptr<Clipboard> MakeDesktopClipboard() { return std::make_unique<SdlClipboard>(); }

}  // namespace eng::sdl
