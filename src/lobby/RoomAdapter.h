// The joined room as the match sees it: match::IMatchRoom over the platform's room client. It
// turns the match's event contents and call arguments into room values and back, and names the
// sender of every message from the room's member list (never from the message itself).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "match/MatchRoom.h"
#include "platform/net/RoomClient.h"

namespace lobby {

// A room client the lobby uses without owning it (the program's own, made beside its HTTP client
// and destroyed before the engine): a shared pointer that deletes nothing.
std::shared_ptr<eng::net::RoomClient> Borrow(eng::net::RoomClient* client);
// Whether the client may still be used: an owned one always; a borrowed one while it is still
// the engine's client.
bool ClientAlive(const std::shared_ptr<eng::net::RoomClient>& client);

class ClientMatchRoom : public match::IMatchRoom, private eng::net::RoomListener {
 public:
  explicit ClientMatchRoom(std::shared_ptr<eng::net::RoomClient> client);
  ~ClientMatchRoom() override;
  ClientMatchRoom(const ClientMatchRoom&) = delete;
  ClientMatchRoom& operator=(const ClientMatchRoom&) = delete;

  void RaiseEvent(uint8_t code, const match::EventContent& content, bool reliable) override;
  void RemoteCall(const std::string& name, match::CallTarget target, const std::vector<match::CallArg>& args) override;
  bool IsMasterClient() const override;
  std::string MasterName() const override;
  std::string LocalPlayerName() const override;
  std::vector<std::string> MemberNames() const override;
  int ConnectedPlayers() const override;
  void SetBackgroundTimeout(float seconds) override { backgroundTimeout_ = seconds; }
  void LeaveRoom() override;
  int Subscribe(EventHandler onEvent, CallHandler onCall) override;
  void Unsubscribe(int id) override;
  Connection ConnectionState() const override;
  bool InRoom() const override;
  bool IsInactive(const std::string& roomPlayerName) const override;
  bool ReconnectAndRejoin() override;
  void Disconnect() override;
  int SubscribeMembers(MemberHandlers handlers) override;
  void UnsubscribeMembers(int id) override;

  // After a rejoin attempt that did not get the seat back, the next one waits this long (game
  // seconds): a service that has not yet noticed the drop refuses the rejoin at once, and
  // asking again every frame would only load it.
  static constexpr double kRejoinRetrySeconds = 1.0;

  float backgroundTimeout() const { return backgroundTimeout_; }

  static eng::net::RoomValue ToValue(const match::EventContent& content);
  static match::EventContent ToContent(const eng::net::RoomValue& value);

 private:
  void OnEvent(int code, const eng::net::RoomValue& content, int sender) override;
  void OnCall(const std::string& name, const std::vector<eng::net::RoomValue>& args, int sender) override;
  void OnDisconnected(int code, const std::string& reason) override;
  void OnJoinedRoom() override;
  void OnLeftRoom() override { joined_ = dropped_ = false; }
  void OnMemberEntered(const eng::net::RoomMember& m) override;
  void OnMemberLeft(const eng::net::RoomMember& m, bool inactive) override;
  match::RoomSender SenderOf(int member) const;
  template <class F>
  void TellMembers(F f);

  std::shared_ptr<eng::net::RoomClient> client_;
  std::map<int, std::pair<EventHandler, CallHandler>> subs_;
  int next_ = 0;
  std::map<int, MemberHandlers> memberSubs_;
  float backgroundTimeout_ = 0;
  bool joined_ = false;          // in the room, as last told
  bool dropped_ = false;         // the room connection ended without leaving
  double nextRejoin_ = -1e300;   // game time before which no rejoin is tried again
};

}  // namespace lobby
