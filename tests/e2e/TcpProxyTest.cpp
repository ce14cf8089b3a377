// The test proxy that stands between a client and the room service: bytes pass both ways and an
// orderly end reaches the other side only after what came before it; a cut resets every
// forwarded connection and every new one until the restore; a silent spell holds the bytes and
// delivers them after it. A small echo service on 127.0.0.1 stands in for the room service.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "TcpProxy.h"

namespace {

// Echoes every byte back on each accepted connection until it ends; stops in its destructor.
class Echo {
 public:
  Echo() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("echo: cannot listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      std::vector<std::thread> each;
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        each.emplace_back([this, c] {
          char buf[4096];
          while (!stop_) {
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 50) <= 0) continue;
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            if (send(c, buf, size_t(n), MSG_NOSIGNAL) != n) break;
          }
          close(c);
        });
      }
      for (auto& t : each) t.join();
    });
  }
  ~Echo() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What arrives on `fd` within `seconds`: the bytes, and whether the connection ended or was reset.
struct Heard {
  std::string bytes;
  bool ended = false, reset = false;
};
Heard Listen(int fd, double seconds, size_t enough = SIZE_MAX) {
  Heard h;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until && h.bytes.size() < enough) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[65536];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      h.bytes.append(buf, size_t(n));
    } else {
      (n == 0 ? h.ended : h.reset) = true;
      break;
    }
  }
  return h;
}

bool Say(int fd, const std::string& s) { return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); }

TEST(TcpProxy, ForwardsBothWaysAndCutResetsEveryConnectionUntilTheRestore) {
  Echo echo;
  e2e::TcpProxy proxy(echo.port());
  int a = Connect(proxy.port()), b = Connect(proxy.port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // More than one buffer's worth, so that the bounded buffers and the paused reads are used.
  std::string big(3 * e2e::TcpProxy::kBufferBytes + 17, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  std::thread writer([&] { EXPECT_TRUE(Say(a, big)); });
  EXPECT_EQ(Listen(a, 20, big.size()).bytes, big);
  writer.join();
  ASSERT_TRUE(Say(b, "hello"));
  EXPECT_EQ(Listen(b, 5, 5).bytes, "hello");
  EXPECT_EQ(proxy.open(), 2);

  proxy.Cut();
  EXPECT_EQ(proxy.open(), 0);
  for (int fd : {a, b}) {
    Heard h = Listen(fd, 5);
    EXPECT_TRUE(h.reset || h.ended) << "a forwarded connection outlived the cut";
    close(fd);
  }
  // While cut, a new connection goes nowhere: it is reset before a byte comes back.
  int c = Connect(proxy.port());
  if (c >= 0) {
    Say(c, "anyone?");
    Heard h = Listen(c, 5);
    EXPECT_TRUE(h.bytes.empty());
    EXPECT_TRUE(h.reset || h.ended);
    close(c);
  }

  proxy.Restore();
  int d = Connect(proxy.port());
  ASSERT_GE(d, 0);
  ASSERT_TRUE(Say(d, "back"));
  EXPECT_EQ(Listen(d, 5, 4).bytes, "back");
  // The client's orderly end reaches the service, whose end comes back to the client.
  shutdown(d, SHUT_WR);
  EXPECT_TRUE(Listen(d, 5).ended);
  close(d);
}

TEST(TcpProxy, ASilentSpellHoldsTheBytesWithoutClosingAndDeliversThemAfterIt) {
  Echo echo;
  e2e::TcpProxy proxy(echo.port());
  int a = Connect(proxy.port());
  ASSERT_GE(a, 0);
  ASSERT_TRUE(Say(a, "one"));
  EXPECT_EQ(Listen(a, 5, 3).bytes, "one");

  proxy.Silence();
  ASSERT_TRUE(Say(a, "two"));
  Heard during = Listen(a, 0.5);
  EXPECT_TRUE(during.bytes.empty());
  EXPECT_FALSE(during.ended || during.reset);
  EXPECT_EQ(proxy.open(), 1);

  proxy.Restore();
  EXPECT_EQ(Listen(a, 5, 3).bytes, "two");
  close(a);
}

}  // namespace
