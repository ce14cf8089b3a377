// Online tables end to end: korvala-server, the room service on Node and real client processes
// driven by automation. Two signed-in players choose the same table and meet, both are charged,
// and they play the match to its end by taps, the positions equal on both devices after every
// move; a player alone gets a computer player after the waiting time; a third arrival restarts the
// wait; cancel leaves only a player who is alone; the table rows count each open room once; and a
// room service that goes away during matchmaking shows a clear message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "Client.h"
#include "MatchLook.h"
#include "ServerProcess.h"
#include "ServerTools.h"

using nlohmann::json;

namespace {

using e2e::Clock;
using e2e::CurrentId;
using e2e::PawnsById;
using e2e::Rolling;
using e2e::Seconds;

struct Player : e2e::Driven {
  std::string id, name;
};

class OnlineTables : public ::testing::Test {
 protected:
  ServerProcess server;
  std::unique_ptr<e2e::RoomsProcess> rooms;
  std::vector<std::unique_ptr<Player>> players;

  void SetUp() override {
    if (!e2e::RoomsProcess::Available()) GTEST_SKIP() << "node or the room service's packages are missing";
    rooms = std::make_unique<e2e::RoomsProcess>();
  }

  Player& Add(const std::string& name, int seed) {
    static int n = 0;
    auto p = std::make_unique<Player>();
    p->name = name;
    p->id = e2e::RegisterPlayer(server, name,
                                "rooms-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "@example.com");
    EXPECT_FALSE(p->id.empty());
    p->c = std::make_unique<e2e::Client>(std::vector<std::string>{
        "--seed", std::to_string(seed), "--set", "baseURL=" + server.baseUrl(), "--set", "roomServiceURL=" + rooms->url()});
    EXPECT_TRUE(p->EnterMenu(p->id, name));
    players.push_back(std::move(p));
    return *players.back();
  }

  // Real time on every device at once, so that each hears the others while the others act.
  void WaitAll(double seconds) {
    std::vector<std::thread> t;
    for (auto& p : players) {
      Player* q = p.get();
      t.emplace_back([q, seconds] { q->c->Send("wait " + std::to_string(seconds)); });
    }
    for (auto& th : t) th.join();
  }

  static void ChooseClassicTwoSeats500(Player& p) {
    ASSERT_TRUE(p.Ok("toggle ModeClassic on"));
    ASSERT_TRUE(p.Ok("tap TwoPlayerOnline"));
    ASSERT_EQ(p.Text("MenuScene/TablesPanel/TablesPanelCard/TablesList/TableRow0/Fee"), "Entry 500");
    ASSERT_TRUE(p.Ok("tap TableRow0"));
  }
  static void ChooseClassicFourSeats500(Player& p) {
    ASSERT_TRUE(p.Ok("toggle ModeClassic on"));
    ASSERT_TRUE(p.Ok("tap FourPlayerOnline"));
    ASSERT_EQ(p.Text("MenuScene/TablesPanel/TablesPanelCard/TablesList/TableRow0/Fee"), "Entry 500");
    ASSERT_TRUE(p.Ok("tap TableRow0"));
  }

  static std::string Seat(int i) { return "MenuScene/MatchPlayers/MatchPlayersCard/Seat" + std::to_string(i) + "/SeatName"; }
  static std::string RoomCount(int row) {
    return "MenuScene/TablesPanel/TablesPanelCard/TablesList/TableRow" + std::to_string(row) + "/RoomExistCount";
  }
  // How many of the device's last log lines contain `text`.
  static int Logged(Player& p, const std::string& text) {
    int n = 0;
    const json answer = p.c->Send("log 400");
    for (auto& l : answer["lines"])
      if (l.is_string() && l.get<std::string>().find(text) != std::string::npos) ++n;
    return n;
  }
  // Real time on every device in steps of 0.2 s until `done` holds or `limit` seconds passed.
  bool Until(double limit, const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done()) {
      if (Seconds(start) > limit) return false;
      WaitAll(0.2);
    }
    return true;
  }
  // Cancel on the matching screen: the cancel is the device's own 3-second call, so only its
  // clock needs to move.
  static void Cancel(Player& p) {
    ASSERT_TRUE(p.Ok("tap CancelMatch"));
    ASSERT_TRUE(p.Ok("advance 3.2"));
  }

  struct Played {
    int moves = 0, compared = 0;
    std::set<std::string> seatsThatMoved;  // ids of seats whose pawns changed between two quiet looks
  };
  // Plays by taps on both devices for at most `limit` seconds or until both show the end; every
  // time both are quiet with the same seat to play, their positions must be equal.
  Played PlayAndCompare(Player& a, Player& b, double limit, json& sa, json& sb) {
    Played out;
    const auto playStart = Clock::now();
    json last;
    while (Seconds(playStart) < limit) {
      WaitAll(0.15);
      sa = a.State();
      sb = b.State();
      if (sa.is_null() || sb.is_null()) continue;
      if (sa["over"].get<bool>() && sb["over"].get<bool>()) break;
      if (!Rolling(sa) && !Rolling(sb) && CurrentId(sa) == CurrentId(sb) && PawnsById(sa) != PawnsById(last)) {
        if (PawnsById(sa) != PawnsById(sb)) {
          WaitAll(1);  // a move may still be on its way: look again once it landed
          sa = a.State();
          sb = b.State();
          EXPECT_EQ(PawnsById(sa), PawnsById(sb)) << "positions differ after " << out.moves << " moves";
          if (PawnsById(sa) != PawnsById(sb)) return out;
        }
        auto before = PawnsById(last), now = PawnsById(sa);
        for (auto& [id, pawns] : now)
          if (before.count(id) && before[id] != pawns) out.seatsThatMoved.insert(id);
        ++out.compared;
        last = sa;
      }
      for (Player* p : {&a, &b}) {
        const json& st = p == &a ? sa : sb;
        if (st["over"].get<bool>() || st["current"] != st["local"]) continue;
        const int slot = st["seats"][st["current"].get<size_t>()]["slot"];
        if (p->Ok("tap Dice" + std::to_string(slot))) {
          p->c->Send("wait 0.6");
          auto pawns = p->c->Send("dump Pawns")["object"]["children"];
          for (auto& pw : pawns)
            if (pw.value("active", false) && pw.value("interactable", false))
              if (p->Ok("tap " + pw["name"].get<std::string>())) break;
          ++out.moves;
        }
      }
    }
    return out;
  }
};

TEST_F(OnlineTables, TwoPlayersMeetAtClassicTwoSeats500AndPlayItToTheEnd) {
  auto& a = Add("Alpha", 3);
  auto& b = Add("Bravo", 4);
  ChooseClassicTwoSeats500(a);
  WaitAll(1);
  ChooseClassicTwoSeats500(b);

  // Both see each other on the matching screen.
  const auto start = Clock::now();
  while (Seconds(start) < 10 && (a.Text("MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName") != "Bravo" ||
                                 b.Text("MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName") != "Alpha"))
    WaitAll(0.2);
  EXPECT_EQ(a.Text("MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName"), "Bravo");
  EXPECT_EQ(b.Text("MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName"), "Alpha");
  EXPECT_EQ(a.Text("MenuScene/MatchPlayers/MatchPlayersCard/MyName"), "Alpha");

  // Both load the game screen, within a second of each other.
  double aAt = -1, bAt = -1;
  while (Seconds(start) < 20 && (aAt < 0 || bAt < 0)) {
    WaitAll(0.1);
    if (aAt < 0 && a.Scene() == "GameScene") aAt = Seconds(start);
    if (bAt < 0 && b.Scene() == "GameScene") bAt = Seconds(start);
  }
  ASSERT_GT(aAt, 0);
  ASSERT_GT(bAt, 0);
  EXPECT_LT(std::abs(aAt - bAt), 1.0);

  // The same seats and first player on both.
  json sa, sb;
  while (Seconds(start) < 30) {
    WaitAll(0.2);
    sa = a.State();
    sb = b.State();
    if (!sa.is_null() && !sb.is_null() && sa.value("started", false) && sb.value("started", false)) break;
  }
  ASSERT_FALSE(sa.is_null());
  ASSERT_FALSE(sb.is_null());
  EXPECT_EQ(PawnsById(sa).size(), 2u);
  EXPECT_EQ(PawnsById(sa), PawnsById(sb));
  EXPECT_EQ(CurrentId(sa), CurrentId(sb));
  EXPECT_EQ(sa["kind"], sb["kind"]);

  // Both were charged the fee (sign-up bonus 1000).
  WaitAll(1);
  EXPECT_EQ(e2e::PlayerDetails(server, a.id)["playerdata"]["totalcoin"], "500");
  EXPECT_EQ(e2e::PlayerDetails(server, b.id)["playerdata"]["totalcoin"], "500");

  // The match by taps: the device whose turn it is rolls and moves; after every move both agree.
  auto played = PlayAndCompare(a, b, 600, sa, sb);
  EXPECT_GT(played.moves, 0);
  EXPECT_GT(played.compared, 0);
  ASSERT_TRUE(sa["over"].get<bool>()) << "the match did not end";
  ASSERT_TRUE(sb["over"].get<bool>());
  EXPECT_EQ(sa["finishOrder"], sb["finishOrder"]);
  EXPECT_EQ(PawnsById(sa), PawnsById(sb));
  WaitAll(2);
  const std::string winner = sa["finishOrder"][0];
  const auto& w = winner == a.id ? a : b;
  const auto& l = winner == a.id ? b : a;
  // Two seats, fee 500, commission 10: the prize is 900.
  EXPECT_EQ(e2e::PlayerDetails(server, w.id)["playerdata"]["totalcoin"], "1400");
  EXPECT_EQ(e2e::PlayerDetails(server, l.id)["playerdata"]["totalcoin"], "500");
}

TEST_F(OnlineTables, TwoPeopleAtAFourSeatTableGetTwoComputerPlayersWhoseMovesBothSee) {
  auto& a = Add("Alpha", 7);
  auto& b = Add("Bravo", 8);
  for (Player* p : {&a, &b}) {
    ASSERT_TRUE(p->Ok("toggle ModeClassic on"));
    ASSERT_TRUE(p->Ok("tap FourPlayerOnline"));
    ASSERT_TRUE(p->Ok("tap TableRow0"));
    WaitAll(0.5);
  }
  const auto start = Clock::now();
  json sa, sb;
  while (Seconds(start) < 60) {
    WaitAll(0.25);
    sa = a.State();
    sb = b.State();
    if (!sa.is_null() && !sb.is_null() && sa.value("started", false) && sb.value("started", false)) break;
  }
  ASSERT_FALSE(sa.is_null()) << "no match on the first device";
  ASSERT_FALSE(sb.is_null()) << "no match on the second device";
  ASSERT_EQ(sa["seats"].size(), 4u);
  std::vector<std::string> bots;
  for (auto& s : sa["seats"])
    if (s["isBot"].get<bool>()) bots.push_back(s["id"]);
  EXPECT_EQ(bots.size(), 2u);
  EXPECT_EQ(PawnsById(sa), PawnsById(sb));
  // A bounded stretch of the match: the computer seats move, and both devices see the same.
  auto played = PlayAndCompare(a, b, 90, sa, sb);
  EXPECT_GT(played.compared, 0);
  bool aBotMoved = false;
  for (auto& id : bots) aBotMoved = aBotMoved || played.seatsThatMoved.count(id) > 0;
  EXPECT_TRUE(aBotMoved) << "no computer move seen in " << played.compared << " looks";
}

TEST_F(OnlineTables, AlonePlayerGetsAComputerPlayerAfterTheWait) {
  auto& a = Add("Alpha", 5);
  ChooseClassicTwoSeats500(a);
  const auto start = Clock::now();
  double botAt = -1, gameAt = -1;
  while (Seconds(start) < 50 && gameAt < 0) {
    WaitAll(0.25);
    if (botAt < 0 && !a.Text("MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName").empty()) botAt = Seconds(start);
    if (gameAt < 0 && a.Scene() == "GameScene") gameAt = Seconds(start);
  }
  ASSERT_GT(botAt, 0) << "no computer player arrived";
  ASSERT_GT(gameAt, 0);
  EXPECT_GE(botAt, 33.0 - 0.5);
  EXPECT_LE(botAt, 34.9 + 1.0);
  // The match starts 3 s after the seat is filled. The looks are a quarter second apart and the
  // game screen has to be built before it is seen, which on a loaded machine takes a while more.
  EXPECT_GE(gameAt - botAt, 3.0 - 0.8);
  EXPECT_LE(gameAt - botAt, 3.0 + 2.0);
}

TEST_F(OnlineTables, AStoppedRoomServiceGivesAClearMessageAndNoCrashAndTryAgainWorksOnceItIsBack) {
  auto& a = Add("Alpha", 6);
  rooms->Stop();
  ChooseClassicTwoSeats500(a);
  const auto start = Clock::now();
  while (Seconds(start) < 20 && !a.Active("MenuScene/MatchPlayers/MatchPlayersCard/MatchFailed")) WaitAll(0.25);
  EXPECT_TRUE(a.Active("MenuScene/MatchPlayers/MatchPlayersCard/MatchFailed")) << a.c->Send("log 60").dump();
  EXPECT_NE(a.Text("MenuScene/MatchPlayers/MatchPlayersCard/MatchFailed/MatchFailedText").find("Cannot reach"), std::string::npos);
  EXPECT_EQ(a.Scene(), "MenuScene");
  // The service is back at its address: trying again puts the player at a table.
  const int port = rooms->port();
  rooms.reset();
  rooms = std::make_unique<e2e::RoomsProcess>(port);
  ASSERT_TRUE(a.Ok("tap TryAgain"));
  const auto again = Clock::now();
  while (Seconds(again) < 45 && a.Text("MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName").empty()) WaitAll(0.25);
  EXPECT_FALSE(a.Active("MenuScene/MatchPlayers/MatchPlayersCard/MatchFailed"));
  // Nobody else comes: the computer player fills the seat, so the room was made and waited in.
  EXPECT_FALSE(a.Text("MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName").empty()) << a.c->Send("log 30").dump();
  EXPECT_EQ(a.c->Quit(), 0);
}

// The 30-second wait is the master's own call, restarted on every arrival: with the second person
// seated, 25 s of the master's clock pass; a third arrives; the computer player for the last seat
// and the start then come 30 s after the third arrival, not after the second. Only the master's
// clock matters for the wait, so it is moved with `advance`; the arrivals go through the service
// in real time.
TEST_F(OnlineTables, AThirdArrivalAtAFourSeatTableRestartsTheThirtySecondWait) {
  auto& a = Add("Alpha", 11);
  auto& b = Add("Bravo", 12);
  auto& c = Add("Charlie", 13);
  ChooseClassicFourSeats500(a);
  ASSERT_TRUE(Until(15, [&] { return Logged(a, "OnCreatedRoom") > 0; })) << a.c->Send("log 40").dump();
  ChooseClassicFourSeats500(b);
  ASSERT_TRUE(Until(15, [&] { return a.Text(Seat(0)) == "Bravo"; })) << a.c->Send("log 40").dump();
  ASSERT_TRUE(a.Ok("advance 25"));
  ChooseClassicFourSeats500(c);
  // The arrival is counted (and the wait restarted) in the same frame that shows the seat, so on
  // the master's clock the restart lies at most one step (0.2 s and a frame) behind this point.
  ASSERT_TRUE(Until(15, [&] { return a.Text(Seat(1)) == "Charlie"; })) << a.c->Send("log 40").dump();
  // The newcomer sees both who were there; only its own frames run meanwhile, so that the
  // master's clock stays where the restart left it.
  for (int i = 0; i < 50 && !(c.Text(Seat(0)) == "Alpha" && c.Text(Seat(1)) == "Bravo"); ++i) c.c->Send("wait 0.2");
  EXPECT_EQ(c.Text(Seat(0)), "Alpha");
  EXPECT_EQ(c.Text(Seat(1)), "Bravo");

  // Without the restart the wait would have run out 30 s after the second arrival, i.e. a few
  // seconds after the third, and the computer player would sit by now.
  ASSERT_TRUE(a.Ok("advance 29.5"));
  EXPECT_EQ(Logged(a, "Close room - add bots"), 0);
  EXPECT_EQ(a.Text(Seat(2)), "");
  EXPECT_EQ(a.Scene(), "MenuScene");
  ASSERT_TRUE(a.Ok("advance 1"));  // 30.5 s: the room closes; computer players 3 s later
  EXPECT_EQ(Logged(a, "Close room - add bots"), 1);
  ASSERT_TRUE(a.Ok("advance 4"));  // 34.5 s: the last seat's computer player comes at 35-35.9 s
  EXPECT_EQ(a.Text(Seat(2)), "");
  ASSERT_TRUE(a.Ok("advance 2"));  // 36.5 s
  EXPECT_NE(a.Text(Seat(2)), "");
  EXPECT_EQ(a.Scene(), "MenuScene");
  ASSERT_TRUE(a.Ok("advance 3.5"));  // the match starts 3 s after the last seat is taken
  EXPECT_EQ(a.Scene(), "GameScene");

  // The others follow the master's start over the service; all three see the same table.
  ASSERT_TRUE(Until(20, [&] { return b.Scene() == "GameScene" && c.Scene() == "GameScene"; }));
  json st[3];
  ASSERT_TRUE(Until(30, [&] {
    int i = 0;
    for (Player* p : {&a, &b, &c}) st[i++] = p->State();
    for (auto& s : st)
      if (s.is_null() || !s.value("started", false)) return false;
    // A device that has just started may not know every seat's player id yet (the names come
    // with the master's buffered call); wait until all three know the same seats.
    return PawnsById(st[0]) == PawnsById(st[1]) && PawnsById(st[0]) == PawnsById(st[2]);
  })) << st[0].dump() << "\n" << st[1].dump() << "\n" << st[2].dump() << "\nB " << b.c->Send("log 60").dump() << "\nC " << c.c->Send("log 60").dump();
  ASSERT_EQ(st[0]["seats"].size(), 4u);
  int bots = 0;
  for (auto& s : st[0]["seats"]) bots += s["isBot"].get<bool>() ? 1 : 0;
  EXPECT_EQ(bots, 1);
  EXPECT_EQ(PawnsById(st[0]), PawnsById(st[1]));
  EXPECT_EQ(PawnsById(st[0]), PawnsById(st[2]));
}

// Cancel while someone else is seated does nothing: after its 3 s both stay in the room, each
// still seeing the other, and the cancel control comes back.
TEST_F(OnlineTables, CancelWithAnOpponentSeatedDoesNothing) {
  auto& a = Add("Alpha", 21);
  auto& b = Add("Bravo", 22);
  ChooseClassicFourSeats500(a);
  ASSERT_TRUE(Until(15, [&] { return Logged(a, "OnCreatedRoom") > 0; })) << a.c->Send("log 40").dump();
  ChooseClassicFourSeats500(b);
  ASSERT_TRUE(Until(15, [&] { return a.Text(Seat(0)) == "Bravo" && b.Text(Seat(0)) == "Alpha"; }));
  for (Player* p : {&a, &b}) {
    Cancel(*p);
    EXPECT_EQ(Logged(*p, "Length: 1"), 1) << p->name;
  }
  WaitAll(1);  // a leave would have reached the other by now
  for (Player* p : {&a, &b}) {
    EXPECT_TRUE(p->Active("MenuScene/MatchPlayers")) << p->name;
    EXPECT_TRUE(p->Active("MenuScene/MatchPlayers/MatchPlayersCard/CancelMatch")) << p->name;
    EXPECT_EQ(Logged(*p, "OnLeftRoom called"), 0) << p->name;
    EXPECT_EQ(Logged(*p, "PLAYER DISCONNECTED"), 0) << p->name;
  }
  EXPECT_EQ(a.Text(Seat(0)), "Bravo");
  EXPECT_EQ(b.Text(Seat(0)), "Alpha");
}

// The table rows count the open rooms of their fee afresh from each lobby listing: one person
// waiting at 500 shows 1 on another device's row, and it stays 1 while further listings arrive (a
// four-seat room at the same fee made and left). Cancel while alone leaves the room: the row goes
// back to 0 and the next person at that table makes a room of its own instead of meeting it.
TEST_F(OnlineTables, TableRowsCountOpenRoomsOnceAndCancelAloneLeavesTheRoom) {
  auto& a = Add("Alpha", 31);
  auto& b = Add("Bravo", 32);
  auto& c = Add("Charlie", 33);
  ASSERT_TRUE(b.Ok("toggle ModeClassic on"));
  ASSERT_TRUE(b.Ok("tap TwoPlayerOnline"));
  EXPECT_EQ(b.Text(RoomCount(0)), "0");
  const int listingsBefore = Logged(b, "roomarray");

  ChooseClassicTwoSeats500(a);
  ASSERT_TRUE(Until(15, [&] { return b.Text(RoomCount(0)) == "1"; })) << b.c->Send("log 40").dump();
  ChooseClassicFourSeats500(c);
  ASSERT_TRUE(Until(15, [&] { return Logged(c, "OnCreatedRoom") > 0; })) << c.c->Send("log 40").dump();
  WaitAll(1);
  EXPECT_EQ(b.Text(RoomCount(0)), "1");
  Cancel(c);
  EXPECT_FALSE(c.Active("MenuScene/MatchPlayers"));
  EXPECT_EQ(Logged(c, "OnLeftRoom called"), 1);
  WaitAll(1);
  EXPECT_EQ(b.Text(RoomCount(0)), "1");
  EXPECT_GE(Logged(b, "roomarray") - listingsBefore, 3) << "fewer lobby listings than the test means to show";
  for (int row = 1; row < 6; ++row) {  // the other fees' rows, as many as the fee list has
    if (!b.Active("MenuScene/TablesPanel/TablesPanelCard/TablesList/TableRow" + std::to_string(row))) continue;
    EXPECT_EQ(b.Text(RoomCount(row)), "0") << row;
  }

  Cancel(a);
  EXPECT_EQ(Logged(a, "Length: 0"), 1);
  EXPECT_FALSE(a.Active("MenuScene/MatchPlayers"));
  EXPECT_EQ(Logged(a, "OnLeftRoom called"), 1);
  ASSERT_TRUE(Until(15, [&] { return b.Text(RoomCount(0)) == "0"; })) << "the room is still listed";
  ChooseClassicTwoSeats500(b);
  ASSERT_TRUE(Until(15, [&] { return Logged(b, "OnCreatedRoom") > 0; })) << b.c->Send("log 40").dump();
  WaitAll(1);
  EXPECT_EQ(b.Text(Seat(0)), "");
  EXPECT_EQ(Logged(a, "  New Player  "), 0);
}

}  // namespace
