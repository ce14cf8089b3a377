// The headless front-end: the game on virtual time with no drawing, driven by the automation
// protocol. Commands arrive one a line; each gets exactly one JSON line in reply.
//
//   scene | dump [PATH] | tap PATH | type PATH TEXT | toggle PATH on|off | key NAME down|up
//   mouse right | touches N | advance SECONDS | wait SECONDS | net-idle [SECONDS] | prefs
//   setpref KEY int|float|text VALUE | log [N] | platform [N] | state | screenshot FILE
//   network off|on | pause | resume | page URL | quit
//
// `network off` takes the device's internet route away (the game reads it as reachability, the
// HTTP client fails its requests meanwhile), `network on` gives it back; `pause` and `resume`
// send the app to the background and back (components hear OnApplicationPause). Each answers
// the new state; repeating one changes nothing.
//
// `page URL` tells the in-app browser that it finished loading URL (as a browser does for each
// page); it answers an error when no page is open.
//
// Time: `advance` runs frames of virtual time as fast as it can; `wait` runs the same frames at the
// pace of the real clock (sockets and requests answer meanwhile); `net-idle` runs frames in real
// time until no request is in flight. Between commands (RunFd) only the frame hooks run, i.e. the
// network clients' polls, so connections are serviced while game time stands still: no component
// update, timer, tween or animation moves until the next command that runs frames.
//
// PATH is object names joined by "/" from a root (of the loaded scene or a persistent object);
// a single name that is unique in the tree also works.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace eng {
class Engine;
class ScreenObject;
}  // namespace eng

namespace eng::headless {

inline constexpr float kFrameTime = 1.0f / 60;

// What the game and the other front-end add to the protocol.
struct Hooks {
  std::function<nlohmann::json()> state;  // the running match, or null when there is none
  std::function<bool(const std::string& file, std::string* error)> screenshot;
  std::function<bool(const std::string& url)> page;  // a finished page; false when none is open
};

// Runs whole frames of 1/60 s of virtual time for `seconds` (at least one frame when > 0).
void Advance(Engine& e, double seconds);

// The subtree of `o` as automation shows it.
nlohmann::json Dump(const ScreenObject& o);

// PATH resolution as described above; `error` says why nothing was found.
ScreenObject* Resolve(const Engine& e, const std::string& path, std::string* error);

class Automation {
 public:
  Automation(Engine& e, Hooks hooks);
  nlohmann::json Handle(const std::string& line);  // one command, one answer
  bool quit() const { return quit_; }
  // Reads commands until "quit" or the end of input; answers on `out`, flushed after each line.
  int Run(std::istream& in, std::ostream& out);
  // The same from a file descriptor (standard input), polled: while no command is waiting, the
  // engine's frame hooks run every kIdlePollMs (Engine::RunFrameHooks), no frames.
  int RunFd(int fd, std::ostream& out);
  static constexpr int kIdlePollMs = 10;
  static constexpr size_t kMaxLineBytes = 1 << 20;

 private:
  bool Answer(const std::string& line, std::ostream& out);  // false: stop reading
  Engine& e_;
  Hooks hooks_;
  bool quit_ = false;
};

}  // namespace eng::headless
