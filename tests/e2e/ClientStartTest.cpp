// The client as a user starts it: headless automation, screenshots and the no-display message.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <fstream>

#include "Client.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY="};

TEST(ClientStart, AutomationStartsOnTheSplashAndShowsItsTree) {
  e2e::Client c({"--seed", "1"});
  auto scene = c.Send("scene");
  EXPECT_EQ(scene["scene"], "LoginSplash");
  auto dump = c.Send("dump");
  ASSERT_TRUE(dump["ok"].get<bool>());
  bool sawSplash = false, sawPersistent = false;
  for (auto& r : dump["roots"]) {
    sawSplash |= r["name"] == "LoginSplash";
    sawPersistent |= r["name"] == "StaticGameVariablesContainer";
  }
  EXPECT_TRUE(sawSplash);
  EXPECT_TRUE(sawPersistent);
  auto t = c.Send("advance 30");
  EXPECT_NEAR(t["time"].get<double>(), 30, 1e-3);
  EXPECT_TRUE(c.Send("tap PlayButton")["ok"].get<bool>());
  EXPECT_EQ(c.Send("scene")["scene"], "MenuScene");
  auto bad = c.Send("tap NoSuchButton");
  EXPECT_FALSE(bad["ok"].get<bool>());
  EXPECT_EQ(c.Quit(), 0);
}

TEST(ClientStart, PrefsPersistInTheDataFolderAcrossRuns) {
  auto dir = fs::temp_directory_path() / ("korvala-e2e-" + std::to_string(getpid()));
  fs::remove_all(dir);
  {
    e2e::Client c({"--data", dir.string()});
    EXPECT_TRUE(c.Send("setpref PID text p-1")["ok"].get<bool>());
  }  // killed, not quit
  e2e::Client again({"--data", dir.string()});
  EXPECT_EQ(again.Send("prefs")["prefs"]["PID"], "p-1");
  again.Quit();
  fs::remove_all(dir);
}

TEST(ClientStart, ScreenshotWritesAPngWithoutADisplay) {
  auto file = fs::temp_directory_path() / ("korvala-shot-" + std::to_string(getpid()) + ".png");
  auto r = e2e::RunKorvala({"--screenshot", file.string()}, kNoDisplay);
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(file, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  EXPECT_GT(fs::file_size(file), 1000u);
  fs::remove(file);
}

TEST(ClientStart, WithoutADisplayTheWindowRefusesAndNamesTheAlternatives) {
  auto r = e2e::RunKorvala({}, kNoDisplay);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--screenshot"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The seeded computer-only matches are a signature of the rules and of the order of random draws:
// when a change is meant to alter them, this value changes with it (and the commit says why).
// The same with --no-jump, which runs every frame instead of passing over those where nothing is
// due: the figures before "real" (rolls, moves, turns, frames, game seconds) are the same too.
TEST(ClientStart, BenchPrintsTheCommittedSignature) {
  auto r = e2e::RunKorvala({"--headless", "--bench", "3", "--seed", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("signature b74e6748ab57d0a5 matches 3", 0), 0u) << r.out;
  auto every = e2e::RunKorvala({"--headless", "--bench", "3", "--seed", "1", "--no-jump"});
  ASSERT_EQ(every.status, 0) << every.err;
  EXPECT_EQ(every.out.substr(0, every.out.find(" real ")), r.out.substr(0, r.out.find(" real "))) << every.out;
}

}  // namespace
