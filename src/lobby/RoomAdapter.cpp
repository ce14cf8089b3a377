/*
 * Joins the match to the room client in both directions. Outgoing events and calls are turned into
 * room values and sent; incoming ones are turned back, given their sender's name and handed to the
 * subscribers. Connection and member callbacks go to a second set of subscribers, with two flags
 * telling a drop and a rejoin from an ordinary join or leave. Queries read the client directly and
 * give empty, zero or false answers when there is none.
 */
#include "lobby/RoomAdapter.h"

#include "platform/engine/Engine.h"

namespace lobby {

using eng::net::RoomValue;

namespace {
// Besides deleting nothing, this type is the mark of a borrowed client: ClientAlive looks for it
// in the shared pointer.
struct NoDelete {
  void operator()(eng::net::RoomClient*) const {}
};
}  // namespace

std::shared_ptr<eng::net::RoomClient> Borrow(eng::net::RoomClient* client) {
  return std::shared_ptr<eng::net::RoomClient>(client, NoDelete{});
}

// A borrowed pointer stays non-null after its client is destroyed, so its address is compared with
// the engine's current client and never followed.
bool ClientAlive(const std::shared_ptr<eng::net::RoomClient>& client) {
  if (!client) return false;
  if (!std::get_deleter<NoDelete>(client)) return true;
  return eng::net::RoomClient::CurrentOrNull() == client.get();
}

ClientMatchRoom::ClientMatchRoom(std::shared_ptr<eng::net::RoomClient> client) : client_(std::move(client)) {
  if (client_) client_->AddListener(this);
  // The room may have been joined before this object began to listen, so the flag is read from the
  // client; otherwise the first drop would be ignored.
  joined_ = client_ && client_->inRoom();
}

ClientMatchRoom::~ClientMatchRoom() {
  // A borrowed client may be gone by now, and calling it then would touch freed memory.
  if (ClientAlive(client_)) client_->RemoveListener(this);
}

// Content that is neither a number nor a text becomes an empty value, which ToContent turns back
// into an empty content.
RoomValue ClientMatchRoom::ToValue(const match::EventContent& content) {
  if (auto* i = std::get_if<int>(&content)) return RoomValue(int32_t(*i));
  if (auto* s = std::get_if<std::string>(&content)) return RoomValue(*s);
  return RoomValue();
}

match::EventContent ClientMatchRoom::ToContent(const RoomValue& value) {
  if (value.IsInt()) return int(value.Int());
  if (value.IsString()) return value.Str();
  return std::monostate{};  // a flag is not a content the match sends
}

void ClientMatchRoom::RaiseEvent(uint8_t code, const match::EventContent& content, bool) {
  // The room service delivers every event reliably and in order.
  if (client_) client_->RaiseEvent(code, ToValue(content));
}

void ClientMatchRoom::RemoteCall(const std::string& name, match::CallTarget target,
                                 const std::vector<match::CallArg>& args) {
  if (!client_) return;
  std::vector<RoomValue> values;
  values.reserve(args.size());
  for (auto& a : args) {
    if (auto* i = std::get_if<int>(&a))
      values.emplace_back(int32_t(*i));
    else
      values.emplace_back(std::get<std::string>(a));
  }
  // The last argument is true for OthersBuffered alone; every other target is sent with false.
  client_->RemoteCall(name, values, target == match::CallTarget::OthersBuffered);
}

bool ClientMatchRoom::IsMasterClient() const { return client_ && client_->inRoom() && client_->room().IsMaster(); }

std::string ClientMatchRoom::MasterName() const {
  if (!client_) return {};
  // The master's number may match no member, in which case the name is empty.
  if (auto* m = client_->room().Member(client_->room().master)) return m->name;
  return {};
}

std::string ClientMatchRoom::LocalPlayerName() const { return client_ ? client_->playerName() : std::string(); }

std::vector<std::string> ClientMatchRoom::MemberNames() const {
  std::vector<std::string> names;
  if (!client_ || !client_->inRoom()) return names;
  // Members whose connection dropped keep their seat but cannot answer now: the match counts
  // only those present.
  for (auto& m : client_->room().members)
    if (!m.inactive) names.push_back(m.name);
  return names;
}

int ClientMatchRoom::ConnectedPlayers() const { return client_ ? client_->playersCount() : 0; }

void ClientMatchRoom::LeaveRoom() {
  if (client_) client_->Leave();
}

// Ids come from one counter shared with SubscribeMembers and start at 1, so 0 can stand for no
// subscription.
int ClientMatchRoom::Subscribe(EventHandler onEvent, CallHandler onCall) {
  subs_[++next_] = {std::move(onEvent), std::move(onCall)};
  return next_;
}

void ClientMatchRoom::Unsubscribe(int id) { subs_.erase(id); }

ClientMatchRoom::Connection ClientMatchRoom::ConnectionState() const {
  if (!client_) return Connection::Disconnected;
  if (client_->inRoom()) return Connection::Connected;
  return client_->connection() == eng::net::RoomConnection::Connecting ? Connection::Connecting
                                                                       : Connection::Disconnected;
}

bool ClientMatchRoom::InRoom() const { return client_ && client_->inRoom(); }

bool ClientMatchRoom::IsInactive(const std::string& roomPlayerName) const {
  if (!client_ || roomPlayerName.empty()) return false;
  for (auto& m : client_->room().members)
    if (m.name == roomPlayerName) return m.inactive;
  return false;  // not a member (any more): it left, which is not being inactive
}

// Starts at most one attempt per waiting time and returns whether the client began it; the outcome
// comes later through OnJoinedRoom. A try at time 5.0 blocks calls at 5.5 and allows the next from
// 6.0.
bool ClientMatchRoom::ReconnectAndRejoin() {
  if (!client_ || client_->inRoom()) return false;
  if (client_->connection() == eng::net::RoomConnection::Connecting) return false;  // one at a time
  auto* e = eng::Engine::CurrentOrNull();
  const double now = e ? e->time() : 0;
  if (now < nextRejoin_) return false;
  // Noted before the attempt, so one that fails at once also has to wait.
  nextRejoin_ = now + kRejoinRetrySeconds;
  return client_->Reconnect();
}

void ClientMatchRoom::Disconnect() {
  if (client_) client_->Disconnect();
}

int ClientMatchRoom::SubscribeMembers(MemberHandlers handlers) {
  memberSubs_[++next_] = std::move(handlers);
  return next_;
}

void ClientMatchRoom::UnsubscribeMembers(int id) { memberSubs_.erase(id); }

// Runs f over a copy of the subscribers, so handlers may change the real map meanwhile. The count
// check skips those removed during the round, and ones added wait for the next event.
template <class F>
void ClientMatchRoom::TellMembers(F f) {
  auto copy = memberSubs_;  // a handler may subscribe or unsubscribe
  for (auto& [id, h] : copy)
    if (memberSubs_.count(id)) f(h);
}

// Reports a drop once: joined_ is cleared first, so a further disconnect before the next join is
// ignored. A leave clears both flags in OnLeftRoom, so a disconnect after it is not reported.
void ClientMatchRoom::OnDisconnected(int code, const std::string&) {
  // Only the end of the room connection counts here, not a failed connect outside a room.
  if (!joined_) return;
  joined_ = false;
  dropped_ = true;
  TellMembers([code](MemberHandlers& h) {
    if (h.disconnected) h.disconnected(code);
  });
}

void ClientMatchRoom::OnJoinedRoom() {
  joined_ = true;
  // A rejoin: this device is back in the room it dropped from.
  if (!dropped_) return;
  dropped_ = false;
  // Back in the room, so the wait is lifted and a later drop can be answered at once.
  nextRejoin_ = -1e300;
  const std::string me = LocalPlayerName();
  // The match hears of its own return as an entered member, the same way as for anyone else.
  TellMembers([&me](MemberHandlers& h) {
    if (h.entered) h.entered(me);
  });
}

void ClientMatchRoom::OnMemberEntered(const eng::net::RoomMember& m) {
  TellMembers([&m](MemberHandlers& h) {
    if (h.entered) h.entered(m.name);
  });
}

void ClientMatchRoom::OnMemberLeft(const eng::net::RoomMember& m, bool inactive) {
  TellMembers([&m, inactive](MemberHandlers& h) {
    if (h.left) h.left(m.name, inactive);
  });
}

// A sender no longer in the member list keeps its number, but its name is left unset.
match::RoomSender ClientMatchRoom::SenderOf(int member) const {
  match::RoomSender s;
  s.member = member;
  if (client_)
    if (auto* m = client_->room().Member(member)) s.name = m->name;
  return s;
}

void ClientMatchRoom::OnEvent(int code, const RoomValue& content, int sender) {
  // The match's codes are one byte; without this check the cast below would turn 256 into 0 and
  // deliver a different event.
  if (code < 0 || code > 255) return;
  const auto from = SenderOf(sender);
  const auto c = ToContent(content);
  // Subscribers are called from a copy, with the same check against the real map as in
  // TellMembers.
  auto copy = subs_;  // a handler may subscribe or unsubscribe
  for (auto& [id, s] : copy)
    if (subs_.count(id) && s.first) s.first(uint8_t(code), c, from);
}

void ClientMatchRoom::OnCall(const std::string& name, const std::vector<RoomValue>& args, int sender) {
  const auto from = SenderOf(sender);
  // Arguments are converted once, in their order, before any subscriber is called.
  std::vector<match::CallArg> a;
  a.reserve(args.size());
  for (auto& v : args) {
    if (v.IsInt())
      a.emplace_back(int(v.Int()));
    else
      a.emplace_back(v.Str());  // an absent text travels as an empty text
  }
  auto copy = subs_;
  for (auto& [id, s] : copy)
    if (subs_.count(id) && s.second) s.second(name, a, from);
}

}  // namespace lobby
