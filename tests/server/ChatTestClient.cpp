/*
 * Sends MQTT packets from the test's thread while libmosquitto's own thread receives the answers.
 * Each callback records its result under one mutex and wakes one condition variable, and the
 * calling side waits there until its result is on record or the limit has passed. Packet ids tie a
 * subscribe or a publish to its answer. Connect has to come first, because it starts the thread
 * that runs the callbacks.
 */
#include "ChatTestClient.h"

#include <mosquitto.h>
#include <sys/socket.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace chattest {

namespace {
constexpr auto kAnswerLimit = std::chrono::seconds(3);

// Two clients with one id would push each other off the broker, so each draws its own.
std::string ClientId() {
  std::random_device rd;
  return "chat-test-" + std::to_string(rd()) + "-" + std::to_string(rd());
}
}  // namespace

ChatClient::ChatClient(const std::string& user, const std::string& password, std::optional<Will> will) {
  // The static makes the library start once per process, at the first client, even when threads
  // race.
  static const int init = mosquitto_lib_init();
  (void)init;
  // True asks for a clean session, and `this` comes back as `self` in the callbacks.
  mosq_ = mosquitto_new(ClientId().c_str(), true, this);
  if (!mosq_) throw std::runtime_error("mosquitto_new failed");
  mosquitto_username_pw_set(mosq_, user.c_str(), password.empty() ? nullptr : password.c_str());
  // The will travels inside the CONNECT packet, so it has to be set before Connect.
  if (will)
    mosquitto_will_set(mosq_, will->topic.c_str(), static_cast<int>(will->text.size()), will->text.data(), 1, will->retain);
  // A refused or dropped client stays down for the rest of the test.
  mosquitto_reconnect_delay_set(mosq_, 60, 60, false);
  mosquitto_connect_callback_set(mosq_, &ChatClient::OnConnect);
  mosquitto_subscribe_callback_set(mosq_, &ChatClient::OnSubscribe);
  mosquitto_publish_callback_set(mosq_, &ChatClient::OnPublish);
  mosquitto_message_callback_set(mosq_, &ChatClient::OnMessage);
}

ChatClient::~ChatClient() {
  mosquitto_disconnect(mosq_);
  // The thread must have ended before the handle and the members its callbacks write to go away.
  if (looping_) mosquitto_loop_stop(mosq_, true);
  mosquitto_destroy(mosq_);
}

int ChatClient::Connect(int port) {
  if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return -1;
  looping_ = mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, kAnswerLimit, [&] { return connack_.has_value(); })) return -1;
  return *connack_;
}

int ChatClient::Subscribe(const std::string& filter) {
  int mid = 0;
  if (mosquitto_subscribe(mosq_, &mid, filter.c_str(), 1) != MOSQ_ERR_SUCCESS) return -1;
  std::unique_lock<std::mutex> lock(mutex_);
  int granted = -1;
  // The answer may be recorded before the lock is taken; the predicate looks at the stored pairs
  // first, so it is not missed.
  changed_.wait_for(lock, kAnswerLimit, [&] {
    for (auto [m, g] : subacks_)
      if (m == mid) granted = g;
    return granted != -1;
  });
  return granted;
}

bool ChatClient::Publish(const std::string& topic, const std::string& text, bool retain) {
  int mid = 0;
  if (mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(text.size()), text.data(), 1, retain) !=
      MOSQ_ERR_SUCCESS)
    return false;
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kAnswerLimit,
                           [&] { return std::find(pubacks_.begin(), pubacks_.end(), mid) != pubacks_.end(); });
}

std::optional<Message> ChatClient::WaitFor(const std::string& topic, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<Message> found;
  changed_.wait_for(lock, limit, [&] {
    // The scan runs on to the end, so the newest message on the topic wins. Messages stay stored,
    // so an earlier one satisfies a later wait at once.
    for (const auto& m : received_)
      if (m.topic == topic) found = m;
    return found.has_value();
  });
  return found;
}

std::vector<Message> ChatClient::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// Only shuts the connection down; the descriptor stays the library's to close.
void ChatClient::Drop() { shutdown(mosquitto_socket(mosq_), SHUT_RDWR); }

void ChatClient::OnConnect(mosquitto*, void* self, int rc) {
  auto* me = static_cast<ChatClient*>(self);
  std::lock_guard<std::mutex> lock(me->mutex_);
  if (!me->connack_) me->connack_ = rc;
  me->changed_.notify_all();
}

void ChatClient::OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted) {
  auto* me = static_cast<ChatClient*>(self);
  std::lock_guard<std::mutex> lock(me->mutex_);
  me->subacks_.emplace_back(mid, count > 0 ? granted[0] : 0x80);
  me->changed_.notify_all();
}

void ChatClient::OnPublish(mosquitto*, void* self, int mid) {
  auto* me = static_cast<ChatClient*>(self);
  std::lock_guard<std::mutex> lock(me->mutex_);
  me->pubacks_.push_back(mid);
  me->changed_.notify_all();
}

void ChatClient::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
  auto* me = static_cast<ChatClient*>(self);
  // The library frees the message after the callback, hence the copy.
  Message copy{m->topic ? m->topic : "",
               m->payload ? std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)) : "",
               m->retain};
  std::lock_guard<std::mutex> lock(me->mutex_);
  me->received_.push_back(std::move(copy));
  me->changed_.notify_all();
}

}  // namespace chattest
