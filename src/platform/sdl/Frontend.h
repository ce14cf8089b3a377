// The SDL2 window front-end: draws the engine's screen tree, feeds mouse, touch and keyboard into
// it, plays the generated sounds through SDL_mixer and opens addresses in the desktop browser.
// This header names no SDL type, so that callers (the app, tests) need no SDL headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Platform.h"

namespace eng::sdl {

// True when SDL's video can open a real window: DISPLAY or WAYLAND_DISPLAY is set, SDL_VIDEODRIVER
// does not ask for a window-less driver, and SDL's video starts.
bool DisplayAvailable();

struct WindowOptions {
  int width = 450;
  int height = 800;
  std::string title = "Korvala";
  int frames = 0;  // stop after this many frames (0: run until the window is closed)
};

// Opens a resizable window and runs frames on the real clock until it is closed. Returns the
// process exit code (0 after a normal close, 1 when SDL could not start).
int RunWindow(Engine& e, const WindowOptions& o);

// Draws the tree as it stands into an off-screen canvas of kCanvasWidth x kCanvasHeight pixels
// with SDL's software renderer and saves it as a PNG. Needs no display. On failure returns false
// and, when `error` is given, says why.
bool Screenshot(Engine& e, const std::string& pngPath, std::string* error);

// Reads a picture file (PNG) into row-major 0xRRGGBBAA pixels. False when it cannot be read.
bool LoadPngPixels(const std::string& path, int& w, int& h, std::vector<uint32_t>& rgba);

// Decodes a picture file held in memory (PNG, JPEG, and the other formats SDL_image reads).
// Null when the bytes are not a picture. Needs no display.
Picture DecodePicture(std::string_view bytes, const std::string& name);

// Sound through SDL_mixer, clips made by our synthesiser. Null when no audio device opens.
std::unique_ptr<AudioOut> MakeMixerAudio();

// Opens an address with `program` (xdg-open) started directly, the address as its one argument
// (no shell). Addresses that do not start with a scheme ("https:", "mailto:"...) are refused.
std::unique_ptr<UrlOpener> MakeDesktopUrlOpener(const std::string& program = "xdg-open");
// The SDL clipboard (needs the window's video subsystem; copies made before it exists are dropped).
std::unique_ptr<Clipboard> MakeDesktopClipboard();

}  // namespace eng::sdl
