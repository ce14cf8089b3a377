/*
 * Drives the game by text commands, one per line, and answers each with one line of JSON carrying
 * an ok field. Run and RunFd collect the lines, Answer turns each into a reply and an exception
 * into an error, and Handle does the work on the engine, looking up objects through Resolve. Both
 * loops end on the quit command or once the game itself asks to quit, after the pending answer is
 * written. RunFd also runs the engine's frame hooks while no command comes in, whereas Run blocks
 * on its stream.
 */
#include "Automation.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ui.h"

namespace eng::headless {

using nlohmann::json;

namespace {
json Fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }

json Vec(Vec2 v) {
  // Rounded to hundredths so dumps read cleanly and compare across runs.
  return json::array({std::round(v.x * 100) / 100, std::round(v.y * 100) / 100});
}

// Inactive objects count too, but a destroyed one is skipped with everything below it. Counting
// goes on after the first match so that Resolve can tell a unique name from a repeated one.
void CountByName(const ScreenObject* o, const std::string& name, int& n, ScreenObject*& first) {
  if (o->IsDestroyed()) return;
  if (o->name() == name) {
    if (!first) first = const_cast<ScreenObject*>(o);
    ++n;
  }
  for (auto& c : o->children()) CountByName(c.get(), name, n, first);
}

// Splits off the first word of `rest`.
std::string Word(std::string& rest) {
  size_t a = rest.find_first_not_of(' ');
  if (a == std::string::npos) {
    rest.clear();
    return {};
  }
  size_t b = rest.find(' ', a);
  std::string w = rest.substr(a, b == std::string::npos ? std::string::npos : b - a);
  // Only one space is dropped after the word, so free text keeps its own leading spaces: "Name
  // hi" with two spaces leaves " hi".
  rest = b == std::string::npos ? std::string() : rest.substr(b + 1);
  return w;
}

// Copies `from` to `to`; false with the reason when any read, write or the final close fails.
bool CopyChecked(const std::string& from, const std::string& to, std::string* error) {
  // The message is built from errno, so it must still belong to the call that failed.
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + to + ": " + std::strerror(errno);
    return false;
  };
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return fail("cannot read the rendered picture for");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return fail("cannot open");
  }
  char buf[1 << 16];
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
  ok = ok && !std::ferror(in);
  // Written bytes may still sit in the stream's buffer, so a full disk may show only at the flush
  // or the close.
  ok = (std::fflush(out) == 0) && ok;
  // The closes below can change errno, so the value is kept from before them.
  int saved = errno;
  bool closed = std::fclose(out) == 0;
  std::fclose(in);
  if (!ok || !closed) {
    // Everything up to the flush worked, so the failure is the close of the output and its errno
    // is the one to report.
    if (ok) saved = errno;
    errno = saved;
    return fail("cannot write");
  }
  return true;
}

// Accepts only a finite number that fills the whole string: "5s" stops after one character, "inf"
// is not finite, and an empty string makes stod throw. On false, out may already have been
// overwritten.
bool ParseDouble(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}
}  // namespace

void Advance(Engine& e, double seconds) {
  if (seconds <= 0) return;
  // Rounded to the nearest whole frame, but at least one, so even a tiny positive time moves the
  // game on. At 1/60 s a frame, 0.5 s is 30 frames.
  long frames = std::max(1L, std::lround(seconds / kFrameTime));
  // The same frames, passing over those in which nothing is due (none while a frame hook, such as
  // the HTTP client's, is installed).
  for (long i = 0; i < frames;)
    i += long(e.JumpFrame(kFrameTime, std::numeric_limits<double>::infinity(), uint64_t(frames - i)));
}

json Dump(const ScreenObject& o) {
  json j;
  j["name"] = o.name();
  j["active"] = o.activeInHierarchy();
  j["sibling"] = o.SiblingIndex();
  j["pos"] = Vec(o.pos);
  j["scale"] = Vec(o.scale);
  // An input field reports its own text in preference to that of a text component on the same
  // object.
  if (auto* in = o.input()) {
    j["text"] = in->text;
    j["placeholder"] = in->placeholder;
    j["interactable"] = in->interactable;
  } else if (auto* t = o.text()) {
    j["text"] = t->text;
  }
  if (auto* b = o.button()) j["interactable"] = b->interactable;
  if (auto* t = o.toggle()) {
    j["isOn"] = t->isOn;
    // With both controls present the button's value stands, matching Tap, which prefers the
    // button.
    if (!o.button()) j["interactable"] = t->interactable;
  }
  if (auto* p = o.picture()) {
    j["picture"] = p->image ? p->image->name() : std::string();
    // Left out when the picture is completely filled, so a missing key means 1 or more.
    if (p->fillAmount < 1) j["fill"] = std::round(p->fillAmount * 1000) / 1000;
  }
  if (auto* a = o.animator(); a && !a->current.empty()) j["animation"] = a->current;
  json kids = json::array();
  for (auto& c : o.children())
    if (!c->IsDestroyed()) kids.push_back(Dump(*c));
  if (!kids.empty()) j["children"] = std::move(kids);
  return j;
}

// A path with a slash goes to the engine's own lookup. A bare name is searched for under every
// root and must occur exactly once: two objects of that name give an error, not the first one
// found. The error is written only on failure.
ScreenObject* Resolve(const Engine& e, const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "missing path";
    return nullptr;
  }
  if (path.find('/') != std::string::npos) {
    auto* o = e.FindPath(path);
    if (!o && error) *error = "no such object: " + path;
    return o;
  }
  int n = 0;
  ScreenObject* first = nullptr;
  for (auto& r : e.roots()) CountByName(r.get(), path, n, first);
  if (n == 1) return first;
  if (error) *error = n == 0 ? "no such object: " + path : "name is not unique: " + path;
  return nullptr;
}

Automation::Automation(Engine& e, Hooks hooks) : e_(e), hooks_(std::move(hooks)) {}

json Automation::Handle(const std::string& line) {
  // Lines may arrive with a carriage return, which would otherwise become part of the last
  // argument.
  std::string rest = line;
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
  std::string cmd = Word(rest);
  std::string err;

  if (cmd == "scene") return {{"ok", true}, {"scene", e_.sceneName()}};

  if (cmd == "dump") {
    std::string path = Word(rest);
    if (path.empty()) {
      json roots = json::array();
      for (auto& r : e_.roots())
        if (!r->IsDestroyed()) roots.push_back(Dump(*r));
      return {{"ok", true}, {"scene", e_.sceneName()}, {"roots", roots}};
    }
    auto* o = Resolve(e_, path, &err);
    if (!o) return Fail(err);
    return {{"ok", true}, {"object", Dump(*o)}};
  }

  if (cmd == "tap") {
    auto* o = Resolve(e_, Word(rest), &err);
    if (!o) return Fail(err);
    // Asked before Tap because Tap returns only false, while the reply should give the reason.
    if (auto why = WhyNotTappable(o); !why.empty()) return Fail(why);
    Tap(o);
    e_.Settle();
    return {{"ok", true}};
  }

  if (cmd == "type") {
    auto* o = Resolve(e_, Word(rest), &err);
    if (!o) return Fail(err);
    if (!o->input()) return Fail("not an input field");
    if (!o->activeInHierarchy()) return Fail("inactive");
    // Everything after the path is the text, spaces included. The reply reads the field back
    // instead of echoing the argument.
    o->SetInputText(rest);
    e_.Settle();
    return {{"ok", true}, {"text", o->input()->text}};
  }

  if (cmd == "toggle") {
    auto* o = Resolve(e_, Word(rest), &err);
    if (!o) return Fail(err);
    std::string v = Word(rest);
    if (!o->toggle()) return Fail("not a toggle");
    if (v != "on" && v != "off") return Fail("toggle PATH on|off");
    if (!o->activeInHierarchy()) return Fail("inactive");
    o->SetToggle(v == "on");
    e_.Settle();
    return {{"ok", true}, {"isOn", o->toggle()->isOn}};
  }

  if (cmd == "key") {
    // Initialisers in one declaration run from left to right, so the first word is the name and
    // the second the state.
    std::string name = Word(rest), v = Word(rest);
    if (name.empty() || (v != "down" && v != "up")) return Fail("key NAME down|up");
    e_.input().Key(name, v == "down");
    return {{"ok", true}};
  }

  if (cmd == "mouse") {
    std::string b = Word(rest);
    int button = b == "right" ? 1 : b == "left" ? 0 : -1;
    if (button < 0) return Fail("mouse right|left");
    e_.input().MouseButton(button, true);  // pressed for the next frame
    e_.input().MouseButton(button, false);
    return {{"ok", true}};
  }

  if (cmd == "touches") {
    double n;
    if (!ParseDouble(Word(rest), n) || n < 0 || n > 10) return Fail("touches N");
    // A fraction is cut off: 2.7 becomes 2 touches.
    e_.input().TouchesForOneFrame(int(n));
    return {{"ok", true}};
  }

  if (cmd == "advance") {
    double s;
    if (!ParseDouble(Word(rest), s) || s < 0 || s > 86400) return Fail("advance SECONDS");
    // The longest single frame in real time: a stall of the main thread shows here.
    long frames = s > 0 ? std::max(1L, std::lround(s / kFrameTime)) : 0;
    double longest = 0;
    for (long i = 0; i < frames; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      // Runs every frame singly, unlike Advance, which may jump over idle ones, because each frame
      // is timed here. Zero seconds runs none.
      e_.Frame(kFrameTime);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return {{"ok", true},
            {"time", std::round(e_.time() * 1000) / 1000},
            {"scene", e_.sceneName()},
            {"longestFrameMs", std::round(longest * 100) / 100}};
  }

  if (cmd == "wait") {
    double s;
    if (!ParseDouble(Word(rest), s) || s < 0 || s > 600) return Fail("wait SECONDS");
    // Real time: frames of 1/60 s run at the pace of the clock, so game time moves as for a
    // player and replies arrive meanwhile. (advance runs the same frames as fast as it can.)
    auto start = std::chrono::steady_clock::now();
    auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    long frames = 0;
    double longest = 0;
    // The body comes before the test, so even "wait 0" runs one frame.
    do {
      auto t0 = std::chrono::steady_clock::now();
      e_.Frame(kFrameTime);
      ++frames;
      longest = std::max(longest, seconds(std::chrono::steady_clock::now() - t0) * 1000);
      // Each wake-up time is counted from the start, not from the previous frame, so small sleep
      // errors do not add up. After a slow frame the time has already passed, the sleep returns at
      // once, and the loop catches up.
      std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(frames * double(kFrameTime))));
    } while (seconds(std::chrono::steady_clock::now() - start) < s);
    return {{"ok", true},
            {"time", std::round(e_.time() * 1000) / 1000},
            {"frames", frames},
            {"waited", std::round(seconds(std::chrono::steady_clock::now() - start) * 1000) / 1000},
            {"longestFrameMs", std::round(longest * 100) / 100}};
  }

  if (cmd == "net-idle") {
    double limit = 10;
    std::string w = Word(rest);
    if (!w.empty() && (!ParseDouble(w, limit) || limit < 0 || limit > 600)) return Fail("net-idle [SECONDS]");
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Frames run at the pace of real time, so replies arrive as they would for a player.
    e_.Frame(kFrameTime);
    while (e_.Busy() && elapsed() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      e_.Frame(kFrameTime);
    }
    // Running out of time is answered with ok false and idle false, without an error text.
    bool idle = !e_.Busy();
    return {{"ok", idle}, {"idle", idle}, {"waited", std::round(elapsed() * 1000) / 1000}};
  }

  if (cmd == "prefs") {
    json p = json::object();
    // Each value is visited in its stored type, so numbers stay numbers in the JSON and text stays
    // text.
    for (auto& [k, v] : e_.prefs().All()) std::visit([&](auto& x) { p[k] = x; }, v);
    return {{"ok", true}, {"prefs", p}};
  }

  if (cmd == "setpref") {
    std::string key = Word(rest), type = Word(rest);
    if (key.empty()) return Fail("setpref KEY int|float|text VALUE");
    double d;
    bool stored = false;
    if (type == "text") {
      stored = e_.prefs().SetString(key, rest);
    } else if (type == "int" && ParseDouble(rest, d) && d == std::floor(d) && std::abs(d) < 2147483648.0) {
      stored = e_.prefs().SetInt(key, int(d));
    } else if (type == "float" && ParseDouble(rest, d)) {
      stored = e_.prefs().SetFloat(key, float(d));
    } else {
      return Fail("setpref KEY int|float|text VALUE");
    }
    if (!stored) return Fail("the preference store could not be written");
    return {{"ok", true}};
  }

  if (cmd == "log" || cmd == "platform") {
    double n = 20;
    std::string w = Word(rest);
    if (!w.empty() && (!ParseDouble(w, n) || n < 0)) return Fail(cmd + " [N]");
    if (cmd == "log") return {{"ok", true}, {"lines", Log::Last(size_t(n))}};
    json calls = json::array();
    for (auto& c : e_.platform().Last(size_t(n))) calls.push_back({{"kind", c.kind}, {"detail", c.detail}});
    return {{"ok", true}, {"calls", calls}};
  }

  // Without a state hook the command still succeeds, with a null match.
  if (cmd == "state") return {{"ok", true}, {"match", hooks_.state ? hooks_.state() : json()}};

  if (cmd == "screenshot") {
    // The whole rest of the line is the file name, so it may contain spaces.
    std::string file = rest;
    while (!file.empty() && file.front() == ' ') file.erase(file.begin());
    if (file.empty()) return Fail("screenshot FILE");
    if (!hooks_.screenshot) return Fail("no renderer in this build");
    // The picture is rendered into a file of our own first, then copied with every write
    // checked: a target that takes no bytes (a full disk, /dev/full) answers an error.
    std::string temp = (std::filesystem::temp_directory_path() / "korvala-shot-XXXXXX").string();
    // mkstemp creates the file and writes its real name over the X's in temp. Only the name is
    // needed afterwards, so the descriptor is closed at once.
    int fd = mkstemp(temp.data());
    if (fd < 0) return Fail(std::string("cannot make a temporary file: ") + std::strerror(errno));
    close(fd);
    bool rendered = hooks_.screenshot(temp, &err);
    // A failed copy counts as a failed screenshot, and the temporary file is removed on either
    // outcome before the reply is chosen.
    if (rendered && !CopyChecked(temp, file, &err)) rendered = false;
    std::remove(temp.c_str());
    if (!rendered) return Fail(err);
    return {{"ok", true}, {"file", file}};
  }

  if (cmd == "network") {
    std::string v = Word(rest);
    if (v != "on" && v != "off") return Fail("network off|on");
    e_.device().SetReachable(v == "on");
    e_.Settle();
    return {{"ok", true}, {"reachable", e_.device().IsReachable()}};
  }

  if (cmd == "pause" || cmd == "resume") {
    e_.device().NotifyPause(cmd == "pause");
    e_.Settle();
    return {{"ok", true}, {"paused", e_.device().paused()}};
  }

  if (cmd == "page") {
    // The in-app browser finished loading a page: the rest of the line is its address.
    std::string url = rest;
    while (!url.empty() && url.front() == ' ') url.erase(url.begin());
    if (url.empty()) return Fail("page URL");
    if (!hooks_.page) return Fail("no browser in this build");
    if (!hooks_.page(url)) return Fail("no page is open");
    e_.Settle();
    return {{"ok", true}};
  }

  if (cmd == "quit") {
    // Only sets the flag; Answer still writes this reply and then tells its caller to stop.
    quit_ = true;
    return {{"ok", true}};
  }

  return Fail(cmd.empty() ? "empty command" : "unknown command: " + cmd);
}

bool Automation::Answer(const std::string& line, std::ostream& out) {
  json answer;
  // An exception ends only the command that raised it, and the session goes on with the next line.
  try {
    answer = Handle(line);
  } catch (const std::exception& ex) {
    answer = Fail(std::string("internal error: ") + ex.what());
  }
  // Printed without indentation so the reply stays on one line. Invalid UTF-8 in a game text is
  // replaced, since the strict handler would throw here, outside the try block.
  out << answer.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  // The other side may be waiting for this answer before it sends more, so it must not stay in the
  // buffer.
  out.flush();
  // The game asked to end (the start screen's quit button): the answer above is the last.
  return !quit_ && !e_.quitRequested();
}

// Reads the descriptor directly so that poll sees all waiting input; a stream could hold lines in
// its own buffer. Returns 0 on quitting or end of input, 1 when poll fails.
int Automation::RunFd(int fd, std::ostream& out) {
  std::string buffered;
  char chunk[4096];
  for (;;) {
    size_t nl;
    // One read may bring several commands or only part of one. All complete lines are answered
    // first and the remainder waits for more bytes.
    while ((nl = buffered.find('\n')) != std::string::npos) {
      std::string line = buffered.substr(0, nl);
      buffered.erase(0, nl + 1);
      if (!Answer(line, out)) return 0;
    }
    // Complete lines are already gone, so this measures one unfinished line and keeps the buffer
    // from growing without end.
    if (buffered.size() > kMaxLineBytes) {
      out << Fail("command line too long").dump() << "\n";
      out.flush();
      buffered.clear();
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, kIdlePollMs);
    if (ready < 0) {
      // A signal interrupted the wait; this is no failure.
      if (errno == EINTR) continue;
      return 1;
    }
    if (ready == 0) {
      // No command yet: the network keeps moving, game time stands.
      e_.RunFrameHooks();
      // A hook may have led the game to ask to quit, and no command is pending that needs an
      // answer.
      if (e_.quitRequested()) return 0;
      continue;
    }
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // Nothing was read, but the input is still open, so the loop goes back to poll.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {  // end of input: a last line without its newline still counts
      if (!buffered.empty()) Answer(buffered, out);
      return 0;
    }
    buffered.append(chunk, size_t(n));
  }
}

// Game and network stand still while getline waits, as no frame hooks run here.
int Automation::Run(std::istream& in, std::ostream& out) {
  std::string line;
  while (!quit_ && std::getline(in, line))
    if (!Answer(line, out)) break;
  return 0;
}

}  // namespace eng::headless
