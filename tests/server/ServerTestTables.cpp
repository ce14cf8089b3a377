// Settlement bound to the table, through the real server: the room service reports started
// tables, leavers and ends over "internal/tables/..." with its service key, and with
// table_checks on the entry charge, the win report and the match record of a fee are accepted
// only from the players of the table, once, for at most the table's prize.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "ServerTestApi.h"

namespace {

using servertest::Api;
using servertest::json;
using servertest::Reply;

constexpr const char* kServiceKey = "test-service-key-Tq7Zp2Wm4Rx9";

// Posts a room-service report with the given bearer key (none when empty).
Reply Report(const ServerProcess& server, const std::string& route, const json& body,
             const std::string& key = kServiceKey) {
  httplib::Client cli("127.0.0.1", server.port());
  httplib::Headers headers;
  if (!key.empty()) headers.emplace("Authorization", "Bearer " + key);
  auto r = cli.Post(("/internal/tables/" + route).c_str(), headers, body.dump(), "application/json");
  if (!r) return {};
  return {r->status, r->body, ""};
}

class Tables : public ::testing::Test {
 protected:
  // Players start with 500 coins: after a 500 table the winner holds exactly the prize.
  Tables() : server(json{{"table_checks", true}, {"service_key", kServiceKey}, {"signup_bonus", 500}}) {}
  ServerProcess server;
  Api api{server};
  std::string Player(const std::string& name) { return api.Register(name + "@example.org", "device-" + name, name); }
  Reply Start(const std::string& table, int fee, const std::vector<std::string>& players, int computers = 0) {
    return Report(server, "start", {{"table", table}, {"fee", fee}, {"players", players}, {"computers", computers}});
  }
  Reply Leave(const std::string& table, const std::string& player) {
    return Report(server, "leave", {{"table", table}, {"player", player}});
  }
  // The win report the client sends for a first prize (entry = fee, win = |prize - fee|).
  std::string Win(const std::string& id, int fee, int prize, const char* type = "twoplayerwin") {
    return Api::Notice(api.Credit(id, std::to_string(fee), std::to_string(prize > fee ? prize - fee : fee - prize), type));
  }
  std::string Join(const std::string& id, int fee) { return Api::Notice(api.Join(id, std::to_string(fee))); }
};

TEST_F(Tables, ReportsNeedTheServiceKey) {
  std::string a = Player("keya"), b = Player("keyb");
  json start = {{"table", "room-key"}, {"fee", 500}, {"players", {a, b}}};
  for (const char* key : {"", "wrong", "test-service-key-Tq7Zp2Wm4Rx", "test-service-key-Tq7Zp2Wm4Rx9x"}) {
    EXPECT_EQ(Report(server, "start", start, key).status, 403) << '"' << key << '"';
    EXPECT_EQ(Report(server, "leave", {{"table", "room-key"}, {"player", a}}, key).status, 403);
    EXPECT_EQ(Report(server, "end", {{"table", "room-key"}}, key).status, 403);
  }
  EXPECT_NE(Join(a, 500), "Coin Updated");  // nothing was started
  EXPECT_EQ(Report(server, "start", start).status, 200);
  EXPECT_EQ(Report(server, "start", start).status, 409);  // a table starts once
  EXPECT_EQ(Join(a, 500), "Coin Updated");

  // The key never reaches the log.
  EXPECT_EQ(server.logText().find(kServiceKey), std::string::npos);
  EXPECT_EQ(server.stderrText().find(kServiceKey), std::string::npos);
}

TEST_F(Tables, WithoutAConfiguredKeyEveryReportIsRefused) {
  ServerProcess bare(json{{"table_checks", true}});
  Api bareApi{bare};
  std::string a = bareApi.Register("bare@example.org", "device-bare", "bare");
  for (const char* key : {"", "anything"})
    EXPECT_EQ(Report(bare, "start", {{"table", "t"}, {"fee", 500}, {"players", {a}}, {"computers", 1}}, key).status, 403);
}

TEST_F(Tables, StartReportsAreChecked) {
  std::string a = Player("starta"), b = Player("startb");
  struct Case {
    const char* what;
    json body;
    int status;
  };
  const Case cases[] = {
      {"no players", {{"table", "s1"}, {"fee", 500}, {"players", json::array()}, {"computers", 2}}, 400},
      {"one seat", {{"table", "s2"}, {"fee", 500}, {"players", {a}}}, 400},
      {"five seats", {{"table", "s3"}, {"fee", 500}, {"players", {a, b}}, {"computers", 3}}, 400},
      {"a player twice", {{"table", "s4"}, {"fee", 500}, {"players", {a, a}}}, 400},
      {"unknown player", {{"table", "s5"}, {"fee", 500}, {"players", {a, "LUDO999999"}}}, 400},
      {"not a player id", {{"table", "s6"}, {"fee", 500}, {"players", {a, "x'; DROP TABLE players;--"}}}, 400},
      {"negative fee", {{"table", "s7"}, {"fee", -500}, {"players", {a, b}}}, 400},
      {"fee as text", {{"table", "s8"}, {"fee", "500"}, {"players", {a, b}}}, 400},
      {"empty table name", {{"table", ""}, {"fee", 500}, {"players", {a, b}}}, 400},
      {"control character in name", {{"table", "s\n9"}, {"fee", 500}, {"players", {a, b}}}, 400},
      {"not an object", json::array({1, 2}), 400},
      {"two people", {{"table", "s10"}, {"fee", 500}, {"players", {a, b}}}, 200},
      {"one person, three computers", {{"table", "s11"}, {"fee", 500}, {"players", {a}}, {"computers", 3}}, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(Report(server, "start", c.body).status, c.status) << c.what;
  EXPECT_EQ(Leave("s10", "LUDO999999").status, 404);
  EXPECT_EQ(Leave("no-such-table", a).status, 404);
  EXPECT_EQ(Report(server, "end", {{"table", "no-such-table"}}).status, 404);
}

TEST_F(Tables, TheEntryChargeOnlyFromASeatedPlayerOfThatFeeOncePerTable) {
  std::string a = Player("chargea"), b = Player("chargeb"), stranger = Player("chargec");
  ASSERT_EQ(Start("charge-1", 200, {a, b}).status, 200);
  struct Case {
    const char* what;
    std::string player;
    int fee;
    bool charged;
  };
  const Case cases[] = {
      {"not seated", stranger, 200, false},
      {"another fee", a, 300, false},
      {"seated, the table's fee", a, 200, true},
      {"the same table again", a, 200, false},
      {"zero fee: offline and pass-and-play", stranger, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(c.player, c.fee) == "Coin Updated", c.charged) << c.what;
  EXPECT_EQ(api.Balance(a), 300);
  EXPECT_EQ(api.Balance(stranger), 500);
  // A player who left is not charged any more.
  ASSERT_EQ(Leave("charge-1", b).status, 200);
  EXPECT_EQ(Join(b, 200), "Not Seated At This Table");
  EXPECT_EQ(api.Balance(b), 500);
  // The next table charges again.
  ASSERT_EQ(Start("charge-2", 200, {a, b}).status, 200);
  EXPECT_EQ(Join(a, 200), "Coin Updated");
  EXPECT_EQ(api.Balance(a), 100);
}

TEST_F(Tables, OneWinPerTableFromASeatedPlayerWhoHasNotLeft) {
  std::string winner = Player("winner"), loser = Player("loser"), out = Player("out"), stranger = Player("stranger");
  ASSERT_EQ(Start("win-1", 500, {winner, loser, out}, 1).status, 200);  // four seats: prize 1350
  for (const auto& id : {winner, loser, out}) ASSERT_EQ(Join(id, 500), "Coin Updated");
  ASSERT_EQ(Leave("win-1", out).status, 200);
  ASSERT_EQ(Start("win-other", 500, {stranger}, 1).status, 200);
  ASSERT_EQ(Join(stranger, 500), "Coin Updated");

  struct Case {
    const char* what;
    std::string player;
    int prize;
    bool paid;
  };
  const Case cases[] = {
      {"seated and already out", out, 1350, false},
      {"more than the four-seat prize", winner, 1351, false},
      {"the winner", winner, 1350, true},
      {"the winner's second report", winner, 1350, false},
      {"a loser after the win", loser, 1350, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Win(c.player, 500, c.prize, "fourplayerwin") == "User Win Status Update", c.paid) << c.what;
  EXPECT_EQ(api.Balance(winner), 1350);
  EXPECT_EQ(api.Balance(loser), 0);
  EXPECT_EQ(api.Balance(out), 0);
  // A player of another table wins that table, not this one: its own prize is for two seats.
  EXPECT_NE(Win(stranger, 500, 1350, "fourplayerwin"), "User Win Status Update");
  EXPECT_EQ(Win(stranger, 500, 900), "User Win Status Update");
  EXPECT_EQ(api.Balance(stranger), 900);
}

TEST_F(Tables, TwoWinReportsSentAtOnceForOneTablePayOnce) {
  std::string a = Player("racea"), b = Player("raceb");
  ASSERT_EQ(Start("race-1", 500, {a, b}).status, 200);
  ASSERT_EQ(Join(a, 500), "Coin Updated");
  ASSERT_EQ(Join(b, 500), "Coin Updated");
  // Both devices of the table (and a repeat of the winner's) report at the same moment.
  std::vector<std::string> notices(3);
  std::vector<std::thread> threads;
  const std::string who[] = {a, a, b};
  for (int i = 0; i < 3; ++i) threads.emplace_back([&, i] { notices[i] = Win(who[i], 500, 900); });
  for (auto& t : threads) t.join();
  int paid = 0;
  for (const auto& n : notices) paid += n == "User Win Status Update";
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(api.Balance(a) + api.Balance(b), 900);
}

TEST_F(Tables, AWinReportFromAPlayerNotSeatedAtThatTableIsRefused) {
  std::string a = Player("seata"), b = Player("seatb"), c = Player("seatc");
  ASSERT_EQ(Start("seat-1", 500, {a, b}).status, 200);
  ASSERT_EQ(Join(a, 500), "Coin Updated");
  // c was never seated anywhere.
  EXPECT_NE(Win(c, 500, 900), "User Win Status Update");
  EXPECT_EQ(api.Balance(c), 500);
  // b is seated but was never charged at this table.
  EXPECT_NE(Win(b, 500, 900), "User Win Status Update");
  EXPECT_EQ(api.Balance(b), 500);
  // a moved to a newer table before reporting: the old seat no longer counts, and the new one
  // needs its own charge.
  ASSERT_EQ(Start("seat-2", 500, {a, c}).status, 200);
  EXPECT_NE(Win(a, 500, 900), "User Win Status Update");
  EXPECT_EQ(api.Balance(a), 0);
}

TEST_F(Tables, TheWinnerOfATwoSeatTableOf500HoldsExactlyThePrizeAndTheLoserNeverGains) {
  std::string winner = Player("twowin"), loser = Player("twolose");
  ASSERT_EQ(Start("two-1", 500, {winner, loser}).status, 200);
  ASSERT_EQ(Join(winner, 500), "Coin Updated");
  ASSERT_EQ(Join(loser, 500), "Coin Updated");
  // The end report cannot name a winner: the room service relays the devices' messages without
  // following the game, so its word must not choose whom to pay.
  EXPECT_EQ(Report(server, "end", {{"table", "two-1"}, {"winner", loser}}).status, 400);
  // The end comes as the room empties, which may be before the winner's report arrives.
  ASSERT_EQ(Report(server, "end", {{"table", "two-1"}}).status, 200);
  EXPECT_EQ(Win(winner, 500, 900), "User Win Status Update");
  EXPECT_NE(Win(winner, 500, 900), "User Win Status Update");
  EXPECT_NE(Win(loser, 500, 900), "User Win Status Update");
  EXPECT_EQ(api.Balance(winner), 900);  // 500 - 500 + 900: the prize of a two-seat table of 500
  EXPECT_EQ(api.Balance(loser), 0);
  EXPECT_EQ(api.Winnings(winner), 900);
}

TEST_F(Tables, MatchRecordsOfATableOnlyFromItsPlayersOnce) {
  std::string a = Player("recorda"), b = Player("recordb"), stranger = Player("recordc");
  ASSERT_EQ(Start("record-1", 500, {a, b}).status, 200);
  auto record = [&](const std::string& id, const char* bid) {
    httplib::Params form = {{"playerid", id},       {"status", "loss"},    {"bid_amount", bid}, {"Win_amount", "0"},
                            {"loss_amount", bid},   {"seat_limit", "2"},   {"oppo1", "Bot"},    {"oppo2", ""},
                            {"oppo3", ""}};
    return Api::Notice(api.Post("/api/player/playerhistory", form));
  };
  struct Case {
    const char* what;
    std::string player;
    const char* bid;
    bool kept;
  };
  const Case cases[] = {
      {"a player of the table", a, "500", true},
      {"the same player again", a, "500", false},
      {"another fee", b, "2000", false},
      {"not seated", stranger, "500", false},
      {"zero fee: offline and pass-and-play", stranger, "0", true},
      {"a player who left", b, "500", true},
  };
  ASSERT_EQ(Leave("record-1", b).status, 200);
  for (const Case& c : cases) {
    std::string notice = record(c.player, c.bid);
    EXPECT_EQ(notice == "History Added", c.kept) << c.what << ": " << notice;
  }
}

// The room service asks whose session a joining member presents.
Reply SessionCheck(const ServerProcess& server, const json& body, const std::string& key = kServiceKey) {
  httplib::Client cli("127.0.0.1", server.port());
  httplib::Headers headers;
  if (!key.empty()) headers.emplace("Authorization", "Bearer " + key);
  auto r = cli.Post("/internal/sessions/check", headers, body.dump(), "application/json");
  if (!r) return {};
  return {r->status, r->body, ""};
}

TEST_F(Tables, TheSessionCheckNamesTheSessionsPlayerToTheRoomServiceOnly) {
  std::string a = Player("sessa"), b = Player("sessb");
  const std::string tokenA = api.Token(a), tokenB = api.Token(b);
  ASSERT_FALSE(tokenA.empty());
  // Only with the service key: a player's own bearer token or a wrong key learns nothing.
  for (const std::string& key : {std::string(), std::string("wrong"), tokenA, std::string(kServiceKey) + "x"})
    EXPECT_EQ(SessionCheck(server, {{"token", tokenA}}, key).status, 403) << '"' << key << '"';
  struct Case {
    const char* what;
    json body;
    int status;
    std::string player;
  };
  const Case cases[] = {
      {"a's session", {{"token", tokenA}}, 200, a},
      {"b's session", {{"token", tokenB}}, 200, b},
      {"an unknown token", {{"token", "not-a-session-token"}}, 404, ""},
      {"a token one character short", {{"token", tokenA.substr(0, tokenA.size() - 1)}}, 404, ""},
      {"an empty token", {{"token", ""}}, 400, ""},
      {"a token that is not text", {{"token", 12}}, 400, ""},
      {"no token", json::object(), 400, ""},
      {"not an object", json::array({tokenA}), 400, ""},
  };
  for (const Case& c : cases) {
    Reply r = SessionCheck(server, c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(json::parse(r.body, nullptr, false).value("player", ""), c.player) << c.what;
    }
  }
  // A banned player's session takes no seat.
  api.Ban(b);
  EXPECT_EQ(SessionCheck(server, {{"token", tokenB}}).status, 404);
  // Neither the tokens nor the key reach the log.
  for (const std::string& secret : {tokenA, tokenB, std::string(kServiceKey)}) {
    EXPECT_EQ(server.logText().find(secret), std::string::npos);
    EXPECT_EQ(server.stderrText().find(secret), std::string::npos);
  }
}

TEST(TablesTimeOut, ATableNeverEndedTakesNoWinAfterItsTime) {
  ServerProcess server(json{{"table_checks", true}, {"service_key", kServiceKey}, {"table_seconds", 1}});
  Api api{server};
  std::string a = api.Register("late@example.org", "device-late", "late");
  ASSERT_EQ(Report(server, "start", {{"table", "late-1"}, {"fee", 500}, {"players", {a}}, {"computers", 1}}).status, 200);
  ASSERT_EQ(Api::Notice(api.Join(a, "500")), "Coin Updated");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // past the table's second, whole seconds
  EXPECT_EQ(Api::Notice(api.Credit(a, "500", "400")), "Credit Not Allowed");
}

TEST(TablesOff, WithoutTableChecksChargesAndWinsWorkAsBefore) {
  ServerProcess server;
  Api api{server};
  std::string id = api.Register("off@example.org", "device-off", "off");
  ASSERT_EQ(Api::Notice(api.Join(id, "500")), "Coin Updated");
  EXPECT_EQ(Api::Notice(api.Credit(id, "500", "400")), "User Win Status Update");
  EXPECT_EQ(api.Balance(id), 1400);
}

}  // namespace
