/*
 * Holds the state shared by the room client implementations and tells the listeners about it.
 * Apply takes a decoded message and sends it to a helper or edits room_ directly. State is updated
 * before Tell runs, so a handler that reads the client sees the new values. The connection state
 * is derived from inRoom_, everConnected_ and rejoining_, which the enter, end, lobby and service
 * methods keep in step.
 */
#include "RoomClient.h"

#include <algorithm>

#include "RoomFrames.h"

namespace eng::net {

RoomClient::~RoomClient() {
  // The weak pointer fails to lock once the engine's services are gone, or when the client was
  // made without an engine. Both the list entry and the hook are then skipped.
  if (auto c = clients_.lock()) {  // the engine's services still stand, so the engine does too
    c->list.erase(std::remove(c->list.begin(), c->list.end(), this), c->list.end());
    if (unhook_) unhook_();
  }
}

const std::string& RoomValue::Str() const {
  // The result is a reference, so the fallback must outlive the call.
  static const std::string empty;
  return IsString() ? std::get<2>(v_) : empty;
}

std::string RoomValue::ToString() const {
  if (IsInt()) return std::to_string(Int());
  // The quotes tell the text "12" from the integer 12 in a log.
  if (IsString()) return "\"" + Str() + "\"";
  if (IsBool()) return Bool() ? "true" : "false";
  return "nil";
}

const RoomMember* RoomState::Member(int number) const {
  // The pointer goes into `members`, so it is good only until that vector next changes.
  for (auto& m : members)
    if (m.number == number) return &m;
  return nullptr;
}

int RoomState::ActiveCount() const {
  return int(std::count_if(members.begin(), members.end(), [](auto& m) { return !m.inactive; }));
}

void RoomClient::AddListener(RoomListener* l) {
  // Null and a listener already present are ignored, so nobody is told twice and one
  // RemoveListener is enough.
  if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void RoomClient::RemoveListener(RoomListener* l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void RoomClient::Tell(const std::function<void(RoomListener&)>& f) {
  if (listeners_.size() == 1) {  // the common case: no copy
    f(*listeners_[0]);
    return;
  }
  // Handlers may add or remove listeners, which would upset a loop over the live vector. One added
  // during the delivery is first told at the next. The check compares pointers only, so a removed
  // listener is never dereferenced.
  auto copy = listeners_;
  for (RoomListener* l : copy) {
    // One removed by an earlier listener's handler is not told.
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
  }
}

void RoomClient::EnterRoom(RoomState state, bool created) {
  room_ = std::move(state);
  inRoom_ = true;
  connection_ = RoomConnection::Connected;
  everConnected_ = true;
  // connection() reports Connecting while this is set, so it has to be cleared before the
  // listeners are told.
  rejoining_ = false;
  lastRoomId_ = room_.id;
  if (created) Tell([](RoomListener& l) { l.OnCreatedRoom(); });
  Tell([](RoomListener& l) { l.OnJoinedRoom(); });
}

void RoomClient::EndRoom(bool left, int code, const std::string& reason) {
  // With the flag cleared before any listener is told, a second end, even from inside a handler,
  // does nothing.
  if (!inRoom_) return;
  inRoom_ = false;
  if (left) {
    room_ = {};
    Tell([](RoomListener& l) { l.OnLeftRoom(); });
  } else {
    // The seat stays for Reconnect; room() keeps what was last known.
    connection_ = RoomConnection::Disconnected;
    rejoining_ = false;
    Tell([&](RoomListener& l) { l.OnDisconnected(code, reason); });
  }
}

void RoomClient::SetLobby(bool in) {
  // Done before the early return, so that a repeated join still marks the client as connected.
  if (in) {
    connection_ = RoomConnection::Connected;
    everConnected_ = true;
  }
  if (in == inLobby_) return;
  inLobby_ = in;
  // The listing is dropped without OnRoomList; OnLeftLobby is the only notice.
  if (!in) rooms_.clear();
  if (in) Tell([](RoomListener& l) { l.OnJoinedLobby(); });
  else Tell([](RoomListener& l) { l.OnLeftLobby(); });
}

void RoomClient::ServiceConnected() {
  connection_ = RoomConnection::Connected;
  everConnected_ = true;
  Tell([](RoomListener& l) { l.OnConnected(); });
}

void RoomClient::ServiceUnreachable(int code, const std::string& why) {
  // While in a room, connection_ is left alone, since a failed service request does not end the
  // room. Outside one, a client that never connected goes back to Idle.
  if (!inRoom_) connection_ = everConnected_ ? RoomConnection::Disconnected : RoomConnection::Idle;
  Tell([&](RoomListener& l) { l.OnDisconnected(code, why); });
}

void RoomClient::Disconnect() {
  NetworkLost();
  // An attempt still Connecting ends as Idle if the client was never connected before, otherwise
  // as Disconnected. An Idle client stays Idle.
  if (connection_ != RoomConnection::Idle) connection_ = everConnected_ ? RoomConnection::Disconnected : RoomConnection::Idle;
  rejoining_ = false;
}

void RoomClient::SetPlayers(int n) {
  players_ = n;
  Tell([n](RoomListener& l) { l.OnPlayersCount(n); });
}

void RoomClient::ReplaceRoomList(RoomList list) {
  rooms_ = std::move(list);
  Tell([this](RoomListener& l) { l.OnRoomList(rooms_); });
}

void RoomClient::UpsertListing(RoomListing listing) {
  // std::move is only a cast here: the id is read for the lookup before the assignment empties the
  // listing.
  rooms_[listing.id] = std::move(listing);
  Tell([this](RoomListener& l) { l.OnRoomList(rooms_); });
}

void RoomClient::RemoveListing(const std::string& id) {
  // An unknown id changes nothing, so the listeners are not told.
  if (rooms_.erase(id) == 0) return;
  Tell([this](RoomListener& l) { l.OnRoomList(rooms_); });
}

void RoomClient::Apply(const RoomMessage& m) {
  using K = RoomMessage::Kind;
  // These kinds are handled whether or not the client is in a room; the room message is the one
  // that puts it there.
  switch (m.kind) {
    case K::Room: {
      // Read and cleared before EnterRoom, so the flag counts for one room only and a handler that
      // starts another create is not overwritten.
      bool created = creating_;
      creating_ = false;
      EnterRoom(m.room, created);
      return;
    }
    case K::Players: SetPlayers(m.players); return;
    case K::Refused: Tell([&](RoomListener& l) { l.OnRefused(m.name); }); return;
    case K::Rooms: ReplaceRoomList(m.list); return;
    case K::Upsert: UpsertListing(m.listing); return;
    case K::Remove: RemoveListing(m.id); return;
    default: break;
  }
  if (!inRoom_) return;  // room messages after the room ended for us
  switch (m.kind) {
    case K::Event:
      Tell([&](RoomListener& l) { l.OnEvent(m.code, m.content, m.from); });
      return;
    case K::Call:
      Tell([&](RoomListener& l) { l.OnCall(m.name, m.args, m.from); });
      return;
    case K::In: {
      RoomMember member{m.member, m.name, false};
      auto it = std::find_if(room_.members.begin(), room_.members.end(), [&](auto& x) { return x.number == m.member; });
      // A known number is overwritten, which also clears the inactive flag of a member coming
      // back. A new one is sorted in to keep the list in number order.
      if (it != room_.members.end()) *it = member;
      else {
        room_.members.push_back(member);
        std::sort(room_.members.begin(), room_.members.end(), [](auto& a, auto& b) { return a.number < b.number; });
      }
      Tell([&](RoomListener& l) { l.OnMemberEntered(member); });
      return;
    }
    case K::Out: {
      auto it = std::find_if(room_.members.begin(), room_.members.end(), [&](auto& x) { return x.number == m.member; });
      if (it == room_.members.end()) return;
      // Copied first because the erase below destroys the entry, while the listeners still need
      // its name and number.
      RoomMember member = *it;
      if (m.inactive) it->inactive = member.inactive = true;
      else room_.members.erase(it);
      Tell([&](RoomListener& l) { l.OnMemberLeft(member, m.inactive); });
      return;
    }
    case K::Master:
      // A repeat of the current master is not reported.
      if (room_.master == m.member) return;
      room_.master = m.member;
      Tell([&](RoomListener& l) { l.OnMasterChanged(m.member); });
      return;
    case K::Prop:
      // Nil stands for removal: {"a": nil, "b": 3} erases "a" and sets "b". Listeners get the
      // message's own map, nils included, so they can see what was removed. Keys not named keep
      // their values.
      for (auto& [k, v] : m.props) {
        if (v.IsNil()) room_.props.erase(k);
        else room_.props[k] = v;
      }
      // An absent flag means unchanged, which is different from one sent as false.
      if (m.open) room_.open = *m.open;
      if (m.visible) room_.visible = *m.visible;
      Tell([&](RoomListener& l) { l.OnPropertiesChanged(m.props); });
      return;
    default:
      return;
  }
}

}  // namespace eng::net
