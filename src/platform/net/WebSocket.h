// One WebSocket client connection (ws:// only), on a worker thread of its own: it connects, answers
// the server's pings, reads and writes binary messages while the main thread is busy or idle. What
// happens is queued as events that the main thread takes (Take) from its frame hook, so nothing of
// the game ever runs on the worker.
//
// Binary frames, no subprotocol, no compression. A message over `maxMessage` bytes ends the
// connection (1009), and so does an inbox that the main thread leaves unread past `maxQueued`
// bytes (1008): a flood costs at most those caps.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace eng::net {

class WebSocket {
 public:
  struct Event {
    enum class Kind { Open, Message, Closed };
    Kind kind = Kind::Message;
    std::string data;  // Message: the bytes
    int code = 0;      // Closed: the close code (1006 when the connection died without one)
    std::string reason;
  };
  struct Options {
    size_t maxMessage = 64 * 1024;
    size_t maxQueued = 8 * 1024 * 1024;
    int connectTimeoutMs = 10000;
    int idleTimeoutMs = 20000;  // nothing heard (no frame, no ping) for this long: the connection is dead
  };

  // Starts connecting to ws://host:port<target> at once.
  WebSocket(std::string host, std::string port, std::string target, Options options);
  WebSocket(std::string host, std::string port, std::string target);
  ~WebSocket();  // drops the connection (no close handshake) and joins the worker
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // Queued and written in order once open; dropped after the connection ended.
  void Send(std::string bytes);
  // Closes with `code` after what was queued is written; a Closed event follows.
  void Close(int code, std::string reason = {});
  // The events since the last call, oldest first. A Closed event is always the last one.
  std::vector<Event> Take();
  bool HasEvents() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Splits "http://host:port/prefix" into its parts (port 80 when absent; the prefix without a
// trailing "/"). False for anything else (https is not supported by the socket).
bool SplitHttpAddress(const std::string& url, std::string& host, std::string& port, std::string& prefix);

}  // namespace eng::net
