// The real room client: matchmaking over the engine's HTTP client (POST /matchmake/...), then the
// room over a WebSocket (WebSocket.h, on its own worker thread, so pings are answered even while
// the main thread is idle). Everything the listeners are told comes from this client's frame hook
// (Poll) or from the HTTP client's, on the main thread.
//
// Room types on the service: "ludo" (the tables) and "lobby" (the listing). The base address is
// "http://host:port[/prefix]"; sockets go to the same host, or to a room's public address when the
// service names one.
//
// Every frame from the service is read defensively (RoomFrames.h): a frame that fails is logged and
// skipped, the connection goes on. Frames of ours larger than the service accepts are not sent.
//
// Destroy it before its engine and its HTTP client.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RoomClient.h"
#include "RoomFrames.h"
#include "WebSocket.h"

namespace eng {
class Engine;
}

namespace eng::net {

class HttpClient;
struct HttpResult;

class ColyseusRoomClient : public RoomClient {
 public:
  ColyseusRoomClient(Engine& engine, HttpClient& http, std::string baseUrl);
  ~ColyseusRoomClient() override;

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

  const std::string& baseUrl() const { return baseUrl_; }
  // Fault hook: the room connection is cut as a lost network would cut it (no close handshake);
  // the service keeps the seat, OnDisconnected(1006) follows, and Reconnect() can take it again.
  void Drop();
  // The device lost its internet route: the room connection is dropped as by Drop(), the lobby's
  // too; what comes next (matchmaking, reconnection) goes through the HTTP client, which fails it.
  void NetworkLost() override;
  // Takes what the sockets received and tells the listeners; the frame hook calls it every frame.
  void Poll();
  // Reads and applies one frame as it came from the room socket (the frame hook's path; public for
  // the benchmark and tests). False when the frame was refused.
  bool HandleRoomFrame(const std::string& bytes);

 private:
  enum class Op { None, Random, Create, ById, Rejoin, Lobby };
  struct Reservation {
    std::string roomId, processId, sessionId, publicAddress;
  };
  struct Link {  // one socket and what it is for
    std::unique_ptr<WebSocket> socket;
    Op op = Op::None;
    bool joined = false;   // JOIN_ROOM arrived and was acknowledged
    bool leaving = false;  // we asked to leave
    int errorCode = 0;     // an ERROR frame before the join
    std::string errorMessage;
  };

  void Later(std::function<void()> f) { later_.push_back(std::move(f)); }
  void Fail(Op op, int code, const std::string& message);  // tells the listener of that operation
  bool Busy(Op op);  // a room operation is under way or we are in a room: fail later, true
  void Matchmake(Op op, const std::string& path, nlohmann::json body);
  void Reserved(Op op, const HttpResult& r);
  std::string SocketTarget(const Reservation& r, const std::string& token) const;
  void Open(Link& link, Op op, const Reservation& r, const std::string& token);
  void PumpRoom();
  void PumpLobby();
  bool Send(const std::string& frame);

  Engine& engine_;
  HttpClient& http_;
  std::string baseUrl_, host_, port_, prefix_;
  bool addressOk_ = false;
  Op pending_ = Op::None;     // a room matchmaking call in flight
  uint64_t httpCall_ = 0;
  bool lobbyPending_ = false;
  uint64_t lobbyCall_ = 0;
  std::string processId_;     // of the room last joined (for Reconnect)
  std::string publicAddress_;
  Link roomLink_, lobbyLink_;
  std::vector<std::unique_ptr<WebSocket>> closing_;  // left, waiting for the close to finish
  std::deque<std::function<void()>> later_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  int hook_ = 0, probe_ = 0;
};

}  // namespace eng::net
