/*
 * Relays TCP bytes between clients and a local service, with a switch that can cut or stall the
 * traffic. The open connections are a local list in Run, so only the proxy's thread touches them
 * and they need no lock. Other threads reach it through atomics and a pipe whose byte ends its
 * poll. Each round applies the latest mode, polls, accepts, then per connection reads both sides
 * with Pump before writing both with Flush, and last drops finished connections. Set waits until a
 * round has taken up its request.
 */
#include "TcpProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <list>
#include <stdexcept>
#include <vector>

namespace e2e {

namespace {

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Closes with a reset instead of the orderly end, as a dropped network link looks to both ends.
void Reset(int fd) {
  if (fd < 0) return;
  // Linger on with a zero timeout makes close() discard unsent bytes and send RST; a plain close
  // would send FIN.
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

int ConnectLocal(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {  // loopback: at once
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Only after connect(): on a non-blocking socket it could return EINPROGRESS, which the check
  // above would take for a failure.
  NonBlocking(fd);
  return fd;
}

// One end of a forwarded connection: its socket and the bytes waiting to be written to it.
struct End {
  int fd = -1;
  std::string pending;
  bool eof = false;       // it will send nothing more
  bool shutDown = false;  // we will write nothing more to it
};

struct Link {
  End client, service;
  bool failed = false;
  bool Done() const { return failed || (client.shutDown && service.shutDown); }
};

// Reads what `from` has into `to.pending`; at the end of `from`, once all is written, ends `to`.
void Pump(End& from, End& to, bool readable, Link& link) {
  // The limit is tested before the read, so pending can pass it by one read: at 262143 bytes a
  // full recv still adds 16384, giving 278527.
  if (readable && !from.eof && to.pending.size() < TcpProxy::kBufferBytes) {
    char buf[16384];
    ssize_t n = recv(from.fd, buf, sizeof buf, 0);
    if (n > 0)
      to.pending.append(buf, size_t(n));
    else if (n == 0)
      from.eof = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      link.failed = true;
  }
}

void Flush(End& to, const End& from, Link& link) {
  while (!to.pending.empty() && !link.failed) {
    ssize_t n = send(to.fd, to.pending.data(), to.pending.size(), MSG_NOSIGNAL);
    if (n > 0) {
      to.pending.erase(0, size_t(n));
    } else {
      // The kernel takes no more for now: the rest stays in pending, and Run asks for POLLOUT
      // while it is not empty.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      link.failed = true;
    }
  }
  // The end is passed on only after the last pending byte, and only for this direction; the other
  // may still carry data, so Done() waits for both.
  if (!link.failed && from.eof && to.pending.empty() && !to.shutDown) {
    shutdown(to.fd, SHUT_WR);
    to.shutDown = true;
  }
}

}  // namespace

TcpProxy::TcpProxy(int targetPort) : target_(targetPort) {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) throw std::runtime_error("proxy: no socket");
  int one = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 32) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed by hand here.
    close(listen_);
    throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
  NonBlocking(listen_);
  // Non-blocking at both ends: Run drains the pipe until read() fails, and a writer never stalls
  // on a full one.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(listen_);
    throw std::runtime_error("proxy: pipe failed");
  }
  // Started last, since Run uses the listening socket and the pipe at once.
  thread_ = std::thread([this] { Run(); });
}

TcpProxy::~TcpProxy() {
  stop_ = true;
  char c = 's';
  (void)!write(wake_[1], &c, 1);
  // Joined before the descriptors are closed, because the thread still polls them until it sees
  // stop_.
  thread_.join();
  close(listen_);
  close(wake_[0]);
  close(wake_[1]);
}

void TcpProxy::Set(Mode m) {
  std::lock_guard<std::mutex> lock(setMutex_);
  mode_ = m;
  const unsigned mine = ++requested_;
  // Stored after mode_, while Run loads them in the opposite order: a round that sees this number
  // also sees this mode or a newer one. The other way round, it could acknowledge the request with
  // the old mode.
  requestedSeen_ = mine;
  char c = 'm';
  (void)!write(wake_[1], &c, 1);
  // The thread wakes at once; the bound only keeps a test from hanging on a stuck proxy.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (applied_.load() < mine && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TcpProxy::Run() {
  std::list<Link> links;
  auto closeAll = [&] {
    for (auto& l : links) {
      Reset(l.client.fd);
      Reset(l.service.fd);
    }
    links.clear();
    open_ = 0;
  };
  while (!stop_) {
    const unsigned request = requestedSeen_.load();
    const Mode mode = mode_.load();
    if (mode == Mode::Cut) closeAll();
    // Published after closeAll, so when Set sees its number after a cut, the connections are
    // already reset and open_ is 0.
    applied_ = request;

    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    const bool listening = mode != Mode::Silent && int(links.size()) < kMaxConnections;
    if (listening) fds.push_back({listen_, POLLIN, 0});
    const size_t first = fds.size();
    if (mode == Mode::Forward) {
      for (auto& l : links) {
        short c = 0, s = 0;
        // A side is read only while the opposite buffer has room; otherwise its bytes stay in the
        // kernel and TCP slows the sender.
        if (!l.client.eof && l.service.pending.size() < kBufferBytes) c |= POLLIN;
        if (!l.client.pending.empty()) c |= POLLOUT;
        if (!l.service.eof && l.client.pending.size() < kBufferBytes) s |= POLLIN;
        if (!l.service.pending.empty()) s |= POLLOUT;
        // Two entries per link, in list order from `first`. With the listener polled, first is 2:
        // link 0 has entries 2 and 3, link 1 has 4 and 5. The forwarding loop below relies on
        // this.
        fds.push_back({l.client.fd, c, 0});
        fds.push_back({l.service.fd, s, 0});
      }
    }
    if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      char buf[64];
      while (read(wake_[0], buf, sizeof buf) > 0) {
      }
    }
    if (stop_) break;
    if (requestedSeen_.load() != request) continue;  // a new mode: apply it before anything else

    if (listening && (fds[1].revents & POLLIN)) {
      for (;;) {
        int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) break;
        // Counts connections that are reset straight away too.
        ++accepted_;
        if (mode == Mode::Cut) {
          Reset(c);
          continue;
        }
        int s = ConnectLocal(target_);
        if (s < 0) {
          Reset(c);
          continue;
        }
        NonBlocking(c);
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Link l;
        l.client.fd = c;
        l.service.fd = s;
        links.push_back(std::move(l));
        if (int(links.size()) >= kMaxConnections) break;
      }
    }

    if (mode == Mode::Forward) {
      size_t i = first;
      for (auto& l : links) {
        if (i + 1 >= fds.size()) break;  // accepted in this round: polled from the next one
        const short c = fds[i].revents, s = fds[i + 1].revents;
        i += 2;
        // A hang-up or error counts as readable, so that recv() reports the end or the failure.
        const bool cIn = c & (POLLIN | POLLHUP | POLLERR), sIn = s & (POLLIN | POLLHUP | POLLERR);
        Pump(l.client, l.service, cIn, l);
        Pump(l.service, l.client, sIn, l);
        Flush(l.service, l.client, l);
        Flush(l.client, l.service, l);
      }
    }
    for (auto it = links.begin(); it != links.end();) {
      if (it->Done()) {
        // After a failure both peers get a reset; otherwise both directions have already been shut
        // down and a plain close is enough.
        if (it->failed) {
          Reset(it->client.fd);
          Reset(it->service.fd);
        } else {
          close(it->client.fd);
          close(it->service.fd);
        }
        it = links.erase(it);
      } else {
        ++it;
      }
    }
    open_ = int(links.size());
  }
  closeAll();
}

}  // namespace e2e
