// Helpers of the tests of korvala-server's realtime database ("/db/"): requests at a path given as
// its keys (each percent-encoded), with a player's session token or the operator's key, and a
// reader of one event stream over a plain socket.
#pragma once

#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "RawClient.h"
#include "ServerProcess.h"
#include "ServerTestApi.h"

namespace dbtest {

using nlohmann::json;
using Keys = std::vector<std::string>;

// A path level: the time keys' ":" kept, "." encoded as the database's keys may not hold it.
inline std::string Encode(const std::string& s) { return servertest::PercentEncode(s, "-_~:"); }

// "/db/Player/LUDO000001/Coin%20Transfer%20Hestory.json".
inline std::string DbTarget(const Keys& keys) {
  std::string t = "/db/";
  for (std::size_t i = 0; i < keys.size(); ++i) t += (i ? "/" : "") + Encode(keys[i]);
  return t + ".json";
}

inline Keys SendList(const std::string& player) { return {"Player", player, "Coin Transfer Hestory", "Send"}; }
inline Keys ReceivedList(const std::string& player) { return {"Player", player, "Coin Transfer Hestory", "Received"}; }
inline Keys With(Keys keys, const std::string& key) {
  keys.push_back(key);
  return keys;
}
// A time key in the client's format, different for each n.
inline std::string TimeKey(int n) { return "9:" + std::to_string(n / 60) + ":" + std::to_string(n % 60) + "-On-18:12:2026"; }

struct DbReply {
  int status = 0;
  std::string body;
  json Json() const { return json::parse(body, nullptr, false); }
};

// Who a request is from: a session token, the operator's key, or nobody.
struct As {
  std::string query;
  static As Token(const std::string& token) { return {"auth=" + Encode(token)}; }
  static As Admin() { return {"admin_key=" + Encode(ServerProcess::kAdminKey)}; }
  static As Nobody() { return {""}; }
};

class Db {
 public:
  explicit Db(const ServerProcess& server) : server_(&server) {}

  DbReply Get(const Keys& keys, const As& as) const { return Send("GET", DbTarget(keys), as, std::nullopt); }
  DbReply Put(const Keys& keys, const json& value, const As& as) const { return Send("PUT", DbTarget(keys), as, value.dump()); }
  DbReply Patch(const Keys& keys, const json& value, const As& as) const {
    return Send("PATCH", DbTarget(keys), as, value.dump());
  }
  DbReply Post(const Keys& keys, const json& value, const As& as) const { return Send("POST", DbTarget(keys), as, value.dump()); }
  DbReply Delete(const Keys& keys, const As& as) const { return Send("DELETE", DbTarget(keys), as, std::nullopt); }

  // Any method at a raw target (with the caller's query appended) and a raw body.
  DbReply Send(const std::string& method, const std::string& target, const As& as, const std::optional<std::string>& body,
               const std::string& extraQuery = {}) const {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_read_timeout(std::chrono::seconds(20));
    std::string query = as.query;
    if (!extraQuery.empty()) query += (query.empty() ? "" : "&") + extraQuery;
    std::string url = target + (query.empty() ? "" : "?" + query);
    httplib::Result r = [&] {
      if (method == "GET") return c.Get(url);
      if (method == "DELETE") return c.Delete(url);
      std::string b = body.value_or("");
      if (method == "PUT") return c.Put(url, b, "application/json");
      if (method == "PATCH") return c.Patch(url, b, "application/json");
      return c.Post(url, b, "application/json");
    }();
    DbReply out;
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    return out;
  }

  // Everything stored (read by the operator).
  json All() const { return Get({}, As::Admin()).Json(); }

 private:
  const ServerProcess* server_;
};

// One event stream read over a plain socket.
class StreamReader {
 public:
  // Opens the stream; `receiveBuffer` > 0 shrinks the socket's receive buffer (a slow reader).
  StreamReader(int port, const std::string& targetWithQuery, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    servertest::SendAll(fd_, "GET " + targetWithQuery +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
  }
  ~StreamReader() {
    if (fd_ >= 0) close(fd_);
  }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // The reply's header (status line and fields), once it has arrived; empty when it did not.
  std::string Header(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!header_.empty()) return header_;
    if (!ReadUntil([&] { return in_.find("\r\n\r\n") != std::string::npos; }, limit)) return {};
    if (header_.empty()) {
      std::size_t end = in_.find("\r\n\r\n");
      header_ = in_.substr(0, end + 4);
      in_.erase(0, end + 4);
    }
    return header_;
  }
  // True once `text` has arrived after the header (the body of a refused stream).
  bool Saw(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    Header(limit);
    return ReadUntil([&] { return in_.find(text) != std::string::npos; }, limit);
  }

  struct Event {
    std::string name;
    json data;
  };
  // The next frame (keep-alive frames too when `keepAlives`); nullopt after `limit` or at the end.
  std::optional<Event> Next(std::chrono::milliseconds limit = std::chrono::seconds(10), bool keepAlives = false) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    if (Header(limit).empty()) return std::nullopt;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      if (!ReadUntil([&] { return in_.find("\n\n") != std::string::npos; }, left)) return std::nullopt;
      std::size_t end = in_.find("\n\n");
      std::string frame = in_.substr(0, end);
      in_.erase(0, end + 2);
      Event e;
      std::size_t nl = frame.find('\n');
      if (frame.rfind("event: ", 0) != 0 || nl == std::string::npos) return Event{"malformed: " + frame, nullptr};
      e.name = frame.substr(7, nl - 7);
      std::string data = frame.substr(nl + 1);
      if (data.rfind("data: ", 0) != 0) return Event{"malformed: " + frame, nullptr};
      e.data = json::parse(data.substr(6), nullptr, false);
      if (e.name == "keep-alive" && !keepAlives) continue;
      return e;
    }
  }
  // True once the server has closed the connection (reading and dropping what is left).
  bool ClosedWithin(std::chrono::milliseconds limit) { return servertest::ClosedWithin(fd_, limit); }
  bool ok() const { return fd_ >= 0; }

 private:
  template <class F>
  bool ReadUntil(F done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[16384];
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || fd_ < 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long>(left, 100))) <= 0) continue;
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return done();
      in_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  int fd_ = -1;
  std::string in_;
  std::string header_;
};

}  // namespace dbtest
