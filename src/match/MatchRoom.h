// The room as a running match needs it: the narrow interface between the match driver and the
// room-service client. The match owns it; the lobby's room client implements it and hands the
// joined room to the game screen through the match context (MatchContext.h). An offline or
// pass-and-play game has no room at all, and the match then sends nothing.
//
// Everything here runs on the engine's main thread: the room client delivers events and remote
// calls between frames, and handlers may subscribe or unsubscribe from inside a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace match {

// The content of a raised event: none, a 32-bit integer or a text. (The same type as the pieces'
// rules::EventContent.)
using EventContent = std::variant<std::monostate, int, std::string>;

// One argument of a remote call. An absent text travels as an empty text.
using CallArg = std::variant<int, std::string>;

enum class CallTarget {
  Others,          // every other member now
  OthersBuffered,  // every other member now, and kept for members who join or rejoin later
};

// The player id part of a room player name ("display|id"): the text after the first "|" up to
// the next one, or an empty text when there is none.
std::string IdOfRoomPlayerName(const std::string& roomPlayerName);

// Who sent a message: the room member number and the member's room player name, as the room
// service reports them (never as the message itself claims).
struct RoomSender {
  int member = 0;
  std::string name;  // "display|id"
  std::string Id() const { return IdOfRoomPlayerName(name); }
};

class IMatchRoom {
 public:
  virtual ~IMatchRoom() = default;

  // --- sending ---------------------------------------------------------------------------
  // Raised to every other member of the room (never to the sender), not kept for later joiners.
  virtual void RaiseEvent(uint8_t code, const EventContent& content, bool reliable) = 0;
  // A named call on the match controller of the other devices.
  virtual void RemoteCall(const std::string& name, CallTarget target, const std::vector<CallArg>& args) = 0;

  // --- the room --------------------------------------------------------------------------
  virtual bool IsMasterClient() const = 0;
  // The room player name of the room's master now (this device's own name when it is master).
  virtual std::string MasterName() const = 0;
  // This device's room player name: display name, "|", player id.
  virtual std::string LocalPlayerName() const = 0;
  // The room player names of every member now in the room, this device included.
  virtual std::vector<std::string> MemberNames() const = 0;
  // Players connected to the room service as a whole (the in-game "Players : " counter).
  virtual int ConnectedPlayers() const = 0;
  // The connection's time-out while the app is in the background, in seconds.
  virtual void SetBackgroundTimeout(float seconds) = 0;
  // Leaves the room; the room client clears its own state when the service confirms.
  virtual void LeaveRoom() = 0;

  // --- the connection (disconnection and rejoin) ------------------------------------------
  // The defaults describe a room that never drops (test doubles that do not care).
  enum class Connection { Disconnected, Connecting, Connected };
  // The room connection now: Connected while in the room; Connecting while a rejoin is on its
  // way; Disconnected once it ended without leaving (the seat is kept for a rejoin).
  virtual Connection ConnectionState() const { return Connection::Connected; }
  // Whether this device is in the room now (false after a drop, until it rejoins).
  virtual bool InRoom() const { return true; }
  // Whether the member with this room player name dropped without leaving (its seat kept).
  virtual bool IsInactive(const std::string& /*roomPlayerName*/) const { return false; }
  // Takes the kept seat of the room last joined again, with the same member number; the room
  // then delivers its buffered calls again. At most one attempt is on its way at a time, and
  // after one that failed the next waits a moment, so asking every frame is cheap. True when
  // an attempt started now.
  virtual bool ReconnectAndRejoin() { return false; }
  // Drops the room connection as a lost network would (the seat is kept for a rejoin).
  virtual void Disconnect() {}

  // What happens to the connection and the members, told between frames: this device's room
  // connection ended without leaving (close code); a member entered or came back (this device
  // too, when its rejoin succeeded); a member left for good (inactive false) or dropped
  // (inactive true). Any of them may be empty.
  struct MemberHandlers {
    std::function<void(int code)> disconnected;
    std::function<void(const std::string& roomPlayerName)> entered;
    std::function<void(const std::string& roomPlayerName, bool inactive)> left;
  };
  virtual int SubscribeMembers(MemberHandlers /*handlers*/) { return 0; }  // returns a subscription id
  virtual void UnsubscribeMembers(int /*id*/) {}

  // --- receiving -------------------------------------------------------------------------
  // Each subscriber gets every event of the room (code, content, sender) and every remote call
  // addressed to the match controller (name, arguments, sender); it ignores what it does not
  // know. Either handler may be empty.
  using EventHandler = std::function<void(uint8_t code, const EventContent& content, const RoomSender& sender)>;
  using CallHandler =
      std::function<void(const std::string& name, const std::vector<CallArg>& args, const RoomSender& sender)>;
  virtual int Subscribe(EventHandler onEvent, CallHandler onCall) = 0;  // returns a subscription id
  virtual void Unsubscribe(int id) = 0;                                  // unknown ids are ignored
};

}  // namespace match
