// The room client: one device's seat in the room service that groups the devices of one table.
// It knows rooms, members, properties, events and remote calls; nothing of the game played in them.
//
// Two implementations share this class and its semantics:
//   ColyseusRoomClient   the real one (matchmaking over HTTP, the room over a WebSocket)
//   LoopbackRoomClient   in process: every client of one LoopbackRoomService meets in its rooms,
//                        whichever engine it belongs to (unit tests of everything above the socket)
//
// Every operation returns at once; its outcome and everything the service tells arrive as calls on
// the listeners, on the main thread, from the client's frame hook (between the components' updates
// of two frames), never inside the operation itself. The state read here (room(), rooms(), ...) is
// the state the listeners have been told so far.
//
// Members are numbered from 1 in the order they joined; a number is never reused within a room and
// is kept on rejoin. The master is the earliest active member. A raised event or a call reaches every
// other member, never its sender; a buffered call is also delivered to members who join later.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace eng::net {

// The values the room carries: nil, a 32-bit integer, a text, and (in properties) a flag.
class RoomValue {
 public:
  RoomValue() = default;
  RoomValue(int32_t i) : v_(i) {}  // NOLINT: values are written as plain literals
  RoomValue(std::string s) : v_(std::move(s)) {}
  RoomValue(const char* s) : v_(std::string(s)) {}
  static RoomValue Flag(bool b) {
    RoomValue r;
    r.v_ = b;
    return r;
  }

  bool IsNil() const { return v_.index() == 0; }
  bool IsInt() const { return v_.index() == 1; }
  bool IsString() const { return v_.index() == 2; }
  bool IsBool() const { return v_.index() == 3; }
  int32_t Int(int32_t otherwise = 0) const { return IsInt() ? std::get<1>(v_) : otherwise; }
  const std::string& Str() const;  // empty unless a text
  bool Bool(bool otherwise = false) const { return IsBool() ? std::get<3>(v_) : otherwise; }
  std::string ToString() const;  // for logs: nil, 12, "text", true
  bool operator==(const RoomValue& o) const { return v_ == o.v_; }

 private:
  std::variant<std::monostate, int32_t, std::string, bool> v_;
};

using RoomProps = std::map<std::string, RoomValue>;

struct RoomMember {
  int number = 0;     // 1, 2, ... in join order
  std::string name;   // the room player name, "display|id"
  bool inactive = false;  // dropped without leaving; its seat is kept until it comes back
  bool operator==(const RoomMember&) const = default;
};

// The room this client is in, as last told.
struct RoomState {
  std::string id;
  int me = 0;      // my member number
  int master = 0;  // the master's member number
  int maxPlayers = 0;
  std::vector<RoomMember> members;  // by member number, me included
  RoomProps props;
  bool open = true;
  bool visible = true;

  const RoomMember* Member(int number) const;
  bool IsMaster() const { return me != 0 && me == master; }
  int ActiveCount() const;  // members not inactive
};

// One room of the lobby listing.
struct RoomListing {
  std::string id;
  int players = 0;     // seats taken (reserved ones included)
  int maxPlayers = 0;  // 0 = no limit
  bool open = true;    // false once locked or closed
  bool visible = true;
  RoomProps props;     // its lobby-visible properties only
  bool operator==(const RoomListing&) const = default;
};

using RoomList = std::map<std::string, RoomListing>;  // by room id

struct CreateOptions {
  int maxPlayers = 2;
  RoomProps props;                     // custom properties; "m" is the random-join filter
  std::vector<std::string> lobbyKeys;  // the properties shown in the lobby listing
  bool visible = true;
  bool open = true;
  std::string roomId;  // empty: the service picks one; else exactly 8 digits (private tables)
};

// Close codes and failure codes the listeners see.
namespace room_code {
inline constexpr int kNoRoomFound = 4211;    // join random: no open room with that "m"
inline constexpr int kNoSuchRoom = 4212;     // join by id: unknown, locked or full
inline constexpr int kUnhandled = 4213;      // e.g. "room id taken", "already full"
inline constexpr int kConsented = 4000;      // left on purpose
inline constexpr int kJoinError = 4002;
inline constexpr int kConnectionLost = 1006;
inline constexpr int kUnreachable = 0;       // the service did not answer (network error)
inline constexpr int kBadReply = -1;         // the service answered something unreadable
}  // namespace room_code

class RoomListener {
 public:
  virtual ~RoomListener() = default;
  virtual void OnConnected() {}      // Connect() reached the service (players count follows)
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnLobbyFailed(int /*code*/, const std::string& /*message*/) {}  // JoinLobby did not get in
  virtual void OnRoomList(const RoomList& /*all*/) {}  // after the full list and after every change
  virtual void OnPlayersCount(int /*n*/) {}
  virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnCreateFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnCreatedRoom() {}    // before OnJoinedRoom, on the creator only
  virtual void OnJoinedRoom() {}     // room() holds the room, its members and properties
  virtual void OnMemberEntered(const RoomMember& /*m*/) {}  // also a member coming back
  virtual void OnMemberLeft(const RoomMember& /*m*/, bool /*inactive*/) {}
  virtual void OnMasterChanged(int /*newMaster*/) {}
  virtual void OnEvent(int /*code*/, const RoomValue& /*content*/, int /*sender*/) {}
  virtual void OnCall(const std::string& /*name*/, const std::vector<RoomValue>& /*args*/, int /*sender*/) {}
  virtual void OnPropertiesChanged(const RoomProps& /*changed*/) {}
  virtual void OnLeftRoom() {}       // after Leave(), or when the room ended for this client
  virtual void OnRefused(const std::string& /*why*/) {}  // the room refused a frame of ours
  // The room connection ended without Leave() (code: close code, 1006 for a lost connection).
  virtual void OnDisconnected(int /*code*/, const std::string& /*reason*/) {}
};

struct RoomMessage;  // one message from the service, decoded (RoomFrames.h)

}  // namespace eng::net
namespace eng {
class Engine;
}
namespace eng::net {

// A client belongs to the engine given to its constructor; Current() is the running engine's client
// (of those made for it and not yet destroyed, the last one made). The program makes the real one
// beside its HTTP client; unit tests make a LoopbackRoomClient per engine.
// The connection to the room service as a whole: never asked for (Idle), on its way (Connecting:
// Connect() or Reconnect() in flight), up (Connected: connected to the service, in its lobby or in
// a room), or lost (Disconnected: a connection ended without being asked to, the network went, or
// a Connect() failed after the client had been connected once; a first Connect() that fails goes
// back to Idle). Leaving a room on purpose keeps the client connected to the service.
enum class RoomConnection { Idle, Connecting, Connected, Disconnected };

class RoomClient {
 public:
  virtual ~RoomClient();
  static RoomClient* CurrentOrNull();
  static RoomClient& Current();  // throws std::logic_error when there is none
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  // Listeners are told in the order added; a listener removed during a delivery is not told again.
  void AddListener(RoomListener* l);
  void RemoveListener(RoomListener* l);

  // "display|id": the name the others see. Set it before joining.
  void SetPlayerName(std::string name) { playerName_ = std::move(name); }
  const std::string& playerName() const { return playerName_; }
  // The player's session token with the backend, sent with every join and create so that the
  // service can check that the name's id is this player's. Secret: never logged.
  void SetSessionToken(std::string token) { sessionToken_ = std::move(token); }

  // --- operations -----------------------------------------------------------------------------
  virtual void Connect() = 0;            // OnConnected + OnPlayersCount, or OnDisconnected(0, why)
  virtual void RequestPlayersCount() = 0;  // OnPlayersCount
  virtual void JoinRandom(const RoomValue& m) = 0;  // an open, visible room whose "m" equals m
  virtual void Create(const CreateOptions& options) = 0;
  virtual void JoinById(const std::string& roomId) = 0;
  virtual void Leave() = 0;              // OnLeftRoom; nothing when not in a room
  // False (and nothing sent) when not in a room or the content is out of range (code 0-255).
  virtual bool RaiseEvent(int code, const RoomValue& content) = 0;
  virtual bool RemoteCall(const std::string& name, const std::vector<RoomValue>& args, bool buffered) = 0;
  // Master only (others are refused by the room). Sends the changed keys and flags.
  virtual bool SetProperties(const RoomProps& props, std::optional<bool> open = {},
                             std::optional<bool> visible = {}) = 0;
  virtual void JoinLobby() = 0;
  virtual void LeaveLobby() = 0;
  // Takes the kept seat again after OnDisconnected (same member number). False when there is
  // nothing to rejoin.
  virtual bool Reconnect() = 0;
  // Drops every connection as a lost network would (the service keeps the seat for Reconnect);
  // the client is Disconnected until it connects or rejoins again.
  void Disconnect();

  // --- state ----------------------------------------------------------------------------------
  bool inRoom() const { return inRoom_; }
  RoomConnection connection() const { return rejoining_ ? RoomConnection::Connecting : connection_; }
  const RoomState& room() const { return room_; }
  bool inLobby() const { return inLobby_; }
  const RoomList& rooms() const { return rooms_; }
  int playersCount() const { return players_; }
  // The seat of the room last joined (kept after a drop for Reconnect).
  const std::string& sessionId() const { return sessionId_; }
  const std::string& reconnectionToken() const { return token_; }
  const std::string& lastRoomId() const { return lastRoomId_; }

  // Applies one message of the service to the state and tells the listeners (main thread). Both
  // implementations deliver through here; public for tests and the benchmark.
  void Apply(const RoomMessage& m);

 protected:
  explicit RoomClient(Engine& engine);
  RoomClient() = default;
  // The engine's device lost its internet route (Device::SetReachable(false)): the
  // implementation drops its connections as a lost network would (no close handshake). Its
  // operations fail meanwhile: the real client's go through the HTTP client, which fails them.
  virtual void NetworkLost() {}  // of no engine: never Current() (the fuzz target's bare client)
  // Tells every listener (in order; one removed meanwhile is skipped).
  void Tell(const std::function<void(RoomListener&)>& f);
  // What the implementations call when the room starts or ends for this client.
  void EnterRoom(RoomState state, bool created);
  void EndRoom(bool left, int code, const std::string& reason);
  void SetLobby(bool in);
  // Connect() reached the service, or did not (OnDisconnected follows).
  void ServiceConnected();
  void ServiceUnreachable(int code, const std::string& why);
  void ConnectStarted() {
    if (!inRoom_) connection_ = RoomConnection::Connecting;
  }
  // A Reconnect() is in flight (true) or ended without a room (false).
  void SetRejoining(bool on) { rejoining_ = on; }
  void SetPlayers(int n);
  void ReplaceRoomList(RoomList list);
  void UpsertListing(RoomListing l);
  void RemoveListing(const std::string& id);

  std::string playerName_ = "Player|0";
  std::string sessionToken_;
  bool inRoom_ = false, inLobby_ = false;
  bool creating_ = false;  // the join in progress made the room
  RoomConnection connection_ = RoomConnection::Idle;
  bool rejoining_ = false;
  bool everConnected_ = false;
  RoomState room_;
  RoomList rooms_;
  int players_ = 0;
  std::string sessionId_, token_, lastRoomId_;

 private:
  std::vector<RoomListener*> listeners_;
  struct Clients {  // the clients of one engine, oldest first (an engine service)
    std::vector<RoomClient*> list;
  };
  std::weak_ptr<Clients> clients_;
  std::function<void()> unhook_;  // removes the reachability handler (set with an engine)
};

}  // namespace eng::net
