// korvala-server --port N --data DIR --config FILE [--host ADDRESS]
//
// Prints "korvala-server listening on HOST:PORT" on standard output once it accepts
// connections (--port 0 takes a free port) and stops cleanly on SIGTERM or SIGINT.
#include <pthread.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "Config.h"
#include "KorvalaServer.h"

namespace {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8740;
  std::string dataDir = "korvala-data";
  std::string configPath;
};

int Usage(const char* why) {
  std::cerr << "korvala-server: " << why << "\n"
            << "usage: korvala-server [--port N] [--data DIR] [--config FILE] [--host ADDRESS]\n";
  return 2;
}

bool ParsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(text);
  return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    std::string value = argv[++i];
    if (arg == "--port") {
      if (!ParsePort(value, opt.port)) return Usage("--port takes a number from 0 to 65535");
    } else if (arg == "--data") {
      opt.dataDir = value;
    } else if (arg == "--config") {
      opt.configPath = value;
    } else if (arg == "--host") {
      opt.host = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  // The stop signals are taken by one thread with sigwait; every other thread blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Everything the server writes (database, outbox, log, pictures) is for its owner only.
  umask(077);

  try {
    korvala::ServerConfig config = opt.configPath.empty() ? korvala::ParseConfig(nlohmann::json::object())
                                                          : korvala::LoadConfigFile(opt.configPath);
    korvala::ApplyEnvironmentOverrides(config);
    korvala::KorvalaServer server(std::move(config), opt.dataDir);

    int port = server.Bind(opt.host, opt.port);
    if (port <= 0) {
      std::cerr << "korvala-server: cannot listen on " << opt.host << ":" << opt.port << "\n";
      return 1;
    }

    std::atomic<bool> finished{false};
    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      if (finished) return;
      server.log().Line(sig == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM");
      // Stops accepting and lets the requests in flight finish; Run returns after them.
      server.Stop();
    });

    std::cout << "korvala-server listening on " << opt.host << ":" << port << std::endl;
    bool ok = server.Run();
    finished = true;
    kill(getpid(), SIGTERM);  // wakes the stopper when serving ended by itself
    stopper.join();
    server.log().Line("stopped");
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "korvala-server: " << e.what() << "\n";
    return 1;
  }
}
