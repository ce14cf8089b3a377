// Invitations to a private table end to end: the chat broker (mosquitto with our config),
// korvala-server issuing the chat tokens, the room service on Node, and one headless client per
// device. Both players reach the chat from the menu by themselves; the host opens a private
// two-seat table at fee 500 and invites the friend from the matching screen's friends list; the
// friend, waiting at a public table meanwhile, sees "<name> invite you to private room." with the
// fee, accepts, leaves its table and joins the host's. With the invitations switched off nothing
// is shown and "Invitations OFF" is logged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BrokerProcess.h"
#include "Client.h"
#include "MatchLook.h"
#include "ServerProcess.h"
#include "ServerTools.h"

using nlohmann::json;

namespace {

using e2e::Clock;
using e2e::Seconds;

const std::string kCard = "MenuScene/MatchPlayers/MatchPlayersCard/";

struct Device : e2e::Driven {
  std::string id, name;
};

class Invitation : public ::testing::Test {
 public:
  std::unique_ptr<BrokerProcess> broker;
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<e2e::RoomsProcess> rooms;
  std::vector<std::unique_ptr<Device>> devices;

  void SetUp() override {
    if (!e2e::RoomsProcess::Available()) GTEST_SKIP() << "node or the room service's packages are missing";
    if (!BrokerProcess::Available()) GTEST_SKIP() << "mosquitto or its dynamic-security plugin is missing";
    broker = std::make_unique<BrokerProcess>();
    server = std::make_unique<ServerProcess>(json::object(), broker->link());
    rooms = std::make_unique<e2e::RoomsProcess>();
  }
  void TearDown() override {
    if (HasFailure())
      for (auto& d : devices)
        if (d->c) std::cerr << d->name << " log:\n" << d->c->Send("log 200").dump(1) << "\n";
    devices.clear();
    rooms.reset();
    server.reset();
    broker.reset();
  }

  // A signed-in player in the menu; its chat connects by itself.
  Device& Add(const std::string& name, int seed) {
    static int n = 0;
    auto d = std::make_unique<Device>();
    d->name = name;
    d->id = e2e::RegisterPlayer(*server, name,
                                "invite-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "@example.com");
    EXPECT_FALSE(d->id.empty());
    d->c = std::make_unique<e2e::Client>(std::vector<std::string>{
        "--seed", std::to_string(seed), "--set", "baseURL=" + server->baseUrl(), "--set",
        "roomServiceURL=" + rooms->url(), "--set", "chatServiceURL=" + broker->url()});
    EXPECT_TRUE(d->EnterMenu(d->id, name));
    devices.push_back(std::move(d));
    return *devices.back();
  }

  void All(const std::string& cmd) {
    std::vector<std::thread> t;
    for (auto& d : devices)
      if (d->c) t.emplace_back([q = d.get(), cmd] { q->c->Send(cmd); });
    for (auto& th : t) th.join();
  }
  bool UntilReal(double limit, const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done()) {
      if (Seconds(start) > limit) return false;
      All("wait 0.1");
    }
    return true;
  }

  // Both are online in the chat: each one's status reached the other.
  bool Online(Device& a, Device& b) {
    return UntilReal(15, [&] {
      return a.Logged("Status change for: " + b.id + " to: 2") && b.Logged("Status change for: " + a.id + " to: 2");
    });
  }

  // The host opens a private two-seat table at the first fee (500); answers its code.
  std::string Open(Device& host) {
    EXPECT_TRUE(host.Ok("tap PrivateRoom"));
    EXPECT_TRUE(host.Ok("tap TableRow0"));
    std::string code;
    UntilReal(15, [&] {
      code = host.Text(kCard + "RoomIDObject/RoomIDText");
      return code.size() == 8 && code.find_first_not_of("0123456789") == std::string::npos;
    });
    return code;
  }

  // The host's invite button opens the friends list, where the friend's row is tapped.
  void InviteFrom(Device& host, Device& friendDevice) {
    ASSERT_TRUE(host.Interactable("InviteToJoin0"));
    ASSERT_TRUE(host.Ok("tap InviteToJoin0"));
    ASSERT_TRUE(host.Active("FriendsWindow"));
    const std::string button = "Invite_" + friendDevice.id;
    ASSERT_TRUE(UntilReal(10, [&] { return host.Interactable(button); }));
    ASSERT_TRUE(host.Ok("tap " + button));
    EXPECT_FALSE(host.Active("FriendsWindow"));
    EXPECT_TRUE(host.Logged("Send invitation to: " + friendDevice.id));
  }
};

TEST_F(Invitation, AFriendWaitingAtAnotherTableSeesTheInvitationWithTheFeeAcceptsLeavesItAndJoinsTheHost) {
  auto& host = Add("Hosty", 301);
  auto& guest = Add("Friendo", 302);
  ASSERT_TRUE(Online(host, guest));

  // The friend waits at a public two-seat table meanwhile.
  ASSERT_TRUE(guest.Ok("tap TwoPlayerOnline"));
  ASSERT_TRUE(guest.Ok("tap TableRow0"));
  ASSERT_TRUE(UntilReal(15, [&] { return guest.Logged("OnCreatedRoom"); }));

  const std::string code = Open(host);
  ASSERT_EQ(code.size(), 8u);
  ASSERT_NO_FATAL_FAILURE(InviteFrom(host, guest));

  ASSERT_TRUE(UntilReal(10, [&] { return guest.Active("InvitationPanel"); }));
  EXPECT_EQ(guest.Text("InvitationText"), "Hosty invite you to private room.");
  EXPECT_EQ(guest.Text("InvitationFee"), "500");
  ASSERT_TRUE(guest.Ok("tap InvitationAccept"));
  EXPECT_FALSE(guest.Active("InvitationPanel"));

  const std::string seat0 = kCard + "Seat0/SeatName";
  ASSERT_TRUE(UntilReal(15, [&] { return host.Text(seat0) == guest.name && guest.Text(seat0) == host.name; }))
      << host.Text(seat0) << " / " << guest.Text(seat0);
  EXPECT_TRUE(host.Interactable(kCard + "StartPrivate"));
  // It left the table it waited at before it joined the host's.
  const int left = guest.LineOf("OnLeftRoom called"), joined = guest.LineOf("Joined by id!");
  EXPECT_GE(left, 0);
  EXPECT_GT(joined, left);
  EXPECT_TRUE(guest.Logged("Trying to join room: " + code));
}

TEST_F(Invitation, WithInvitationsSwitchedOffNothingIsShownAndTheRefusalIsLogged) {
  auto& host = Add("Hostu", 311);
  auto& guest = Add("Friendu", 312);
  ASSERT_TRUE(guest.Ok("setpref EnablePrivateRoomRequestes int 1"));
  ASSERT_TRUE(Online(host, guest));
  ASSERT_EQ(Open(host).size(), 8u);
  ASSERT_NO_FATAL_FAILURE(InviteFrom(host, guest));
  EXPECT_TRUE(UntilReal(10, [&] { return guest.Logged("Invitations OFF"); }));
  All("wait 0.5");
  EXPECT_FALSE(guest.Active("InvitationPanel"));
}

}  // namespace
