// The match's room over the in-process room service when a connection drops: the connection
// state it reports, the inactive flag of a member, the rejoin that takes the kept seat again
// (same member number, the buffered calls delivered again, one attempt at a time), and the
// callbacks the game screen hears.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lobby/RoomAdapter.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/LoopbackRoom.h"

namespace {

using Connection = match::IMatchRoom::Connection;
using eng::net::RoomValue;

struct Phone {
  std::unique_ptr<eng::Engine> engine = std::make_unique<eng::Engine>(eng::Engine::Options{11, {}, false});
  std::shared_ptr<eng::net::LoopbackRoomClient> client;
  std::shared_ptr<lobby::ClientMatchRoom> room;
  std::vector<std::string> heard;  // what the member callbacks and calls said, in order
  Phone(std::shared_ptr<eng::net::LoopbackRoomService> service, const std::string& name)
      : client(std::make_shared<eng::net::LoopbackRoomClient>(*engine, std::move(service))) {
    client->SetPlayerName(name);
  }
  ~Phone() {
    room.reset();
    client.reset();
  }
  void Attach() {
    room = std::make_shared<lobby::ClientMatchRoom>(client);
    match::IMatchRoom::MemberHandlers h;
    h.disconnected = [this](int code) { heard.push_back("disconnected " + std::to_string(code)); };
    h.entered = [this](const std::string& n) { heard.push_back("entered " + n); };
    h.left = [this](const std::string& n, bool inactive) { heard.push_back("left " + n + (inactive ? " inactive" : "")); };
    room->SubscribeMembers(h);
    room->Subscribe({}, [this](const std::string& name, const std::vector<match::CallArg>&, const match::RoomSender& s) {
      heard.push_back("call " + name + " from " + std::to_string(s.member));
    });
  }
  std::vector<std::string> Take() { return std::exchange(heard, {}); }
};

class RoomRejoin : public ::testing::Test {
 protected:
  std::shared_ptr<eng::net::LoopbackRoomService> service = std::make_shared<eng::net::LoopbackRoomService>();
  Phone a{service, "Ann|p-a"}, b{service, "Bob|p-b"};

  void SetUp() override { eng::Log::SetStderr(false); }
  void Frames(int n = 1, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) {
      a.engine->Frame(dt);
      b.engine->Frame(dt);
    }
  }
  // Ann made the table and sent the buffered names; Bob joined; both hold the match's room.
  void Table() {
    eng::net::CreateOptions o;
    o.maxPlayers = 2;
    o.props = {{"m", "ClassicTwoPlayer500"}};
    a.client->Create(o);
    Frames();
    b.client->JoinRandom(RoomValue("ClassicTwoPlayer500"));
    Frames();
    a.Attach();
    b.Attach();
    a.room->RemoteCall("SyncNames", match::CallTarget::OthersBuffered, {std::string("x"), std::string(""), std::string(""), 0, 0, 0});
    Frames();
    a.Take();
    b.Take();
  }
};

TEST_F(RoomRejoin, ADroppedDeviceRejoinsItsSeatAndGetsTheBufferedCallsAgain) {
  Table();
  ASSERT_EQ(b.room->ConnectionState(), Connection::Connected);
  const int member = b.client->room().me;
  b.client->Drop();
  Frames();
  EXPECT_EQ(b.room->ConnectionState(), Connection::Disconnected);
  EXPECT_FALSE(b.room->InRoom());
  EXPECT_EQ(b.Take(), (std::vector<std::string>{"disconnected 1006"}));
  EXPECT_EQ(a.Take(), (std::vector<std::string>{"left Bob|p-b inactive"}));
  EXPECT_TRUE(a.room->IsInactive("Bob|p-b"));
  EXPECT_FALSE(a.room->IsInactive("Ann|p-a"));
  // Present members only: the dropped one cannot answer now.
  EXPECT_EQ(a.room->MemberNames(), std::vector<std::string>{"Ann|p-a"});

  ASSERT_TRUE(b.room->ReconnectAndRejoin());
  EXPECT_EQ(b.room->ConnectionState(), Connection::Connecting);
  EXPECT_FALSE(b.room->ReconnectAndRejoin());  // one at a time
  Frames();
  EXPECT_EQ(b.room->ConnectionState(), Connection::Connected);
  EXPECT_EQ(b.client->room().me, member);
  EXPECT_EQ(b.Take(), (std::vector<std::string>{"entered Bob|p-b", "call SyncNames from 1"}));
  EXPECT_EQ(a.Take(), (std::vector<std::string>{"entered Bob|p-b"}));
  EXPECT_FALSE(a.room->IsInactive("Bob|p-b"));
}

TEST_F(RoomRejoin, AttemptsThatFindNoSeatAreSpacedOutOnGameTime) {
  Table();
  b.engine->device().SetReachable(false);
  Frames();
  EXPECT_EQ(b.room->ConnectionState(), Connection::Disconnected);
  // The route is still gone: the attempt fails, and the next one waits for the pause.
  EXPECT_FALSE(b.room->ReconnectAndRejoin());
  b.engine->device().SetReachable(true);
  EXPECT_FALSE(b.room->ReconnectAndRejoin());
  Frames(30);  // half a second
  EXPECT_FALSE(b.room->ReconnectAndRejoin());
  Frames(31);
  EXPECT_TRUE(b.room->ReconnectAndRejoin());
  Frames();
  EXPECT_TRUE(b.room->InRoom());
}

TEST_F(RoomRejoin, LeavingForGoodIsNotBeingInactive) {
  Table();
  b.room->LeaveRoom();
  Frames();
  EXPECT_EQ(a.Take(), (std::vector<std::string>{"left Bob|p-b"}));
  EXPECT_FALSE(a.room->IsInactive("Bob|p-b"));
  // Nothing to rejoin after leaving; no drop is told either.
  EXPECT_FALSE(b.room->ReconnectAndRejoin());
  EXPECT_TRUE(b.Take().empty());
}

TEST_F(RoomRejoin, DisconnectDropsLikeALostNetworkAndKeepsTheSeat) {
  Table();
  a.room->Disconnect();
  Frames();
  EXPECT_EQ(a.room->ConnectionState(), Connection::Disconnected);
  EXPECT_EQ(a.Take(), (std::vector<std::string>{"disconnected 1006"}));
  EXPECT_TRUE(b.room->IsInactive("Ann|p-a"));
  ASSERT_TRUE(a.room->ReconnectAndRejoin());
  Frames();
  EXPECT_TRUE(a.room->InRoom());
  EXPECT_EQ(a.client->room().me, 1);
  // The master role went to the member that stayed.
  EXPECT_FALSE(a.room->IsMasterClient());
}

}  // namespace
