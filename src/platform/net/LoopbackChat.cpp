/*
 * Passes chat messages and statuses between clients of one process. The broker changes its maps at
 * once, while what a listener hears waits as closures in the receiving client's inbox until
 * Service runs them. Two fields describe a connection: inBroker_ says the broker lists the client,
 * state_ follows what its listener has been told, and sending needs both. After a failure Lost
 * sets the time of the next try and Service makes it.
 */
#include "LoopbackChat.h"

#include "platform/engine/Engine.h"

namespace eng::net {

// ---- the broker --------------------------------------------------------------------------------

int LoopbackChatBroker::StatusOf(const std::string& user) const {
  auto it = retained_.find(user);
  return it == retained_.end() ? -1 : it->second;
}

// The down check comes first, so a wrong token is retried while the broker is down and refused
// only once it is up. With no accounts set, any user gets in.
LoopbackChatBroker::Entry LoopbackChatBroker::Accept(LoopbackChatClient* c, const std::string& user,
                                                     const std::string& token) {
  if (down_) return Entry::Unreachable;
  if (!accounts_.empty()) {
    auto it = accounts_.find(user);
    if (it == accounts_.end() || it->second != token) return Entry::Refused;
  }
  connected_.insert(c);
  // The statuses kept for the others reach the newcomer after its connection is told.
  for (auto& [u, s] : retained_)
    if (u != user) c->Post([c, u = u, s = s] { c->Tell([&](ChatListener& l) { l.OnStatusUpdate(u, s); }); });
  return Entry::Accepted;
}

// A client no longer listed is ignored, so leaving twice publishes one will at most.
void LoopbackChatBroker::Leave(LoopbackChatClient* c, bool lost) {
  if (!connected_.erase(c)) return;
  // The last will: a connection that ends without saying so leaves its user offline.
  if (lost) Publish(c, c->user(), chat_status::kOffline);
}

// Kept even when nobody is connected, for those who come later. Other connections of the same user
// are skipped along with the sender.
void LoopbackChatBroker::Publish(LoopbackChatClient* from, const std::string& user, int status) {
  retained_[user] = status;
  for (auto* c : connected_)
    if (c != from && c->user() != user)
      c->Post([c, user, status] { c->Tell([&](ChatListener& l) { l.OnStatusUpdate(user, status); }); });
}

// Nothing is kept: with no connection of the addressee the text is gone. A message from A to B
// carries "A:B" as its last argument.
void LoopbackChatBroker::Deliver(const std::string& from, const std::string& to, const std::string& text) {
  for (auto* c : connected_)
    if (c->user() == to)
      c->Post([c, from, to, text] { c->Tell([&](ChatListener& l) { l.OnPrivateMessage(from, text, from + ":" + to); }); });
}

void LoopbackChatBroker::Channel(const std::string& channel, const std::string& text) {
  for (auto* c : connected_)
    if (c->channels_.count(channel))
      c->Post([c, channel, text] { c->Tell([&](ChatListener& l) { l.OnChannelMessage(channel, text); }); });
}

// ---- the client --------------------------------------------------------------------------------

LoopbackChatClient::LoopbackChatClient(Engine& engine, std::shared_ptr<LoopbackChatBroker> broker)
    : engine_(engine), broker_(std::move(broker)) {
  hook_ = engine_.AddFrameHook([this] { Service(); });
  reach_ = engine_.device().OnReachability([this](bool on) {
    if (!on) Drop();
  });
}

LoopbackChatClient::~LoopbackChatClient() {
  engine_.RemoveFrameHook(hook_);
  engine_.device().RemoveReachabilityHandler(reach_);
  if (inBroker_) broker_->Leave(this, true);
}

// A call that returns false leaves the present connection as it was. Otherwise the old connection
// ends without the will, so the status kept for its user stays.
bool LoopbackChatClient::Connect(const ChatCredentials& c) {
  if (!IsTopicLevel(c.user) || c.address.rfind("mqtt://", 0) != 0) return false;
  if (inBroker_) broker_->Leave(this, false);
  inBroker_ = false;
  inbox_.clear();
  channels_.clear();
  creds_ = c;
  ResetDelay();
  TryNow();
  return true;
}

void LoopbackChatClient::TryNow() {
  state_ = ChatState::Connecting;
  switch (broker_->Accept(this, creds_.user, creds_.token)) {
    case LoopbackChatBroker::Entry::Accepted:
      inBroker_ = true;
      // Told before the statuses the broker queued meanwhile.
      inbox_.push_front([this] {
        state_ = ChatState::Connected;
        ResetDelay();
        Tell([](ChatListener& l) { l.OnConnected(); });
      });
      break;
    case LoopbackChatBroker::Entry::Refused:
      // Refused is not Waiting, so Service makes no further try; it takes a new Connect.
      Post([this] {
        state_ = ChatState::Refused;
        Tell([](ChatListener& l) { l.OnDisconnected({"not authorized", true, false}); });
      });
      break;
    case LoopbackChatBroker::Entry::Unreachable:
      Post([this] { Lost("the chat service cannot be reached"); });
      break;
  }
}

// State and time are set before the listener is told, so a Connect or Disconnect made in its
// handler has the last word.
void LoopbackChatClient::Lost(const std::string& why) {
  state_ = ChatState::Waiting;
  retryAt_ = engine_.time() + NextDelay();
  Tell([&](ChatListener& l) { l.OnDisconnected({why, false, true}); });
}

void LoopbackChatClient::Drop() {
  if (!inBroker_) return;
  broker_->Leave(this, true);
  inBroker_ = false;
  inbox_.clear();  // what was on its way is lost with the connection
  channels_.clear();
  // Posted after the clearing, or it would be wiped too. Until it runs state_ may still say
  // Connected, and inBroker_ is what stops sending.
  Post([this] { Lost("connection lost"); });
}

void LoopbackChatClient::Disconnect() {
  if (inBroker_) {
    broker_->Publish(this, creds_.user, chat_status::kOffline);
    broker_->Leave(this, false);
  }
  inBroker_ = false;
  inbox_.clear();
  channels_.clear();
  state_ = ChatState::Idle;
}

bool LoopbackChatClient::Subscribe(const std::string& channel) {
  if (!inBroker_ || state_ != ChatState::Connected || !IsTopicLevel(channel)) return false;
  channels_.insert(channel);
  Post([this, channel] { Tell([&](ChatListener& l) { l.OnSubscribed(channel); }); });
  return true;
}

bool LoopbackChatClient::SendPrivateMessage(const std::string& to, const std::string& text) {
  if (!inBroker_ || state_ != ChatState::Connected || !IsTopicLevel(to) || text.size() > kMaxMessageBytes) return false;
  broker_->Deliver(creds_.user, to, text);
  return true;
}

bool LoopbackChatClient::SetOnlineStatus(int status) {
  // The range keeps -1 free for StatusOf to mean none.
  if (!inBroker_ || state_ != ChatState::Connected || status < 0 || status > 255) return false;
  broker_->Publish(this, creds_.user, status);
  return true;
}

void LoopbackChatClient::Service() {
  if (state_ == ChatState::Waiting && engine_.time() >= retryAt_) {
    if (engine_.device().IsReachable())
      TryNow();
    else
      Lost("no network");
  }
  // One at a time: a handler may clear the inbox (Drop, Disconnect, Connect).
  while (!inbox_.empty()) {
    // Moved out and popped before the call, since a handler that clears the inbox would otherwise
    // destroy the closure while it runs.
    auto f = std::move(inbox_.front());
    inbox_.pop_front();
    f();
  }
}

}  // namespace eng::net
