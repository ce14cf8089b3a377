// The window: SDL video, a resizable window, the main loop on a fixed step fed by the real clock, and the mapping of
// mouse, touch and keyboard events into the engine.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/engine/Log.h"
#include "platform/sdl/FixedStep.h"
#include "platform/sdl/Frontend.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/InputRouter.h"

namespace eng::sdl {
namespace {

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The engine's name for a key, or empty for keys the game does not read.
std::string KeyName(SDL_Keycode k) {
  if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, static_cast<char>('0' + (k - SDLK_0)));
  if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('A' + (k - SDLK_a)));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (k - SDLK_KP_1)));
  switch (k) {
    case SDLK_KP_0: return "0";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "Return";
    case SDLK_SPACE: return "Space";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_DELETE: return "Delete";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_LEFT: return "Left";
    case SDLK_RIGHT: return "Right";
    case SDLK_UP: return "Up";
    case SDLK_DOWN: return "Down";
    default: return {};
  }
}

class WindowSession {
 public:
  WindowSession(Engine& e, SDL_Window* w, SDL_Renderer* r, const WindowOptions& o)
      : e_(e), window_(w), sdlr_(r), frames_(o.frames), step_(o.step), maxSteps_(o.maxStepsPerFrame),
        speed_(std::clamp(o.speed > 0 ? o.speed : 1.0, 1.0, 64.0)), commandFd_(o.commandFd), answerFd_(o.answerFd),
        command_(o.command), draw_(r), router_(e) {
    router_.onFocusChanged = [this](ScreenObject* field) {
      draw_.SetFocused(field);
      if (!field) {
        SDL_StopTextInput();
        return;
      }
      Rect r = draw_.CurrentLayout().ToOutput(field->WorldRect());
      SDL_Rect ime{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
      SDL_SetTextInputRect(&ime);
      SDL_StartTextInput();
    };
  }

  void Run() {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdlr_, &info);
    // SDL's software renderer reports vsync but presents at once.
    const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);
    auto previous = e_.render;
    // The engine draws from inside a step; of the steps run for one shown frame only the last draws.
    e_.render = [this] {
      if (drawInStep_) Draw();
    };
    SDL_StopTextInput();  // on until a field is focused
    FixedStep clock(step_, static_cast<int>(std::ceil(maxSteps_ * speed_)));
    // With a frame limit the window closes after that many game steps (a test's short run).
    long long stepsLeft = frames_ > 0 ? frames_ : -1;
    while (running_ && stepsLeft != 0) {
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) OnEvent(ev);
      if (!running_) break;
      PollCommands();
      if (!running_) break;
      router_.CheckFocus();
      const Uint64 now = SDL_GetPerformanceCounter();
      const double elapsed = static_cast<double>(now - last) / static_cast<double>(freq);
      last = now;
      // Input fed above waits in the engine until a step runs (a shown frame may run none).
      int steps = clock.Add(elapsed * speed_);
      if (stepsLeft > 0) {
        steps = static_cast<int>(std::min<long long>(steps, stepsLeft));
        stepsLeft -= steps;
      }
      for (int i = 0; i < steps && !e_.quitRequested(); ++i) {
        drawInStep_ = i == steps - 1;
        e_.Frame(static_cast<float>(clock.step()));
      }
      drawInStep_ = false;
      if (e_.quitRequested()) break;
      if (steps == 0) Draw();  // nothing moved, but the frame is shown (and paced by vsync)
      // Without vsync (software renderer) or while minimised, present does not pace the loop.
      if (!vsync || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / static_cast<double>(freq);
        if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
      }
    }
    e_.render = previous;
    router_.ReleaseAll();
  }

 private:
  // Reads the command lines that have arrived, without waiting, and answers each.
  void PollCommands() {
    if (commandFd_ < 0 || !command_) return;
    for (;;) {
      pollfd p{commandFd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      char chunk[4096];
      ssize_t n = ::read(commandFd_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {  // the end of the commands closes the window, as it ends the headless run
        commandFd_ = -1;
        running_ = false;
        return;
      }
      pending_.append(chunk, static_cast<size_t>(n));
      if (pending_.size() > (1u << 20) && pending_.find('\n') == std::string::npos) pending_.clear();
    }
    const auto toWindow = [this](Vec2 c) { return CanvasToWindow(c); };
    size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      std::string answer = command_(line, toWindow) + "\n";
      for (size_t done = 0; done < answer.size();) {
        ssize_t w = ::write(answerFd_, answer.data() + done, answer.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
      }
      if (e_.quitRequested()) running_ = false;
    }
  }

  Vec2 CanvasToWindow(Vec2 c) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(sdlr_, &ow, &oh);
    Rect r = Layout::Fit(ow, oh).ToOutput(Rect{c.x, c.y, 0, 0});
    float sx = ww > 0 && ow > 0 ? static_cast<float>(ww) / ow : 1, sy = wh > 0 && oh > 0 ? static_cast<float>(wh) / oh : 1;
    return {r.x * sx, r.y * sy};
  }

  void Draw() {
    draw_.SetCaret(router_.caret());
    draw_.DrawFrame(e_);
    SDL_RenderPresent(sdlr_);
  }

  // Window coordinates (points) to canvas units, through the output's pixel size.
  Vec2 ToCanvas(float wx, float wy) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(sdlr_, &ow, &oh);
    float sx = ww > 0 ? static_cast<float>(ow) / ww : 1, sy = wh > 0 ? static_cast<float>(oh) / wh : 1;
    return Layout::Fit(ow, oh).ToCanvas({wx * sx, wy * sy});
  }
  Vec2 FingerToCanvas(const SDL_TouchFingerEvent& f) const {  // finger positions are 0..1
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    return ToCanvas(f.x * ww, f.y * wh);
  }

  void OnEvent(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT: running_ = false; break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) router_.WindowFocus(false);
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) router_.WindowFocus(true);
        break;
      // Touches arrive as finger events; SDL's mouse events made from them are skipped.
      case SDL_MOUSEMOTION:
        if (ev.motion.which != SDL_TOUCH_MOUSEID) router_.MouseMove(ToCanvas(ev.motion.x, ev.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (ev.button.which == SDL_TOUCH_MOUSEID) break;
        int b = ev.button.button == SDL_BUTTON_LEFT     ? 0
                : ev.button.button == SDL_BUTTON_RIGHT  ? 1
                : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                        : -1;
        router_.MouseButton(b, ev.type == SDL_MOUSEBUTTONDOWN, ToCanvas(ev.button.x, ev.button.y));
        break;
      }
      case SDL_FINGERDOWN: router_.FingerDown(ev.tfinger.fingerId, FingerToCanvas(ev.tfinger)); break;
      case SDL_FINGERMOTION: router_.FingerMove(ev.tfinger.fingerId, FingerToCanvas(ev.tfinger)); break;
      case SDL_FINGERUP: router_.FingerUp(ev.tfinger.fingerId, FingerToCanvas(ev.tfinger)); break;
      case SDL_TEXTINPUT: router_.TextInput(ev.text.text); break;
      case SDL_KEYDOWN:
        if (ev.key.keysym.sym == SDLK_v && (ev.key.keysym.mod & KMOD_CTRL) && router_.focused()) {
          if (char* clip = SDL_GetClipboardText()) {
            router_.TextInput(clip);
            SDL_free(clip);
          }
          break;
        }
        router_.KeyDown(KeyName(ev.key.keysym.sym), ev.key.repeat != 0);
        break;
      case SDL_KEYUP: router_.KeyUp(KeyName(ev.key.keysym.sym)); break;
      default: break;
    }
  }

  Engine& e_;
  SDL_Window* window_;
  SDL_Renderer* sdlr_;
  int frames_;
  double step_;
  int maxSteps_;
  double speed_;
  int commandFd_, answerFd_;
  std::function<std::string(const std::string&, const std::function<Vec2(Vec2)>&)> command_;
  std::string pending_;
  bool drawInStep_ = false;
  Renderer draw_;
  InputRouter router_;
  bool running_ = true;
};

}  // namespace

bool DisplayAvailable() {
  if (const char* drv = std::getenv("SDL_VIDEODRIVER"))
    if (!std::strcmp(drv, "dummy") || !std::strcmp(drv, "offscreen")) return false;
  if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

int RunWindow(Engine& e, const WindowOptions& o) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Line(std::string("window: SDL video does not start: ") + SDL_GetError());
    return 1;
  }
  const bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;  // sound is optional
  const bool ttf = TTF_Init() == 0;
  if (!ttf) Log::Line(std::string("window: SDL_ttf does not start, no text: ") + TTF_GetError());
  IMG_Init(IMG_INIT_PNG);

  // The asked size, shrunk (keeping its shape) when the screen is smaller.
  int w = std::max(1, o.width), h = std::max(1, o.height);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    double f = std::min({1.0, usable.w * 0.95 / w, usable.h * 0.95 / h});
    w = std::max(1, static_cast<int>(w * f));
    h = std::max(1, static_cast<int>(h * f));
  }
  int rc = 0;
  SDL_Window* window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                        h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* r = nullptr;
  if (!window) {
    Log::Line(std::string("window: cannot open a window: ") + SDL_GetError());
    rc = 1;
  } else {
    SDL_SetWindowMinimumSize(window, kMinWindowWidth, kMinWindowHeight);
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
      Log::Line(std::string("window: no accelerated renderer, drawing in software: ") + SDL_GetError());
      r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r) {
      Log::Line(std::string("window: no renderer: ") + SDL_GetError());
      rc = 1;
    } else {
      WindowSession session(e, window, r, o);
      session.Run();
    }
  }
  if (r) SDL_DestroyRenderer(r);
  if (window) SDL_DestroyWindow(window);
  if (ttf) TTF_Quit();
  if (audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  return rc;
}

}  // namespace eng::sdl
