// One frame off-screen: SDL's software renderer on a plain surface, saved as PNG. No display
// and no SDL video are needed.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "platform/sdl/Frontend.h"
#include "platform/sdl/Renderer.h"

namespace eng::sdl {

// Draws a single frame of e into a canvas-sized surface in memory and writes that surface to
// pngPath. Each failure goes through fail, which returns false and fills error only when the
// caller passed one.
bool Screenshot(Engine& e, const std::string& pngPath, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const int w = static_cast<int>(kCanvasWidth), h = static_cast<int>(kCanvasHeight);
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surf) return fail(std::string("no surface: ") + SDL_GetError());
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
  if (!r) {
    SDL_FreeSurface(surf);
    return fail(std::string("no software renderer: ") + SDL_GetError());
  }
  const bool ttf = TTF_Init() == 0;  // counted: balanced by TTF_Quit below
  IMG_Init(IMG_INIT_PNG);
  {
    // The block ends draw's life while r and SDL_ttf are still up, since it holds textures and
    // fonts that belong to them.
    Renderer draw(r);
    draw.DrawFrame(e);
    SDL_RenderFlush(r);
  }
  SDL_RenderPresent(r);
  bool ok = IMG_SavePNG(surf, pngPath.c_str()) == 0;
  // The message is built before the teardown below, whose calls could replace SDL's stored error.
  std::string why = ok ? "" : std::string("cannot write ") + pngPath + ": " + IMG_GetError();
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surf);
  if (ttf) TTF_Quit();
  return ok ? true : fail(why);
}

namespace {
// Reads a decoded surface into row-major 0xRRGGBBAA pixels; frees it.
bool TakePixels(SDL_Surface* loaded, int& w, int& h, std::vector<uint32_t>& rgba) {
  if (!loaded) return false;
  // RGBA8888 is a packed format with red in the highest byte of each uint32_t on any byte order,
  // which gives 0xRRGGBBAA.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA8888, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  w = s->w;
  h = s->h;
  rgba.assign(static_cast<size_t>(w) * h, 0);
  SDL_LockSurface(s);
  for (int y = 0; y < h; ++y) {
    // pitch counts bytes and may exceed w * 4, so rows are found through a byte pointer and copied
    // one at a time.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    std::copy(row, row + w, rgba.begin() + static_cast<size_t>(y) * w);
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return true;
}
}  // namespace

bool LoadPngPixels(const std::string& path, int& w, int& h, std::vector<uint32_t>& rgba) {
  IMG_Init(IMG_INIT_PNG);
  return TakePixels(IMG_Load(path.c_str()), w, h, rgba);
}

Picture DecodePicture(std::string_view bytes, const std::string& name) {
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  // The stream reads bytes in place, so the view must stay valid until decoding ends; the 1 passed
  // to IMG_Load_RW closes the stream.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (!rw || !TakePixels(IMG_Load_RW(rw, 1), w, h, px)) return nullptr;
  auto img = std::make_shared<Image>(w, h, name);
  img->pixels() = std::move(px);
  return img;
}

}  // namespace eng::sdl
