// The in-process room service: devices of several engines meet in one service with the room
// semantics the game relies on (members, master, events never echoed, buffered calls for late
// joiners, inactive seats, close, lobby listing, players count), told from the frame hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/net/LoopbackRoom.h"

using namespace eng;
using namespace eng::net;

namespace {

// Writes every notice as one short line, so a test compares what a device was told, in order.
struct Recorder : RoomListener {
  std::vector<std::string> log;
  // Rebuilt from each list notice; the log line itself carries just the number of rooms.
  RoomList lastList;
  void OnConnected() override { log.push_back("connected"); }
  void OnJoinedLobby() override { log.push_back("lobby"); }
  void OnLeftLobby() override { log.push_back("left lobby"); }
  void OnRoomList(const RoomList& all) override {
    lastList = all;
    log.push_back("list " + std::to_string(all.size()));
  }
  void OnPlayersCount(int n) override { log.push_back("players " + std::to_string(n)); }
  void OnJoinRandomFailed(int code, const std::string&) override { log.push_back("random failed " + std::to_string(code)); }
  // The one failure line that keeps its message, because a refused create has several reasons
  // under one code: 4213 covers both a taken id and an id that is not 8 digits.
  void OnCreateFailed(int code, const std::string& m) override { log.push_back("create failed " + std::to_string(code) + " " + m); }
  void OnJoinFailed(int code, const std::string&) override { log.push_back("join failed " + std::to_string(code)); }
  void OnCreatedRoom() override { log.push_back("created"); }
  void OnJoinedRoom() override { log.push_back("joined"); }
  void OnMemberEntered(const RoomMember& m) override { log.push_back("in " + std::to_string(m.number) + " " + m.name); }
  // The "inactive" suffix is what tells a dropped member, whose seat is kept, from one that left
  // for good: "out 1 inactive" against "out 2".
  void OnMemberLeft(const RoomMember& m, bool inactive) override {
    log.push_back("out " + std::to_string(m.number) + (inactive ? " inactive" : ""));
  }
  void OnMasterChanged(int a) override { log.push_back("master " + std::to_string(a)); }
  void OnEvent(int code, const RoomValue& d, int from) override {
    log.push_back("ev " + std::to_string(code) + " " + d.ToString() + " from " + std::to_string(from));
  }
  // Arguments print through ToString, so strings come out quoted and numbers bare: ("Bob", 2) sent
  // by member 2 reads rpc SyncNames "Bob" 2 from 2.
  void OnCall(const std::string& n, const std::vector<RoomValue>& a, int from) override {
    std::string s = "rpc " + n;
    for (auto& v : a) s += " " + v.ToString();
    log.push_back(s + " from " + std::to_string(from));
  }
  // Keys print in the map's own order, not the order they were set in: setting x and then bt gives
  // "prop bt=nil x=1", where nil marks a removed key.
  void OnPropertiesChanged(const RoomProps& p) override {
    std::string s = "prop";
    for (auto& [k, v] : p) s += " " + k + "=" + v.ToString();
    log.push_back(s);
  }
  void OnLeftRoom() override { log.push_back("left"); }
  void OnRefused(const std::string& why) override { log.push_back("refused " + why); }
  void OnDisconnected(int code, const std::string&) override { log.push_back("disconnected " + std::to_string(code)); }
  // Hands over the log and leaves it empty, so each expectation covers just what arrived since the
  // previous Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

// One simulated device: its own engine, its own client on the shared service, and a recorder
// registered as the client's listener. The client is built on the engine, so the engine is
// declared first and outlives it.
struct Device {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LoopbackRoomClient> client;
  Recorder heard;
  Device(std::shared_ptr<LoopbackRoomService> s, const std::string& name)
      : engine(std::make_unique<Engine>(Engine::Options{7, {}, false})),
        client(std::make_unique<LoopbackRoomClient>(*engine, std::move(s))) {
    client->SetPlayerName(name);
    client->AddListener(&heard);
  }
  // Members are destroyed in reverse order, which would end the recorder before the client that
  // holds a pointer to it. Resetting the client first keeps that pointer valid for as long as the
  // client lives.
  ~Device() { client.reset(); }
  // Lets a test write a->Create() for the client while a.heard and a.engine still reach the device
  // itself.
  LoopbackRoomClient* operator->() { return client.get(); }
};

using Log = std::vector<std::string>;

class Rooms : public ::testing::Test {
 protected:
  // A fresh service for each test, since gtest builds a new fixture every time. Member numbers and
  // session ids therefore start over, which the check for "s1" relies on.
  std::shared_ptr<LoopbackRoomService> service = std::make_shared<LoopbackRoomService>();
  // Held by pointer so that the references returned by Add stay valid while the vector grows, and
  // so that the listener address given to each client never moves.
  std::vector<std::unique_ptr<Device>> devices;
  Device& Add(const std::string& name) { return *devices.emplace_back(std::make_unique<Device>(service, name)); }
  // Steps the devices in the order they were added, without real waiting. One round is enough for
  // a call made beforehand to reach every device, even when the receiver is stepped before the
  // caller.
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i)
      for (auto& d : devices) d->engine->Frame(1.0f / 60);
  }
  // The "m" property is what JoinRandom matches against. "bt" is left out of the lobby keys on
  // purpose, so members see it and the lobby does not; "v" is a lobby key with no property behind
  // it and does not show up in a listing.
  static CreateOptions Table(const std::string& m, int seats = 2) {
    CreateOptions o;
    o.maxPlayers = seats;
    o.props = {{"m", m}, {"c", "Classic/TwoPlayer/500"}, {"bt", "6,6;2.0,2.1"}};
    o.lobbyKeys = {"m", "v", "c"};
    return o;
  }
  // A made and a joined the same table; both logs cleared.
  void Pair(Device& a, Device& b, int seats = 2) {
    // The creator goes first, so a is member 1 and master and b is member 2. Expectations such as
    // "out 1 inactive" and "master 2" in the tests that use this depend on that order.
    a->Create(Table("ClassicTwoPlayer500", seats));
    Frames();
    b->JoinRandom("ClassicTwoPlayer500");
    Frames();
    a.heard.Take();
    b.heard.Take();
  }
};

TEST_F(Rooms, OutcomesArriveFromTheFrameHookNotInsideTheCall) {
  auto& a = Add("Ann|1");
  a->JoinRandom("ClassicTwoPlayer500");
  // The call only starts the request: no notice has come yet and the engine counts as busy. The
  // next frame delivers the outcome and ends the busy state.
  EXPECT_TRUE(a.heard.log.empty());
  EXPECT_TRUE(a.engine->Busy());
  Frames();
  EXPECT_EQ(a.heard.Take(), (Log{"random failed 4211"}));
  EXPECT_FALSE(a.engine->Busy());
}

TEST_F(Rooms, RandomJoinMeetsTheCreatorWithMembersMasterAndProperties) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  a->Create(Table("ClassicTwoPlayer500"));
  Frames();
  // The count is 0 although a device sits in the room, because it counts clients that called
  // Connect, and nobody does so here.
  EXPECT_EQ(a.heard.Take(), (Log{"created", "joined", "players 0"}));
  b->JoinRandom("ClassicTwoPlayer500");
  Frames();
  // A joiner gets no "in" lines for members already seated; it reads them from room() once
  // "joined" has arrived. Only those already inside are told of the newcomer.
  EXPECT_EQ(b.heard.Take(), (Log{"joined", "players 0"}));
  EXPECT_EQ(a.heard.Take(), (Log{"in 2 Bob|2"}));
  // Both sides must hold the same picture of the room; just their own number, checked after the
  // loop, differs.
  for (auto* d : {&a, &b}) {
    const RoomState& r = (*d)->room();
    EXPECT_EQ(r.id, a->room().id);
    EXPECT_EQ(r.master, 1);
    EXPECT_EQ(r.members, (std::vector<RoomMember>{{1, "Ann|1", false}, {2, "Bob|2", false}}));
    EXPECT_EQ(r.props.at("bt").Str(), "6,6;2.0,2.1");
  }
  EXPECT_EQ(a->room().me, 1);
  EXPECT_EQ(b->room().me, 2);
  EXPECT_TRUE(a->room().IsMaster());
  EXPECT_FALSE(b->room().IsMaster());
}

TEST_F(Rooms, RandomJoinSkipsRoomsThatDoNotMatchOrCannotTakeAnyone) {
  struct Case {
    const char* what;
    std::function<void(Device&)> shape;  // run on the creator after it joined
    const char* ask;
  };
  std::vector<Case> cases = {
      {"another m", [](Device&) {}, "MasterTwoPlayer500"},
      {"closed", [](Device& d) { d->SetProperties({}, false, false); }, "ClassicTwoPlayer500"},
      {"not open", [](Device& d) { d->SetProperties({}, false, {}); }, "ClassicTwoPlayer500"},
      {"not visible", [](Device& d) { d->SetProperties({}, {}, false); }, "ClassicTwoPlayer500"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Destroying the devices drops the last active member, which ends the previous case's room.
    // Otherwise the still open table of the "another m" case would satisfy the random joins of the
    // cases after it.
    devices.clear();
    auto& a = Add("Ann|1");
    auto& b = Add("Bob|2");
    a->Create(Table("ClassicTwoPlayer500"));
    Frames();
    // Runs on a because the creator is the master, and the service takes property changes from the
    // master alone.
    c.shape(a);
    Frames();
    b->JoinRandom(c.ask);
    Frames();
    EXPECT_EQ(b.heard.Take(), (Log{"random failed 4211"}));
  }
  // A full room: the third device finds none.
  devices.clear();
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  auto& c = Add("Cid|3");
  // Two seats and two members: the table matches and is still open and visible, so being full is
  // the only thing that keeps the third device out.
  Pair(a, b);
  c->JoinRandom("ClassicTwoPlayer500");
  Frames();
  EXPECT_EQ(c.heard.Take(), (Log{"random failed 4211"}));
}

TEST_F(Rooms, EventsAndCallsReachEveryOtherMemberNeverTheSender) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  auto& c = Add("Cid|3");
  a->Create(Table("ClassicFourPlayer500", 4));
  Frames();
  // Both joins wait for the same round of frames, and the order of the calls decides the numbers:
  // b becomes 2 and c becomes 3, hence "from 2" below.
  b->JoinRandom("ClassicFourPlayer500");
  c->JoinRandom("ClassicFourPlayer500");
  Frames();
  for (auto& d : devices) d->heard.Take();
  EXPECT_TRUE(b->RaiseEvent(50, "4;1"));
  EXPECT_TRUE(b->RemoteCall("SyncNames", {"Bob", 2}, false));
  Frames();
  // Event and call arrive in the order they were sent, the same for both receivers.
  EXPECT_EQ(a.heard.Take(), (Log{"ev 50 \"4;1\" from 2", "rpc SyncNames \"Bob\" 2 from 2"}));
  EXPECT_EQ(c.heard.Take(), (Log{"ev 50 \"4;1\" from 2", "rpc SyncNames \"Bob\" 2 from 2"}));
  EXPECT_TRUE(b.heard.Take().empty());
  // Out of range or of a type the room does not carry: nothing is sent.
  EXPECT_FALSE(b->RaiseEvent(256, {}));
  EXPECT_FALSE(b->RaiseEvent(-1, {}));
  EXPECT_FALSE(b->RaiseEvent(1, RoomValue::Flag(true)));
  EXPECT_FALSE(b->RemoteCall("", {}, false));
  // An empty value removes a key when given to SetProperties, but as a call argument it makes the
  // whole call fail.
  EXPECT_FALSE(b->RemoteCall("X", {RoomValue()}, false));
  Frames();
  EXPECT_TRUE(a.heard.Take().empty());
  // Not in a room.
  auto& d = Add("Dan|4");
  EXPECT_FALSE(d->RaiseEvent(1, {}));
}

TEST_F(Rooms, BufferedCallsReachLateJoinersAfterTheRoomEvenWhenTheirSenderLeft) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  a->Create(Table("ClassicFourPlayer500", 4));
  Frames();
  b->JoinRandom("ClassicFourPlayer500");
  Frames();
  ASSERT_TRUE(b->RemoteCall("SyncNames", {"Bob"}, true));
  // Not buffered, so it must be missing from what the late joiner hears below.
  ASSERT_TRUE(a->RemoteCall("Once", {}, false));
  Frames();
  b->Leave();
  Frames();
  a.heard.Take();
  auto& c = Add("Cid|3");
  c->JoinRandom("ClassicFourPlayer500");
  Frames();
  // The buffered call comes after "joined", so room() is already filled in when it is handled. Its
  // sender, 2, has left by then, so a handler cannot count on finding the sender among the
  // members.
  EXPECT_EQ(c.heard.Take(), (Log{"joined", "rpc SyncNames \"Bob\" from 2", "players 0"}));
  EXPECT_EQ(c->room().me, 3);  // numbers are never reused
}

TEST_F(Rooms, MasterHandsOverToTheEarliestActiveMemberAndStaysWhenAnEarlierOneReturns) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  auto& c = Add("Cid|3");
  a->Create(Table("ClassicFourPlayer500", 4));
  Frames();
  b->JoinRandom("ClassicFourPlayer500");
  Frames();
  c->JoinRandom("ClassicFourPlayer500");
  Frames();
  for (auto& d : devices) d->heard.Take();
  // Drop loses the connection but keeps the seat, unlike Leave, which gives it up.
  a->Drop();
  Frames();
  EXPECT_EQ(a.heard.Take(), (Log{"disconnected 1006"}));
  // The departure is told before the new master, so a listener knows why the master changed.
  EXPECT_EQ(b.heard.Take(), (Log{"out 1 inactive", "master 2"}));
  EXPECT_EQ(c.heard.Take(), (Log{"out 1 inactive", "master 2"}));
  EXPECT_TRUE(b->room().IsMaster());
  EXPECT_TRUE(b->room().Member(1)->inactive);
  // The dropped member still stands in the member list; three seats are taken, but only 2 and 3
  // count as active.
  EXPECT_EQ(b->room().ActiveCount(), 2);
  // The seat was kept: a rejoin takes member number 1 again; the master stays with 2.
  EXPECT_EQ(a->sessionId(), "s1");
  ASSERT_TRUE(a->Reconnect());
  Frames();
  // A rejoin looks like any join, to the device itself and to the others. The number tells who it
  // is.
  EXPECT_EQ(a.heard.Take(), (Log{"joined", "players 0"}));
  EXPECT_EQ(a->room().me, 1);
  EXPECT_EQ(a->room().master, 2);
  EXPECT_EQ(b.heard.Take(), (Log{"in 1 Ann|1"}));
  EXPECT_EQ(c.heard.Take(), (Log{"in 1 Ann|1"}));
  EXPECT_FALSE(b->room().Member(1)->inactive);
  // The master leaving for good.
  b->Leave();
  Frames();
  EXPECT_EQ(b.heard.Take(), (Log{"left"}));
  EXPECT_FALSE(b->inRoom());
  // Members 1 and 3 remain active, so the role goes to 1, the lowest number. It had not gone back
  // to 1 merely because that member returned.
  EXPECT_EQ(c.heard.Take(), (Log{"out 2", "master 1"}));
  EXPECT_EQ(c->room().members.size(), 2u);
  EXPECT_FALSE(b->Reconnect());  // left for good: nothing to rejoin
}

TEST_F(Rooms, TheLastActiveMemberDroppingEndsTheRoom) {
  auto& a = Add("Ann|1");
  a->Create(Table("ClassicTwoPlayer500"));
  Frames();
  // Copied before the drop, so the check does not depend on what room() holds afterwards.
  std::string id = a->room().id;
  a->Drop();
  Frames();
  // With nobody active left there is no one to keep the seat for: the room goes at once, and the
  // rejoin is refused in the call itself.
  EXPECT_FALSE(service->HasRoom(id));
  EXPECT_FALSE(a->Reconnect());
}

TEST_F(Rooms, OnlyTheMasterChangesPropertiesAndEveryoneIsTold) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  Pair(a, b);
  // True means only that the request went out. The refusal comes later as a notice, to the asking
  // device alone.
  EXPECT_TRUE(b->SetProperties({{"x", 1}}));
  Frames();
  EXPECT_EQ(b.heard.Take(), (Log{"refused only the master changes properties"}));
  EXPECT_TRUE(a.heard.Take().empty());
  EXPECT_TRUE(a->SetProperties({{"x", 1}, {"bt", RoomValue()}}, false, false));
  Frames();
  // Unlike events, a property change is told to the device that made it as well.
  EXPECT_EQ(a.heard.Take(), (Log{"prop bt=nil x=1"}));
  EXPECT_EQ(b.heard.Take(), (Log{"prop bt=nil x=1"}));
  // Setting an empty value erases the key instead of storing an empty entry, so readers can test
  // for it with count.
  EXPECT_EQ(b->room().props.count("bt"), 0u);
  EXPECT_EQ(b->room().props.at("x").Int(), 1);
  EXPECT_FALSE(b->room().open);
  EXPECT_FALSE(b->room().visible);
}

TEST_F(Rooms, PrivateTablesByIdAndTheirFailures) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  auto& c = Add("Cid|3");
  CreateOptions o = Table("ClassicTwoPlayer500");
  o.roomId = "12345678";
  o.visible = false;
  o.lobbyKeys = {"pc"};
  a->Create(o);
  Frames();
  EXPECT_EQ(a->room().id, "12345678");
  c->JoinRandom("ClassicTwoPlayer500");  // not visible: no random join
  Frames();
  EXPECT_EQ(c.heard.Take(), (Log{"random failed 4211"}));
  b->JoinById("12345678");
  Frames();
  EXPECT_EQ(b.heard.Take(), (Log{"joined", "players 0"}));
  c->JoinById("12345678");  // full
  c->JoinById("87654321");  // none
  Frames();
  // A full room and a missing one give the same code, so the caller cannot tell them apart.
  EXPECT_EQ(c.heard.Take(), (Log{"join failed 4212", "join failed 4212"}));
  struct Bad {
    std::string id;
    const char* why;
  };
  // One id in use by a's room, one of seven digits, and one of the right length with a letter in
  // it.
  for (const Bad& bad : {Bad{"12345678", "room id taken"}, Bad{"1234567", "roomId must be 8 digits"},
                         Bad{"1234567a", "roomId must be 8 digits"}}) {
    CreateOptions x = o;
    x.roomId = bad.id;
    c->Create(x);
    Frames();
    EXPECT_EQ(c.heard.Take(), (Log{std::string("create failed 4213 ") + bad.why}));
  }
}

TEST_F(Rooms, LobbyListsVisibleRoomsWithTheirLobbyKeysThenChanges) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  auto& watcher = Add("Wes|9");
  a->Create(Table("ClassicTwoPlayer500"));
  Frames();
  watcher->JoinLobby();
  Frames();
  EXPECT_EQ(watcher.heard.Take(), (Log{"lobby", "list 1"}));
  ASSERT_TRUE(watcher->inLobby());
  // The reference points into the client's list, so it is read before the next frame; later checks
  // look the room up again.
  const RoomListing& l = watcher->rooms().at(a->room().id);
  EXPECT_EQ(l.players, 1);
  EXPECT_EQ(l.maxPlayers, 2);
  EXPECT_TRUE(l.open);
  EXPECT_EQ(l.props, (RoomProps{{"m", "ClassicTwoPlayer500"}, {"c", "Classic/TwoPlayer/500"}}));  // "bt" is not a lobby key
  b->JoinRandom("ClassicTwoPlayer500");
  Frames();
  // The line gives the size of the whole list, so a change in one room's player count still reads
  // "list 1".
  EXPECT_EQ(watcher.heard.Take(), (Log{"list 1"}));
  EXPECT_EQ(watcher->rooms().at(a->room().id).players, 2);
  EXPECT_FALSE(watcher->rooms().at(a->room().id).open);  // full
  a->SetProperties({}, false, false);  // closed: gone from the list
  Frames();
  EXPECT_EQ(watcher.heard.Take(), (Log{"list 0"}));
  EXPECT_TRUE(watcher->rooms().empty());
  watcher->LeaveLobby();
  Frames();
  EXPECT_EQ(watcher.heard.Take(), (Log{"left lobby"}));
}

TEST_F(Rooms, PlayersCountCountsConnectedClients) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  a->Connect();
  b->Connect();
  Frames();
  // Each device hears the count as it stood when its own connect was handled: 1 for the first, 2
  // for the second, although both asked before the frame.
  EXPECT_EQ(a.heard.Take(), (Log{"connected", "players 1"}));
  EXPECT_EQ(b.heard.Take(), (Log{"connected", "players 2"}));
  // Destroys Ann's device, so a must not be used from here on. Only the pointers shift in the
  // vector, so b stays valid, and the count falls from 2 to 1.
  devices.erase(devices.begin());
  b->RequestPlayersCount();
  Frames();
  EXPECT_EQ(b->playersCount(), 1);
}

TEST_F(Rooms, AServiceThatIsDownFailsEveryJoinWithCodeZero) {
  auto& a = Add("Ann|1");
  service->SetDown(true);
  a->Connect();
  a->JoinRandom("x");
  a->Create(Table("x"));
  a->JoinById("12345678");
  Frames();
  // Each request gets its own failure, in the order of the calls. None is kept for later: once the
  // service is up, only the new random join answers.
  EXPECT_EQ(a.heard.Take(), (Log{"disconnected 0", "random failed 0", "create failed 0 the room service cannot be reached",
                                 "join failed 0"}));
  service->SetDown(false);
  a->JoinRandom("x");
  Frames();
  EXPECT_EQ(a.heard.Take(), (Log{"random failed 4211"}));
}

TEST_F(Rooms, AListenerRemovedDuringADeliveryIsNotToldAgain) {
  auto& a = Add("Ann|1");
  struct Remover : RoomListener {
    RoomClient* c = nullptr;
    RoomListener* other = nullptr;
    void OnJoinRandomFailed(int, const std::string&) override { c->RemoveListener(other); }
  } remover;
  Recorder second;
  remover.c = a.client.get();
  remover.other = &second;
  a->RemoveListener(&a.heard);
  // The remover is added ahead of the second listener, so the removal happens while the second has
  // yet to be told of the same notice.
  a->AddListener(&remover);
  a->AddListener(&second);
  a->JoinRandom("x");
  Frames();
  EXPECT_TRUE(second.log.empty());
}

TEST_F(Rooms, ADestroyedClientIsADroppedMember) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  Pair(a, b);
  // No Leave was called, so the service treats the end of the client as a lost connection and
  // keeps seat 2. The master is member 1, so no change of master follows.
  devices.erase(devices.begin() + 1);
  Frames();
  EXPECT_EQ(a.heard.Take(), (Log{"out 2 inactive"}));
}

TEST_F(Rooms, EachEngineHasItsOwnCurrentClient) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  {
    // Makes this engine the current one for the scope, which is how the static lookup finds the
    // client belonging to it.
    Engine::Use u(*a.engine);
    EXPECT_EQ(RoomClient::CurrentOrNull(), a.client.get());
  }
  {
    Engine::Use u(*b.engine);
    EXPECT_EQ(&RoomClient::Current(), b.client.get());
    // Ending the client also clears the engine's entry for it. The device's own destructor later
    // resets an empty pointer, which does nothing.
    b.client.reset();
    EXPECT_EQ(RoomClient::CurrentOrNull(), nullptr);
  }
}

}  // namespace

namespace {

// One device losing its internet route: its room connection drops (the seat is kept, the
// others see it inactive), everything it tries fails as unreachable, the other device is
// untouched, and with the route back it takes its seat again.
TEST_F(Rooms, ADeviceWithoutNetworkDropsFailsEverythingAndRejoinsWhenItIsBack) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  Pair(a, b);
  a.engine->device().SetReachable(false);
  Frames();
  EXPECT_EQ(a.heard.Take(), (Log{"disconnected 1006"}));
  EXPECT_EQ(b.heard.Take(), (Log{"out 1 inactive", "master 2"}));
  EXPECT_FALSE(a->RaiseEvent(1, RoomValue(3)));
  // Without a route this client refuses a send or a rejoin in the call itself, while Connect and
  // JoinRandom report through a notice with code 0.
  EXPECT_FALSE(a->Reconnect());
  a->Connect();
  a->JoinRandom("ClassicTwoPlayer500");
  Frames();
  EXPECT_EQ(a.heard.Take(), (Log{"disconnected 0", "random failed 0"}));
  // Sent unbuffered while a is away, so it must not turn up among a's notices after the rejoin.
  b->RemoteCall("SynClock", {RoomValue(5)}, false);  // the other device's room still works
  Frames();
  EXPECT_TRUE(b->inRoom());
  a.engine->device().SetReachable(true);
  ASSERT_TRUE(a->Reconnect());
  Frames();
  EXPECT_EQ(a.heard.Take(), (Log{"joined", "players 0"}));
  EXPECT_EQ(a->room().me, 1);
  EXPECT_EQ(b.heard.Take(), (Log{"in 1 Ann|1"}));
}

}  // namespace

namespace {

// The connection as a whole: never asked, on its way, up, lost after being up; a first connect
// that fails is not a loss, a drop or a lost route is, and a rejoin is on its way until the room
// arrives.
TEST_F(Rooms, TheConnectionStateFollowsConnectDropRouteAndRejoin) {
  auto& a = Add("Ann|1");
  auto& b = Add("Bob|2");
  EXPECT_EQ(a->connection(), RoomConnection::Idle);
  a->Disconnect();
  EXPECT_EQ(a->connection(), RoomConnection::Idle);
  service->SetDown(true);
  a->Connect();
  // The state changes inside the call; only the outcome waits for a frame.
  EXPECT_EQ(a->connection(), RoomConnection::Connecting);
  Frames();
  // Nothing had been up yet, so the failed attempt goes back to Idle and not to Disconnected.
  EXPECT_EQ(a->connection(), RoomConnection::Idle);
  service->SetDown(false);
  a->Connect();
  Frames();
  EXPECT_EQ(a->connection(), RoomConnection::Connected);
  Pair(a, b);
  // b never called Connect: being in a room is enough to count as connected.
  EXPECT_EQ(b->connection(), RoomConnection::Connected);
  b->Drop();
  Frames();
  EXPECT_EQ(b->connection(), RoomConnection::Disconnected);
  ASSERT_TRUE(b->Reconnect());
  EXPECT_EQ(b->connection(), RoomConnection::Connecting);
  Frames();
  EXPECT_EQ(b->connection(), RoomConnection::Connected);
  b.engine->device().SetReachable(false);
  // The state follows the route at once, a frame before the listener hears of it.
  EXPECT_EQ(b->connection(), RoomConnection::Disconnected);
  Frames();
  // Only the last line is checked, because the log also holds the earlier drop and the rejoin.
  EXPECT_EQ(b.heard.Take().back(), "disconnected 1006");
  // Once connected, a connect that fails is a loss.
  service->SetDown(true);
  a->Leave();
  Frames();
  // Leaving a room is not a loss, and a service that is down goes unnoticed until something is
  // asked of it.
  EXPECT_EQ(a->connection(), RoomConnection::Connected);
  a->Connect();
  Frames();
  EXPECT_EQ(a->connection(), RoomConnection::Disconnected);
}

}  // namespace
