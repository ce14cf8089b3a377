// The room service in process, with the semantics of the real one (server/rooms), for unit tests
// of everything above the socket: several clients, of one engine or of several engines in one
// process, meet in the rooms of one LoopbackRoomService.
//
//   auto service = std::make_shared<eng::net::LoopbackRoomService>();
//   eng::net::LoopbackRoomClient a(engineA, service), b(engineB, service);
//   a.Create(options);           // a's OnCreatedRoom/OnJoinedRoom in engineA's next frame
//
// The service acts at once on every operation; what a client is told waits in that client's inbox
// and is delivered from its frame hook, in the order the service sent it, like frames arriving on
// a socket. Everything runs on one thread (the tests step the engines in turn).
//
// Semantics kept from the real room: members numbered 1, 2, ... in join order, never reused, kept
// on rejoin; the master is the first member and stays while active, and when it goes the earliest
// active member takes over; events and calls reach every other active member, never the sender;
// buffered calls are kept (also those of members who left) and delivered after the room state to
// later joiners and rejoiners, except their own; properties only from the master (others get
// "refused"), told to every member, the sender included; not open = every join refused; not
// visible = no random join, not listed, join by id still works; a full room refuses joins; a drop
// keeps the seat (inactive) until Reconnect, unless no other member is active (then it is a leave);
// the room ends when no active member remains. The lobby lists the visible rooms with their lobby
// keys, sends the whole list on joining, then changes.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RoomClient.h"
#include "RoomFrames.h"

namespace eng {
class Engine;
}

namespace eng::net {

class LoopbackRoomClient;

class LoopbackRoomService {
 public:
  LoopbackRoomService() = default;
  LoopbackRoomService(const LoopbackRoomService&) = delete;
  LoopbackRoomService& operator=(const LoopbackRoomService&) = delete;

  // Clients that called Connect() and still exist.
  int playersCount() const { return int(connected_.size()); }
  size_t roomCount() const { return rooms_.size(); }
  bool HasRoom(const std::string& id) const { return rooms_.count(id) > 0; }
  // The room as the service holds it (members, master, props, flags), for tests; null if none.
  const RoomState* Peek(const std::string& id) const;
  // While down, every operation fails as if the service were unreachable (code 0).
  void SetDown(bool down) { down_ = down; }
  bool down() const { return down_; }

 private:
  friend class LoopbackRoomClient;
  struct Seat {
    int number = 0;
    std::string name;
    LoopbackRoomClient* client = nullptr;  // null while inactive
    uint64_t session = 0;
  };
  struct Room {
    RoomState state;  // members/master/props/flags as the service holds them (me unused)
    std::vector<std::string> lobbyKeys;
    std::vector<Seat> seats;
    int nextNumber = 1;
    uint64_t seq = 0;  // creation order
    std::vector<RoomMessage> buffered;
  };

  void Send(LoopbackRoomClient* to, RoomMessage m);
  void SendOthers(Room& r, const LoopbackRoomClient* except, const RoomMessage& m);
  void SyncMembers(Room& r);
  bool Joinable(const Room& r) const;
  void Seat_(Room& r, LoopbackRoomClient* c, bool created);
  void Welcome(Room& r, Seat& s);
  void Unseat(LoopbackRoomClient* c, bool forGood);
  void HandOverMaster(Room& r);
  void Dispose(std::string id);
  RoomListing ListingOf(const Room& r) const;
  void PublishListing(const Room& r);
  void Disconnected(LoopbackRoomClient* c);
  Room* RoomOf(const LoopbackRoomClient* c);
  std::string FreshId();

  std::map<std::string, Room> rooms_;
  std::set<LoopbackRoomClient*> connected_, lobby_;
  uint64_t nextSession_ = 1, nextSeq_ = 1;
  uint32_t idCounter_ = 0;
  bool down_ = false;
};

class LoopbackRoomClient : public RoomClient {
 public:
  LoopbackRoomClient(Engine& engine, std::shared_ptr<LoopbackRoomService> service);
  ~LoopbackRoomClient() override;  // like a lost connection

  void Connect() override;
  void RequestPlayersCount() override;
  void JoinRandom(const RoomValue& m) override;
  void Create(const CreateOptions& options) override;
  void JoinById(const std::string& roomId) override;
  void Leave() override;
  bool RaiseEvent(int code, const RoomValue& content) override;
  bool RemoteCall(const std::string& name, const std::vector<RoomValue>& args, bool buffered) override;
  bool SetProperties(const RoomProps& props, std::optional<bool> open = {}, std::optional<bool> visible = {}) override;
  void JoinLobby() override;
  void LeaveLobby() override;
  bool Reconnect() override;

  // Test hook: the connection to the room is lost (the seat is kept; OnDisconnected(1006)).
  void Drop();
  // Delivers what waits in the inbox (the frame hook calls it).
  void Deliver();
  size_t pending() const { return inbox_.size(); }

 private:
  friend class LoopbackRoomService;
  void Post(std::function<void()> f) { inbox_.push_back(std::move(f)); }
  void NetworkLost() override;
  // The service is down for the test, or this device has no internet route: operations fail
  // as if the service could not be reached.
  bool Down() const;
  bool Seated() const;
  bool BeginJoin(std::function<void(int, const std::string&)> fail);

  Engine& engine_;
  std::shared_ptr<LoopbackRoomService> service_;
  std::deque<std::function<void()>> inbox_;
  std::string seatRoom_;     // the room the service seats us in ("" = none)
  uint64_t seatSession_ = 0;
  bool joining_ = false;
  int hook_ = 0, probe_ = 0;
};

}  // namespace eng::net
