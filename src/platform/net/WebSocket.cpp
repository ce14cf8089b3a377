/*
 * Runs one client WebSocket over plain TCP on its own thread and queues what happens as events for
 * the owner to poll. The worker goes through resolve, connect and handshake, then keeps one read
 * pending, each step being started by the completion of the one before. Send and Close only post
 * work to the io_context, so the stream and the outgoing queue stay on the worker; the event list
 * and its byte count are shared under a mutex. Failures along the way meet in End, which reports
 * the close once.
 */
#include "WebSocket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cctype>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace eng::net {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Every handler runs on the worker thread and refers to the Impl by a plain pointer: the Impl
// outlives the worker, which is joined before anything here is destroyed.
struct WebSocket::Impl {
  Options opt;
  std::string host, port, target;
  asio::io_context ioc{1};
  // Keeps run() from returning while nothing is pending, so the worker stays available for posted
  // calls until the destructor.
  asio::executor_work_guard<asio::io_context::executor_type> guard{ioc.get_executor()};
  tcp::resolver resolver{ioc};
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  // Worker only.
  std::deque<std::string> out;
  // `writing` marks a write in progress, `closing` a requested close that waits for `out` to
  // drain, `ended` that the close was already reported.
  bool writing = false, open = false, ended = false, closing = false;
  int closeCode = 1000;
  std::string closeReason;
  // Shared with the main thread.
  mutable std::mutex m;
  std::vector<Event> events;
  // Payload bytes in `events` not yet taken; Read compares it with maxQueued.
  size_t queued = 0;
  std::thread worker;

  void Push(Event e) {
    std::lock_guard<std::mutex> lock(m);
    queued += e.data.size();
    events.push_back(std::move(e));
  }

  void End(int code, std::string reason) {
    // The first reason wins. Closing the socket below makes pending operations fail, and their
    // handlers call End again, which must not report a second close.
    if (ended) return;
    ended = true;
    open = false;
    out.clear();
    Push({Event::Kind::Closed, {}, code, std::move(reason)});
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().close(ec);
    resolver.cancel();
  }

  void Start() {
    resolver.async_resolve(host, port, [this](beast::error_code ec, tcp::resolver::results_type results) {
      if (ec) return End(1006, "cannot resolve " + host + ": " + ec.message());
      beast::get_lowest_layer(ws).expires_after(std::chrono::milliseconds(opt.connectTimeoutMs));
      beast::get_lowest_layer(ws).async_connect(results, [this](beast::error_code ec2, const tcp::endpoint&) {
        if (ec2) return End(1006, "cannot connect: " + ec2.message());
        // The stream's own timer covers the connect only. It has to be off before the WebSocket
        // timeouts set below take over.
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::milliseconds(opt.connectTimeoutMs);
        t.idle_timeout = std::chrono::milliseconds(opt.idleTimeoutMs);
        t.keep_alive_pings = true;
        ws.set_option(t);
        ws.binary(true);
        ws.auto_fragment(false);
        ws.read_message_max(opt.maxMessage);
        ws.async_handshake(host + ":" + port, target, [this](beast::error_code ec3) {
          if (ec3) return End(1006, "handshake failed: " + ec3.message());
          // Set before Write, which does nothing while it is false; that call then sends what was
          // queued during the connect. The Open event is pushed before the first read, so it
          // precedes the messages.
          open = true;
          Push({Event::Kind::Open, {}, 0, {}});
          Read();
          Write();
        });
      });
    });
  }

  void Read() {
    ws.async_read(buffer, [this](beast::error_code ec, size_t) {
      if (ec) {
        if (ec == websocket::error::closed) return End(ws.reason().code, std::string(ws.reason().reason.data(), ws.reason().reason.size()));
        if (ec == websocket::error::message_too_big) return End(1009, "message too big");
        return End(1006, ec.message());
      }
      std::string data = beast::buffers_to_string(buffer.data());
      // Reads append to the buffer, so without this the next message would begin with the bytes of
      // this one.
      buffer.consume(buffer.size());
      bool flooded;
      {
        std::lock_guard<std::mutex> lock(m);
        flooded = queued + data.size() > opt.maxQueued;
      }
      // Called after the lock is released, because End goes through Push, which takes the same
      // non-recursive mutex. The message that breaks the limit is dropped.
      if (flooded) return End(1008, "too many unread messages");
      Push({Event::Kind::Message, std::move(data), 0, {}});
      Read();
    });
  }

  // Called after the handshake, by Send and Close, and by its own completion. The `writing` test
  // keeps it to one write at a time, as the stream requires.
  void Write() {
    if (writing || !open) return;
    if (out.empty()) {
      // The close waits for an empty queue, so messages sent before Close still go out first.
      if (closing) DoClose();
      return;
    }
    writing = true;
    ws.async_write(asio::buffer(out.front()), [this](beast::error_code ec, size_t) {
      writing = false;
      if (ec) return End(1006, "write failed: " + ec.message());
      out.pop_front();
      Write();
    });
  }

  void DoClose() {
    closing = false;
    websocket::close_reason why;
    why.code = uint16_t(closeCode);
    // A close frame has room for 125 bytes, two of them the code, which leaves 123 for the text;
    // 120 stays within that.
    why.reason = closeReason.substr(0, 120);
    ws.async_close(why, [this](beast::error_code) {
      // The read under way usually ends first with the server's answer; this is the fallback.
      End(closeCode, closeReason);
    });
  }
};

WebSocket::WebSocket(std::string host, std::string port, std::string target)
    : WebSocket(std::move(host), std::move(port), std::move(target), Options{}) {}

WebSocket::WebSocket(std::string host, std::string port, std::string target, Options options)
    : impl_(std::make_unique<Impl>()) {
  impl_->opt = options;
  impl_->host = std::move(host);
  impl_->port = std::move(port);
  impl_->target = std::move(target);
  Impl* i = impl_.get();
  // Posted before the thread starts, with the fields above already set, so Start runs on the
  // worker and sees them without a lock.
  asio::post(i->ioc, [i] { i->Start(); });
  i->worker = std::thread([i] {
    // After an exception run() may simply be called again, which keeps the worker serving posted
    // calls until the destructor stops it.
    for (;;) {
      try {
        i->ioc.run();
        return;
      } catch (...) {
        // Nothing here throws but an allocation failure: the connection ends.
        i->End(1006, "internal error");
      }
    }
  });
}

WebSocket::~WebSocket() {
  Impl* i = impl_.get();
  asio::post(i->ioc, [i] {
    // Set first so that handlers failing on the closed socket report nothing. The join below must
    // finish before the Impl is freed, as handlers hold plain pointers to it.
    i->ended = true;
    beast::error_code ec;
    beast::get_lowest_layer(i->ws).socket().close(ec);
    i->resolver.cancel();
    i->ioc.stop();
  });
  i->guard.reset();
  if (i->worker.joinable()) i->worker.join();
}

void WebSocket::Send(std::string bytes) {
  Impl* i = impl_.get();
  asio::post(i->ioc, [i, b = std::move(bytes)]() mutable {
    // Once the connection has ended, bytes are dropped without an event. Before the handshake
    // completes they wait in `out`.
    if (i->ended || i->closing) return;
    i->out.push_back(std::move(b));
    i->Write();
  });
}

void WebSocket::Close(int code, std::string reason) {
  Impl* i = impl_.get();
  asio::post(i->ioc, [i, code, r = std::move(reason)]() mutable {
    if (i->ended) return;
    i->closeCode = code;
    i->closeReason = std::move(r);
    // Without an open connection there is no close handshake to do, so it ends at once with the
    // caller's code.
    if (!i->open) return i->End(code, i->closeReason);
    i->closing = true;
    i->Write();
  });
}

std::vector<WebSocket::Event> WebSocket::Take() {
  std::lock_guard<std::mutex> lock(impl_->m);
  // Reset under the same lock that empties the list, so count and events agree; taking events is
  // what makes room under maxQueued.
  impl_->queued = 0;
  return std::exchange(impl_->events, {});
}

bool WebSocket::HasEvents() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return !impl_->events.empty();
}

// Splits an http address: after the scheme, host:8080/a/ gives "host", "8080" and "/a". The
// outputs may already be changed when it returns false.
bool SplitHttpAddress(const std::string& url, std::string& host, std::string& port, std::string& prefix) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  std::string rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string hostPort = rest.substr(0, slash);
  prefix = slash == std::string::npos ? "" : rest.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  for (char c : prefix)
    if (!(std::isalnum(uint8_t(c)) || c == '/' || c == '-' || c == '_' || c == '.')) return false;
  // Without a colon, substr up to npos keeps the whole text as host, and the port becomes 80.
  size_t colon = hostPort.rfind(':');
  host = hostPort.substr(0, colon);
  port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
  if (host.empty() || port.empty() || port.size() > 5) return false;
  for (char c : host)
    if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '-')) return false;
  for (char c : port)
    if (!std::isdigit(uint8_t(c))) return false;
  return true;
}

}  // namespace eng::net
