// The real room client against the real room service (server/rooms on Node): matchmaking over
// HTTP, the room socket, the lobby, and the service going away. Each test starts its own service
// on a free local port and stops it by its pid.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RoomsProcess.h"
#include "platform/engine/Engine.h"
#include "platform/net/ColyseusRoomClient.h"
#include "platform/net/CurlHttp.h"

using namespace eng;
using namespace eng::net;

namespace {

// Records notices for a test that waits on a real service. Failure lines carry no number; the code
// goes to lastCode, so a test can wait for the kind of notice first and then check the code.
struct Heard : RoomListener {
  std::vector<std::string> log;
  // Overwritten by every failure and every disconnect, so it must be read before the next one can
  // arrive.
  int lastCode = -100;
  void OnCreatedRoom() override { log.push_back("created"); }
  void OnJoinedRoom() override { log.push_back("joined"); }
  void OnJoinRandomFailed(int code, const std::string&) override { log.push_back("random failed"), lastCode = code; }
  void OnCreateFailed(int code, const std::string&) override { log.push_back("create failed"), lastCode = code; }
  void OnJoinFailed(int code, const std::string&) override { log.push_back("join failed"), lastCode = code; }
  void OnMemberEntered(const RoomMember& m) override { log.push_back("in " + std::to_string(m.number)); }
  void OnMemberLeft(const RoomMember& m, bool inactive) override {
    log.push_back("out " + std::to_string(m.number) + (inactive ? " inactive" : ""));
  }
  void OnMasterChanged(int a) override { log.push_back("master " + std::to_string(a)); }
  void OnEvent(int code, const RoomValue& d, int from) override {
    log.push_back("ev " + std::to_string(code) + " " + d.ToString() + " " + std::to_string(from));
  }
  void OnCall(const std::string& n, const std::vector<RoomValue>& a, int from) override {
    std::string s = "rpc " + n;
    for (auto& v : a) s += " " + v.ToString();
    log.push_back(s + " " + std::to_string(from));
  }
  void OnPropertiesChanged(const RoomProps& p) override {
    std::string s = "prop";
    for (auto& [k, v] : p) s += " " + k + "=" + v.ToString();
    log.push_back(s);
  }
  void OnLeftRoom() override { log.push_back("left"); }
  void OnRefused(const std::string& why) override { log.push_back("refused " + why); }
  void OnDisconnected(int code, const std::string&) override { log.push_back("disconnected"), lastCode = code; }
  void OnJoinedLobby() override { log.push_back("lobby"); }
  void OnLobbyFailed(int code, const std::string&) override { log.push_back("lobby failed"), lastCode = code; }
  void OnConnected() override { log.push_back("connected"); }
  const std::vector<std::string>& Log() const { return log; }
  // Compares whole lines over the entire log, so "out 2" does not match "out 2 inactive". Nothing
  // is cleared between waits: a notice that was heard once satisfies a later wait for the same
  // line immediately.
  bool Has(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }
};

// A device with a real HTTP layer. The engine, the HTTP object and the client are built in the
// order they are declared, each needing the ones before it.
struct Device {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(Engine::Options{7, {}, false});
  std::unique_ptr<CurlHttp> http = std::make_unique<CurlHttp>(*engine);
  std::unique_ptr<ColyseusRoomClient> client;
  Heard heard;
  Device(const std::string& url, const std::string& name) : client(std::make_unique<ColyseusRoomClient>(*engine, *http, url)) {
    client->SetPlayerName(name);
    client->AddListener(&heard);
  }
  // The client uses the HTTP object and points to the recorder, so it goes first; the HTTP object
  // uses the engine, so it goes next, while the engine still exists.
  ~Device() {
    client.reset();
    http.reset();
  }
  ColyseusRoomClient* operator->() { return client.get(); }
};

class RoomService : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running, so no test meets the empty rooms pointer.
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(KORVALA_ROOMS_MAIN).parent_path() / "node_modules"))
      GTEST_SKIP() << "server/rooms has no node_modules (scripts/install-deps runs npm ci)";
    rooms = std::make_unique<e2e::RoomsProcess>();
  }
  // Declared before the devices and so destroyed after them: the clients close while their service
  // is still there.
  std::unique_ptr<e2e::RoomsProcess> rooms;
  std::vector<std::unique_ptr<Device>> devices;
  // Takes the service's address at this moment. A device does not follow a service that is started
  // again later.
  Device& Add(const std::string& name) { return *devices.emplace_back(std::make_unique<Device>(rooms->url(), name)); }
  // Frames on every device at about the pace of real time until `done` holds (10 s at most).
  bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Each round steps every device before it asks the condition, so a notice that arrived
    // meanwhile can satisfy it in the same round. Running out of time returns false, which the
    // callers turn into a test failure.
    while (std::chrono::steady_clock::now() < until) {
      for (auto& d : devices) d->engine->Frame(1.0f / 60);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  static CreateOptions Table(const std::string& m, int seats) {
    CreateOptions o;
    o.maxPlayers = seats;
    o.props = {{"m", m}, {"c", "Classic/FourPlayer/500"}, {"bt", "6,6;2.0,2.1"}};
    o.lobbyKeys = {"m", "v", "c"};
    return o;
  }
};

TEST_F(RoomService, TwoDevicesMeetExchangeEventsCallsAndPropertiesAndHandOverTheMaster) {
  auto& a = Add("Ann|P1");
  auto& b = Add("Bob|P2");
  a->JoinRandom("ClassicFourPlayer500");
  ASSERT_TRUE(RunUntil([&] { return a.heard.Has("random failed"); }));
  EXPECT_EQ(a.heard.lastCode, room_code::kNoRoomFound);
  a->Create(Table("ClassicFourPlayer500", 4));
  ASSERT_TRUE(RunUntil([&] { return a->inRoom(); }));
  // Entry 0 is the failed random join from above, so the creation is entry 1.
  EXPECT_EQ(a.heard.log.at(1), "created");
  EXPECT_EQ(a->room().id.size(), 8u);
  EXPECT_FALSE(a->reconnectionToken().empty());
  EXPECT_FALSE(a->sessionId().empty());
  ASSERT_TRUE(a->RemoteCall("SyncNames", {"Ann", 1}, true));

  b->JoinRandom("ClassicFourPlayer500");
  // Waits for both sides, because the joiner's room and the creator's notice travel over different
  // sockets and can arrive in either order.
  ASSERT_TRUE(RunUntil([&] { return b->inRoom() && a.heard.Has("in 2"); }));
  EXPECT_EQ(b->room().id, a->room().id);
  EXPECT_EQ(b->room().me, 2);
  EXPECT_EQ(b->room().master, 1);
  EXPECT_EQ(b->room().props.at("bt").Str(), "6,6;2.0,2.1");
  ASSERT_TRUE(RunUntil([&] { return b.heard.Has("rpc SyncNames \"Ann\" 1 1"); }));  // buffered, for the late joiner

  ASSERT_TRUE(b->RaiseEvent(50, "4;1"));
  ASSERT_TRUE(a->SetProperties({{"x", 7}}, false, false));
  ASSERT_TRUE(b->SetProperties({{"y", 1}}));  // not the master
  // Three requests from two devices are under way together. The wait asks for all their results
  // and assumes no order among them.
  ASSERT_TRUE(RunUntil([&] { return a.heard.Has("ev 50 \"4;1\" 2") && b.heard.Has("prop x=7") && b.heard.Has("refused only the master changes properties"); }));
  EXPECT_FALSE(b.heard.Has("ev 50 \"4;1\" 2"));  // never back to the sender
  EXPECT_FALSE(b->room().open);
  EXPECT_FALSE(b->room().visible);

  a->Leave();
  ASSERT_TRUE(RunUntil([&] { return a.heard.Has("left") && b.heard.Has("master 2"); }));
  // The exact line, without "inactive": a left for good and its seat is gone.
  EXPECT_TRUE(b.heard.Has("out 1"));
  EXPECT_TRUE(b->room().IsMaster());
  EXPECT_FALSE(a->inRoom());
}

TEST_F(RoomService, TheLobbyListsOpenTablesWithTheirCounts) {
  auto& a = Add("Ann|P1");
  auto& w = Add("Wes|P9");
  // The watcher enters the lobby before the table exists, so the table has to reach it as a change
  // and not as part of the first list.
  w->JoinLobby();
  ASSERT_TRUE(RunUntil([&] { return w->inLobby(); }));
  a->Create(Table("ClassicFourPlayer500", 4));
  ASSERT_TRUE(RunUntil([&] { return a->inRoom() && w->rooms().count(a->room().id) > 0; }));
  const RoomListing& l = w->rooms().at(a->room().id);
  EXPECT_EQ(l.players, 1);
  EXPECT_EQ(l.maxPlayers, 4);
  EXPECT_TRUE(l.open);
  EXPECT_EQ(l.props.at("c").Str(), "Classic/FourPlayer/500");
  EXPECT_EQ(l.props.count("bt"), 0u);
  a->SetProperties({}, false, false);
  ASSERT_TRUE(RunUntil([&] { return w->rooms().count(a->room().id) == 0; }));
  a->Connect();
  ASSERT_TRUE(RunUntil([&] { return a.heard.Has("connected"); }));
  // A lower bound, not an exact number: at least the two devices of this test are counted.
  EXPECT_GE(a->playersCount(), 2);
}

TEST_F(RoomService, AStoppedServiceEndsTheRoomAndLaterJoinsFailUntilItIsBack) {
  auto& a = Add("Ann|P1");
  a->Create(Table("ClassicTwoPlayer500", 2));
  ASSERT_TRUE(RunUntil([&] { return a->inRoom(); }));
  rooms->Stop();
  ASSERT_TRUE(RunUntil([&] { return a.heard.Has("disconnected"); }));
  EXPECT_FALSE(a->inRoom());
  a->JoinRandom("ClassicTwoPlayer500");
  ASSERT_TRUE(RunUntil([&] { return a.heard.Has("random failed"); }));
  EXPECT_EQ(a.heard.lastCode, room_code::kUnreachable);
  // Started again (on another port): a new client of the same device tries again.
  rooms = std::make_unique<e2e::RoomsProcess>();
  // The old device holds the address of the stopped service, so it cannot find the new one. The
  // reference a is dead after this line.
  devices.clear();
  auto& again = Add("Ann|P1");
  again->JoinRandom("ClassicTwoPlayer500");
  ASSERT_TRUE(RunUntil([&] { return again.heard.Has("random failed"); }));
  // This code proves that the new service answered; an unreachable one would have given the other
  // code. Its rooms do not outlive the process, so there is nothing to join.
  EXPECT_EQ(again.heard.lastCode, room_code::kNoRoomFound);
}

TEST_F(RoomService, ADroppedMemberKeepsItsSeatAndRejoinsWithItsNumberAndTheBufferedCalls) {
  auto& a = Add("Ann|P1");
  auto& b = Add("Bob|P2");
  a->Create(Table("ClassicTwoPlayer500", 2));
  ASSERT_TRUE(RunUntil([&] { return a->inRoom(); }));
  b->JoinRandom("ClassicTwoPlayer500");
  ASSERT_TRUE(RunUntil([&] { return b->inRoom() && a.heard.Has("in 2"); }));
  // A copy, to be compared with the token that the rejoin brings.
  std::string firstToken = b->reconnectionToken();
  b->Drop();
  ASSERT_TRUE(RunUntil([&] { return b.heard.Has("disconnected") && a.heard.Has("out 2 inactive"); }));
  EXPECT_EQ(b.heard.lastCode, room_code::kConnectionLost);
  EXPECT_TRUE(a->room().Member(2)->inactive);
  EXPECT_EQ(b->connection(), RoomConnection::Disconnected);
  // Buffered while b is away, so the rejoining member has to receive it as a late joiner would.
  ASSERT_TRUE(a->RemoteCall("SyncNames", {"Ann"}, true));
  RunUntil([] { return false; }, 0.2);  // the call reaches the room first
  // Without a route the attempt fails, and the seat can be tried again.
  b.engine->device().SetReachable(false);
  // This client accepts the attempt even without a route and reports the failure as a join that
  // failed; the in-process client refuses in the call.
  ASSERT_TRUE(b->Reconnect());
  ASSERT_TRUE(RunUntil([&] { return b.heard.Has("join failed"); }));
  EXPECT_EQ(b->connection(), RoomConnection::Disconnected);
  b.engine->device().SetReachable(true);
  ASSERT_TRUE(b->Reconnect());
  EXPECT_EQ(b->connection(), RoomConnection::Connecting);
  EXPECT_FALSE(b->Reconnect());  // one at a time
  // Waits for the replayed call too, since it may arrive after the room does.
  ASSERT_TRUE(RunUntil([&] { return b->inRoom() && b.heard.Has("rpc SyncNames \"Ann\" 1"); }));
  EXPECT_EQ(b->connection(), RoomConnection::Connected);
  EXPECT_EQ(b->room().me, 2);
  EXPECT_NE(b->reconnectionToken(), firstToken);  // a fresh token for the next time
  // The log already holds "in 2" from the first join, so Has would pass without waiting. The last
  // line must be the new one.
  ASSERT_TRUE(RunUntil([&] { return a.heard.Log().back() == "in 2"; }));
  EXPECT_FALSE(a->room().Member(2)->inactive);
}

TEST_F(RoomService, TheSocketAnswersPingsWhileTheMainThreadRunsNoFrames) {
  auto& a = Add("Ann|P1");
  auto& b = Add("Bob|P2");
  a->Create(Table("ClassicTwoPlayer500", 2));
  ASSERT_TRUE(RunUntil([&] { return a->inRoom(); }));
  b->JoinRandom("ClassicTwoPlayer500");
  ASSERT_TRUE(RunUntil([&] { return b->inRoom() && a.heard.Has("in 2"); }));
  // The service drops a client that misses two pings (3 s apart): ten seconds without a frame.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  // Uses both connections at once: b's socket has to send and a's has to receive.
  ASSERT_TRUE(b->RaiseEvent(51, 3));
  ASSERT_TRUE(RunUntil([&] { return a.heard.Has("ev 51 3 2"); }));
  // Checked after the event has come through, when the frames have run again and a drop during the
  // pause would have been told.
  EXPECT_FALSE(a.heard.Has("out 2 inactive"));
  EXPECT_FALSE(b.heard.Has("disconnected"));
}

TEST_F(RoomService, PrivateTablesHaveTheirOwnIdAreJoinedByItAndNeverAtRandom) {
  auto& a = Add("Ann|P1");
  auto& b = Add("Bob|P2");
  auto& c = Add("Cid|P3");
  CreateOptions o = Table("ClassicTwoPlayer500", 2);
  o.roomId = "24681357";
  o.visible = false;
  o.lobbyKeys = {"pc"};
  a->Create(o);
  ASSERT_TRUE(RunUntil([&] { return a->inRoom(); }));
  EXPECT_EQ(a->room().id, "24681357");
  EXPECT_FALSE(a->room().visible);
  c->Create(o);  // the same id again
  b->JoinRandom("ClassicTwoPlayer500");
  // The one room with this "m" is hidden and the second create fails, so the random join finds
  // nothing whichever request is handled first.
  ASSERT_TRUE(RunUntil([&] { return c.heard.Has("create failed") && b.heard.Has("random failed"); }));
  EXPECT_EQ(c.heard.lastCode, room_code::kUnhandled);
  EXPECT_EQ(b.heard.lastCode, room_code::kNoRoomFound);
  b->JoinById("24681357");
  ASSERT_TRUE(RunUntil([&] { return b->inRoom(); }));
  EXPECT_EQ(b->room().me, 2);
  c.heard.log.clear();
  c->JoinById("24681357");  // full now
  ASSERT_TRUE(RunUntil([&] { return c.heard.Has("join failed"); }));
  // The room exists but has no free seat, and the code is still the one for a missing room.
  EXPECT_EQ(c.heard.lastCode, room_code::kNoSuchRoom);
}

}  // namespace
