// An MQTT client of the chat broker for the tests, on libmosquitto with the library's own network
// thread: connect and wait for the broker's answer, subscribe and wait for its grant, publish at
// QoS 1 and wait for the acknowledgement (the broker acknowledges a refused publish too and drops
// it), and the messages received so far. Every wait is bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace chattest {

struct Message {
  std::string topic;
  std::string text;
  bool retained = false;
};

class ChatClient {
 public:
  struct Will {
    std::string topic;
    std::string text;
    bool retain = true;
  };
  ChatClient(const std::string& user, const std::string& password, std::optional<Will> will = std::nullopt);
  ~ChatClient();
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  // The broker's CONNACK code (0: accepted; 5: not authorised), or -1 when it did not answer.
  int Connect(int port);
  // The granted QoS of one filter, 0x80 when refused, -1 without an answer.
  int Subscribe(const std::string& filter);
  // True once the broker acknowledged the publish (whether or not it passed it on).
  bool Publish(const std::string& topic, const std::string& text, bool retain = false);
  // Waits until a message on `topic` has arrived; answers it.
  std::optional<Message> WaitFor(const std::string& topic, std::chrono::milliseconds limit = std::chrono::seconds(3));
  std::vector<Message> Received();
  // Closes the socket without a DISCONNECT, as a lost network does (the broker sends the will).
  void Drop();

 private:
  static void OnConnect(mosquitto*, void*, int rc);
  static void OnSubscribe(mosquitto*, void*, int mid, int count, const int* granted);
  static void OnPublish(mosquitto*, void*, int mid);
  static void OnMessage(mosquitto*, void*, const mosquitto_message* m);

  mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<int> connack_;
  std::vector<std::pair<int, int>> subacks_;  // mid, granted
  std::vector<int> pubacks_;                  // mid
  std::vector<Message> received_;
  bool looping_ = false;
};

}  // namespace chattest
