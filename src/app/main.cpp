// korvala: the game client. Chooses the front-end (window, headless automation, one screenshot),
// reads the settings, opens the installation's folder and starts the first scene.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "config/StaticStrings.h"
#include "match/Bench.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Ui.h"
#include "platform/net/InAppBrowser.h"
#include "platform/headless/Automation.h"
#include "platform/net/ColyseusRoomClient.h"
#include "platform/net/CurlHttp.h"
#include "platform/net/MosquittoChatClient.h"
#include "platform/net/PictureDecoder.h"
#include "platform/net/RealtimeDatabaseHttp.h"
#include "platform/sdl/Frontend.h"
#include "scenes/Scenes.h"

namespace fs = std::filesystem;

namespace {

// Downloaded pictures are decoded by SDL_image; the built-in decoder is the fallback.
class SdlPictureDecoder : public eng::net::PictureDecoder {
 public:
  eng::Picture Decode(std::string_view bytes, const std::string& name) const override {
    return eng::sdl::DecodePicture(bytes, name);
  }
};

struct Args {
  bool headless = false, automation = false;
  std::string screenshot, scene = "LoginSplash", dataDir, settingsFile;
  uint64_t seed = 0;
  int bench = 0;  // --bench N: seeded computer-only matches, then exit
  bool jumps = true;  // --no-jump: the bench runs every frame, even those in which nothing is due
  int benchSeats = 0;  // --bench-seats 4|2: every bench match with that many seats; 0 alternates
  double speed = 1;  // --speed N: the window's game seconds per real second
  int motion = -1;   // --motion on|off: cosmetic motion; -1: on in the window, off otherwise
  std::vector<std::string> sets;
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: korvala [--headless --automation] [--screenshot FILE] [--seed N] [--scene NAME]\n"
               "               [--data DIR] [--settings FILE] [--set key=value]...\n"
               "  (no option)          play in a window\n"
               "  --headless --automation  run on virtual time, reading automation commands on standard input\n"
               "  --automation         in the window: read-only commands on standard input (scene, dump, state,\n"
               "                       log, prefs, platform, where PATH, quit); input comes through the display\n"
               "  --speed N            in the window: N game seconds per real second (1 to 64, for tests)\n"
               "  --motion on|off      cosmetic motion (hops, pops, flying coins); on in the window, off\n"
               "                       otherwise, where it ends at once\n"
               "  --screenshot FILE    render the first scene to a PNG without a display, then exit\n"
               "  --headless --bench N play N seeded computer-only matches, print their signature and figures\n"
               "  --no-jump            with --bench: run every frame instead of passing over those where nothing is due\n"
               "  --bench-seats 4|2    with --bench: every match with that many seats (default: 4 and 2 in turn)\n");
}

bool Parse(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (s == "--headless") a.headless = true;
    else if (s == "--automation") a.automation = true;
    else if (s == "--screenshot") { if (!value(a.screenshot)) return false; }
    else if (s == "--scene") { if (!value(a.scene)) return false; }
    else if (s == "--data") { if (!value(a.dataDir)) return false; }
    else if (s == "--settings") { if (!value(a.settingsFile)) return false; }
    else if (s == "--set") { if (!value(v)) return false; a.sets.push_back(v); }
    else if (s == "--seed") {
      if (!value(v)) return false;
      try { a.seed = std::stoull(v); } catch (...) { return false; }
    } else if (s == "--bench") {
      if (!value(v)) return false;
      try { a.bench = std::stoi(v); } catch (...) { return false; }
      if (a.bench < 1) return false;
    } else if (s == "--bench-seats") {
      if (!value(v)) return false;
      try { a.benchSeats = std::stoi(v); } catch (...) { return false; }
      if (a.benchSeats != 4 && a.benchSeats != 2) return false;
    } else if (s == "--speed") {
      if (!value(v)) return false;
      try { a.speed = std::stod(v); } catch (...) { return false; }
      if (!(a.speed >= 1 && a.speed <= 64)) return false;
    } else if (s == "--motion") {
      if (!value(v) || (v != "on" && v != "off")) return false;
      a.motion = v == "on" ? 1 : 0;
    } else if (s == "--no-jump") {
      a.jumps = false;
    } else if (s == "--help" || s == "-h") { Usage(stdout); std::exit(0); }
    else { std::fprintf(stderr, "korvala: unknown option %s\n", s.c_str()); return false; }
  }
  return true;
}

std::string UserDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/korvala";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/korvala";
  return "korvala-data";
}

// A fresh folder for a headless run without --data, removed at exit.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "korvala-XXXXXX").string();
    if (char* p = mkdtemp(tmpl.data())) path = p;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (!Parse(argc, argv, a)) {
    Usage(stderr);
    return 2;
  }
  if (a.bench > 0) {
    // The matches log every roll; the figures are what this run is for.
    eng::Log::SetStderr(false);
    auto figures = rules::RunBench(a.bench, a.seed ? a.seed : 1, a.jumps, 0, a.benchSeats);
    std::printf("%s\n", rules::FormatBench(figures).c_str());
    return figures.unfinished == 0 ? 0 : 1;
  }
  bool offscreen = a.headless || !a.screenshot.empty();
  if (!offscreen && !eng::sdl::DisplayAvailable()) {
    std::fprintf(stderr,
                 "korvala: no display found, so no window can open.\n"
                 "  Run it with --headless --automation to drive it through the automation protocol,\n"
                 "  or with --screenshot FILE to render the first scene to a PNG.\n");
    return 1;
  }

  auto& settings = eng::Settings::Global();
  std::string err;
  if (!a.settingsFile.empty() && !settings.LoadFile(a.settingsFile, &err)) {
    std::fprintf(stderr, "korvala: %s\n", err.c_str());
    return 2;
  }
  for (auto& s : a.sets)
    if (!settings.SetAssignment(s)) {
      std::fprintf(stderr, "korvala: --set wants key=value, got %s\n", s.c_str());
      return 2;
    }
  StaticStrings::LoadSettings(settings);

  std::unique_ptr<TempDir> temp;
  if (a.dataDir.empty()) {
    if (offscreen) {
      temp = std::make_unique<TempDir>();
      a.dataDir = temp->path;
    } else {
      a.dataDir = UserDataDir();
    }
  }
  // The prefs hold the player's id and tokens: a folder made here is made for this user alone.
  // A folder that already exists keeps its mode (it may be shared on purpose).
  std::error_code ec;
  bool existed = fs::is_directory(a.dataDir, ec);
  if (!existed) {
    fs::create_directories(a.dataDir, ec);
    if (ec) {
      std::fprintf(stderr, "korvala: cannot create the data folder %s: %s\n", a.dataDir.c_str(), ec.message().c_str());
      return 1;
    }
    chmod(a.dataDir.c_str(), 0700);
  }
  eng::Log::SetFile(a.dataDir + "/korvala.log");

  eng::Engine engine({a.seed, a.dataDir});
  // Cosmetic motion only where someone watches: a headless run ends it at once, so nothing it
  // drives ever waits for a hop or a pop.
  engine.tweens().SetCosmeticMotion(a.motion < 0 ? !offscreen : a.motion == 1);
  engine.device().SetAppVersion(StaticStrings::Deployment().appVersion);
  std::unique_ptr<eng::UrlOpener> opener;
  std::unique_ptr<eng::Clipboard> clipboard;
  std::unique_ptr<eng::AudioOut> audio;
  if (!offscreen) {
    opener = eng::sdl::MakeDesktopUrlOpener();
    engine.device().SetUrlOpener(opener.get());
    clipboard = eng::sdl::MakeDesktopClipboard();
    engine.device().SetClipboard(clipboard.get());
    audio = eng::sdl::MakeMixerAudio();
    engine.SetAudio(audio.get());
  }
  eng::net::CurlHttp http(engine, eng::net::HttpLimits::FromSettings(settings));  // destroyed before the engine
  // The room service's client, for this engine (eng::net::RoomClient::Current()); destroyed before
  // the HTTP client it matchmakes with.
  eng::net::ColyseusRoomClient rooms(engine, http, settings.GetString("roomServiceURL", "http://127.0.0.1:2567"));
  // The realtime database (eng::net::RealtimeDatabase::Current()): the player's session token is
  // its auth; destroyed before the HTTP client its requests go through.
  eng::net::RealtimeDatabaseHttp database(engine, http, StaticStrings::RealtimeDatabaseURL(),
                                          eng::net::DbStreamOptions::FromSettings(settings));
  database.SetKey(StaticStrings::Deployment().realtimeDatabaseKey);
  database.SetTokenSource([&engine] { return engine.prefs().GetString(PrefKeys::session_token); });
  // The chat service's client, made by the lobby when it first connects to chat (it is owned by the
  // lobby's manager, which goes before the engine).
  engine.Service<eng::net::ChatClientFactory>().make = [](eng::Engine& en) {
    return std::make_shared<eng::net::MosquittoChatClient>(en);
  };
  http.SetPictureDecoder(std::make_shared<eng::net::ChainedPictureDecoder>(
      std::make_shared<SdlPictureDecoder>(), std::make_shared<eng::net::BuiltinPictureDecoder>()));
  scenes::RegisterScenes(engine);
  if (!engine.HasScene(a.scene)) {
    std::fprintf(stderr, "korvala: no scene named %s\n", a.scene.c_str());
    return 2;
  }
  engine.LoadSceneNow(a.scene);

  int rc = 0;
  if (!a.screenshot.empty() && !a.automation) {
    eng::headless::Advance(engine, 0.5);  // let the first frames run (starts, animations)
    if (!eng::sdl::Screenshot(engine, a.screenshot, &err)) {
      std::fprintf(stderr, "korvala: screenshot failed: %s\n", err.c_str());
      rc = 1;
    }
  } else if (a.headless) {
    if (!a.automation) {
      std::fprintf(stderr, "korvala: --headless needs --automation (commands on standard input)\n");
      return 2;
    }
    eng::Log::SetStderr(true);
    eng::headless::Hooks hooks;
    hooks.state = [] { return scenes::MatchState(); };
    hooks.page = [&engine](const std::string& url) { return eng::net::InAppBrowser::For(engine).ReportFinished(url); };
    hooks.screenshot = [&engine](const std::string& file, std::string* error) {
      return eng::sdl::Screenshot(engine, file, error);
    };
    eng::headless::Automation automation(engine, hooks);
    std::ios::sync_with_stdio(false);
    // Standard input is polled, so the network is serviced while no command arrives.
    rc = automation.RunFd(0, std::cout);
  } else {
    engine.SetRealClock(true);  // the window runs on the real clock: the date-time is the system's
    eng::sdl::WindowOptions window;
    window.step = eng::headless::kFrameTime;  // the same frames as under automation
    window.speed = a.speed;
    eng::headless::Hooks hooks;
    hooks.state = [] { return scenes::MatchState(); };
    eng::headless::Automation automation(engine, hooks);
    if (a.automation) {
      // The window reads the screen for a test that gives its input through the display: only the
      // commands that change nothing, and `where PATH`, the centre of an object in window coordinates.
      window.commandFd = 0;
      window.command = [&engine, &automation](const std::string& line,
                                              const std::function<eng::Vec2(eng::Vec2)>& toWindow) {
        using nlohmann::json;
        auto fail = [](const std::string& why) { return json{{"ok", false}, {"error", why}}.dump(); };
        std::string rest = line;
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
        while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
        const std::string cmd = rest.substr(0, rest.find(' '));
        const std::string arg = cmd.size() < rest.size() ? rest.substr(cmd.size() + 1) : std::string();
        if (cmd == "where") {
          std::string err;
          eng::ScreenObject* o = eng::headless::Resolve(engine, arg, &err);
          if (!o) return fail(err);
          eng::Rect r = o->WorldRect();
          eng::Vec2 c = toWindow({r.x + r.w / 2, r.y + r.h / 2});
          return json{{"ok", true},
                      {"x", static_cast<int>(std::lround(c.x))},
                      {"y", static_cast<int>(std::lround(c.y))},
                      {"active", o->activeInHierarchy()},
                      {"tappable", eng::WhyNotTappable(o).empty()}}
              .dump();
        }
        static const std::set<std::string> readOnly = {"scene", "dump", "state", "log", "prefs", "platform", "quit"};
        if (!readOnly.count(cmd)) return fail("in the window the input comes through the display: " + cmd);
        if (cmd == "quit") engine.Quit();
        return automation.Handle(line).dump(-1, ' ', false, json::error_handler_t::replace);
      };
    }
    rc = eng::sdl::RunWindow(engine, window);
  }
  engine.SetAudio(nullptr);
  return rc;
}
