// The chat client's common part and the reading of the service's topics. Builds without the engine
// (the fuzz target reads topics with it alone).
#include "ChatClient.h"

#include <algorithm>
#include <charconv>

#include "platform/engine/Text.h"

namespace eng::net {

ChatClient::~ChatClient() = default;

bool ChatClient::IsTopicLevel(const std::string& s) {
  if (s.empty() || s.size() > kMaxIdBytes) return false;
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '/' || c == '+' || c == '#' || c == '\0'; });
}

void ChatClient::AddListener(ChatListener* l) {
  // A null or already held pointer is ignored, so adding a listener twice still means one call per
  // event.
  if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void ChatClient::RemoveListener(ChatListener* l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void ChatClient::Tell(const std::function<void(ChatListener&)>& f) {
  // Walks a copy, since a listener may add or remove listeners while being told. The lookup in the
  // live list skips one removed meanwhile; one added meanwhile first hears the next Tell.
  auto copy = listeners_;
  for (ChatListener* l : copy)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
}

void ChatClient::DeliverLater() {
  // What a listener causes while being told waits for the next round.
  auto batch = std::move(later_);
  // A moved-from vector has no guaranteed content, so it is emptied before the callbacks can push
  // to it through Later.
  later_.clear();
  for (auto& f : batch) f();
}

double ChatClient::NextDelay() {
  // With the default first delay of 2 the results run 2, 4, 8, 16, 30, 30; after ResetDelay puts
  // delay_ back to 0 they start at 2 again.
  delay_ = delay_ <= 0 ? firstDelay_ : std::min(delay_ * 2, 30.0);
  return delay_;
}

ChatTopicMessage ReadChatTopic(const std::string& ownId, const std::string& topic, const std::string& payload) {
  ChatTopicMessage m;
  if (topic.size() > 512 || payload.size() > ChatClient::kMaxMessageBytes) return m;
  auto lv = Split(topic, '/');
  if (lv.size() < 3 || lv[0] != "chat") return m;
  if (lv[1] == "dm" && lv.size() == 4) {
    // Only our own inbox, and the sender level the broker checked.
    if (lv[2] != ownId || !ChatClient::IsTopicLevel(lv[3])) return m;
    m.kind = ChatTopicMessage::Kind::Private;
    m.from = lv[3];
    m.text = payload;
  } else if (lv[1] == "presence" && lv.size() == 3) {
    if (!ChatClient::IsTopicLevel(lv[2]) || payload.empty() || payload.size() > 3) return m;
    int v = 0;
    auto [p, ec] = std::from_chars(payload.data(), payload.data() + payload.size(), v);
    // The whole payload must be a decimal from 0 to 255: "2" passes, "2x" stops before the end,
    // "-1" parses but is negative, "256" is too large.
    if (ec != std::errc() || p != payload.data() + payload.size() || v < 0 || v > 255) return m;
    m.kind = ChatTopicMessage::Kind::Status;
    m.from = lv[2];
    m.status = v;
  } else if (lv[1] == "channel" && lv.size() == 3) {
    if (!ChatClient::IsTopicLevel(lv[2])) return m;
    m.kind = ChatTopicMessage::Kind::Channel;
    m.channel = lv[2];
    m.text = payload;
  }
  return m;
}

// The wildcard also matches deeper topics; ReadChatTopic drops those, as it takes exactly four
// levels.
std::string InboxFilter(const std::string& ownId) { return "chat/dm/" + ownId + "/#"; }
std::string PrivateTopic(const std::string& to, const std::string& from) { return "chat/dm/" + to + "/" + from; }
std::string PresenceTopic(const std::string& user) { return "chat/presence/" + user; }
std::string ChannelTopic(const std::string& channel) { return "chat/channel/" + channel; }

}  // namespace eng::net
