// The SDL2 window front-end: draws the engine's screen tree, feeds mouse, touch and keyboard into
// it, plays the generated sounds through SDL_mixer and opens addresses in the desktop browser.
// This header names no SDL type, so that callers (the app, tests) need no SDL headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Platform.h"
#include "platform/sdl/FixedStep.h"

namespace eng::sdl {

// True when SDL's video can open a real window: DISPLAY or WAYLAND_DISPLAY is set, SDL_VIDEODRIVER
// does not ask for a window-less driver, and SDL's video starts.
bool DisplayAvailable();

struct WindowOptions {
  int width = 450;
  int height = 800;
  std::string title = "Korvala";
  int frames = 0;  // close after this many game steps (0: run until the window is closed)
  // The game's step: real time is gathered and the engine runs whole steps of this length (the app
  // passes the headless front-end's frame, so a match steps the same in both), at most
  // maxStepsPerFrame of them for one shown frame (see FixedStep.h).
  double step = 1.0 / 60;
  int maxStepsPerFrame = FixedStep::kDefaultMaxSteps;
  // Game seconds per real second (a test fast-forwards the window with it): the steps keep their
  // length, more of them run, and the clamp on a stall grows in proportion.
  double speed = 1;
  // Commands alongside the window (a test reads the screen this way; its input still goes through
  // the display): the lines that arrive on commandFd, polled once per shown frame without waiting,
  // are passed to `command`, and each answer is written as one line to answerFd. The end of that
  // input closes the window. `canvasToWindow` maps a canvas point to window coordinates as the
  // window is sized now.
  int commandFd = -1;
  int answerFd = 1;
  std::function<std::string(const std::string& line, const std::function<Vec2(Vec2)>& canvasToWindow)> command;
};

// Opens a resizable window and runs the game on a fixed step fed by the real clock until it is
// closed, drawing once per shown frame. Returns the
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
