/*
 * Simulates the room service and its clients within one process. Client operations change the
 * service's rooms at once, while whatever a client should hear goes through Post into its inbox
 * and runs in Deliver on a later frame hook. Seats are the source of truth for membership:
 * state.members is a copy that SyncMembers rebuilds, so it must run after a change to the seats
 * and before the state is sent or counted. A client finds its room by seatRoom_ and can reclaim a
 * dropped seat by seatSession_.
 */
#include "LoopbackRoom.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace eng::net {

namespace {
bool EightDigits(const std::string& s) {
  return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// ---- the service -----------------------------------------------------------------------------

const RoomState* LoopbackRoomService::Peek(const std::string& id) const {
  // The pointer leads into the service's own map, so it shows later changes and dies with the
  // room.
  auto it = rooms_.find(id);
  return it == rooms_.end() ? nullptr : &it->second.state;
}

void LoopbackRoomService::Send(LoopbackRoomClient* to, RoomMessage m) {
  // The message is held by value in the receiver's own inbox, so the raw pointer cannot outlive
  // the client it names.
  to->Post([to, m = std::move(m)] { to->Apply(m); });
}

// Seats without a client are skipped. A null `except` reaches all active members, since no active
// seat matches it.
void LoopbackRoomService::SendOthers(Room& r, const LoopbackRoomClient* except, const RoomMessage& m) {
  for (auto& s : r.seats)
    if (s.client && s.client != except) Send(s.client, m);
}

void LoopbackRoomService::SyncMembers(Room& r) {
  r.state.members.clear();
  for (auto& s : r.seats) r.state.members.push_back({s.number, s.name, s.client == nullptr});
}

bool LoopbackRoomService::Joinable(const Room& r) const {
  // Inactive seats count too, so a dropped member's place is not given away: with maxPlayers 2,
  // one active and one inactive seat make the room full.
  return r.state.open && int(r.seats.size()) < r.state.maxPlayers;
}

// Null also when the id is set but the room is gone.
LoopbackRoomService::Room* LoopbackRoomService::RoomOf(const LoopbackRoomClient* c) {
  if (c->seatRoom_.empty()) return nullptr;
  auto it = rooms_.find(c->seatRoom_);
  return it == rooms_.end() ? nullptr : &it->second;
}

std::string LoopbackRoomService::FreshId() {
  // Eight digits, distinct within the service and the same from run to run.
  for (;;) {
    // The first ids are 10000000 and 10007919. The remainder is below 90000000, so the sum never
    // exceeds 99999999 and keeps eight digits. An id already taken, perhaps by Create with a
    // chosen id, moves on to the next counter value.
    std::string id = std::to_string(10000000u + (idCounter_++ * 7919u) % 90000000u);
    if (!rooms_.count(id)) return id;
  }
}

// The caller has already checked that the client may join. The others hear of the newcomer before
// its own seat is added, and the members are synced before Welcome copies the state.
void LoopbackRoomService::Seat_(Room& r, LoopbackRoomClient* c, bool created) {
  Seat s;
  s.number = r.nextNumber++;
  s.name = c->playerName();
  s.client = c;
  s.session = nextSession_++;
  c->seatRoom_ = r.state.id;
  c->seatSession_ = s.session;
  c->sessionId_ = "s" + std::to_string(s.session);
  // Master 0 means none, so the first member of a new room takes the role.
  if (r.state.master == 0) r.state.master = s.number;
  SendOthers(r, c, [&] {
    RoomMessage m;
    m.kind = RoomMessage::Kind::In;
    m.member = s.number;
    m.name = s.name;
    return m;
  }());
  r.seats.push_back(s);
  SyncMembers(r);
  // Queued ahead of Welcome's messages, so the flag is set before the room state is applied.
  c->Post([c, created] { c->creating_ = created; });
  Welcome(r, r.seats.back());
  PublishListing(r);
}

void LoopbackRoomService::Welcome(Room& r, Seat& s) {
  RoomMessage m;
  m.kind = RoomMessage::Kind::Room;
  m.room = r.state;
  // `me` is set in the message's copy alone; the service's state is shared by all members.
  m.room.me = s.number;
  Send(s.client, std::move(m));
  // Calls are replayed in the order they were made, after the room state they belong to.
  for (auto& call : r.buffered)
    if (call.from != s.number) Send(s.client, call);
  RoomMessage p;
  p.kind = RoomMessage::Kind::Players;
  p.players = playersCount();
  Send(s.client, std::move(p));
}

// Picks the lowest active number: if master 1 is inactive and 2 and 3 are active, 2 takes over and
// all active members are told. With nobody active the master becomes 0 and nothing is sent.
void LoopbackRoomService::HandOverMaster(Room& r) {
  int first = 0;
  for (auto& s : r.seats) {
    if (!s.client) continue;
    if (s.number == r.state.master) return;  // still active: stays
    if (first == 0 || s.number < first) first = s.number;
  }
  r.state.master = first;
  if (first == 0) return;
  RoomMessage m;
  m.kind = RoomMessage::Kind::Master;
  m.member = first;
  SendOthers(r, nullptr, m);
}

void LoopbackRoomService::Unseat(LoopbackRoomClient* c, bool forGood) {
  Room* r = RoomOf(c);
  // Cleared even when the room is already gone. seatSession_ is left alone, as Reconnect needs it
  // to find a kept seat.
  c->seatRoom_.clear();
  if (!r) return;
  auto it = std::find_if(r->seats.begin(), r->seats.end(), [&](auto& s) { return s.client == c; });
  if (it == r->seats.end()) return;
  // Worked out before the seat changes, because it decides whether the seat is kept.
  bool othersActive = std::any_of(r->seats.begin(), r->seats.end(), [&](auto& s) { return s.client && s.client != c; });
  RoomMessage out;
  out.kind = RoomMessage::Kind::Out;
  // The number is copied now; erase below invalidates `it`.
  out.member = it->number;
  if (forGood || !othersActive) {
    r->seats.erase(it);
    out.inactive = false;
  } else {
    it->client = nullptr;
    out.inactive = true;
  }
  SendOthers(*r, c, out);
  HandOverMaster(*r);
  SyncMembers(*r);
  // The count comes from the state, so SyncMembers has to run first. Inactive seats do not keep a
  // room alive: they go with it.
  if (r->state.ActiveCount() == 0) Dispose(r->state.id);
  else PublishListing(*r);
}

void LoopbackRoomService::Dispose(std::string id) {  // a copy: the room holding it goes
  // Ends the seats and buffered calls as well. References to the room are dead from here on, so
  // the caller must not touch it afterwards.
  rooms_.erase(id);
  RoomMessage m;
  m.kind = RoomMessage::Kind::Remove;
  m.id = id;
  for (auto* c : lobby_) Send(c, m);
}

RoomListing LoopbackRoomService::ListingOf(const Room& r) const {
  RoomListing l;
  l.id = r.state.id;
  l.players = int(r.seats.size());
  l.maxPlayers = r.state.maxPlayers;
  // A full room is listed as not open, even when its own flag is still true.
  l.open = Joinable(r);
  l.visible = r.state.visible;
  // A lobby key without a matching property is left out of the listing.
  for (auto& k : r.lobbyKeys)
    if (auto it = r.state.props.find(k); it != r.state.props.end()) l.props[k] = it->second;
  return l;
}

void LoopbackRoomService::PublishListing(const Room& r) {
  RoomMessage m;
  if (r.state.visible) {
    m.kind = RoomMessage::Kind::Upsert;
    m.listing = ListingOf(r);
  } else {
    // Sent for a hidden room on each change, whether or not it was ever listed.
    m.kind = RoomMessage::Kind::Remove;
    m.id = r.state.id;
  }
  for (auto* c : lobby_) Send(c, m);
}

// Called from the client's destructor. The service holds raw pointers, so the seat, connected_ and
// lobby_ must all let go of the client, or a later Send would reach a dead object.
void LoopbackRoomService::Disconnected(LoopbackRoomClient* c) {
  if (RoomOf(c)) Unseat(c, false);
  connected_.erase(c);
  lobby_.erase(c);
}

// ---- the client ------------------------------------------------------------------------------

LoopbackRoomClient::LoopbackRoomClient(Engine& engine, std::shared_ptr<LoopbackRoomService> service)
    : RoomClient(engine), engine_(engine), service_(std::move(service)) {
  hook_ = engine_.AddFrameHook([this] { Deliver(); });
  // Reports busy while messages still wait for a frame.
  probe_ = engine_.AddBusyProbe([this] { return !inbox_.empty(); });
}

LoopbackRoomClient::~LoopbackRoomClient() {
  // Both callbacks capture this, so they go before the object does.
  engine_.RemoveFrameHook(hook_);
  engine_.RemoveBusyProbe(probe_);
  service_->Disconnected(this);
}

void LoopbackRoomClient::Deliver() {
  // What arrived before this frame; what the handlers cause arrives in the next one.
  std::deque<std::function<void()>> now;
  // The swap also keeps the loop valid, since handlers may push to inbox_ while it runs.
  now.swap(inbox_);
  for (auto& f : now) f();
}

bool LoopbackRoomClient::Down() const { return service_->down() || !engine_.device().IsReachable(); }

// The device lost its internet route: the room connection goes as a lost network takes it.
void LoopbackRoomClient::NetworkLost() { Drop(); }

// A remembered id whose room has ended does not count as seated.
bool LoopbackRoomClient::Seated() const { return !seatRoom_.empty() && service_->rooms_.count(seatRoom_) > 0; }

// Shared gate for the three ways into a room. On refusal it queues `fail`, copied into the inbox,
// and returns false, so callers simply return and the listener hears of it in a later frame.
// Reachability is tested before the seat.
bool LoopbackRoomClient::BeginJoin(std::function<void(int, const std::string&)> fail) {
  auto failLater = [&](int code, std::string msg) {
    Post([fail, code, msg] { fail(code, msg); });
    return false;
  };
  if (Down()) return failLater(room_code::kUnreachable, "the room service cannot be reached");
  if (Seated()) return failLater(room_code::kUnhandled, "already in a room");
  return true;
}

void LoopbackRoomClient::Connect() {
  ConnectStarted();
  if (Down()) {
    Post([this] { ServiceUnreachable(room_code::kUnreachable, "the room service cannot be reached"); });
    return;
  }
  // Inserted before the count is asked for, so a first client is told 1. connected_ is a set, so
  // connecting twice counts once.
  service_->connected_.insert(this);
  Post([this] { ServiceConnected(); });
  RequestPlayersCount();
}

void LoopbackRoomClient::RequestPlayersCount() {
  if (Down()) return;
  RoomMessage m;
  m.kind = RoomMessage::Kind::Players;
  m.players = service_->playersCount();
  service_->Send(this, std::move(m));
}

void LoopbackRoomClient::JoinRandom(const RoomValue& m) {
  auto fail = [this](int code, const std::string& msg) { Tell([&](RoomListener& l) { l.OnJoinRandomFailed(code, msg); }); };
  if (!BeginJoin(fail)) return;
  LoopbackRoomService::Room* best = nullptr;
  for (auto& [id, r] : service_->rooms_) {
    if (!r.state.visible || !service_->Joinable(r)) continue;
    // A room without an "m" property never matches.
    auto it = r.state.props.find("m");
    if (it == r.state.props.end() || !(it->second == m)) continue;
    // The oldest matching room, as the service picks without a sort order of its own.
    if (!best || r.seq < best->seq) best = &r;
  }
  if (!best) {
    Post([fail] { fail(room_code::kNoRoomFound, "no rooms found with provided criteria"); });
    return;
  }
  service_->Seat_(*best, this, false);
}

// All checks come before rooms_[id], because that lookup inserts the room; a refused request
// leaves nothing behind.
void LoopbackRoomClient::Create(const CreateOptions& o) {
  auto fail = [this](int code, const std::string& msg) { Tell([&](RoomListener& l) { l.OnCreateFailed(code, msg); }); };
  if (!BeginJoin(fail)) return;
  auto failLater = [&](std::string msg) { Post([fail, msg] { fail(room_code::kUnhandled, msg); }); };
  if (o.maxPlayers < 1 || o.maxPlayers > 16) return failLater("maxPlayers out of range");
  if (!o.roomId.empty() && !EightDigits(o.roomId)) return failLater("roomId must be 8 digits");
  if (!o.roomId.empty() && service_->rooms_.count(o.roomId)) return failLater("room id taken");
  if (auto it = o.props.find("m"); it != o.props.end() && !it->second.IsString()) return failLater("props.m must be text");
  std::string id = o.roomId.empty() ? service_->FreshId() : o.roomId;
  auto& r = service_->rooms_[id];
  // The id must be set before Seat_, which copies it into the client's seatRoom_.
  r.state.id = id;
  r.seq = service_->nextSeq_++;
  r.state.maxPlayers = o.maxPlayers;
  r.state.props = o.props;
  r.state.open = o.open;
  r.state.visible = o.visible;
  r.lobbyKeys = o.lobbyKeys;
  service_->Seat_(r, this, true);
}

void LoopbackRoomClient::JoinById(const std::string& roomId) {
  auto fail = [this](int code, const std::string& msg) { Tell([&](RoomListener& l) { l.OnJoinFailed(code, msg); }); };
  if (!BeginJoin(fail)) return;
  auto it = service_->rooms_.find(roomId);
  if (it == service_->rooms_.end()) {
    std::string msg = "room \"" + roomId + "\" not found";
    Post([fail, msg] { fail(room_code::kNoSuchRoom, msg); });
    return;
  }
  // Hidden rooms are not refused here. Closed and full rooms give the same "is locked" message,
  // with the same code as a missing room.
  if (!service_->Joinable(it->second)) {
    std::string msg = "room \"" + roomId + "\" is locked";
    Post([fail, msg] { fail(room_code::kNoSuchRoom, msg); });
    return;
  }
  service_->Seat_(it->second, this, false);
}

// Gives up an active seat or one kept after a drop. EndRoom is queued in either case, and also
// when there was no seat at all.
void LoopbackRoomClient::Leave() {
  if (Seated()) service_->Unseat(this, true);
  // A seat kept after a drop is given up as well.
  if (auto it = service_->rooms_.find(lastRoomId_); it != service_->rooms_.end()) {
    auto& seats = it->second.seats;
    // A kept seat has no client pointer, so the session number identifies it.
    auto s = std::find_if(seats.begin(), seats.end(), [&](auto& x) { return !x.client && x.session == seatSession_; });
    if (s != seats.end()) {
      RoomMessage out;
      out.kind = RoomMessage::Kind::Out;
      out.member = s->number;
      seats.erase(s);
      // No master handover is needed: Unseat already passed the role on when this seat became
      // inactive.
      service_->SyncMembers(it->second);
      service_->SendOthers(it->second, this, out);
      service_->PublishListing(it->second);
    }
  }
  // Zero makes a later Reconnect refuse.
  seatSession_ = 0;
  Post([this] { EndRoom(true, room_code::kConsented, ""); });
}

bool LoopbackRoomClient::RaiseEvent(int code, const RoomValue& content) {
  auto* r = service_->RoomOf(this);
  if (!r || code < 0 || code > 255 || content.IsBool()) return false;
  // The result is used unchecked: RoomOf found a room, and seatRoom_ is set only while one of its
  // seats points to this client.
  auto s = std::find_if(r->seats.begin(), r->seats.end(), [&](auto& x) { return x.client == this; });
  RoomMessage m;
  m.kind = RoomMessage::Kind::Event;
  m.code = code;
  m.content = content;
  m.from = s->number;
  service_->SendOthers(*r, this, m);
  return true;
}

bool LoopbackRoomClient::RemoteCall(const std::string& name, const std::vector<RoomValue>& args, bool buffered) {
  auto* r = service_->RoomOf(this);
  if (!r || name.empty()) return false;
  // Arguments are checked before anything is sent, so a bad one stops the whole call.
  for (auto& a : args)
    if (!a.IsInt() && !a.IsString()) return false;
  auto s = std::find_if(r->seats.begin(), r->seats.end(), [&](auto& x) { return x.client == this; });
  RoomMessage m;
  m.kind = RoomMessage::Kind::Call;
  m.name = name;
  m.args = args;
  m.from = s->number;
  service_->SendOthers(*r, this, m);
  // Stored with the sender's number, which Welcome uses to skip the member's own calls when it
  // rejoins.
  if (buffered) r->buffered.push_back(m);
  return true;
}

bool LoopbackRoomClient::SetProperties(const RoomProps& props, std::optional<bool> open, std::optional<bool> visible) {
  auto* r = service_->RoomOf(this);
  if (!r) return false;
  auto s = std::find_if(r->seats.begin(), r->seats.end(), [&](auto& x) { return x.client == this; });
  // Returns true although nothing changes: the request was made, and the refusal arrives through
  // the inbox like any other answer.
  if (s->number != r->state.master) {
    RoomMessage m;
    m.kind = RoomMessage::Kind::Refused;
    m.name = "only the master changes properties";
    service_->Send(this, std::move(m));
    return true;
  }
  for (auto& [k, v] : props) {
    // A nil value deletes its key: {"a": nil} removes "a" and leaves the other properties as they
    // were.
    if (v.IsNil()) r->state.props.erase(k);
    else r->state.props[k] = v;
  }
  if (open) r->state.open = *open;
  if (visible) r->state.visible = *visible;
  RoomMessage m;
  m.kind = RoomMessage::Kind::Prop;
  // Carries just the changed keys, nils included, whereas open and visible are always the current
  // values.
  m.props = props;
  m.open = r->state.open;
  m.visible = r->state.visible;
  service_->SendOthers(*r, nullptr, m);
  service_->PublishListing(*r);
  return true;
}

void LoopbackRoomClient::JoinLobby() {
  if (Down()) {
    Post([this] { Tell([](RoomListener& l) { l.OnLobbyFailed(room_code::kUnreachable, "the room service cannot be reached"); }); });
    return;
  }
  // A second call while already in the lobby sends no new list.
  if (!service_->lobby_.insert(this).second) return;
  RoomMessage m;
  m.kind = RoomMessage::Kind::Rooms;
  for (auto& [id, r] : service_->rooms_)
    if (r.state.visible) m.list[id] = service_->ListingOf(r);
  // Queued before the list, so the client is marked as in the lobby when the rooms arrive.
  Post([this] { SetLobby(true); });
  service_->Send(this, std::move(m));
}

void LoopbackRoomClient::LeaveLobby() {
  // Room changes queued before this are still delivered, ahead of SetLobby(false).
  if (service_->lobby_.erase(this) == 0) return;
  Post([this] { SetLobby(false); });
}

// Takes back the seat kept by a drop, with its old number. False, with nothing queued, when the
// client is seated, has no session, cannot reach the service, or its room or seat is gone.
bool LoopbackRoomClient::Reconnect() {
  if (Seated() || seatSession_ == 0 || Down()) return false;
  auto it = service_->rooms_.find(lastRoomId_);
  if (it == service_->rooms_.end()) return false;
  auto& r = it->second;
  auto s = std::find_if(r.seats.begin(), r.seats.end(), [&](auto& x) { return !x.client && x.session == seatSession_; });
  if (s == r.seats.end()) return false;
  s->client = this;
  s->name = playerName();
  seatRoom_ = r.state.id;
  RoomMessage in;
  in.kind = RoomMessage::Kind::In;
  in.member = s->number;
  in.name = s->name;
  service_->SendOthers(r, this, in);
  // A former master does not get the role back: if 1 drops and 2 takes over, 1 returns as an
  // ordinary member.
  if (r.state.master == 0) service_->HandOverMaster(r);
  // Marks the seat active again before Welcome copies the state.
  service_->SyncMembers(r);
  service_->Welcome(r, *s);
  service_->PublishListing(r);
  SetRejoining(true);  // until the room arrives in the next frame
  return true;
}

void LoopbackRoomClient::Drop() {
  if (!Seated()) return;
  // Keeps seatSession_ for Reconnect. With no other member active the room ends here, and
  // Reconnect will then return false.
  service_->Unseat(this, false);
  Post([this] { EndRoom(false, room_code::kConnectionLost, "connection lost"); });
}

}  // namespace eng::net
