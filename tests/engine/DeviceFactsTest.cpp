// The device facts a test drives: reachability, pause and resume, and the date-time on the
// engine's clock, directly and through the automation protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"

using namespace eng;
using nlohmann::json;

namespace {

// Records each pause and resume a component is told of, in a vector that the test owns. The tests
// below change the device facts through automation commands or straight on the engine, then
// compare what was heard, answered and recorded. A component may also destroy another one while it
// is being told, which tries out delivery to a list that changes under way. The date-time tests
// use the same engine clock that the frames and time jumps move.
struct PauseEar : Behaviour {
  // Has to be set before the first pause arrives, as it is used without a check.
  std::vector<bool>* heard = nullptr;
  PauseEar* destroyOnPause = nullptr;
  void OnApplicationPause(bool paused) override {
    heard->push_back(paused);
    if (destroyOnPause) engine().Destroy(destroyOnPause->object());
  }
};

// Sets up three listeners that differ in one respect each: one enabled, one disabled, and one on
// an inactive object. Their vectors belong to the fixture, so they can be read after a component
// is gone.
class PlatformFacts : public ::testing::Test {
 protected:
  Engine e{Engine::Options{3, {}, false}};
  headless::Automation a{e, {}};
  std::vector<bool> on, off, hidden;
  ScreenObject* root = nullptr;
  void SetUp() override {
    e.RegisterScene("S", [this](Engine& en) {
      root = en.CreateRoot("S");
      root->CreateChild("On")->AddComponent<PauseEar>()->heard = &on;
      auto* disabled = root->CreateChild("Off")->AddComponent<PauseEar>();
      disabled->heard = &off;
      disabled->SetEnabled(false);
      auto* h = root->CreateChild("Hidden");
      h->AddComponent<PauseEar>()->heard = &hidden;
      h->SetActive(false);
    });
    e.LoadSceneNow("S");
    // A frame passes before any test pauses, so the components of the new scene are up by then;
    // the destroy test does the same for those it adds itself.
    e.Frame(1.0f / 60);
  }
  std::vector<std::string> Recorded() {
    std::vector<std::string> r;
    // Joins kind and detail with a space, as in "network off"; a call without detail stays a
    // single word, as in "pause".
    for (auto& c : e.platform().Last(100)) r.push_back(c.kind + (c.detail.empty() ? "" : " " + c.detail));
    return r;
  }
};

TEST_F(PlatformFacts, AutomationCommandsSetTheFactsAndAnswerTheNewState) {
  struct Case {
    std::string line;
    bool ok;
    bool reachable, paused;
  };
  // Each row gives the state expected after its line, and the state carries over to the next. The
  // refused "network maybe" must therefore leave the device reachable, as the "network on" before
  // it did.
  const Case cases[] = {
      {"network off", true, false, false}, {"network off", true, false, false}, {"network on", true, true, false},
      {"network", false, true, false},     {"network maybe", false, true, false}, {"pause", true, true, true},
      {"pause", true, true, true},         {"resume", true, true, false},         {"resume", true, true, false},
  };
  for (auto& c : cases) {
    json r = a.Handle(c.line);
    EXPECT_EQ(r["ok"].get<bool>(), c.ok) << c.line << " " << r.dump();
    EXPECT_EQ(e.device().IsReachable(), c.reachable) << c.line;
    EXPECT_EQ(e.device().paused(), c.paused) << c.line;
    if (c.ok && c.line.rfind("network", 0) == 0) {
      EXPECT_EQ(r["reachable"].get<bool>(), c.reachable) << c.line;
    }
    if (c.ok && c.line.rfind("network", 0) != 0) {
      EXPECT_EQ(r["paused"].get<bool>(), c.paused) << c.line;
    }
  }
  // Only changes are recorded and told, once each.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"network off", "network on", "pause", "resume"}));
  // Two pauses and two resumes were sent, but a repeat changes nothing and is not passed on.
  EXPECT_EQ(on, (std::vector<bool>{true, false}));
}

TEST_F(PlatformFacts, PauseReachesOnlyAwakeActiveEnabledComponents) {
  a.Handle("pause");
  a.Handle("resume");
  // The enabled listener heard both, so the empty vectors below mean exclusion and not a pause
  // that never went out.
  EXPECT_EQ(on, (std::vector<bool>{true, false}));
  EXPECT_TRUE(off.empty());
  EXPECT_TRUE(hidden.empty());
}

TEST_F(PlatformFacts, AComponentDestroyedByAnEarlierOneIsNotTold) {
  std::vector<bool> first, second;
  // Made before the victim, so it is told first and can destroy the victim before its turn comes.
  auto* killer = root->CreateChild("Killer")->AddComponent<PauseEar>();
  killer->heard = &first;
  auto* victim = root->CreateChild("Victim")->AddComponent<PauseEar>();
  victim->heard = &second;
  killer->destroyOnPause = victim;
  e.Frame(1.0f / 60);
  a.Handle("pause");
  EXPECT_EQ(first, (std::vector<bool>{true}));
  EXPECT_TRUE(second.empty());
}

TEST_F(PlatformFacts, ReachabilityHandlersHearChangesOnlyAndCanLeave) {
  std::vector<bool> one, two;
  int id1 = e.device().OnReachability([&](bool r) { one.push_back(r); });
  int id2 = 0;
  // id2 is declared beforehand because the handler reads it when called, by which time the
  // assignment has been made.
  id2 = e.device().OnReachability([&](bool r) {
    two.push_back(r);
    e.device().RemoveReachabilityHandler(id2);  // leaves while being told
  });
  // The engine starts out reachable, so this call must not reach either handler.
  e.device().SetReachable(true);  // no change
  e.device().SetReachable(false);
  e.device().SetReachable(true);
  e.device().RemoveReachabilityHandler(id1);
  e.device().SetReachable(false);
  // The first handler hears off and on and is removed before the last off; the second removed
  // itself during the first off.
  EXPECT_EQ(one, (std::vector<bool>{false, true}));
  EXPECT_EQ(two, (std::vector<bool>{false}));
}

TEST_F(PlatformFacts, TheDateTimeFollowsVirtualTime) {
  // A fixed moment 50 years of 365 days after the clock's epoch, so the result does not depend on
  // the day the test runs.
  const auto start = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
  e.SetClockStart(start);
  // SetUp has already run a frame. The start belongs to engine time zero, so that earlier time is
  // taken off to leave the 61 s alone.
  const double t0 = e.time();
  headless::Advance(e, 61);
  auto passed = std::chrono::duration<double>(e.Now() - start).count() - t0;
  EXPECT_NEAR(passed, 61, 0.05);
  // Virtual time jumps move it as well.
  e.RunUntil(e.time() + 120, 1.0f / 60, true);
  // Compared with the whole engine time, so nothing is taken off here.
  EXPECT_NEAR(std::chrono::duration<double>(e.Now() - start).count(), e.time(), 1e-3);
}

TEST(DeviceClock, TheRealClockIsTheSystems) {
  Engine e{Engine::Options{3, {}, false}};
  e.SetRealClock(true);
  // The start is set to the epoch: if it still counted, the difference below would be decades and
  // not under 5 s.
  e.SetClockStart({});
  auto d = std::chrono::duration<double>(e.Now() - std::chrono::system_clock::now()).count();
  EXPECT_LT(std::abs(d), 5.0);
}

}  // namespace
