// The real database client. Requests go through the engine's HttpClient (GET, PUT and PATCH of
// JSON at "<address><encoded path>.json?auth=<token>[&key=<key>]"), so they share its limits and
// its main-thread delivery. Each subscription is a streaming GET ("Accept: text/event-stream") on a
// connection of its own, run by a worker thread of its own with libcurl; the worker only reads
// bytes into frames and queues them, and the frame hook (Poll, on the main thread) applies them to
// the subscription's local copy and calls the handlers.
//
// A stream that drops (network error, a read time-out with no byte for `readTimeoutMs`, keep-alive
// frames included, an answer other than 200, a broken frame) is opened again after a back-off that
// doubles from `firstBackoffMs` to `maxBackoffMs` and starts over once a stream delivered its first
// frame. "cancel" and answers 401/403/404 end the stream for good (the `cancelled` handler); a new
// auth token opens such streams again, and "auth_revoked" reconnects.
//
// Destroy it before the HttpClient and the engine; the destructor stops and joins the workers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "RealtimeDatabase.h"

namespace eng {
class Settings;
}

namespace eng::net {

class HttpClient;

struct DbStreamOptions {
  long connectTimeoutMs = 15000;
  long readTimeoutMs = 75000;  // keep-alive comes about every 30 s
  long firstBackoffMs = 500;
  long maxBackoffMs = 30000;
  size_t maxFrameBytes = size_t(1) << 20;
  // "dbStreamReadTimeoutMs", "dbStreamFirstBackoffMs", "dbStreamMaxBackoffMs"; absent or unusable
  // values keep the defaults.
  static DbStreamOptions FromSettings(const Settings& s);
};

class RealtimeDatabaseHttp : public RealtimeDatabase {
 public:
  // `address` is the database's base address; a missing final "/" is added.
  RealtimeDatabaseHttp(Engine& engine, HttpClient& http, std::string address, DbStreamOptions options = {});
  ~RealtimeDatabaseHttp() override;

  // Where the auth token comes from: asked before every request and once a frame; a change is
  // applied as SetAuthToken. The front-end passes the stored session token.
  void SetTokenSource(std::function<std::string()> source) { tokenSource_ = std::move(source); }
  // The database key, sent as "key=" when not empty.
  void SetKey(std::string key) { key_ = std::move(key); }
  const std::string& address() const { return address_; }
  // The address of a path with its query: what a request to it is sent to.
  std::string UrlFor(const std::string& path) const;

  uint64_t Get(const std::string& path, Done done) override;
  uint64_t Put(const std::string& path, nlohmann::json value, Done done) override;
  uint64_t Patch(const std::string& path, nlohmann::json children, Done done) override;
  void Cancel(uint64_t requestId) override;
  uint64_t Subscribe(const std::string& path, DbChildHandlers handlers) override;
  void Unsubscribe(uint64_t subscriptionId) override;
  void SetAuthToken(std::string token) override;
  size_t InFlight() const override;

  // Applies what the streams received and hands it to the handlers; the frame hook calls it.
  void Poll();
  // For tests: how many times the stream of a subscription has connected (answer 200 received).
  int Connections(uint64_t subscriptionId) const;

 private:
  struct Stream;
  struct Sub;
  uint64_t Send(int method, const std::string& path, const nlohmann::json* body, Done done);
  void NetworkChanged(bool reachable) override;
  void RefreshToken();

  Engine& engine_;
  HttpClient& http_;
  std::string address_, key_;
  DbStreamOptions options_;
  std::function<std::string()> tokenSource_;
  std::map<uint64_t, uint64_t> requests_;  // our id -> the HTTP client's id
  std::map<uint64_t, std::unique_ptr<Sub>> subs_;
  uint64_t nextId_ = 1;
  int hook_ = 0, probe_ = 0;
};

// The answer of the database to a request, as a DbResult: the JSON body on success; on failure the
// database's {"error": "..."} text, or the transport's error, or "HTTP <status>".
struct HttpResult;
DbResult DbResultFromHttp(const HttpResult& r);

}  // namespace eng::net
