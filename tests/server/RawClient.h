// Plain sockets to 127.0.0.1 for the tests that misbehave on purpose: connections that say
// nothing, bytes sent one at a time, endless headers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace servertest {

// A connected socket (blocking unless `nonBlocking`), or -1.
inline int ConnectTo(int port, bool nonBlocking = false) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && !(nonBlocking && errno == EINPROGRESS)) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// True when the peer has closed (or reset) the connection within `limit`; reads and drops
// whatever arrives first, appending it to `received` when given.
inline bool ClosedWithin(int fd, std::chrono::milliseconds limit, std::string* received = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
    if (received) received->append(buf, static_cast<size_t>(n));
  }
}

// One HTTP exchange on an open socket: sends `request`, reads until the reply's body is complete
// (by its Content-Length), within `limit`. Empty when nothing complete arrived.
inline std::string Exchange(int fd, const std::string& request, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (!SendAll(fd, request)) return {};
  std::string in;
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[8192];
  while (std::chrono::steady_clock::now() < deadline) {
    auto end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      auto at = in.find("Content-Length: ");
      if (at == std::string::npos) at = in.find("content-length: ");
      size_t length = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
      if (in.size() >= end + 4 + length) return in;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  return {};
}

inline std::string FormRequest(const std::string& path, const std::string& body, const std::string& token = {}) {
  std::string r = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

// Raises the soft limit of open files to the hard one (children started after inherit it).
inline rlim_t RaiseFileLimit() {
  rlimit l{};
  getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  setrlimit(RLIMIT_NOFILE, &l);
  return l.rlim_cur;
}

// The peak resident memory of a process in MB (VmHWM), -1 when unknown.
inline long PeakMegabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmHWM:") {
      long kb = 0;
      in >> kb;
      return kb / 1024;
    }
  }
  return -1;
}

}  // namespace servertest
