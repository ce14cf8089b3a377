// korvala-server --port N --data DIR --config FILE [--host ADDRESS] [--chat-broker HOST:PORT]
// korvala-server --init-chat-security FILE [--config FILE]
//
// Prints "korvala-server listening on HOST:PORT" on standard output once it accepts
// connections (--port 0 takes a free port) and stops cleanly on SIGTERM or SIGINT.
//
// --init-chat-security writes the chat broker's dynamic-security file (a new file, 0600) with the
// admin account of the config's chat.admin_user and the password in KORVALA_CHAT_ADMIN_PASSWORD,
// and exits; the broker starts from it, and the server then signs in there as that admin.
#include <pthread.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <thread>

#include "ChatSecurity.h"
#include "Config.h"
#include "KorvalaServer.h"

namespace {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8740;
  std::string dataDir = "korvala-data";
  std::string configPath;
  std::string chatBroker;
  std::string chatSecurityFile;
};

int Usage(const char* why) {
  std::cerr << "korvala-server: " << why << "\n"
            << "usage: korvala-server [--port N] [--data DIR] [--config FILE] [--host ADDRESS] [--chat-broker HOST:PORT]\n"
            << "       korvala-server --init-chat-security FILE [--config FILE]   (password in KORVALA_CHAT_ADMIN_PASSWORD)\n";
  return 2;
}

bool ParsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(text);
  return port <= 65535;
}

// Writes the broker's dynamic-security file; refuses to replace one that exists.
int InitChatSecurity(const korvala::ServerConfig& config, const std::string& path) {
  if (config.chat.adminPassword.empty()) {
    std::cerr << "korvala-server: KORVALA_CHAT_ADMIN_PASSWORD must hold the chat admin's password\n";
    return 2;
  }
  std::string text = korvala::chat::SecurityFile(config.chat.adminUser, config.chat.adminPassword).dump(1, '\t') + "\n";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::cerr << "korvala-server: cannot create " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::size_t off = 0;
  while (off < text.size()) {
    ssize_t n = write(fd, text.data() + off, text.size() - off);
    if (n <= 0) {
      close(fd);
      std::cerr << "korvala-server: cannot write " << path << "\n";
      return 1;
    }
    off += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 ? 0 : 1;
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
    } else if (arg == "--chat-broker") {
      opt.chatBroker = value;
    } else if (arg == "--init-chat-security") {
      opt.chatSecurityFile = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  if (!opt.chatSecurityFile.empty()) {
    try {
      korvala::ServerConfig config = opt.configPath.empty() ? korvala::ParseConfig(nlohmann::json::object())
                                                            : korvala::LoadConfigFile(opt.configPath);
      korvala::ApplyEnvironmentOverrides(config);
      return InitChatSecurity(config, opt.chatSecurityFile);
    } catch (const std::exception& e) {
      std::cerr << "korvala-server: " << e.what() << "\n";
      return 1;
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
    if (!opt.chatBroker.empty()) config.chat.broker = opt.chatBroker;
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
