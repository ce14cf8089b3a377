// The chat client: one player's connection to the realtime chat service (private messages, channels,
// online status). It knows users, channels and texts; nothing of the game that uses them.
//
// Two implementations share this class and its semantics:
//   MosquittoChatClient  the real one: MQTT 3.1.1 through libmosquitto, its socket serviced from
//                        this client's frame hook on the main thread (no library thread)
//   LoopbackChatClient   in process: every client of one LoopbackChatBroker reaches the others,
//                        whichever engine it belongs to (unit tests of everything above the socket)
//
// Every operation returns at once; what the service tells arrives as calls on the listeners, on the
// main thread, from Service() (which the client's frame hook calls every frame), never inside the
// operation itself.
//
// Who sent a private message is what the service proves: the sender's id comes from where the
// message was delivered (the broker lets a client publish only under its own id), never from the
// text. A client is told the statuses of the other users, not its own.
//
// A connection that is lost comes back by itself: the client tells OnDisconnected (retrying = true)
// and connects again after reconnectDelay seconds (doubling up to 30 s while it keeps failing). A
// connection the service refuses (wrong user or token) is not tried again: OnDisconnected with
// refused = true, and the owner connects again with fresh credentials.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace eng::net {

struct ChatCredentials {
  std::string user;     // the chat user id (one topic level: no "/", "+", "#")
  std::string token;    // the service's password for that user; a secret, never logged
  std::string address;  // "mqtt://host:port"
  // The application's identifier and version. The service keeps every application's users in
  // their own accounts; the client sends neither (kept for the log and for a service that wants them).
  std::string appId, appVersion;
};

// Why a connection ended.
struct ChatDrop {
  std::string reason;
  bool refused = false;   // the service refused the credentials: no retry
  bool retrying = false;  // the client connects again by itself after its delay
};

// Online statuses as the game uses them.
namespace chat_status {
inline constexpr int kOffline = 0;
inline constexpr int kOnline = 2;
}  // namespace chat_status

class ChatListener {
 public:
  virtual ~ChatListener() = default;
  virtual void OnConnected() {}
  virtual void OnDisconnected(const ChatDrop& /*why*/) {}
  virtual void OnSubscribed(const std::string& /*channel*/) {}
  // `channelName`: "<sender>:<own id>", the private conversation's name.
  virtual void OnPrivateMessage(const std::string& /*sender*/, const std::string& /*message*/,
                                const std::string& /*channelName*/) {}
  // A channel's messages carry no proved sender.
  virtual void OnChannelMessage(const std::string& /*channel*/, const std::string& /*message*/) {}
  virtual void OnStatusUpdate(const std::string& /*user*/, int /*status*/) {}
};

enum class ChatState { Idle, Connecting, Connected, Waiting /* to retry */, Refused };

class ChatClient {
 public:
  virtual ~ChatClient();
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  // Listeners are told in the order added; one removed during a delivery is not told again.
  void AddListener(ChatListener* l);
  void RemoveListener(ChatListener* l);

  // Starts a connection with these credentials (a connection held before ends first). False, and
  // nothing started, when the user id cannot be one topic level or the address is not mqtt://host:port.
  virtual bool Connect(const ChatCredentials& c) = 0;
  // Ends the connection on purpose: the own status becomes offline first; no retry.
  virtual void Disconnect() = 0;
  // False (nothing sent) while not connected or for a name that is not one topic level.
  virtual bool Subscribe(const std::string& channel) = 0;
  virtual bool SendPrivateMessage(const std::string& to, const std::string& text) = 0;
  virtual bool SetOnlineStatus(int status) = 0;
  // Services the connection and tells the listeners what arrived (the frame hook calls it).
  virtual void Service() = 0;

  ChatState state() const { return state_; }
  bool connected() const { return state_ == ChatState::Connected; }
  const std::string& user() const { return creds_.user; }
  // Seconds before the first new try after a lost connection (default 2).
  void SetReconnectDelay(double seconds) { firstDelay_ = seconds; }

  // The checks every implementation applies to what comes from the service and goes to it.
  static constexpr size_t kMaxIdBytes = 128;
  static constexpr size_t kMaxMessageBytes = 4096;
  static bool IsTopicLevel(const std::string& s);  // non-empty, at most kMaxIdBytes, no / + # or NUL

 protected:
  ChatClient() = default;
  void Tell(const std::function<void(ChatListener&)>& f);
  // Queued for the next Service(); what every callback of the service becomes.
  void Later(std::function<void()> f) { later_.push_back(std::move(f)); }
  void DeliverLater();
  // Bookkeeping of the retry delay: the next delay and its doubling; reset once connected.
  double NextDelay();
  void ResetDelay() { delay_ = 0; }

  ChatState state_ = ChatState::Idle;
  ChatCredentials creds_;
  double firstDelay_ = 2;

 private:
  std::vector<ChatListener*> listeners_;
  std::vector<std::function<void()>> later_;
  double delay_ = 0;
};

// Makes the chat client of an engine: the program sets the real one, unit tests a loopback one.
// The lobby asks it when it first connects to chat.
struct ChatClientFactory {
  std::function<std::shared_ptr<ChatClient>(Engine&)> make;
};

// One message from the service, read from its topic and payload (MQTT): what the topic says it is,
// or Kind::None for a topic or payload this client does not take (a wrong level count, an id that
// is not a level, a status that is not a small decimal, a message too large).
struct ChatTopicMessage {
  enum class Kind { None, Private, Status, Channel } kind = Kind::None;
  std::string from;     // Private: the sender; Status: the user
  std::string channel;  // Channel: its name
  std::string text;     // Private and Channel
  int status = 0;       // Status
};
ChatTopicMessage ReadChatTopic(const std::string& ownId, const std::string& topic, const std::string& payload);

// The topics of the service.
std::string InboxFilter(const std::string& ownId);                               // chat/dm/<own>/#
std::string PrivateTopic(const std::string& to, const std::string& from);        // chat/dm/<to>/<from>
std::string PresenceTopic(const std::string& user);                              // chat/presence/<user>
std::string ChannelTopic(const std::string& channel);                            // chat/channel/<name>
inline constexpr const char* kPresenceFilter = "chat/presence/+";

}  // namespace eng::net
