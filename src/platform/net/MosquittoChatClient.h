// The real chat client: MQTT 3.1.1 through libmosquitto, with no library thread. The socket is
// serviced from this client's frame hook on the main thread: read when readable, written while the
// library has something to send, the keep-alive step about once a second, all without blocking.
// The library's callbacks only queue what they saw (copied); the listeners are told after the
// servicing, from Service().
//
// Topics (the broker's access rules make them proof of identity):
//   chat/dm/<to>/<from>    a private message; this client reads chat/dm/<own id>/# and sends to
//                          chat/dm/<to>/<own id>, so the sender is the topic's last level
//   chat/presence/<user>   the user's status as retained decimal text; "0" is the last will
//   chat/channel/<name>    a channel
// One client id per device ("korvala-" + the device's identifier): a second connection of the same
// device replaces the first.
//
// Destroy it before its engine.
#pragma once

#include <map>
#include <string>

#include "ChatClient.h"

struct mosquitto;
struct mosquitto_message;

namespace eng {
class Engine;
}

namespace eng::net {

class MosquittoChatClient : public ChatClient {
 public:
  explicit MosquittoChatClient(Engine& engine);
  ~MosquittoChatClient() override;  // a deliberate end: offline status, then the disconnect

  bool Connect(const ChatCredentials& c) override;
  void Disconnect() override;
  bool Subscribe(const std::string& channel) override;
  bool SendPrivateMessage(const std::string& to, const std::string& text) override;
  bool SetOnlineStatus(int status) override;
  void Service() override;

  // Fault hook for tests: the socket is closed as a lost network would close it (no DISCONNECT,
  // so the broker publishes the will); the client comes back by itself.
  void Drop();

  // "mqtt://host:port" split; false for anything else.
  static bool SplitAddress(const std::string& address, std::string& host, int& port);

 private:
  static void OnConnectCb(mosquitto*, void* self, int rc);
  static void OnDisconnectCb(mosquitto*, void* self, int rc);
  static void OnMessageCb(mosquitto*, void* self, const mosquitto_message* m);
  static void OnSubscribeCb(mosquitto*, void* self, int mid, int count, const int* granted);
  bool Start();  // a new library handle and an asynchronous connect
  void Lost(const std::string& why);
  void Close();  // the handle goes (no message sent)
  double Now() const;

  Engine& engine_;
  mosquitto* m_ = nullptr;
  std::string host_;
  int port_ = 0;
  std::string clientId_;
  std::map<int, std::string> subscribing_;  // message id -> channel
  double retryAt_ = 0, lastMisc_ = 0;
  int hook_ = 0, probe_ = 0, reach_ = 0;
};

}  // namespace eng::net
