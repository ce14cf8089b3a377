// A one-shot loopback listener: the usual way a desktop program learns how a flow it handed to
// the system browser ended. It listens on 127.0.0.1 on a port the system picks, under a secret
// prefix of 32 random hexadecimal digits ("http://127.0.0.1:PORT/<secret>"), so that only the
// browser that was given the address can end the flow. The first GET under the prefix whose rest
// is a plain path ("/payment/success") is the result: the browser gets a short page saying it can
// be closed, the listener closes, and the rest is handed to the result callback on the main thread.
// Anything else (another path, a favicon, a malformed request) is answered 404 or 400 and the
// listener keeps waiting.
//
// It is polled by an engine frame hook, never blocks: at most kMaxConnections connections at
// once, each with kConnectionSeconds to send its request head (at most kMaxHeadBytes), and the
// whole listener lives at most kLifetimeSeconds.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace eng::net {

class LoopbackPage {
 public:
  using OnResult = std::function<void(const std::string& rest)>;
  static constexpr size_t kMaxConnections = 16;
  static constexpr double kConnectionSeconds = 5;
  static constexpr double kLifetimeSeconds = 30 * 60;

  explicit LoopbackPage(Engine& engine);
  ~LoopbackPage();
  LoopbackPage(const LoopbackPage&) = delete;
  LoopbackPage& operator=(const LoopbackPage&) = delete;

  // Starts listening with a fresh secret; false (with `error`) when no socket could be opened.
  bool Open(OnResult onResult, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return listenFd_ >= 0; }
  // "http://127.0.0.1:PORT/<secret>", without a trailing "/"; empty while closed.
  const std::string& Address() const { return address_; }
  int port() const { return port_; }

  // One round of accepting, reading and answering (the frame hook calls it).
  void Poll();

 private:
  struct Connection {
    int fd;
    std::string received;
    std::chrono::steady_clock::time_point since;
  };
  // True when the connection is done (answered or dropped); sets `result` for the result request.
  bool Serve(Connection& c, std::string* result);
  static void Answer(int fd, int status, const std::string& body);

  Engine& engine_;
  int listenFd_ = -1;
  int port_ = 0;
  int hook_ = 0;
  std::string address_, prefix_;
  OnResult onResult_;
  std::vector<Connection> connections_;
  std::chrono::steady_clock::time_point opened_;
};

}  // namespace eng::net
