// The chat service in process, for unit tests of everything above the socket: several clients, of
// one engine or of several engines in one process, reach each other through one LoopbackChatBroker.
//
//   auto broker = std::make_shared<eng::net::LoopbackChatBroker>();
//   eng::net::LoopbackChatClient a(engineA, broker), b(engineB, broker);
//   a.Connect({"A", "token", "mqtt://127.0.0.1:1883"});   // a's OnConnected in engineA's next frame
//
// The broker acts at once on every operation; what a client is told waits in that client's inbox
// and is delivered from its frame hook, in the order sent. Semantics kept from the real service: a
// private message reaches every connection of its addressee, with the sender's own id; statuses are
// kept (retained) and told to every other connection, and to a connection that comes later; a
// connection that is lost (Drop, or the client destroyed) leaves "offline" as its status; with
// accounts set, a connection whose token does not match is refused. The device losing its internet
// route drops the connection, and the tries fail until the route is back.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ChatClient.h"

namespace eng {
class Engine;
}

namespace eng::net {

class LoopbackChatClient;

class LoopbackChatBroker {
 public:
  LoopbackChatBroker() = default;
  LoopbackChatBroker(const LoopbackChatBroker&) = delete;
  LoopbackChatBroker& operator=(const LoopbackChatBroker&) = delete;

  // With at least one account set, only those users with their current token get in.
  void SetAccount(const std::string& user, const std::string& token) { accounts_[user] = token; }
  // While down, connections fail as if the service could not be reached (and are retried).
  void SetDown(bool down) { down_ = down; }
  size_t connections() const { return connected_.size(); }
  // The status kept for a user, -1 when none.
  int StatusOf(const std::string& user) const;

 private:
  friend class LoopbackChatClient;
  enum class Entry { Accepted, Refused, Unreachable };
  Entry Accept(LoopbackChatClient* c, const std::string& user, const std::string& token);
  void Leave(LoopbackChatClient* c, bool lost);
  void Publish(LoopbackChatClient* from, const std::string& user, int status);
  void Deliver(const std::string& from, const std::string& to, const std::string& text);
  void Channel(const std::string& channel, const std::string& text);

  std::map<std::string, std::string> accounts_;
  std::map<std::string, int> retained_;
  std::set<LoopbackChatClient*> connected_;
  bool down_ = false;
};

class LoopbackChatClient : public ChatClient {
 public:
  LoopbackChatClient(Engine& engine, std::shared_ptr<LoopbackChatBroker> broker);
  ~LoopbackChatClient() override;  // like a lost connection; destroy it before its engine

  bool Connect(const ChatCredentials& c) override;
  void Disconnect() override;
  bool Subscribe(const std::string& channel) override;
  bool SendPrivateMessage(const std::string& to, const std::string& text) override;
  bool SetOnlineStatus(int status) override;
  void Service() override;

  // Test hook: the connection is lost (the status left is offline); the client comes back by itself.
  void Drop();
  const std::set<std::string>& channels() const { return channels_; }

 private:
  friend class LoopbackChatBroker;
  void Post(std::function<void()> f) { inbox_.push_back(std::move(f)); }
  void TryNow();
  void Lost(const std::string& why);

  Engine& engine_;
  std::shared_ptr<LoopbackChatBroker> broker_;
  std::deque<std::function<void()>> inbox_;
  std::set<std::string> channels_;
  bool inBroker_ = false;
  double retryAt_ = 0;
  int hook_ = 0, reach_ = 0;
};

}  // namespace eng::net
