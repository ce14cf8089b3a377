// Cosmetic tweens: they end exactly on their rest values, end at once while cosmetic motion is
// off (headless runs), never hold a time jump back, and never move a tween the game waits for.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Tween.h"

using namespace eng;

namespace {

constexpr float kDt = 1.0f / 60;

TEST(Easings, StartAtZeroEndExactlyOnOneAndHoldOutsideTheirRange) {
  struct Case {
    const char* name;
    Ease ease;
  } cases[] = {{"expo", EaseOutExpo}, {"linear", EaseLinear}, {"back", EaseOutBack}, {"sine", EaseInOutSine}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ease(0), 0.f);
    EXPECT_EQ(c.ease(1), 1.f);
    EXPECT_EQ(c.ease(-0.5f), 0.f);
    EXPECT_EQ(c.ease(1.5f), 1.f);
    EXPECT_GT(c.ease(0.5f), 0.f);
  }
  // The overshoot of the pop is small and on the far side of the end.
  float most = 0;
  for (int i = 0; i <= 100; ++i) most = std::max(most, EaseOutBack(float(i) / 100));
  EXPECT_GT(most, 1.f);
  EXPECT_LT(most, 1.15f);
}

class Cosmetic : public ::testing::Test {
 protected:
  Engine e{Engine::Options{5, {}, false}};
  ScreenObject* o = nullptr;
  void SetUp() override {
    o = e.CreateRoot("Thing");
    o->pos = {100, 200};
    o->AddPicture().color = colors::White;
    o->AddText("10");
  }
  Tweens::Spec Spec(std::vector<float>* seen, int* completed, float duration = 0.5f) {
    Tweens::Spec s;
    s.from = {0, 0};
    s.to = {1, 0};
    s.duration = duration;
    s.cosmetic = true;
    s.ease = EaseLinear;
    s.onUpdate = [seen](Vec2 v) { seen->push_back(v.x); };
    s.onComplete = [completed] { ++*completed; };
    return s;
  }
};

TEST_F(Cosmetic, MotionIsOffByDefaultAndACosmeticTweenThenEndsInsideStart) {
  EXPECT_FALSE(e.tweens().cosmeticMotion());
  std::vector<float> seen;
  int completed = 0;
  EXPECT_EQ(e.tweens().Start(Spec(&seen, &completed)), 0u);
  EXPECT_EQ(seen, std::vector<float>{1.f});
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(e.tweens().Count(), 0u);
  // A tween the game waits for is not cosmetic: it runs its course whatever the setting.
  bool moved = false;
  e.tweens().MoveTo(o, {300, 200}, 0.2f, [&] { moved = true; });
  EXPECT_EQ(e.tweens().Count(), 1u);
  e.RunUntil(0.1, kDt);
  EXPECT_FALSE(moved);
  e.RunUntil(0.3, kDt);
  EXPECT_TRUE(moved);
}

TEST_F(Cosmetic, WithMotionOnItRunsOverFramesAndEndsOnItsLastValue) {
  e.tweens().SetCosmeticMotion(true);
  std::vector<float> seen;
  int completed = 0;
  EXPECT_NE(e.tweens().Start(Spec(&seen, &completed)), 0u);
  e.RunUntil(0.25, kDt, false);
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.back(), 0.3f);
  EXPECT_LT(seen.back(), 0.7f);
  EXPECT_EQ(completed, 0);
  e.RunUntil(0.6, kDt, false);
  EXPECT_EQ(seen.back(), 1.f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(e.tweens().CosmeticCount(), 0u);
}

TEST_F(Cosmetic, TurningMotionOffEndsTheCosmeticTweensOnTheirLastValueAndLeavesTheOthers) {
  e.tweens().SetCosmeticMotion(true);
  std::vector<float> seen;
  int completed = 0;
  e.tweens().Start(Spec(&seen, &completed));
  bool moved = false;
  e.tweens().MoveTo(o, {300, 200}, 0.5f, [&] { moved = true; });
  e.RunUntil(0.1, kDt);
  EXPECT_EQ(e.tweens().CosmeticCount(), 1u);
  e.tweens().SetCosmeticMotion(false);
  EXPECT_EQ(seen.back(), 1.f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(e.tweens().CosmeticCount(), 0u);
  EXPECT_EQ(e.tweens().Count(), 1u);
  e.RunUntil(0.6, kDt);
  EXPECT_TRUE(moved);
  EXPECT_EQ(o->WorldPosition(), (Vec2{300, 200}));
}

// A cosmetic tween that ends silently never holds a jump back: the frames until the next thing
// due (here a named call) are passed over while it runs, and what the call sees is the same as
// frame by frame.
TEST_F(Cosmetic, ARunningCosmeticTweenDoesNotStopTimeJumps) {
  struct Host : Behaviour {};
  auto run = [](bool jump, uint64_t* framesRun) {
    Engine en{Engine::Options{5, {}, false}};
    Engine::Use use(en);
    en.tweens().SetCosmeticMotion(true);
    auto* thing = en.CreateRoot("Thing");
    thing->AddPicture();
    auto* host = thing->AddComponent<Host>();
    double calledAt = -1;
    host->Invoke("later", 1.0f, [&] { calledAt = en.time(); });
    motion::Hop(thing, {0, 0}, {1, 1}, 30, 0.1f, 3.0f);
    *framesRun = 0;
    while (en.time() < 1.5) {
      if (jump)
        en.JumpFrame(kDt, 1.5);
      else
        en.Frame(kDt);
      ++*framesRun;
    }
    return std::make_pair(calledAt, thing->pos);
  };
  uint64_t stepped = 0, jumped = 0;
  auto a = run(false, &stepped);
  auto b = run(true, &jumped);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  EXPECT_LT(jumped, stepped);
}

// Each motion helper, with motion on and after its time, and with motion off at once, leaves its
// object exactly on the rest values it was given.
TEST_F(Cosmetic, EveryHelperEndsOnItsRestValues) {
  struct Case {
    const char* name;
    std::function<uint64_t(ScreenObject*)> start;
    std::function<void(ScreenObject*)> check;
  } cases[] = {
      {"hop", [](ScreenObject* x) { return motion::Hop(x, {100, 200}, {1, 1}, 40, 0.2f, 0.3f); },
       [](ScreenObject* x) {
         EXPECT_EQ(x->pos, (Vec2{100, 200}));
         EXPECT_EQ(x->scale, (Vec2{1, 1}));
       }},
      {"pop", [](ScreenObject* x) { return motion::Pop(x, {2, 2}, 1.3f, 0.3f); },
       [](ScreenObject* x) { EXPECT_EQ(x->scale, (Vec2{2, 2})); }},
      {"flash", [](ScreenObject* x) { return motion::Flash(x, {1, 1}, 2.f, 0.3f, 200); },
       [](ScreenObject* x) {
         EXPECT_EQ(x->picture()->color.a, 0);
         EXPECT_EQ(x->scale, (Vec2{2, 2}));
       }},
      {"count", [](ScreenObject* x) { return motion::CountTo(x, 10, 1234, 0.3f); },
       [](ScreenObject* x) { EXPECT_EQ(x->text()->text, "1234"); }},
  };
  for (bool on : {true, false}) {
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (on ? " moving" : " at once"));
      e.tweens().SetCosmeticMotion(on);
      o->pos = {100, 200};
      o->scale = {1, 1};
      uint64_t id = c.start(o);
      EXPECT_EQ(id != 0, on);
      if (on) e.RunUntil(e.time() + 0.4, kDt);
      c.check(o);
      EXPECT_EQ(e.tweens().CosmeticCount(), 0u);
    }
  }
}

TEST_F(Cosmetic, AHopRisesOnTheWayAndACountShowsTheNumbersBetween) {
  e.tweens().SetCosmeticMotion(true);
  motion::Hop(o, {100, 200}, {1, 1}, 40, 0.2f, 0.4f);
  motion::CountTo(o, 0, 1000, 0.4f);
  e.RunUntil(0.2, kDt, false);
  EXPECT_LT(o->pos.y, 200 - 30.f);  // near the top of the arc
  EXPECT_GT(o->scale.x, 1.1f);
  const int shown = std::stoi(o->text()->text);
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 1000);
}

}  // namespace
