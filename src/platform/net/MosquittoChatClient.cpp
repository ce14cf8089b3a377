/*
 * Keeps one MQTT chat connection alive from the frame loop. Connect checks and stores the
 * credentials, Start opens a fresh library handle, and Service polls the socket, lets the library
 * read and write, then delivers the queued work. The static callbacks run inside those library
 * calls, so whatever would destroy the handle or reach a listener is passed to Later. state_
 * steers it all: Connecting and Connected are serviced, Waiting holds until retryAt_ passes and
 * the network is reachable, while Idle and Refused stay as they are until Connect is called.
 */
#include "MosquittoChatClient.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace eng::net {

namespace {

constexpr int kKeepAliveSeconds = 30;

void Say(const std::string& line) { Log::Line("Chat service: " + line); }

// The library's global setup has to come before its other calls and must happen once, however many
// clients are constructed.
void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

// Drops characters outside ASCII letters, digits and '-'. The limit of 64 includes the 8
// characters of the prefix, so at most 56 come from the device.
std::string ClientIdFor(Engine& e) {
  std::string id = "korvala-";
  for (char c : e.device().UniqueIdentifier())
    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') && id.size() < 64)
      id += c;
  return id;
}

}  // namespace

bool MosquittoChatClient::SplitAddress(const std::string& address, std::string& host, int& port) {
  const std::string scheme = "mqtt://";
  if (address.rfind(scheme, 0) != 0) return false;
  std::string rest = address.substr(scheme.size());
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The last colon splits host from port. A host that itself holds a colon then fails the
  // character check, so IPv6 literals are refused.
  size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= rest.size()) return false;
  std::string h = rest.substr(0, colon), p = rest.substr(colon + 1);
  if (h.size() > 255 || !std::all_of(h.begin(), h.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
      }))
    return false;
  int v = 0;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
  // Parsing stops at the first character that is not a digit, so the end check is what refuses
  // "1883x". "70000" parses but is out of range, and a number too big for int sets ec.
  if (ec != std::errc() || end != p.data() + p.size() || v <= 0 || v > 65535) return false;
  host = h;
  port = v;
  return true;
}

MosquittoChatClient::MosquittoChatClient(Engine& engine) : engine_(engine) {
  InitLibraryOnce();
  clientId_ = ClientIdFor(engine);
  hook_ = engine_.AddFrameHook([this] { Service(); });
  // Busy only during a connection attempt; the pause between tries does not count.
  probe_ = engine_.AddBusyProbe([this] { return state_ == ChatState::Connecting; });
  // The device losing its internet route ends the connection as a cut network would; the tries
  // wait until the route is back.
  reach_ = engine_.device().OnReachability([this](bool on) {
    if (!on && m_) Later([this] { Lost("the network went away"); });
  });
}

// The hook, the probe and the handler capture this, so they are removed before the members go.
MosquittoChatClient::~MosquittoChatClient() {
  engine_.RemoveFrameHook(hook_);
  engine_.RemoveBusyProbe(probe_);
  engine_.device().RemoveReachabilityHandler(reach_);
  Disconnect();
}

// A steady clock, so that setting the system time neither delays nor hastens a retry.
double MosquittoChatClient::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Pending message ids belong to the handle. A new handle numbers its requests afresh, so an entry
// left over could be matched to the wrong channel.
void MosquittoChatClient::Close() {
  if (m_) mosquitto_destroy(m_);
  m_ = nullptr;
  subscribing_.clear();
}

// False means the user or address is unusable, and an existing connection is then left untouched.
// A connect that fails to start still returns true; the listeners learn of it through
// OnDisconnected.
bool MosquittoChatClient::Connect(const ChatCredentials& c) {
  std::string host;
  int port = 0;
  if (!IsTopicLevel(c.user) || !SplitAddress(c.address, host, port)) {
    Say("cannot connect as that user to " + c.address);
    return false;
  }
  if (m_) Disconnect();
  creds_ = c;
  host_ = host;
  port_ = port;
  if (!creds_.token.empty()) Log::AddSecret(creds_.token);
  ResetDelay();
  // A failed Start leaves the state at Connecting, which Lost needs in order to act.
  if (!Start()) Later([this] { Lost("the chat service cannot be reached"); });
  return true;
}

// The handle asks for a clean session (the true argument), so the broker keeps no subscriptions
// between connections. OnConnectCb renews the inbox and presence filters; channels must be
// subscribed again.
bool MosquittoChatClient::Start() {
  Close();
  state_ = ChatState::Connecting;
  m_ = mosquitto_new(clientId_.c_str(), true, this);
  if (!m_) return false;
  mosquitto_connect_callback_set(m_, &OnConnectCb);
  mosquitto_disconnect_callback_set(m_, &OnDisconnectCb);
  mosquitto_message_callback_set(m_, &OnMessageCb);
  mosquitto_subscribe_callback_set(m_, &OnSubscribeCb);
  mosquitto_username_pw_set(m_, creds_.user.c_str(), creds_.token.c_str());
  const std::string will = PresenceTopic(creds_.user), offline = std::to_string(chat_status::kOffline);
  // The will travels in the CONNECT packet, so it has to be set before the connect call.
  mosquitto_will_set(m_, will.c_str(), int(offline.size()), offline.data(), 1, true);
  lastMisc_ = Now();
  int rc = mosquitto_connect_async(m_, host_.c_str(), port_, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    Say(std::string("connect failed: ") + mosquitto_strerror(rc));
    return false;
  }
  return true;
}

// One cut can be reported several times, for instance by the disconnect callback and by the failed
// read in Service. The first report moves to Waiting and the rest return here, so listeners hear
// of it once and one delay is taken. A refusal is not retried.
void MosquittoChatClient::Lost(const std::string& why) {
  if (state_ == ChatState::Idle || state_ == ChatState::Refused || state_ == ChatState::Waiting) return;
  Close();
  state_ = ChatState::Waiting;
  retryAt_ = Now() + NextDelay();
  Say("connection lost: " + why);
  // Told last, so that a listener calling Connect or Disconnect from here does not have its new
  // state overwritten.
  Tell([&](ChatListener& l) { l.OnDisconnected({why, false, true}); });
}

void MosquittoChatClient::Drop() {
  if (!m_) return;
  // Closing the descriptor under the library: its next read fails as a cut network would.
  int fd = mosquitto_socket(m_);
  // Shutdown leaves the descriptor open and in the library's hands, so its number cannot be reused
  // before the library closes it.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// After a proper DISCONNECT the broker discards the will, so the retained offline status is
// published here explicitly. In other states nothing is sent and the handle just goes.
void MosquittoChatClient::Disconnect() {
  if (m_ && state_ == ChatState::Connected) {
    const std::string topic = PresenceTopic(creds_.user), offline = std::to_string(chat_status::kOffline);
    mosquitto_publish(m_, nullptr, topic.c_str(), int(offline.size()), offline.data(), 1, true);
    mosquitto_disconnect(m_);
    // A short, bounded flush so that the status and the DISCONNECT leave before the handle goes.
    for (int i = 0; i < 20 && mosquitto_socket(m_) >= 0 && mosquitto_want_write(m_); ++i) {
      // Twenty waits of 10 ms at most, so a stalled connection holds the caller for about 200 ms.
      pollfd p{mosquitto_socket(m_), POLLOUT, 0};
      if (::poll(&p, 1, 10) > 0) mosquitto_loop_write(m_, 1);
    }
  }
  Close();
  state_ = ChatState::Idle;
}

// True means only that the request was handed over; the broker's answer arrives in OnSubscribeCb
// under the same message id.
bool MosquittoChatClient::Subscribe(const std::string& channel) {
  if (!m_ || state_ != ChatState::Connected || !IsTopicLevel(channel)) return false;
  int mid = 0;
  if (mosquitto_subscribe(m_, &mid, ChannelTopic(channel).c_str(), 1) != MOSQ_ERR_SUCCESS) return false;
  // Recording the id after the call is early enough, because answers are read only from Service.
  subscribing_[mid] = channel;
  return true;
}

// Sent at QoS 1 and not retained, unlike a status. True means the library took the message, not
// that it was delivered.
bool MosquittoChatClient::SendPrivateMessage(const std::string& to, const std::string& text) {
  if (!m_ || state_ != ChatState::Connected || !IsTopicLevel(to) || text.size() > kMaxMessageBytes) return false;
  const std::string topic = PrivateTopic(to, creds_.user);
  return mosquitto_publish(m_, nullptr, topic.c_str(), int(text.size()), text.data(), 1, false) == MOSQ_ERR_SUCCESS;
}

// Retained, so a user who subscribes later still receives the latest status.
bool MosquittoChatClient::SetOnlineStatus(int status) {
  if (!m_ || state_ != ChatState::Connected || status < 0 || status > 255) return false;
  const std::string topic = PresenceTopic(creds_.user), text = std::to_string(status);
  return mosquitto_publish(m_, nullptr, topic.c_str(), int(text.size()), text.data(), 1, true) == MOSQ_ERR_SUCCESS;
}

void MosquittoChatClient::Service() {
  if (state_ == ChatState::Waiting && Now() >= retryAt_ && engine_.device().IsReachable()) {
    Say("connecting again");
    if (!Start()) {
      state_ = ChatState::Connecting;  // so that Lost counts it as one more failed try
      Lost("the chat service cannot be reached");
    }
  }
  if (m_ && (state_ == ChatState::Connecting || state_ == ChatState::Connected)) {
    int fd = mosquitto_socket(m_);
    if (fd < 0) {
      Lost("socket closed");
    } else {
      // Writability is asked for only when output is pending; an idle socket is nearly always
      // writable and would wake the poll for nothing.
      pollfd p{fd, short(POLLIN | (mosquitto_want_write(m_) ? POLLOUT : 0)), 0};
      int rc = MOSQ_ERR_SUCCESS;
      if (::poll(&p, 1, 0) > 0) {
        // Hang-ups and errors go to the read as well, so that its return code names the failure.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(m_, 16);
        if (rc == MOSQ_ERR_SUCCESS && m_ && (p.revents & POLLOUT)) rc = mosquitto_loop_write(m_, 16);
      }
      // The misc step sends the keep-alive pings; once a second is ample for a 30-second interval.
      if (rc == MOSQ_ERR_SUCCESS && m_ && Now() - lastMisc_ >= 1.0) {
        lastMisc_ = Now();
        rc = mosquitto_loop_misc(m_);
      }
      // A refusal was already told by the connect callback; anything else ends the connection.
      if (rc != MOSQ_ERR_SUCCESS && state_ != ChatState::Refused) Later([this, rc] { Lost(mosquitto_strerror(rc)); });
    }
  }
  // Runs in all states, since Connect and the reachability handler queue work too. The library is
  // off the stack by now, so the queued work may destroy the handle.
  DeliverLater();
}

// ---- the library's callbacks: copy, queue, return ----------------------------------------------

void MosquittoChatClient::OnConnectCb(mosquitto*, void* self, int rc) {
  auto* c = static_cast<MosquittoChatClient*>(self);
  if (rc != 0) {
    // 4: bad user name or password, 5: not authorised; others: the broker would not have us.
    const std::string why = mosquitto_connack_string(rc);
    // Set at once rather than in the queued step: the connection closes after a refusal, and a
    // Lost that follows must find Refused and do nothing.
    c->state_ = ChatState::Refused;
    c->Later([c, why] {
      Say("refused: " + why);
      c->Close();
      c->Tell([&](ChatListener& l) { l.OnDisconnected({why, true, false}); });
    });
    return;
  }
  c->state_ = ChatState::Connected;
  c->ResetDelay();
  // No message id is kept for these two, so OnSubscribeCb finds no entry for their answers and
  // ignores them.
  mosquitto_subscribe(c->m_, nullptr, InboxFilter(c->creds_.user).c_str(), 1);
  mosquitto_subscribe(c->m_, nullptr, kPresenceFilter, 1);
  c->Later([c] { c->Tell([](ChatListener& l) { l.OnConnected(); }); });
}

void MosquittoChatClient::OnDisconnectCb(mosquitto*, void* self, int rc) {
  auto* c = static_cast<MosquittoChatClient*>(self);
  if (rc == 0) return;  // our own DISCONNECT
  c->Later([c, rc] { c->Lost(mosquitto_strerror(rc)); });
}

void MosquittoChatClient::OnMessageCb(mosquitto*, void* self, const mosquitto_message* m) {
  auto* c = static_cast<MosquittoChatClient*>(self);
  if (!m || !m->topic || m->payloadlen < 0) return;
  // The payload has a length but no terminator, and the library frees it after the callback, hence
  // the copy.
  std::string payload = m->payload ? std::string(static_cast<const char*>(m->payload), size_t(m->payloadlen)) : std::string();
  ChatTopicMessage msg = ReadChatTopic(c->creds_.user, m->topic, payload);
  using K = ChatTopicMessage::Kind;
  switch (msg.kind) {
    case K::Private:
      // The third argument joins sender and receiver: a message from u7 to u2 gives "u7:u2".
      c->Later([c, msg] {
        c->Tell([&](ChatListener& l) { l.OnPrivateMessage(msg.from, msg.text, msg.from + ":" + c->creds_.user); });
      });
      break;
    case K::Status:
      if (msg.from == c->creds_.user) break;  // our own, as the others see it
      c->Later([c, msg] { c->Tell([&](ChatListener& l) { l.OnStatusUpdate(msg.from, msg.status); }); });
      break;
    case K::Channel:
      c->Later([c, msg] { c->Tell([&](ChatListener& l) { l.OnChannelMessage(msg.channel, msg.text); }); });
      break;
    case K::None:
      break;  // not a topic of ours, or not readable: dropped
  }
}

void MosquittoChatClient::OnSubscribeCb(mosquitto*, void* self, int mid, int count, const int* granted) {
  auto* c = static_cast<MosquittoChatClient*>(self);
  auto it = c->subscribing_.find(mid);
  if (it == c->subscribing_.end()) return;
  std::string channel = it->second;
  c->subscribing_.erase(it);
  // Each request names one channel, so only the first entry counts. Values 0 to 2 are the granted
  // QoS; MQTT 3.1.1 reports failure as 128.
  if (count < 1 || !granted || granted[0] > 2) {
    Say("subscription refused: " + channel);
    return;
  }
  c->Later([c, channel] { c->Tell([&](ChatListener& l) { l.OnSubscribed(channel); }); });
}

}  // namespace eng::net
