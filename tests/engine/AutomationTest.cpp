// The automation protocol, in process: every command answers one JSON object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"

using namespace eng;
using nlohmann::json;

namespace {

// Feeds command lines to the protocol handler and checks both the JSON answer and what became of
// the engine behind it. The Start scene holds one object for each case the commands must tell
// apart: a working button, a button on an inactive object, an input, a toggle and two objects of
// one name. Handle runs a single line, while Run and RunFd read lines from a stream or a
// descriptor until the session ends. Tests reach the engine directly as well, so an effect is not
// judged by the answer alone.
class AutomationTest : public ::testing::Test {
 protected:
  Engine e{Engine::Options{1, {}}};
  // Takes the engine by reference, so e has to be declared before it.
  headless::Automation a{e, {}};
  int clicks = 0;
  void SetUp() override {
    e.RegisterScene("Start", [this](Engine& en) {
      auto* root = en.CreateRoot("Start");
      auto* b = root->CreateChild("Go");
      b->AddButton().AddListener([this, &en] {
        ++clicks;
        // This asks for the scene, where LoadSceneNow in SetUp loads it on the spot; the tap test
        // checks that the load is done by the time the next command runs.
        en.LoadScene("Next");
      });
      auto* off = root->CreateChild("Hidden");
      // The button is there, so a tap on Hidden can fail only because the object is inactive.
      off->AddButton();
      off->SetActive(false);
      root->CreateChild("Name")->AddInput("Your name");
      root->CreateChild("Sound")->AddToggle(true);
      // Two objects share this name, so a bare "tap Dup" names neither of them and must be
      // refused.
      root->CreateChild("Dup");
      root->CreateChild("Dup");
    });
    e.RegisterScene("Next", [](Engine& en) { en.CreateRoot("Next"); });
    e.LoadSceneNow("Start");
  }
};

TEST_F(AutomationTest, AnswersEveryCommand) {
  struct Case {
    std::string line;
    bool ok;
  };
  // The lines run in order on one engine, and their effects add up. The refused "setpref Coins int
  // 1.5" comes after the accepted 5, so the check for 5 below also shows that a refused command
  // changes nothing. For wait, 0 is accepted while -1, 601 and a word are refused.
  const Case cases[] = {
      {"scene", true},         {"dump", true},           {"dump Start/Name", true}, {"type Name Ann Lee", true},
      {"toggle Sound off", true}, {"key 6 down", true},  {"key 6 up", true},        {"mouse right", true},
      {"touches 2", true},     {"advance 0.5", true},    {"net-idle 0", true},      {"prefs", true},
      {"setpref Coins int 5", true}, {"setpref Comm float 2.5", true}, {"setpref N text Ann", true},
      {"log 5", true},         {"platform 5", true},     {"state", true},           {"screenshot /tmp/x.png", false},
      {"tap Hidden", false},   {"tap Dup", false},       {"tap Nowhere", false},    {"advance x", false},
      {"setpref Coins int 1.5", false}, {"toggle Sound maybe", false}, {"fly", false},
      {"wait 0", true},        {"wait x", false},        {"wait -1", false},        {"wait 601", false},
  };
  for (auto& c : cases) {
    json j = a.Handle(c.line);
    // The default is the opposite of what is expected, so an answer without "ok" fails in either
    // case.
    EXPECT_EQ(j.value("ok", !c.ok), c.ok) << c.line << " -> " << j.dump();
    if (!c.ok) {
      EXPECT_TRUE(j.contains("error")) << c.line;
    }
  }
  EXPECT_EQ(e.prefs().GetInt("Coins"), 5);
  EXPECT_EQ(e.prefs().GetString("N"), "Ann");
  // The typed text is everything after the object's name, spaces included.
  EXPECT_EQ(a.Handle("dump Name")["object"]["text"], "Ann Lee");
  EXPECT_EQ(a.Handle("dump Sound")["object"]["isOn"], false);
  EXPECT_FALSE(a.quit());
  EXPECT_TRUE(a.Handle("quit")["ok"].get<bool>());
  EXPECT_TRUE(a.quit());
}

TEST_F(AutomationTest, AGameThatQuitsEndsTheSessionAfterThatCommandsAnswer) {
  // Added beside the scene's own listener, so one tap both asks for the next scene and quits.
  e.Find("Go")->button()->AddListener([this] { e.Quit(); });
  std::istringstream in("scene\ntap Start/Go\nscene\n");
  std::ostringstream out;
  EXPECT_EQ(a.Run(in, out), 0);
  std::istringstream lines(out.str());
  std::vector<json> answers;
  for (std::string l; std::getline(lines, l);) answers.push_back(json::parse(l));
  // Three commands went in. The tap that quits still gets its answer, but the last "scene" must
  // not.
  ASSERT_EQ(answers.size(), 2u) << out.str();
  EXPECT_TRUE(answers[1]["ok"].get<bool>());
  ASSERT_FALSE(e.platform().Last(1).empty());
  EXPECT_EQ(e.platform().Last(1)[0].kind, "quit");
}

TEST_F(AutomationTest, TapRunsTheHandlerAndTheSceneLoadItAsked) {
  json j = a.Handle("tap Start/Go");
  EXPECT_TRUE(j["ok"].get<bool>());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(a.Handle("scene")["scene"], "Next");
  EXPECT_EQ(a.Handle("dump")["roots"][0]["name"], "Next");
}

TEST_F(AutomationTest, DumpShowsTheFieldsOfEachPart) {
  json o = a.Handle("dump Start")["object"];
  EXPECT_EQ(o["name"], "Start");
  EXPECT_TRUE(o["active"].get<bool>());
  // The children keep the order in which the scene made them: Go, Hidden, Name, Sound, Dup, Dup.
  // The indexes below rely on it, and "sibling" reports the same position.
  ASSERT_EQ(o["children"].size(), 6u);
  EXPECT_EQ(o["children"][0]["interactable"], true);
  EXPECT_EQ(o["children"][1]["active"], false);
  EXPECT_EQ(o["children"][2]["placeholder"], "Your name");
  EXPECT_EQ(o["children"][3]["sibling"], 3);
}

TEST_F(AutomationTest, AdvanceRunsVirtualTime) {
  json j = a.Handle("advance 30");
  EXPECT_NEAR(j["time"].get<double>(), 30.0, 1e-6);
  // 30 s at 60 frames a second makes 1800 frames; none is skipped.
  EXPECT_EQ(e.frameCount(), 1800u);
}

TEST_F(AutomationTest, WaitRunsFramesAtThePaceOfTheClock) {
  auto start = std::chrono::steady_clock::now();
  json j = a.Handle("wait 0.25");
  double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(j["ok"].get<bool>());
  EXPECT_GE(real, 0.25);
  EXPECT_GE(j["waited"].get<double>(), 0.25);
  // Each frame is 1/60 s of game time, and no more frames ran than the clock allowed.
  EXPECT_EQ(uint64_t(j["frames"].get<long>()), e.frameCount());
  EXPECT_NEAR(e.time(), e.frameCount() / 60.0, 1e-4);
  // The extra one allows for a frame at the very start: with 0.26 s on the clock, 0.26 * 60 = 15.6
  // gives 15, so up to 16 frames pass.
  EXPECT_LE(e.frameCount(), uint64_t(real * 60) + 1);
}

TEST_F(AutomationTest, BetweenCommandsOnlyTheFrameHooksRunAndGameTimeStands) {
  int polls = 0;
  e.AddFrameHook([&] { ++polls; });
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // RunFd keeps this thread until the session ends, so the lines have to come from another one.
  std::thread writer([w = fds[1]] {
    auto put = [w](const char* s) { EXPECT_GT(write(w, s, strlen(s)), 0); };
    put("scene\nadv");  // a command split over two writes is read whole
    // The pause lets the first read end in the middle of the word, so the reader has to keep "adv"
    // until the rest arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    put("ance 0\n");
    // A stretch with no command waiting, in which the frame hooks must go on running.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    put("quit\n");
    close(w);
  });
  std::ostringstream out;
  EXPECT_EQ(a.RunFd(fds[0], out), 0);
  // The writer uses the test's pipe and must have finished before the test goes on to its end.
  writer.join();
  close(fds[0]);
  std::istringstream lines(out.str());
  std::string line;
  int answers = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(json::parse(line)["ok"].get<bool>()) << line;
    ++answers;
  }
  // scene, advance 0 and quit: the split command counts once.
  EXPECT_EQ(answers, 3);
  EXPECT_GT(polls, 3);            // the hooks ran while no command was waiting
  EXPECT_EQ(e.frameCount(), 0u);  // and no frame did
  EXPECT_EQ(e.time(), 0.0);
}

}  // namespace
