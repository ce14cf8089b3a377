// Private tables end to end: korvala-server (table checks on), the room service on Node, and one
// headless client per device. The host opens a private two-seat table at fee 500 from the table
// list and gets its code; a guest types the code and joins; a wrong code shows the code dialog's
// failure; the full room refuses one more guest with the matching screen's failure window; the
// host starts, both play to the end, and the winner is paid. And: the host leaving while the guest
// waits shows "Room closed" on the guest's screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Client.h"
#include "MatchLook.h"
#include "ServerProcess.h"
#include "ServerTools.h"

using nlohmann::json;

namespace {

using e2e::Clock;
using e2e::Seconds;

constexpr int kFee = 500, kStart = 1000, kTwoSeatPrize = 900;  // commission 10, sign-up bonus 1000

const std::string kCard = "MenuScene/MatchPlayers/MatchPlayersCard/";

struct Device : e2e::Driven {
  std::string id, name;
};

bool Over(const json& st) { return st.is_object() && st.value("over", false); }

class PrivateRoom : public ::testing::Test {
 public:
  ServerProcess server;
  std::unique_ptr<e2e::RoomsProcess> rooms;
  std::vector<std::unique_ptr<Device>> devices;

  void SetUp() override {
    if (!e2e::RoomsProcess::Available()) GTEST_SKIP() << "node or the room service's packages are missing";
    rooms = std::make_unique<e2e::RoomsProcess>();
  }
  void TearDown() override {
    if (HasFailure())
      for (auto& d : devices)
        if (d->c) std::cerr << d->name << " log:\n" << d->c->Send("log 200").dump(1) << "\n";
  }

  // A signed-in player in the menu, connected to the room service.
  Device& Add(const std::string& name, int seed) {
    static int n = 0;
    auto d = std::make_unique<Device>();
    d->name = name;
    d->id = e2e::RegisterPlayer(server, name,
                                "private-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "@example.com");
    EXPECT_FALSE(d->id.empty());
    d->c = std::make_unique<e2e::Client>(std::vector<std::string>{"--seed", std::to_string(seed), "--set",
                                                                  "baseURL=" + server.baseUrl(), "--set",
                                                                  "roomServiceURL=" + rooms->url()});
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
  void Step(double gameSeconds) {
    All("advance " + std::to_string(gameSeconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  bool UntilReal(double limit, const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done()) {
      if (Seconds(start) > limit) return false;
      All("wait 0.1");
    }
    return true;
  }

  static int Balance(ServerProcess& s, const Device& d) {
    auto j = e2e::PlayerDetails(s, d.id);
    try {
      return std::stoi(j["playerdata"]["totalcoin"].get<std::string>());
    } catch (...) {
      return -1;
    }
  }

  // The host opens a private two-seat table at the first fee of the list (500) in `mode`;
  // answers the code its matching screen shows.
  std::string Open(Device& host, const std::string& mode) {
    EXPECT_TRUE(host.Ok("toggle " + mode + " on"));
    EXPECT_TRUE(host.Ok("tap PrivateRoom"));
    EXPECT_EQ(host.Text("MenuScene/TablesPanel/TablesPanelCard/TablesList/TableRow0/Fee"), "Entry 500");
    EXPECT_TRUE(host.Ok("tap TableRow0"));
    std::string code;
    UntilReal(15, [&] {
      code = host.Text(kCard + "RoomIDObject/RoomIDText");
      return code.size() == 8 && code.find_first_not_of("0123456789") == std::string::npos;
    });
    EXPECT_TRUE(host.Active(kCard + "RoomIDObject"));
    EXPECT_TRUE(host.Logged("Private room name: " + code));
    return code;
  }

  // A guest types `code` into the private tables' code dialog and taps join.
  void TypeCode(Device& d, const std::string& code) {
    ASSERT_TRUE(d.Ok("tap PrivateRoom"));
    ASSERT_TRUE(d.Ok("tap JoinWithCode"));
    ASSERT_TRUE(d.Active("PrivateCodeWindow"));
    ASSERT_FALSE(d.Interactable("PrivateCodeJoin"));
    ASSERT_TRUE(d.Ok("type PrivateCodeInput " + code));
    ASSERT_TRUE(d.Ok("tap PrivateCodeJoin"));
  }

  // Taps through the match on the given devices (each rolls and moves on its own turn) until every
  // one shows the end or `limit` seconds of real time passed.
  bool PlayToTheEnd(std::vector<Device*> players, double limit) {
    const auto start = Clock::now();
    while (Seconds(start) < limit) {
      Step(0.2);
      bool allOver = true;
      for (Device* p : players) {
        json st = p->State();
        if (!st.is_object() || !st.contains("seats")) {
          allOver = false;
          continue;
        }
        if (Over(st)) continue;
        allOver = false;
        if (st["current"] != st["local"]) continue;
        const int slot = st["seats"][st["current"].get<size_t>()]["slot"];
        if (!p->Ok("tap Dice" + std::to_string(slot))) continue;
        Step(0.6);
        const json pawns = p->c->Send("dump Pawns");
        for (auto& pw : pawns["object"]["children"])
          if (pw.value("active", false) && pw.value("interactable", false))
            if (p->Ok("tap " + pw["name"].get<std::string>())) break;
      }
      if (allOver) return true;
    }
    return false;
  }
};

TEST_F(PrivateRoom, AGuestJoinsByCodeTheHostStartsAndTheWinnerIsPaidWhileWrongCodesAndAFullRoomAreRefused) {
  auto& host = Add("Hosta", 201);
  auto& guest = Add("Guesto", 202);
  auto& wrong = Add("Wrongo", 203);
  auto& late = Add("Latey", 204);
  const std::string code = Open(host, "ModeQuick");
  ASSERT_EQ(code.size(), 8u);
  EXPECT_FALSE(host.Interactable(kCard + "StartPrivate"));
  All("wait 0.5");  // the room reaches every lobby listing

  // A code no room has: the code dialog's failure, and no matching screen.
  std::string other = code;
  other[0] = other[0] == '9' ? '0' : char(other[0] + 1);
  ASSERT_NO_FATAL_FAILURE(TypeCode(wrong, other));
  EXPECT_TRUE(wrong.Active("PrivateCodeFailed"));
  EXPECT_FALSE(wrong.Active("MenuScene/MatchPlayers"));

  ASSERT_NO_FATAL_FAILURE(TypeCode(guest, code));
  EXPECT_TRUE(guest.Active("MenuScene/MatchPlayers"));
  const std::string seat0 = kCard + "Seat0/SeatName";
  ASSERT_TRUE(UntilReal(15, [&] { return host.Text(seat0) == guest.name && guest.Text(seat0) == host.name; }))
      << host.Text(seat0) << " / " << guest.Text(seat0);
  EXPECT_TRUE(guest.Logged("Joined by id!"));
  EXPECT_TRUE(host.Interactable(kCard + "StartPrivate"));
  EXPECT_FALSE(guest.Active(kCard + "StartPrivate"));

  // The two-seat room is full: one more guest gets the matching screen's failure window.
  All("wait 0.5");
  ASSERT_NO_FATAL_FAILURE(TypeCode(late, code));
  ASSERT_TRUE(UntilReal(10, [&] { return late.Active(kCard + "MatchFailed"); })) << "no failure window";
  EXPECT_TRUE(late.Logged("Failed to join room"));
  wrong.c.reset();
  late.c.reset();

  // Nobody starts by itself and no computer player comes, past the public tables' 30-s wait.
  Step(35);
  EXPECT_EQ(host.Scene(), "MenuScene");
  ASSERT_TRUE(host.Ok("tap StartPrivate"));
  ASSERT_TRUE(UntilReal(15, [&] { return host.Scene() == "GameScene" && guest.Scene() == "GameScene"; }))
      << "no game screen";
  json sh, sg;
  ASSERT_TRUE(UntilReal(30, [&] {
    sh = host.State();
    sg = guest.State();
    return sh.is_object() && sg.is_object() && sh.value("started", false) && sg.value("started", false) &&
           e2e::PawnsById(sh).size() == 2 && e2e::PawnsById(sh) == e2e::PawnsById(sg);
  })) << "no common match: " << sh.dump() << "\n" << sg.dump();
  for (auto& s : sh["seats"]) EXPECT_FALSE(s["isBot"].get<bool>()) << sh.dump();

  ASSERT_TRUE(PlayToTheEnd({&host, &guest}, 240)) << host.State().dump() << "\n" << guest.State().dump();
  sh = host.State();
  sg = guest.State();
  ASSERT_FALSE(sh["finishOrder"].empty()) << sh.dump();
  const std::string first = sh["finishOrder"][0];
  EXPECT_EQ(sg["finishOrder"][0], first);
  All("wait 2");  // the win report's reply
  for (Device* d : {&host, &guest})
    EXPECT_EQ(Balance(server, *d), kStart - kFee + (first == d->id ? kTwoSeatPrize : 0)) << d->name << " first " << first;
}

TEST_F(PrivateRoom, TheHostLeavingDuringTheWaitShowsRoomClosedOnTheGuestsScreen) {
  auto& host = Add("Hostb", 211);
  auto& guest = Add("Guestb", 212);
  const std::string code = Open(host, "ModeClassic");
  ASSERT_EQ(code.size(), 8u);
  All("wait 0.5");
  ASSERT_NO_FATAL_FAILURE(TypeCode(guest, code));
  const std::string seat0 = kCard + "Seat0/SeatName";
  ASSERT_TRUE(UntilReal(15, [&] { return guest.Text(seat0) == host.name; }));
  ASSERT_TRUE(host.Ok("tap BackMatch"));
  ASSERT_TRUE(UntilReal(10, [&] { return guest.Active(kCard + "MatchFailed"); })) << "no failure window";
  EXPECT_EQ(guest.Text(kCard + "MatchFailed/MatchFailedText"), "Room closed");
  Step(5);
  EXPECT_EQ(guest.Scene(), "MenuScene");
  EXPECT_EQ(Balance(server, guest), kStart);  // nothing was charged
}

}  // namespace
