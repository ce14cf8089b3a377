// A small TCP forwarder that stands between one client and the room service, so that a test can
// take that client's connection away and give it back as a mobile network does.
//
//   e2e::TcpProxy proxy(rooms.port());
//   client --set roomServiceURL=proxy.url()   // matchmaking and the room sockets both come here
//   proxy.Cut();      // every forwarded connection is reset; new ones are reset at once
//   proxy.Restore();  // new connections are forwarded again
//
// It listens on 127.0.0.1, port 0, and forwards to 127.0.0.1:target. One thread of its own runs
// every connection (poll, non-blocking sockets, a bounded buffer per direction); the destructor
// stops it and closes everything.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace e2e {

class TcpProxy {
 public:
  enum class Mode {
    Forward,  // bytes flow both ways
    Cut,      // every connection is reset at once and new ones are reset when they arrive
    Silent,   // nothing flows and nothing is closed: the bytes wait in the kernel's buffers
  };

  explicit TcpProxy(int targetPort);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Each returns once the proxy's thread has applied it: after Cut() no forwarded connection is
  // left open.
  void Cut() { Set(Mode::Cut); }
  void Silence() { Set(Mode::Silent); }
  void Restore() { Set(Mode::Forward); }
  Mode mode() const { return mode_.load(); }

  // Connections accepted since the start, and those forwarded now.
  int accepted() const { return accepted_.load(); }
  int open() const { return open_.load(); }

  static constexpr int kMaxConnections = 64;
  static constexpr size_t kBufferBytes = 256 * 1024;  // per direction; reading pauses when it is full

 private:
  void Set(Mode m);
  void Run();

  int target_ = 0;
  int port_ = 0;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<Mode> mode_{Mode::Forward};
  std::atomic<unsigned> applied_{0};  // how many mode changes the thread has applied
  unsigned requested_ = 0;                   // under setMutex_
  std::atomic<unsigned> requestedSeen_{0};  // the latest request, for the thread
  std::mutex setMutex_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0}, open_{0};
  std::thread thread_;
};

}  // namespace e2e
