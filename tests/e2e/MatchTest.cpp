// Whole games on one device, driven from outside like a player: against one and three computer
// seats and pass-and-play with three people, the local turns played by tapping the dice and a
// highlighted pawn, ending in the finish window; and what korvala-server was told.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Client.h"
#include "ServerProcess.h"
#include "ServerTools.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class OneDevice : public ::testing::Test {
 protected:
  ServerProcess server;
  std::string pid;
  std::unique_ptr<e2e::Client> c;
  int diceTaps = 0, pawnTaps = 0;

  void SetUp() override {
    static int n = 0;
    pid = e2e::RegisterPlayer(server, "Tester", "e2e-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "@example.com");
    ASSERT_FALSE(pid.empty()) << "registration failed";
  }

  void StartClient(int seed) {
    c = std::make_unique<e2e::Client>(
        std::vector<std::string>{"--seed", std::to_string(seed), "--set", "baseURL=" + server.baseUrl()});
    ASSERT_TRUE(Ok("setpref PID text " + pid));
    ASSERT_TRUE(Ok("setpref session_token text " + e2e::SessionOf(pid)));
    ASSERT_TRUE(Ok("setpref N text Tester"));
    ASSERT_TRUE(Ok("tap PlayButton"));
    ASSERT_EQ(c->Send("scene")["scene"], "MenuScene");
  }

  bool Ok(const std::string& command) { return c->Send(command).value("ok", false); }
  json State() { return c->Send("state")["match"]; }

  // Taps one of the pawns that may be moved now, if any; answers whether it did.
  bool TapAHighlightedPawn() {
    auto pawns = c->Send("dump Pawns")["object"]["children"];
    for (auto& p : pawns)
      if (p.value("active", false) && p.value("interactable", false))
        if (Ok("tap " + p["name"].get<std::string>())) return ++pawnTaps, true;
    return false;
  }

  // Plays until the finish window shows: on every turn that is played on this device by a person
  // (the local player's, and in pass-and-play everyone's), taps that seat's dice when it waits
  // for a roll and then a highlighted pawn when there is a choice. `during` runs after each of
  // the local player's rolls.
  json PlayToTheEnd(bool everyone, const std::function<void(int)>& during = {}) {
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < 20000; ++step) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(40)) break;
      json st = State();
      if (st.is_null()) {
        c->Send("advance 0.2");
        continue;
      }
      if (st["over"].get<bool>()) return st;
      const int current = st["current"];
      const bool mine = current == st["local"].get<int>();
      if (mine || everyone) {
        const int slot = st["seats"][size_t(current)]["slot"];
        if (Ok("tap Dice" + std::to_string(slot))) {
          ++diceTaps;
          c->Send("advance 0.6");  // the roll's animation, then the value
          TapAHighlightedPawn();
          if (mine && during) during(diceTaps);
          continue;
        }
        if (TapAHighlightedPawn()) continue;
      }
      c->Send("advance 0.5");
    }
    ADD_FAILURE() << "the match did not end";
    return State();
  }

  // The finish window's rows: the finishers in order, then the seats that still played.
  static std::vector<std::string> ExpectedRows(const json& st) {
    std::vector<std::string> rows;
    std::vector<std::string> done;
    for (auto& id : st["finishOrder"]) done.push_back(id);
    for (auto& id : done)
      for (auto& s : st["seats"])
        if (s["id"] == id) rows.push_back(s["name"]);
    for (auto& s : st["seats"])
      if (std::find(done.begin(), done.end(), s["id"].get<std::string>()) == done.end()) rows.push_back(s["name"]);
    return rows;
  }

  // The result on the screen, then leaving through the window and what the server recorded.
  void CheckTheEndAndLeave(const json& st, int seats, const std::string& seatLimit) {
    ASSERT_EQ(st["seats"].size(), size_t(seats));
    auto rows = st["finishRows"].get<std::vector<std::string>>();
    EXPECT_EQ(rows, ExpectedRows(st));
    const std::string winner = st["finishOrder"][0];
    for (auto& s : st["seats"]) {
      if (s["id"] != winner) continue;
      for (auto& p : s["pawns"]) EXPECT_EQ(p.get<int>(), 56) << "the winner's pawns are all home";
    }
    const json& me = st["seats"][st["local"].get<size_t>()];
    auto at = std::find(rows.begin(), rows.end(), me["name"].get<std::string>());
    EXPECT_EQ(st["highlightedRow"].get<int>(), int(at - rows.begin()));
    auto window = c->Send("dump GameScene/GameFinishWindow/Window")["object"];
    EXPECT_TRUE(window["active"].get<bool>());
    EXPECT_GT(diceTaps, 0);
    EXPECT_GT(pawnTaps, 0);

    const bool iWon = winner == me["id"];
    ASSERT_TRUE(Ok("tap FinishLeaveButton"));
    EXPECT_EQ(c->Send("scene")["scene"], "MenuScene");
    c->Send("net-idle 10");
    auto prefs = c->Send("prefs")["prefs"];
    EXPECT_EQ(prefs["GamesPlayed"], 2);
    EXPECT_EQ(prefs["Coins"], 1000);  // the entry charge's answer: nothing taken
    auto details = e2e::PlayerDetails(server, pid);
    EXPECT_EQ(details["playerdata"]["totalcoin"], "1000") << details.dump();
    const std::string log = server.logText();
    EXPECT_NE(log.find("POST /api/join/game 200"), std::string::npos);
    EXPECT_NE(log.find("POST /api/player/playerhistory 200"), std::string::npos);
    auto history = e2e::MatchHistory(server, pid);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], std::string(iWon ? "win" : "loss") + "|0|0|0|" + seatLimit);
  }
};

TEST_F(OneDevice, AGameAgainstOneComputer) {
  StartClient(5);
  ASSERT_TRUE(Ok("tap PlayComputer2"));
  json st = PlayToTheEnd(false);
  ASSERT_TRUE(st["over"].get<bool>());
  EXPECT_EQ(st["kind"], "offline");
  EXPECT_EQ(st["seats"][1 - st["local"].get<int>()]["name"], "Computer 1");
  CheckTheEndAndLeave(st, 2, "2");
}

TEST_F(OneDevice, AGameAgainstThreeComputersWithScreenshots) {
  const char* shots = std::getenv("KORVALA_SHOTS");
  const fs::path dir = shots ? fs::path(shots) : fs::temp_directory_path() / ("korvala-shots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  StartClient(2);
  ASSERT_TRUE(Ok("toggle ModeQuick on"));
  ASSERT_TRUE(Ok("toggle ModeClassic on"));
  ASSERT_TRUE(Ok("tap PlayComputer4"));
  bool shot = false;
  json st = PlayToTheEnd(false, [&](int rolls) {
    if (shot || rolls < 14) return;
    c->Send("advance 0.3");
    shot = Ok("screenshot " + (dir / "korvala-match.png").string());
  });
  ASSERT_TRUE(st["over"].get<bool>());
  EXPECT_EQ(st["mode"], "Classic");
  EXPECT_EQ(st["type"], "FourPlayer");
  c->Send("advance 0.5");
  ASSERT_TRUE(Ok("screenshot " + (dir / "korvala-finish.png").string()));
  EXPECT_TRUE(shot);
  for (auto* name : {"korvala-match.png", "korvala-finish.png"}) {
    std::ifstream in(dir / name, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG") << name;
  }
  if (!shots) fs::remove_all(dir);
  CheckTheEndAndLeave(st, 4, "4");
}

TEST_F(OneDevice, PassAndPlayWithThreePeople) {
  StartClient(4);
  ASSERT_TRUE(Ok("tap PassAndPlay"));
  ASSERT_TRUE(Ok("toggle LocalPlayers3 on"));
  ASSERT_TRUE(Ok("type LocalPlayerName1 Ab"));
  ASSERT_TRUE(Ok("tap StartLocalGame"));
  EXPECT_EQ(c->Send("scene")["scene"], "MenuScene");  // a name of two letters keeps the screen
  ASSERT_TRUE(Ok("type LocalPlayerName1 Rahima"));
  ASSERT_TRUE(Ok("type LocalPlayerName2 Tanvir"));
  ASSERT_TRUE(Ok("tap StartLocalGame"));
  ASSERT_EQ(c->Send("scene")["scene"], "GameScene");
  json st = PlayToTheEnd(true);
  ASSERT_TRUE(st["over"].get<bool>());
  EXPECT_EQ(st["kind"], "passAndPlay");
  ASSERT_EQ(st["seats"].size(), 3u);
  std::vector<std::string> ids;
  for (auto& s : st["seats"]) ids.push_back(s["id"]);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "555_BOT"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "556_BOT"), ids.end());
  EXPECT_EQ(st["finishRows"].get<std::vector<std::string>>(), ExpectedRows(st));
  EXPECT_GT(pawnTaps, 0);
  // Leaving a pass-and-play game does not count it; the history record is still sent.
  ASSERT_TRUE(Ok("tap FinishLeaveButton"));
  EXPECT_EQ(c->Send("scene")["scene"], "MenuScene");
  c->Send("net-idle 10");
  EXPECT_TRUE(c->Send("prefs")["prefs"]["GamesPlayed"].is_null());
  EXPECT_EQ(e2e::MatchHistory(server, pid).size(), 1u);
}

TEST_F(OneDevice, LeavingAGameBeforeTheEndRecordsALoss) {
  StartClient(9);
  ASSERT_TRUE(Ok("tap PlayComputer2"));
  c->Send("advance 12");
  json st = State();
  ASSERT_FALSE(st.is_null());
  EXPECT_FALSE(st["over"].get<bool>());
  ASSERT_TRUE(Ok("tap LeaveButton"));
  ASSERT_TRUE(Ok("tap LeaveDialogYes"));  // "Leave the match?"
  EXPECT_EQ(c->Send("scene")["scene"], "MenuScene");
  EXPECT_TRUE(State().is_null());
  c->Send("net-idle 10");
  EXPECT_EQ(c->Send("prefs")["prefs"]["GamesPlayed"], 2);
  EXPECT_NE(server.logText().find("POST /api/join/game 200"), std::string::npos);
  auto history = e2e::MatchHistory(server, pid);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0], "loss|0|0|0|2");
}

}  // namespace
