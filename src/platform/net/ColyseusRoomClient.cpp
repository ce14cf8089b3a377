/*
 * Joins rooms and a lobby in two steps: an HTTP matchmaking call reserves a seat, then a WebSocket
 * opened with that reservation carries the frames. Matchmake sends the request, Reserved checks
 * the reply and Open makes the socket; Poll, run by the engine's frame hook, reads the sockets and
 * hands decoded messages to Apply. pending_ marks a room operation from its request until the
 * first room message or a failure, so one runs at a time, while the lobby has its own link and
 * flags. Failures found inside an operation are queued with Later and told from a following Poll.
 */
#include "ColyseusRoomClient.h"

#include <algorithm>

#include "HttpClient.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace eng::net {

using nlohmann::json;

namespace {

const char* const kRoomType = "ludo";

// Ids the service makes and paths we build from them: [A-Za-z0-9_-], bounded.
bool IsId(const std::string& s) {
  // An empty string fails, which also catches a field that Text did not find in a reply.
  return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Has no "/" or "?", so a path or query cannot slip in. The place and number of colons are not
// checked; Open splits at the last one.
bool IsHostPort(const std::string& s) {
  return !s.empty() && s.size() <= 255 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
  });
}

std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void Say(const std::string& line) { Log::Line("Room service: " + line); }

}  // namespace

ColyseusRoomClient::ColyseusRoomClient(Engine& engine, HttpClient& http, std::string baseUrl)
    : RoomClient(engine), engine_(engine), http_(http), baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  // A bad address does not stop construction: Busy, JoinLobby and Reconnect look at addressOk_ and
  // turn the operation away before any request.
  addressOk_ = SplitHttpAddress(baseUrl_, host_, port_, prefix_);
  if (!addressOk_) Say("the address " + baseUrl_ + " is not http://host:port");
  hook_ = engine_.AddFrameHook([this] { Poll(); });
  // Reports work still under way: a room operation, a lobby reservation, queued calls or unread
  // socket events. A joined room with nothing to read does not count, or the client would look
  // busy for the whole stay.
  probe_ = engine_.AddBusyProbe([this] {
    return pending_ != Op::None || lobbyPending_ || !later_.empty() || (roomLink_.socket && roomLink_.socket->HasEvents()) ||
           (lobbyLink_.socket && lobbyLink_.socket->HasEvents());
  });
}

// The hook and the probe capture this, so they go before the members do. The "/players" requests
// are not cancelled here; their handlers find alive_ expired and return.
ColyseusRoomClient::~ColyseusRoomClient() {
  engine_.RemoveFrameHook(hook_);
  engine_.RemoveBusyProbe(probe_);
  if (httpCall_) http_.Cancel(httpCall_);
  if (lobbyCall_) http_.Cancel(lobbyCall_);
}

// Leaves pending_ alone. Reserved and PumpRoom clear it first, so a listener can start a new
// operation from its callback, and a refusal from Busy must not end the operation already running.
void ColyseusRoomClient::Fail(Op op, int code, const std::string& message) {
  Say("failed (" + std::to_string(code) + "): " + message);
  switch (op) {
    case Op::Random: Tell([&](RoomListener& l) { l.OnJoinRandomFailed(code, message); }); break;
    case Op::Create: Tell([&](RoomListener& l) { l.OnCreateFailed(code, message); }); break;
    case Op::Rejoin:
      SetRejoining(false);  // still disconnected: the kept seat may be tried again
      Tell([&](RoomListener& l) { l.OnJoinFailed(code, message); });
      break;
    case Op::ById: Tell([&](RoomListener& l) { l.OnJoinFailed(code, message); }); break;
    case Op::Lobby: Tell([&](RoomListener& l) { l.OnLobbyFailed(code, message); }); break;
    case Op::None: break;
  }
}

// True means the operation is refused and its failure already queued, so the caller just returns.
// Going through Later means the listener hears of it from Poll, not inside its own call.
bool ColyseusRoomClient::Busy(Op op) {
  if (!addressOk_) {
    Later([this, op] { Fail(op, room_code::kUnreachable, "no usable room service address"); });
    return true;
  }
  if (pending_ != Op::None || roomLink_.socket || inRoom_) {
    Later([this, op] { Fail(op, room_code::kUnhandled, "already joining or in a room"); });
    return true;
  }
  return false;
}

void ColyseusRoomClient::Matchmake(Op op, const std::string& path, json body) {
  HttpRequest req;
  req.method = HttpMethod::PostJson;
  req.url = baseUrl_ + "/matchmake/" + path;
  // By default dump throws on invalid UTF-8, which a player name could hold; with replace the bad
  // bytes become U+FFFD and the request still goes out.
  req.json = body.dump(-1, ' ', false, json::error_handler_t::replace);
  std::weak_ptr<int> alive = alive_;
  uint64_t id = http_.Start(std::move(req), [this, alive, op](HttpResult r) {
    if (alive.expired()) return;
    Reserved(op, r);
  });
  // Kept apart so that a lobby join can run beside a room operation. These are set after Start
  // returns, so the reply must not arrive from within Start: Reserved would clear them too early
  // and the operation would look pending for good.
  if (op == Op::Lobby) {
    lobbyPending_ = true;
    lobbyCall_ = id;
  } else {
    pending_ = op;
    httpCall_ = id;
  }
}

// Checks the reply from the outside in: network, HTTP status, JSON, the service's own error, then
// the ids. On success a room operation keeps pending_ set, because the seat is only reserved until
// the socket brings the room message.
void ColyseusRoomClient::Reserved(Op op, const HttpResult& r) {
  auto fail = [&](int code, const std::string& why) {
    if (op == Op::Lobby) lobbyPending_ = false;
    else pending_ = Op::None;
    Fail(op, code, why);
  };
  // The request is over, so its id is forgotten before anything else; Leave, LeaveLobby and the
  // destructor then have nothing to cancel.
  if (op == Op::Lobby) lobbyCall_ = 0;
  else httpCall_ = 0;
  if (r.IsNetworkError()) return fail(room_code::kUnreachable, "the room service cannot be reached: " + r.error);
  if (!r.Ok()) return fail(int(r.status), "the room service answered HTTP " + std::to_string(r.status));
  // The last argument turns exceptions off: a broken body gives a discarded value, tested on the
  // next line.
  json j = json::parse(r.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail(room_code::kBadReply, "unreadable matchmaking reply");
  // An error can also come in a successful HTTP answer. Its code is passed on when it is an
  // integer, otherwise kBadReply stands in.
  if (j.contains("error")) {
    auto c = j.find("code");
    int code = c != j.end() && c->is_number_integer() ? c->get<int>() : room_code::kBadReply;
    return fail(code, Text(j, "error"));
  }
  auto room = j.find("room");
  if (room == j.end() || !room->is_object()) return fail(room_code::kBadReply, "matchmaking reply without a room");
  Reservation res{Text(*room, "roomId"), Text(*room, "processId"), Text(j, "sessionId"), Text(*room, "publicAddress")};
  // The ids go unescaped into the socket's path and query, so each must pass IsId. Only
  // publicAddress may be empty: Open then uses the host and port of the base address.
  if (!IsId(res.roomId) || !IsId(res.processId) || !IsId(res.sessionId) ||
      (!res.publicAddress.empty() && !IsHostPort(res.publicAddress)))
    return fail(room_code::kBadReply, "matchmaking reply with unusable ids");
  if (op == Op::Lobby) {
    lobbyPending_ = false;
    Open(lobbyLink_, op, res, {});
  } else {
    // The token of a rejoin is the one we hold; the service gives a new one on the socket.
    Open(roomLink_, op, res, op == Op::Rejoin ? token_ : std::string());
  }
}

// With an empty prefix, process p1, room r1 and session s1 this gives "/p1/r1?sessionId=s1". The
// token is percent-encoded because, unlike the ids, it was never held to a character set.
std::string ColyseusRoomClient::SocketTarget(const Reservation& r, const std::string& token) const {
  std::string t = prefix_ + "/" + r.processId + "/" + r.roomId + "?sessionId=" + r.sessionId;
  if (!token.empty()) t += "&reconnectionToken=" + PercentEncode(token);
  return t;
}

void ColyseusRoomClient::Open(Link& link, Op op, const Reservation& r, const std::string& token) {
  std::string host = host_, port = port_;
  if (!r.publicAddress.empty()) {
    // "host:2567" gives "host" and "2567". Without a colon substr takes the whole string and the
    // port becomes 80.
    size_t colon = r.publicAddress.rfind(':');
    host = r.publicAddress.substr(0, colon);
    port = colon == std::string::npos ? "80" : r.publicAddress.substr(colon + 1);
  }
  WebSocket::Options o;
  o.maxMessage = op == Op::Lobby ? frame_limit::kLobbyFrameBytes : frame_limit::kRoomFrameBytes;
  link = Link{};
  link.op = op;
  link.socket = std::make_unique<WebSocket>(host, port, SocketTarget(r, token), o);
  // A lobby socket must not overwrite these: they describe the seat in the room, which may be held
  // at the same time.
  if (op != Op::Lobby) {
    sessionId_ = r.sessionId;
    processId_ = r.processId;
    publicAddress_ = r.publicAddress;
    creating_ = op == Op::Create;
  }
}

// ---- operations --------------------------------------------------------------------------------

void ColyseusRoomClient::Connect() {
  // Opens no socket: a readable player count from the service is what counts as connected. A
  // failed request leaves j null, so n is the end iterator and the error branch runs.
  ConnectStarted();
  std::weak_ptr<int> alive = alive_;
  HttpRequest req;
  req.url = baseUrl_ + "/players";
  http_.Start(std::move(req), [this, alive](HttpResult r) {
    if (alive.expired()) return;
    json j = r.Ok() ? json::parse(r.body, nullptr, false) : json();
    auto n = j.is_object() ? j.find("players") : j.end();
    if (!r.Ok() || n == j.end() || !n->is_number_integer()) {
      int code = r.IsNetworkError() ? room_code::kUnreachable : room_code::kBadReply;
      std::string why = r.IsNetworkError() ? "the room service cannot be reached: " + r.error : "unreadable players reply";
      Say(why);
      ServiceUnreachable(code, why);
      return;
    }
    ServiceConnected();
    // Clamped while still 64 bits wide: -5 becomes 0, and 5000000000 becomes 1073741824, which
    // fits a 32-bit int.
    SetPlayers(std::clamp<int64_t>(n->get<int64_t>(), 0, 1 << 30));
  });
}

// Reads the same count as Connect, but a failure is only logged: the count set before stays and
// the service is not reported unreachable.
void ColyseusRoomClient::RequestPlayersCount() {
  std::weak_ptr<int> alive = alive_;
  HttpRequest req;
  req.url = baseUrl_ + "/players";
  http_.Start(std::move(req), [this, alive](HttpResult r) {
    if (alive.expired()) return;
    json j = r.Ok() ? json::parse(r.body, nullptr, false) : json();
    auto n = j.is_object() ? j.find("players") : j.end();
    if (n == j.end() || !n->is_number_integer()) return Say("players count not read: " + r.ErrorText());
    SetPlayers(std::clamp<int64_t>(n->get<int64_t>(), 0, 1 << 30));
  });
}

void ColyseusRoomClient::JoinRandom(const RoomValue& m) {
  if (Busy(Op::Random)) return;
  json body{{"name", playerName_}, {"m", JsonOfValue(m)}};
  if (!sessionToken_.empty()) body["session"] = sessionToken_;
  Matchmake(Op::Random, std::string("join/") + kRoomType, std::move(body));
}

void ColyseusRoomClient::Create(const CreateOptions& o) {
  if (Busy(Op::Create)) return;
  json props = json::object();
  for (auto& [k, v] : o.props) props[k] = JsonOfValue(v);
  json body{{"name", playerName_}, {"maxPlayers", o.maxPlayers}, {"props", std::move(props)},
            {"lobby", o.lobbyKeys}, {"visible", o.visible}, {"open", o.open}};
  if (!o.roomId.empty()) body["roomId"] = o.roomId;
  if (!sessionToken_.empty()) body["session"] = sessionToken_;
  Matchmake(Op::Create, std::string("create/") + kRoomType, std::move(body));
}

void ColyseusRoomClient::JoinById(const std::string& roomId) {
  if (Busy(Op::ById)) return;
  // The id becomes part of the request path. One that fails the check is answered as an unknown
  // room, without a request.
  if (!IsId(roomId)) {
    Later([this, roomId] { Fail(Op::ById, room_code::kNoSuchRoom, "room \"" + roomId + "\" not found"); });
    return;
  }
  json body{{"name", playerName_}};
  if (!sessionToken_.empty()) body["session"] = sessionToken_;
  Matchmake(Op::ById, "joinById/" + roomId, std::move(body));
}

// False means nothing was started and no listener is told, unlike the joins that go through Busy.
// It needs the token and room id of an earlier seat, so it cannot follow Leave, which clears the
// token. A later failure arrives as OnJoinFailed.
bool ColyseusRoomClient::Reconnect() {
  if (!addressOk_ || inRoom_ || pending_ != Op::None || roomLink_.socket || token_.empty() || !IsId(lastRoomId_))
    return false;
  Matchmake(Op::Rejoin, "reconnect/" + lastRoomId_, json{{"reconnectionToken", token_}});
  SetRejoining(true);
  return true;
}

void ColyseusRoomClient::Leave() {
  if (pending_ != Op::None && httpCall_) http_.Cancel(httpCall_);
  httpCall_ = 0;
  pending_ = Op::None;
  if (roomLink_.socket) {
    // 0x0c, then a close with 4000: the service counts it as leaving for good either way.
    roomLink_.socket->Send(LeaveRoomFrame());
    roomLink_.socket->Close(room_code::kConsented);
    // The socket lives on here so its close can go out, and PumpRoom no longer sees it, so its end
    // is not taken for a lost connection.
    closing_.push_back(std::move(roomLink_.socket));
  }
  roomLink_ = Link{};
  SetRejoining(false);
  token_.clear();  // a seat kept after a drop is given up too
  if (inRoom_) Later([this] { EndRoom(true, room_code::kConsented, ""); });
}

// Unlike Leave it sends no leave frame and keeps token_, so Reconnect can still ask for the seat.
void ColyseusRoomClient::Drop() {
  if (!roomLink_.socket) return;
  roomLink_.socket.reset();  // closes the TCP connection at once
  roomLink_ = Link{};
  pending_ = Op::None;
  if (!inRoom_) SetRejoining(false);  // a rejoin on its way goes with the socket
  if (inRoom_) Later([this] { EndRoom(false, room_code::kConnectionLost, "connection dropped"); });
}

void ColyseusRoomClient::NetworkLost() {
  // A matchmaking request in flight is failed by the HTTP client itself; a join whose socket is
  // still being set up fails here, as its socket goes with the network.
  if (pending_ != Op::None && roomLink_.socket && !inRoom_) {
    // Copied, and done before Drop, because Drop resets pending_ and the socket long before the
    // queued call runs.
    const Op op = pending_;
    Later([this, op] { Fail(op, room_code::kUnreachable, "the room service cannot be reached"); });
  }
  Drop();
  if (lobbyLink_.socket) {
    lobbyLink_ = Link{};  // closes the socket at once, no close handshake
    if (inLobby_) Later([this] { SetLobby(false); });
  }
}

bool ColyseusRoomClient::Send(const std::string& frame) {
  // An open socket is not enough: until the service's JoinRoom frame has set joined, nothing is
  // sent.
  if (!inRoom_ || !roomLink_.socket || !roomLink_.joined) return false;
  if (frame.size() > frame_limit::kOutboundBytes) {
    Say("not sent: a frame of " + std::to_string(frame.size()) + " bytes");
    return false;
  }
  roomLink_.socket->Send(frame);
  return true;
}

bool ColyseusRoomClient::RaiseEvent(int code, const RoomValue& content) {
  if (code < 0 || code > 255 || content.IsBool()) return false;
  return Send(EventFrame(code, content));
}

bool ColyseusRoomClient::RemoteCall(const std::string& name, const std::vector<RoomValue>& args, bool buffered) {
  if (name.empty()) return false;
  // One argument of another type refuses the whole call; nothing is sent in part.
  for (auto& a : args)
    if (!a.IsInt() && !a.IsString()) return false;
  return Send(CallFrame(name, args, buffered));
}

bool ColyseusRoomClient::SetProperties(const RoomProps& props, std::optional<bool> open, std::optional<bool> visible) {
  return Send(PropsFrame(props, open, visible));
}

void ColyseusRoomClient::JoinLobby() {
  // A repeated call is silently ignored, with no failure told, unlike a second room join.
  if (lobbyLink_.socket || lobbyPending_ || inLobby_) return;
  if (!addressOk_) {
    Later([this] { Fail(Op::Lobby, room_code::kUnreachable, "no usable room service address"); });
    return;
  }
  // The member name lets the service count this device's lobby and table sockets as one player.
  Matchmake(Op::Lobby, "joinOrCreate/lobby", json{{"name", playerName_}});
}

void ColyseusRoomClient::LeaveLobby() {
  // Without the cancel, a late reply would reach Reserved and open a lobby socket after the lobby
  // was left.
  if (lobbyPending_ && lobbyCall_) http_.Cancel(lobbyCall_);
  lobbyPending_ = false;
  lobbyCall_ = 0;
  if (lobbyLink_.socket) {
    lobbyLink_.socket->Close(room_code::kConsented);
    closing_.push_back(std::move(lobbyLink_.socket));
  }
  lobbyLink_ = Link{};
  if (inLobby_) Later([this] { SetLobby(false); });
}

// ---- what arrives --------------------------------------------------------------------------------

void ColyseusRoomClient::Poll() {
  // Swapped out first, since a callback may call Later: pushing into the deque being walked would
  // invalidate its iterators. What it adds runs in the next Poll.
  std::deque<std::function<void()>> now;
  now.swap(later_);
  for (auto& f : now) f();
  PumpRoom();
  PumpLobby();
  // Sockets we left: kept until their close has gone out.
  closing_.erase(std::remove_if(closing_.begin(), closing_.end(),
                                [](auto& s) {
                                  // Take also drains messages that still arrive; they are dropped,
                                  // so listeners hear nothing more from a room or lobby they left.
                                  for (auto& e : s->Take())
                                    if (e.kind == WebSocket::Event::Kind::Closed) return true;
                                  return false;
                                }),
                 closing_.end());
}

// False means the frame was refused. PumpRoom ignores the result, so a bad frame is logged and
// skipped while the connection stays open.
bool ColyseusRoomClient::HandleRoomFrame(const std::string& bytes) {
  std::string why;
  auto f = ReadFrame(bytes, &why, frame_limit::kRoomFrameBytes);
  if (!f) {
    Say("frame refused: " + why);
    return false;
  }
  switch (f->kind) {
    case FrameKind::JoinRoom:
      if (roomLink_.joined) return true;
      // An empty token keeps the one already held, so the seat can still be reclaimed.
      if (!f->token.empty()) token_ = f->token;
      roomLink_.joined = true;
      if (roomLink_.socket) roomLink_.socket->Send(JoinAckFrame());
      return true;
    case FrameKind::Error:
      roomLink_.errorCode = int(std::clamp<int64_t>(f->errorCode, -1, 1 << 30));
      // Never left empty: PumpRoom takes a non-empty message as the sign that errorCode is set.
      // The error is only stored here and is told when the socket closes.
      roomLink_.errorMessage = f->errorMessage.empty() ? "error " + std::to_string(f->errorCode) : f->errorMessage;
      Say("error " + std::to_string(f->errorCode) + ": " + f->errorMessage);
      return true;
    case FrameKind::LeaveRoom:
      if (roomLink_.socket) roomLink_.socket->Close(room_code::kConsented);
      return true;
    case FrameKind::Ignored:
      return true;
    case FrameKind::Data: {
      auto m = ReadRoomMessage(*f, &why);
      if (!m) {
        Say("frame refused: " + why);
        return false;
      }
      // The join is complete. Cleared before Apply, so that listeners told from there no longer
      // find an operation pending.
      if (m->kind == RoomMessage::Kind::Room) pending_ = Op::None;
      Apply(*m);
      return true;
    }
  }
  return false;
}

void ColyseusRoomClient::PumpRoom() {
  if (!roomLink_.socket) return;
  for (auto& e : roomLink_.socket->Take()) {
    if (e.kind == WebSocket::Event::Kind::Message) {
      HandleRoomFrame(e.data);
      if (!roomLink_.socket) return;  // a listener left the room
      continue;
    }
    if (e.kind != WebSocket::Event::Kind::Closed) continue;
    // Moved out and reset before anyone is told, so a listener may start a new join from its
    // callback; the stored error lives on in gone.
    Link gone = std::move(roomLink_);
    roomLink_ = Link{};
    if (inRoom_) {
      // Not asked for (Leave moves the socket away first): the seat stays for Reconnect.
      Say("connection ended (" + std::to_string(e.code) + ") " + e.reason);
      EndRoom(false, e.code, e.reason.empty() ? "connection lost" : e.reason);
    } else {
      Op op = pending_ != Op::None ? pending_ : gone.op;
      pending_ = Op::None;
      // The service's own error says more than the close code, so it wins when there is one.
      int code = gone.errorMessage.empty() ? e.code : gone.errorCode;
      if (code == 0) code = room_code::kJoinError;  // "seat reservation expired." comes with 0
      Fail(op, code, gone.errorMessage.empty() ? "the room connection ended (" + std::to_string(e.code) + ") " + e.reason
                                               : gone.errorMessage);
    }
    return;
  }
}

void ColyseusRoomClient::PumpLobby() {
  if (!lobbyLink_.socket) return;
  for (auto& e : lobbyLink_.socket->Take()) {
    if (e.kind == WebSocket::Event::Kind::Message) {
      std::string why;
      auto f = ReadFrame(e.data, &why, frame_limit::kLobbyFrameBytes);
      if (!f) {
        Say("lobby frame refused: " + why);
        continue;
      }
      if (f->kind == FrameKind::JoinRoom && !lobbyLink_.joined) {
        lobbyLink_.joined = true;
        lobbyLink_.socket->Send(JoinAckFrame());
        SetLobby(true);
      } else if (f->kind == FrameKind::Error) {
        lobbyLink_.errorCode = int(std::clamp<int64_t>(f->errorCode, -1, 1 << 30));
        lobbyLink_.errorMessage = f->errorMessage;
      } else if (f->kind == FrameKind::Data) {
        auto m = ReadLobbyMessage(*f, &why);
        if (!m) Say("lobby frame refused: " + why);
        else if (m->kind != RoomMessage::Kind::Refused) Apply(*m);
      }
      // SetLobby and Apply can reach listeners, and one may have called LeaveLobby, which takes
      // the socket away.
      if (!lobbyLink_.socket) return;
      continue;
    }
    if (e.kind != WebSocket::Event::Kind::Closed) continue;
    Link gone = std::move(lobbyLink_);
    lobbyLink_ = Link{};
    // Once in the lobby, a close only ends the membership; before that it means the join failed.
    // Nothing here tries again, so the owner has to call JoinLobby.
    if (inLobby_) {
      Say("lobby connection ended (" + std::to_string(e.code) + ") " + e.reason);
      SetLobby(false);
    } else {
      Fail(Op::Lobby, gone.errorMessage.empty() ? e.code : gone.errorCode,
           gone.errorMessage.empty() ? "the lobby connection ended " + e.reason : gone.errorMessage);
    }
    return;
  }
}

}  // namespace eng::net
