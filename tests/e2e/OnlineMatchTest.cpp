// Online matches end to end under what mobile networks do to them: korvala-server, the room
// service on Node, and one headless client per device, each reaching the room service through a
// TCP proxy of the test's own that can cut and restore that device's connection.
//
// Inside a match the devices are moved in lock-step on game time: every device runs the same
// stretch of frames (`advance`), all at once, again and again. Their clocks so stay within one
// stretch of each other, as they would in real time, while the 20-second turns and the 60-second
// waits take a fraction of that in real time. Where the room service must act (matchmaking, a
// socket that drops or comes back) the loops also give it real time.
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
#include "TcpProxy.h"

using nlohmann::json;

namespace {

using e2e::Clock;
using e2e::CurrentId;
using e2e::PawnsById;
using e2e::Rolling;
using e2e::Seconds;

// One device: a signed-in player, its client process and its proxy to the room service.
struct Device : e2e::Driven {
  std::string id, name;
  std::unique_ptr<e2e::TcpProxy> proxy;

  bool alive() const { return c != nullptr; }
  // The texts of the active objects of the loaded scene that start with `prefix`.
  std::vector<std::string> ShownTexts(const std::string& prefix) {
    std::vector<std::string> out;
    std::function<void(const json&)> walk = [&](const json& o) {
      if (!o.is_object() || !o.value("active", false)) return;
      if (o.contains("text") && o["text"].is_string() && o["text"].get<std::string>().rfind(prefix, 0) == 0)
        out.push_back(o["text"]);
      if (o.contains("children"))
        for (auto& ch : o["children"]) walk(ch);
    };
    const json tree = c->Send("dump GameScene");
    walk(tree["object"]);
    return out;
  }
  // Kills the client at once, as a player who closes the app or whose phone dies.
  void Kill() { c.reset(); }
};

// The number at the end of a panel text ("Trying to reconnect59" -> 59), or -1.
int CountOf(const std::string& text) {
  size_t i = text.size();
  while (i > 0 && isdigit(static_cast<unsigned char>(text[i - 1]))) --i;
  return i == text.size() ? -1 : std::stoi(text.substr(i));
}

bool Over(const json& st) { return st.is_object() && st.value("over", false); }
const json* SeatById(const json& st, const std::string& id) {
  for (auto& s : st["seats"])
    if (s["id"] == id) return &s;
  return nullptr;
}

// Two seats, fee 500, commission 10: the prize is 900; everyone starts with the sign-up bonus 1000.
constexpr int kFee = 500, kStart = 1000, kTwoSeatPrize = 900, kFourSeatPrize = 1350;

class OnlineMatch : public ::testing::Test {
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
        if (d->alive()) std::cerr << d->name << " log:\n" << d->c->Send("log 250").dump(1) << "\n";
  }

  Device& Add(const std::string& name, int seed) {
    static int n = 0;
    auto d = std::make_unique<Device>();
    d->name = name;
    d->id = e2e::RegisterPlayer(server, name,
                                "online-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "@example.com");
    EXPECT_FALSE(d->id.empty());
    d->proxy = std::make_unique<e2e::TcpProxy>(rooms->port());
    d->c = std::make_unique<e2e::Client>(std::vector<std::string>{"--seed", std::to_string(seed), "--set",
                                                                  "baseURL=" + server.baseUrl(), "--set",
                                                                  "roomServiceURL=" + d->proxy->url()});
    EXPECT_TRUE(d->EnterMenu(d->id, name));
    devices.push_back(std::move(d));
    return *devices.back();
  }

  // The same command on every live device at once (each its own frames), back when all answered.
  void All(const std::string& cmd) {
    std::vector<std::thread> t;
    for (auto& d : devices)
      if (d->alive()) t.emplace_back([q = d.get(), cmd] { q->c->Send(cmd); });
    for (auto& th : t) th.join();
  }
  // Then a moment of real time, so that what one device sent in this stretch reaches the others
  // before their next one.
  void Step(double gameSeconds) {
    All("advance " + std::to_string(gameSeconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  void WaitAll(double realSeconds) { All("wait " + std::to_string(realSeconds)); }
  // Steps of game time until `done` or `limit` seconds of real time; each step also gives the
  // room service a moment of real time.
  bool Until(double limit, const std::function<bool()>& done, double step = 0.25) {
    const auto start = Clock::now();
    while (!done()) {
      if (Seconds(start) > limit) return false;
      Step(step);
    }
    return true;
  }
  // The same on real time (game time at its real pace), for what the room service must do first.
  bool UntilReal(double limit, const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done()) {
      if (Seconds(start) > limit) return false;
      WaitAll(0.1);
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

  // `a` makes the room (and is its master), `b` joins; both reach a started match in which each
  // knows every seat. Four seats: the master's 30-second wait for people runs out on game time and
  // two computer players fill the other seats.
  void Meet(Device& a, Device& b, const std::string& mode, bool fourSeats) {
    for (Device* d : {&a, &b}) {
      ASSERT_TRUE(d->Ok("toggle " + mode + " on"));
      ASSERT_TRUE(d->Ok(fourSeats ? "tap FourPlayerOnline" : "tap TwoPlayerOnline"));
      ASSERT_EQ(d->Text("MenuScene/TablesPanel/TablesPanelCard/TablesList/TableRow0/Fee"), "Entry 500");
      ASSERT_TRUE(d->Ok("tap TableRow0"));
      if (d == &a) {
        const auto t = Clock::now();
        while (Seconds(t) < 15 && a.Logged("OnCreatedRoom") == 0) WaitAll(0.2);
        ASSERT_GT(a.Logged("OnCreatedRoom"), 0) << "no room made";
      }
    }
    const std::string seat0 = "MenuScene/MatchPlayers/MatchPlayersCard/Seat0/SeatName";
    const auto t = Clock::now();
    while (Seconds(t) < 15 && (a.Text(seat0) != b.name || b.Text(seat0) != a.name)) WaitAll(0.2);
    ASSERT_EQ(a.Text(seat0), b.name);
    ASSERT_EQ(b.Text(seat0), a.name);
    const size_t seats = fourSeats ? 4 : 2;
    // The master's wait for more people is its own clock's; the start itself (the game screens, the
    // ready messages, the first turn) runs on real time, so that no first turn runs out meanwhile.
    if (fourSeats) {
      ASSERT_TRUE(Until(60, [&] { return a.Scene() == "GameScene" && b.Scene() == "GameScene"; }, 0.5))
          << "no game screen";
    }
    json sa, sb;
    ASSERT_TRUE(UntilReal(30, [&] {
      sa = a.State();
      sb = b.State();
      return sa.is_object() && sb.is_object() && sa.value("started", false) && sb.value("started", false) &&
             PawnsById(sa).size() == seats && PawnsById(sa) == PawnsById(sb);
    })) << "no common match: " << sa.dump() << "\n" << sb.dump();
    ASSERT_TRUE(PawnsById(sa).count(a.id) && PawnsById(sa).count(b.id));
    ASSERT_EQ(CurrentId(sa), CurrentId(sb));
  }

  struct Played {
    int moves = 0, compared = 0;
    std::set<std::string> seatsThatMoved;
  };
  // Plays by taps on the given devices (the others never act) until `stop` holds, every device
  // shows the end, or `limit` seconds of real time passed. Every time all live devices are quiet
  // with the same seat to play and the position changed, all must show the same position (and the
  // same board hash).
  Played Play(std::vector<Device*> players, double limit, const std::function<bool(const std::vector<json>&)>& stop = {},
              std::set<Device*> idle = {}) {
    Played out;
    const auto start = Clock::now();
    std::map<std::string, json> last;
    std::vector<json> st(players.size());
    // A match where nothing moves and no turn passes for 90 s of game time is stuck (every device
    // waits for another): the play stops there.
    std::string lastLook;
    int still = 0;
    while (Seconds(start) < limit) {
      Step(0.2);
      bool known = true, allOver = true;
      for (size_t i = 0; i < players.size(); ++i) {
        st[i] = players[i]->State();
        known = known && st[i].is_object();
        allOver = allOver && Over(st[i]);
      }
      if (!known) continue;
      if (stop && stop(st)) break;
      if (allOver) break;
      std::string look;
      for (auto& x : st) look += PawnsById(x).size() ? json(PawnsById(x)).dump() + x["current"].dump() : "";
      still = look == lastLook ? still + 1 : 0;
      lastLook = look;
      if (still > 450) {
        ADD_FAILURE() << "the match is stuck: no move and no turn passed for 90 s of game time\n" << Dump(st);
        return out;
      }
      bool quiet = true;
      for (auto& s : st) quiet = quiet && !Rolling(s) && !Over(s) && CurrentId(s) == CurrentId(st[0]);
      if (quiet && PawnsById(st[0]) != last) {
        // A move may still be on its way to the other devices: look again at the next moments
        // when all are quiet, until they agree; a real difference stays.
        auto quietNow = [&] {
          for (auto& s : st)
            if (!s.is_object() || Rolling(s) || Over(s) || CurrentId(s) != CurrentId(st[0])) return false;
          return true;
        };
        for (int again = 0; again < 40 && !(quietNow() && Same(st)); ++again) {
          Step(0.1);
          for (size_t i = 0; i < players.size(); ++i) st[i] = players[i]->State();
        }
        if (!quietNow()) continue;  // no quiet moment yet: compare at the next one
        if (!Same(st)) {
          ADD_FAILURE() << "positions differ after " << out.moves << " moves:\n" << Dump(st);
          return out;
        }
        for (auto& [id, pawns] : PawnsById(st[0]))
          if (last.count(id) && last[id] != pawns) out.seatsThatMoved.insert(id);
        ++out.compared;
        last = PawnsById(st[0]);
      }
      for (size_t i = 0; i < players.size(); ++i) {
        Device* p = players[i];
        if (idle.count(p) || Over(st[i]) || st[i]["current"] != st[i]["local"]) continue;
        if (p->Ok("tap Dice" + std::to_string(st[i]["seats"][st[i]["current"].get<size_t>()]["slot"].get<int>()))) {
          Step(0.6);
          const json pawns = p->c->Send("dump Pawns");
          for (auto& pw : pawns["object"]["children"])
            if (pw.value("active", false) && pw.value("interactable", false))
              if (p->Ok("tap " + pw["name"].get<std::string>())) break;
          ++out.moves;
        }
      }
    }
    return out;
  }
  static bool Same(const std::vector<json>& st) {
    for (auto& s : st) {
      if (PawnsById(s) != PawnsById(st[0])) return false;
      // The board's hash (pawns, pairs, finished pawns, capture flags). The seat to play is compared
      // apart; the count of sixes in a row is the rolling device's own business (the others only
      // replay a computer seat's or a person's rolls), so it is not part of what must agree.
      if (s.contains("boardHash") && st[0].contains("boardHash") && s["boardHash"] != st[0]["boardHash"]) return false;
    }
    return true;
  }
  static std::string Dump(const std::vector<json>& st) {
    std::string s;
    for (auto& x : st) s += x.dump() + "\n";
    return s;
  }
  // Plays until the seat to play is `who`'s own and all devices are quiet and agree.
  bool PlayUntilTurnOf(std::vector<Device*> players, Device& who, double limit) {
    bool reached = false;
    Play(players, limit, [&](const std::vector<json>& st) {
      for (auto& s : st)
        if (Rolling(s) || Over(s) || CurrentId(s) != who.id || !Same(st)) return false;
      return reached = true;
    }, {&who});
    return reached;
  }
};

// Two people and two computer players at a four-seat classic table play to the end; after every
// move all devices show the same position; whoever of the people finishes first is paid the
// prize once and the other nothing.
TEST_F(OnlineMatch, TwoPeopleAndTwoComputerSeatsPlayAFourSeatMatchToTheEndWithEqualPositions) {
  auto& a = Add("Alpha", 41);
  auto& b = Add("Bravo", 42);
  ASSERT_NO_FATAL_FAILURE(Meet(a, b, "ModeClassic", true));
  json st = a.State();
  std::vector<std::string> bots;
  for (auto& s : st["seats"])
    if (s["isBot"].get<bool>()) bots.push_back(s["id"]);
  ASSERT_EQ(bots.size(), 2u);

  auto played = Play({&a, &b}, 170);
  json sa = a.State(), sb = b.State();
  ASSERT_TRUE(Over(sa) && Over(sb)) << "the match did not end: " << played.compared << " positions compared\n"
                                    << sa.dump() << "\n" << sb.dump();
  EXPECT_GT(played.compared, 10);
  bool botMoved = false;
  for (auto& id : bots) botMoved = botMoved || played.seatsThatMoved.count(id) > 0;
  EXPECT_TRUE(botMoved);
  EXPECT_EQ(sa["finishOrder"][0], sb["finishOrder"][0]);
  EXPECT_EQ(PawnsById(sa), PawnsById(sb));

  WaitAll(2);  // the win report's reply
  const std::string first = sa["finishOrder"][0];
  for (Device* d : {&a, &b})
    EXPECT_EQ(Balance(server, *d), kStart - kFee + (first == d->id ? kFourSeatPrize : 0)) << d->name << " first " << first;
}

// One device never acts: its own ring runs out three times, each time a skip on every device; the
// third closes its seat and, with two seats, the other player wins and is paid once. Either player
// idles: a first turn begins on each device when that device has heard every other one is ready, so
// the rings of a first turn do not start together, and the idle player's passes can arrive before
// the other device's ring for it ran out; both devices must still count the same three skips.
void ThreeSkips(OnlineMatch& t, bool idleStarts) {
  auto& one = t.Add("Alpha", 51);
  auto& two = t.Add("Bravo", 52);
  ASSERT_NO_FATAL_FAILURE(t.Meet(one, two, "ModeClassic", false));
  // The idle player's own device starts its first ring a little before the other device does, so
  // its turn passes reach the other device before that device's ring for it ran out.
  Device& first = CurrentId(one.State()) == one.id ? one : two;
  Device& second = &first == &one ? two : one;
  Device& a = idleStarts ? second : first;  // plays
  Device& b = idleStarts ? first : second;  // never acts
  std::vector<json> last;
  t.Play({&a, &b}, 150, [&](const std::vector<json>& st) {
    last = st;
    return Over(st[0]) || Over(st[1]);
  }, {&b});
  ASSERT_TRUE(t.Until(20, [&] { return Over(a.State()) && Over(b.State()); })) << OnlineMatch::Dump(last);
  json sa = a.State(), sb = b.State();
  for (json* s : {&sa, &sb}) {
    EXPECT_EQ((*SeatById(*s, b.id))["skips"], 3) << s->dump();
    EXPECT_EQ((*SeatById(*s, a.id))["skips"], 0) << s->dump();
  }
  EXPECT_EQ(sa["finishOrder"][0], a.id) << sa.dump();
  EXPECT_EQ(sa["status"], "win");
  t.WaitAll(2);
  EXPECT_EQ(OnlineMatch::Balance(t.server, a), kStart - kFee + kTwoSeatPrize);
  EXPECT_EQ(OnlineMatch::Balance(t.server, b), kStart - kFee);
  // Each leaves through the finish window: one history record each, the loser's a loss.
  for (Device* d : {&a, &b}) EXPECT_TRUE(d->Ok("tap FinishLeaveButton")) << d->name;
  t.WaitAll(2);
  EXPECT_EQ(e2e::MatchHistory(t.server, a.id), std::vector<std::string>{"win|500|900|500|2"});
  EXPECT_EQ(e2e::MatchHistory(t.server, b.id), std::vector<std::string>{"loss|500|0|500|2"});
}

TEST_F(OnlineMatch, ThreeSkipsInARowCloseASeatAndWithTwoSeatsTheOtherWins) { ThreeSkips(*this, false); }
TEST_F(OnlineMatch, ThreeSkipsOfThePlayerWhoStartsCloseItsSeatOnBothDevicesAlike) { ThreeSkips(*this, true); }

// Ten seconds away: Bravo's link is cut (reset at once, as a dropped mobile link) or goes silent
// (nothing flows and nothing closes). A cut device's panel counts down from 59 and goes when it is
// back in the room; the other device waits for it meanwhile; a move made during the cut is not lost;
// and the match goes on to its end with equal positions, the winner paid once. A silent link runs
// on real time: the room service notices it by its keep-alive (a few seconds), and the client when
// the bytes flow again and find the service's end closed.
enum class Away { Cut, CutWhileTheOtherMoves, Silent };

void TenSecondsAway(OnlineMatch& t, Away how, int seed) {
  auto& a = t.Add("Alpha", seed);
  auto& b = t.Add("Bravo", seed + 1);
  ASSERT_NO_FATAL_FAILURE(t.Meet(a, b, "ModeQuick", false));
  // It begins at Alpha's turn; when Alpha is to move during the cut, with a pawn of Alpha's on the
  // board, so that any roll moves something.
  bool ready = false;
  t.Play({&a, &b}, 60, [&](const std::vector<json>& st) {
    for (auto& s : st)
      if (Rolling(s) || Over(s) || CurrentId(s) != a.id || !OnlineMatch::Same(st)) return false;
    if (how != Away::CutWhileTheOtherMoves) return ready = true;
    if (!a.Interactable("Dice0")) return false;  // rolled already: its turn is about to pass
    const auto pawns = PawnsById(st[0]);
    for (auto& p : pawns.at(a.id))
      if (p.get<int>() >= 0 && p.get<int>() < 40) return ready = true;
    return false;
  });
  ASSERT_TRUE(ready) << "no quiet turn of Alpha";
  const json before = a.State();

  if (how == Away::Silent)
    b.proxy->Silence();
  else
    b.proxy->Cut();
  std::vector<int> counts;  // the countdown on the away device, as it changed
  bool otherWaited = false, aRolled = false;
  // Ten seconds of game time on both; a silence lasts in real time until the room service has
  // dropped the silent socket (its keep-alive: two to three periods of 3 s) and a second more, at
  // most 16 s, within the client's own 20 s without a word.
  int silentAfterDrop = 0;
  for (int i = 0; how == Away::Silent ? i < 64 && silentAfterDrop < 4 : i < 40; ++i) {
    if (how == Away::Silent) {
      t.WaitAll(0.25);
      if (otherWaited) ++silentAfterDrop;
    } else {
      t.Step(0.25);
    }
    for (auto& text : b.ShownTexts("Trying to reconnect"))
      if (int n = CountOf(text); n >= 0 && (counts.empty() || counts.back() != n)) counts.push_back(n);
    otherWaited = otherWaited || !a.ShownTexts("Waiting for other player").empty();
    // Alpha plays its turn during the cut: Bravo hears none of it.
    if (how == Away::CutWhileTheOtherMoves && !aRolled && i >= 8 && i < 30 && a.Ok("tap Dice0")) {
      t.Step(0.6);
      const json pawns = a.c->Send("dump Pawns");
      for (auto& pw : pawns["object"]["children"])
        if (pw.value("active", false) && pw.value("interactable", false) && a.Ok("tap " + pw["name"].get<std::string>())) break;
      aRolled = true;
    }
  }
  if (how != Away::Silent) {
    ASSERT_FALSE(counts.empty()) << "no reconnecting panel on the cut device";
    EXPECT_EQ(counts.front(), 59);
    for (size_t i = 1; i < counts.size(); ++i) EXPECT_EQ(counts[i], counts[i - 1] - 1) << "the countdown jumped";
    EXPECT_GE(counts.back(), 48);
    EXPECT_LE(counts.back(), 51);
  }
  EXPECT_TRUE(otherWaited) << "the other device did not wait for the away one";
  const json duringCut = a.State();
  if (how == Away::CutWhileTheOtherMoves) {
    ASSERT_TRUE(aRolled);
    EXPECT_NE(PawnsById(duringCut)[a.id], PawnsById(before)[a.id]) << "Alpha's roll during the cut moved nothing";
  }
  EXPECT_FALSE(Over(duringCut));
  EXPECT_FALSE(Over(b.State()));

  b.proxy->Restore();
  ASSERT_TRUE(t.UntilReal(30, [&] {
    return b.Logged("Back in the room") > 0 && b.ShownTexts("Trying to reconnect").empty() &&
           a.ShownTexts("Waiting for other player").empty() && a.Logged("Other Player connected") > 0;
  })) << "not back, or the panels stayed";
  if (how != Away::Silent) {
    EXPECT_GE(b.Logged("Recoverd from Disconnection"), 1);
  }
  // Both agree again, a move made during the cut included, and play on to the end.
  std::vector<json> st;
  bool agree = false;
  for (int i = 0; i < 40 && !agree; ++i) {  // eight seconds of game time: no turn runs out meanwhile
    t.Step(0.2);
    st = {a.State(), b.State()};
    agree = !Rolling(st[0]) && !Rolling(st[1]) && OnlineMatch::Same(st) && CurrentId(st[0]) == CurrentId(st[1]);
  }
  ASSERT_TRUE(agree) << "positions differ after the rejoin:\n" << OnlineMatch::Dump(st);
  EXPECT_EQ(PawnsById(st[1])[a.id], PawnsById(duringCut)[a.id]) << "a move during the cut is lost on the cut device";
  EXPECT_EQ(PawnsById(st[0])[b.id], PawnsById(before)[b.id]);
  auto played = t.Play({&a, &b}, 140);
  json sa = a.State(), sb = b.State();
  ASSERT_TRUE(Over(sa) && Over(sb)) << OnlineMatch::Dump({sa, sb});
  EXPECT_GT(played.compared, 3);
  EXPECT_EQ(sa["finishOrder"][0], sb["finishOrder"][0]);
  t.WaitAll(2);
  const std::string first = sa["finishOrder"][0];
  for (Device* d : {&a, &b})
    EXPECT_EQ(OnlineMatch::Balance(t.server, *d), kStart - kFee + (first == d->id ? kTwoSeatPrize : 0)) << d->name;
}

TEST_F(OnlineMatch, ATenSecondCutCountsDownFrom59AndTheMatchGoesOnToItsEnd) { TenSecondsAway(*this, Away::Cut, 63); }
TEST_F(OnlineMatch, AMoveMadeDuringTheOthersTenSecondCutIsNotLost) {
  TenSecondsAway(*this, Away::CutWhileTheOtherMoves, 61);
}
TEST_F(OnlineMatch, ALinkThatGoesSilentIsDroppedByTheServiceAndTheMatchGoesOnAfterTheRejoin) {
  TenSecondsAway(*this, Away::Silent, 65);
}

// At a four-seat table the room's master plays the computer seats for everybody. One person's link
// cut for ten seconds, the master's or the other's: the cut device comes back into the room, the
// computer seats go on being played by exactly one device (the master role passes on when the
// master drops and is not taken back), and the match reaches its end with equal positions.
void FourSeatCut(OnlineMatch& t, bool cutTheMaster, int seed) {
  auto& a = t.Add("Alpha", seed);  // makes the room: the master
  auto& b = t.Add("Bravo", seed + 1);
  ASSERT_NO_FATAL_FAILURE(t.Meet(a, b, "ModeQuick", true));
  int changes = 0;
  std::map<std::string, json> seen;
  t.Play({&a, &b}, 60, [&](const std::vector<json>& st) {
    if (PawnsById(st[0]) != seen) {
      seen = PawnsById(st[0]);
      ++changes;
    }
    return changes >= 4 && !Rolling(st[0]) && !Rolling(st[1]) && OnlineMatch::Same(st);
  });
  ASSERT_GE(changes, 4);

  Device& away = cutTheMaster ? a : b;
  away.proxy->Cut();
  for (int i = 0; i < 40; ++i) t.Step(0.25);
  EXPECT_FALSE(away.ShownTexts("Trying to reconnect").empty()) << "the cut device shows no reconnecting panel";
  away.proxy->Restore();
  ASSERT_TRUE(t.UntilReal(30, [&] { return away.Logged("Back in the room") > 0; })) << "not back in the room";

  auto played = t.Play({&a, &b}, 170);
  json sa = a.State(), sb = b.State();
  ASSERT_TRUE(Over(sa) && Over(sb)) << OnlineMatch::Dump({sa, sb});
  EXPECT_GT(played.compared, 10);
  EXPECT_EQ(sa["finishOrder"][0], sb["finishOrder"][0]);
  EXPECT_EQ(PawnsById(sa), PawnsById(sb));
}

// Both are off for now (run them with --gtest_also_run_disabled_tests): a device that loses the
// master role still plays the computer seats beside the new master, so the boards part within two
// moves; and a device back at a four-seat table is not handed the seat whose turn it is nor the
// computer seats' moves it missed, so it drops the turn message of the one that stayed and each
// waits for the other for good.
TEST_F(OnlineMatch, DISABLED_TheMasterCutForTenSecondsAtAFourSeatTableComesBackAndTheMatchEndsWithEqualPositions) {
  FourSeatCut(*this, true, 111);
}
TEST_F(OnlineMatch, DISABLED_AnotherPersonCutForTenSecondsAtAFourSeatTableComesBackAndTheMatchEndsWithEqualPositions) {
  FourSeatCut(*this, false, 113);
}

// Away for 61 seconds, its link cut, with or without its network route: the away device records its
// own player as out, whichever seat was to play; the other device's wait runs out and its player
// wins, paid once; the one who was away gains nothing, also once it is back, and its history
// record is a loss.
void SixtyOneSecondsAway(OnlineMatch& t, bool routeLost, int seed) {
  auto& a = t.Add("Alpha", seed);
  auto& b = t.Add("Bravo", seed + 1);
  ASSERT_NO_FATAL_FAILURE(t.Meet(a, b, "ModeClassic", false));
  t.Play({&a, &b}, 20, [](const std::vector<json>& st) {
    return !Rolling(st[0]) && !Rolling(st[1]) && OnlineMatch::Same(st);
  });

  if (routeLost) {
    ASSERT_TRUE(b.Ok("network off"));
  }
  b.proxy->Cut();
  for (int i = 0; i < 61 * 4 && !(Over(a.State()) && Over(b.State())); ++i) t.Step(0.25);
  json sa = a.State(), sb = b.State();
  ASSERT_TRUE(Over(sa)) << sa.dump();
  ASSERT_TRUE(Over(sb)) << sb.dump();
  EXPECT_EQ(sa["finishOrder"][0], a.id) << sa.dump();
  EXPECT_EQ(sa["status"], "win");
  EXPECT_EQ(sb["finishOrder"][0], b.id) << sb.dump();
  EXPECT_NE(sb["status"], "win") << sb.dump();
  EXPECT_GE(b.Logged("Reconnection time is over"), 1);
  EXPECT_GE(a.Logged("Other player did not come back"), 1);
  t.WaitAll(2);
  EXPECT_EQ(OnlineMatch::Balance(t.server, a), kStart - kFee + kTwoSeatPrize);
  EXPECT_EQ(OnlineMatch::Balance(t.server, b), kStart - kFee);

  if (routeLost) {
    ASSERT_TRUE(b.Ok("network on"));
  }
  b.proxy->Restore();
  t.WaitAll(3);  // back on the network, the away device may take its seat again: nothing is paid for it
  for (Device* d : {&a, &b}) EXPECT_TRUE(d->Ok("tap FinishLeaveButton")) << d->name;
  t.WaitAll(2);
  EXPECT_EQ(OnlineMatch::Balance(t.server, a), kStart - kFee + kTwoSeatPrize);
  EXPECT_EQ(OnlineMatch::Balance(t.server, b), kStart - kFee);
  EXPECT_EQ(e2e::MatchHistory(t.server, a.id), std::vector<std::string>{"win|500|900|500|2"});
  EXPECT_EQ(e2e::MatchHistory(t.server, b.id), std::vector<std::string>{"loss|500|0|500|2"});
}

TEST_F(OnlineMatch, SixtyOneSecondsWithoutNetworkPutThatPlayerOutAndTheOtherIsPaidOnce) {
  SixtyOneSecondsAway(*this, true, 71);
}
TEST_F(OnlineMatch, ALinkCutForSixtyOneSecondsWhileTheRouteStaysPutsThatPlayerOutAndTheOtherIsPaidOnce) {
  SixtyOneSecondsAway(*this, false, 73);
}

// An opponent whose client is killed: the other device shows the wait for it, counting down, and
// after 60 seconds its player wins and is paid.
TEST_F(OnlineMatch, AnOpponentWhoClosesItsClientIsWaitedForAndAfterSixtySecondsTheOtherWins) {
  auto& a = Add("Alpha", 81);
  auto& b = Add("Bravo", 82);
  ASSERT_NO_FATAL_FAILURE(Meet(a, b, "ModeClassic", false));
  Play({&a, &b}, 20, [](const std::vector<json>& st) { return !Rolling(st[0]) && !Rolling(st[1]) && Same(st); });
  b.Kill();
  std::vector<int> counts;
  json sa;
  for (int i = 0; i < 62 * 4 && !Over(sa = a.State()); ++i) {
    Step(0.25);
    for (auto& t : a.ShownTexts("Waiting for other player"))
      if (int n = CountOf(t); n >= 0 && (counts.empty() || counts.back() != n)) counts.push_back(n);
  }
  ASSERT_FALSE(counts.empty()) << "no wait for the opponent shown";
  EXPECT_EQ(counts.front(), 59);
  EXPECT_LE(counts.back(), 1);
  ASSERT_TRUE(Over(sa)) << sa.dump();
  EXPECT_EQ(sa["finishOrder"][0], a.id);
  EXPECT_EQ(sa["status"], "win");
  WaitAll(2);
  EXPECT_EQ(Balance(server, a), kStart - kFee + kTwoSeatPrize);
  EXPECT_EQ(Balance(server, b), kStart - kFee);
}

// A person who leaves the room for good during its own turn at a four-seat table: on the other
// device its seat shows that it left and the next seat gets the turn at once, and plays.
TEST_F(OnlineMatch, APlayerWhoLeavesDuringItsOwnTurnHandsTheTurnToTheNextSeatAtOnce) {
  auto& a = Add("Alpha", 91);
  auto& b = Add("Bravo", 92);
  ASSERT_NO_FATAL_FAILURE(Meet(a, b, "ModeClassic", true));
  ASSERT_TRUE(PlayUntilTurnOf({&a, &b}, b, 60)) << "no quiet turn of Bravo";
  json sa = a.State();
  const size_t seatOfB = sa["current"];
  const std::string next = sa["seats"][(seatOfB + 1) % 4]["id"];

  ASSERT_TRUE(b.Ok("tap LeaveButton"));
  ASSERT_TRUE(b.Ok("tap LeaveDialogYes"));  // "Leave the match?"
  // At once: within five seconds at the real pace, not after the 20 seconds of the leaver's turn.
  ASSERT_TRUE(UntilReal(5, [&] { return CurrentId(sa = a.State()) != b.id; })) << sa.dump();
  EXPECT_EQ(CurrentId(sa), next) << sa.dump();
  EXPECT_GE(a.Logged(" Yes Gone !"), 1);
  // Its frame shows that it left; its pawns stand on the first square of their path.
  const int slotOfB = (*SeatById(sa, b.id))["slot"];
  auto left = a.c->Send("dump GameScene/PlayerFrame" + std::to_string(slotOfB))["object"];
  bool leftShown = false;
  std::function<void(const json&)> find = [&](const json& o) {
    if (!o.is_object()) return;
    if (o.value("name", "") == "LeftRoom" && o.value("active", false)) leftShown = true;
    if (o.contains("children"))
      for (auto& ch : o["children"]) find(ch);
  };
  find(left);
  EXPECT_TRUE(leftShown);
  for (auto& p : (*SeatById(sa, b.id))["pawns"]) EXPECT_EQ(p, 0) << sa.dump();
  // The match goes on on the staying device: the next seat moves or rolls.
  const json atLeave = a.State();
  Play({&a}, 40, [&](const std::vector<json>& st) { return PawnsById(st[0]) != PawnsById(atLeave) && !Rolling(st[0]); });
  EXPECT_NE(PawnsById(a.State()), PawnsById(atLeave)) << "nothing moved after the leave";
}

// The app sent to the background: back after 59 seconds the match goes on; back after 60 the
// finish window opens with no finisher recorded.
TEST_F(OnlineMatch, BackgroundForFiftyNineSecondsContinuesAndForSixtyOpensTheFinishWindow) {
  auto& a = Add("Alpha", 101);
  auto& b = Add("Bravo", 102);
  ASSERT_NO_FATAL_FAILURE(Meet(a, b, "ModeClassic", false));
  ASSERT_TRUE(PlayUntilTurnOf({&a, &b}, a, 60));

  // Only the backgrounded device's clock moves: the other sees nothing of it.
  ASSERT_TRUE(b.Ok("pause"));
  ASSERT_TRUE(b.Ok("advance 59"));
  ASSERT_TRUE(b.Ok("resume"));
  Step(0.5);
  EXPECT_FALSE(Over(b.State())) << b.State().dump();
  // A stretch of play after the return (six changes of position), compared after every move.
  std::map<std::string, json> seen = PawnsById(a.State());
  int changes = 0;
  Play({&a, &b}, 30, [&](const std::vector<json>& st) {
    if (PawnsById(st[0]) != seen) {
      seen = PawnsById(st[0]);
      ++changes;
    }
    return changes >= 6;
  });
  EXPECT_GE(changes, 6);
  EXPECT_FALSE(Over(a.State()));
  EXPECT_FALSE(Over(b.State()));

  ASSERT_TRUE(b.Ok("pause"));
  ASSERT_TRUE(b.Ok("advance 60"));
  ASSERT_TRUE(b.Ok("resume"));
  Step(0.5);
  json sb = b.State();
  EXPECT_TRUE(Over(sb)) << sb.dump();
  EXPECT_TRUE(sb["finishOrder"].empty()) << sb.dump();
}

}  // namespace
