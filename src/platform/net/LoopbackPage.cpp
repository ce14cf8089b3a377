/*
 * Serves one small HTTP exchange from inside the engine's frame loop. Open binds the socket and
 * registers Poll as a frame hook; Poll accepts connections, has Serve read and answer them, and
 * passes on the first result path. A connection stays in connections_ across frames until Serve
 * reports it done. listenFd_ doubles as the open flag, and Close puts all the state back to
 * closed, so it can run at any time and more than once.
 */
#include "platform/net/LoopbackPage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/net/LoopbackRequest.h"

namespace eng::net {

namespace {
double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

LoopbackPage::LoopbackPage(Engine& engine) : engine_(engine) {}

LoopbackPage::~LoopbackPage() { Close(); }

bool LoopbackPage::Open(OnResult onResult, std::string* error) {
  // Reopening drops the earlier listener with its connections and callback, and the old address
  // stops working.
  Close();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below writes the chosen port back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // errno is read before close, which may overwrite it.
    if (error) *error = std::string("listen: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  port_ = ntohs(addr.sin_port);
  prefix_ = "/" + Entropy::Hex(32);
  address_ = "http://127.0.0.1:" + std::to_string(port_) + prefix_;
  onResult_ = std::move(onResult);
  opened_ = std::chrono::steady_clock::now();
  hook_ = engine_.AddFrameHook([this] { Poll(); });
  return true;
}

void LoopbackPage::Close() {
  for (auto& c : connections_) ::close(c.fd);
  connections_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  if (hook_) engine_.RemoveFrameHook(hook_);
  hook_ = 0;
  port_ = 0;
  address_.clear();
  prefix_.clear();
  onResult_ = nullptr;
}

void LoopbackPage::Answer(int fd, int status, const std::string& body) {
  const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // A small answer on a fresh socket fits its buffer; what does not is dropped with the socket.
  (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool LoopbackPage::Serve(Connection& c, std::string* result) {
  char buf[2048];
  // Reads until the socket has nothing more, so a head split over several packets gathers in
  // c.received across frames.
  while (c.received.size() < kMaxHeadBytes) {
    ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.received.append(buf, size_t(n));
      continue;
    }
    if (n == 0) break;  // the peer closed: answer what arrived, if anything
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // False keeps the connection for the next frame. A complete head, or one still unfinished
      // after kConnectionSeconds, goes on to be answered.
      if (!HeadComplete(c.received) && SecondsSince(c.since) < kConnectionSeconds) return false;
      break;
    }
    if (errno == EINTR) continue;
    // result stays empty here, which Poll takes as a finished connection without a result.
    return true;  // a broken connection is dropped
  }
  // The last read can overshoot: 8191 bytes held plus 2048 read make 10239, cut to 8192. A head
  // whose blank line falls beyond the cut counts as incomplete and gets 400.
  if (c.received.size() > kMaxHeadBytes) c.received.resize(kMaxHeadBytes);
  auto req = HeadComplete(c.received) ? ParseLoopbackRequest(c.received) : std::nullopt;
  if (!req || req->method != "GET") {
    Answer(c.fd, 400, "<p>Bad request.</p>");
    return true;
  }
  const std::string& path = req->path;
  // The size test comes first so that indexing at prefix_.size() stays in range. The "/" test
  // refuses a path that merely continues the secret with more characters.
  if (path.size() <= prefix_.size() || path.compare(0, prefix_.size(), prefix_) != 0 || path[prefix_.size()] != '/' ||
      !PlainResultPath(std::string_view(path).substr(prefix_.size()))) {
    Answer(c.fd, 404, "<p>Not found.</p>");
    return true;
  }
  Answer(c.fd, 200,
         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Korvala</title></head><body>"
         "<p>Done. You can close this window and go back to Korvala.</p></body></html>");
  *result = path.substr(prefix_.size());
  return true;
}

void LoopbackPage::Poll() {
  if (listenFd_ < 0) return;
  // On expiry the callback is dropped without being called; the owner sees just IsOpen() turn
  // false.
  if (SecondsSince(opened_) > kLifetimeSeconds) {
    Log::Line("loopback page: no result came back; closed");
    Close();
    return;
  }
  while (connections_.size() < kMaxConnections) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    connections_.push_back({fd, {}, std::chrono::steady_clock::now()});
  }
  std::string result;
  bool haveResult = false;
  // i advances only past connections that stay, since erase moves the next one into the same slot.
  for (size_t i = 0; i < connections_.size();) {
    std::string r;
    if (Serve(connections_[i], &r)) {
      ::close(connections_[i].fd);
      connections_.erase(connections_.begin() + std::ptrdiff_t(i));
      // When two results finish in one round, the one earlier in connections_ wins.
      if (!r.empty() && !haveResult) {
        result = std::move(r);
        haveResult = true;
      }
    } else {
      ++i;
    }
  }
  if (!haveResult) return;
  // One result only: the listener goes before the callback runs (which may open a new one).
  OnResult done = std::move(onResult_);
  // The callback was moved out above because Close clears onResult_.
  Close();
  if (done) done(result);
}

}  // namespace eng::net
