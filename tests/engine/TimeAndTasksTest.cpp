// Named calls, tasks and tweens on virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/headless/Automation.h"

using namespace eng;

namespace {

// Records its hooks in the order they run. They use log without a null check, so log must be set
// before Awake; the tests add the probe between BeginBuild and EndBuild for that reason.
struct Probe : Behaviour {
  std::vector<std::string>* log = nullptr;
  void Awake() override { log->push_back("Awake"); }
  void OnEnable() override { log->push_back("OnEnable"); }
  void Start() override { log->push_back("Start"); }
  void Update() override { ++updates; }
  void OnDisable() override { log->push_back("OnDisable"); }
  void OnDestroy() override { log->push_back("OnDestroy"); }
  int updates = 0;
};

struct Worker : Behaviour {};

// Gives each test a seeded engine and one live component to own calls and tasks. The engine is a
// fixture member and outlives the test body's locals, so a callback that captured a local must not
// run during teardown.
class Clocked : public ::testing::Test {
 protected:
  Engine e{Engine::Options{42, {}}};
  Worker* worker = nullptr;
  void SetUp() override { worker = e.CreateRoot("W")->AddComponent<Worker>(); }
  void Run(double seconds) { headless::Advance(e, seconds); }
};

TEST_F(Clocked, NamedCallFiresOnceAfterItsDelay) {
  int fired = 0;
  worker->Invoke("go", 1.0f, [&] { ++fired; });
  Run(0.95);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(worker->IsInvoking("go"));
  Run(0.1);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(worker->IsInvoking("go"));
  // Five more seconds show that the call was used up by firing and does not repeat.
  Run(5);
  EXPECT_EQ(fired, 1);
}

TEST_F(Clocked, CancelThenScheduleRestartsTheWait) {
  // Negative means not fired yet, since engine time does not go below zero here.
  double firedAt = -1;
  worker->Invoke("timeout", 2.0f, [&] { firedAt = e.time(); });
  Run(1.5);
  worker->CancelInvoke("timeout");
  // Scheduled at 1.5 s with a full 2 s wait, so it is due at 3.5 s and not at the first call's 2
  // s. The check allows some slack because calls fire on frames, not between them.
  worker->Invoke("timeout", 2.0f, [&] { firedAt = e.time(); });
  Run(1.0);  // 2.5 s in: the first wait would have fired by now
  EXPECT_LT(firedAt, 0);
  Run(1.1);
  EXPECT_NEAR(firedAt, 3.5, 1.0 / 30);
}

TEST_F(Clocked, CancelByNameLeavesOtherNamesAndOtherOwners) {
  auto* other = e.CreateRoot("O")->AddComponent<Worker>();
  int a = 0, b = 0, c = 0;
  worker->Invoke("x", 0.5f, [&] { ++a; });
  worker->Invoke("y", 0.5f, [&] { ++b; });
  // The same name under another owner: a call is identified by owner and name together, so
  // cancelling the worker's "x" must leave this one to fire.
  other->Invoke("x", 0.5f, [&] { ++c; });
  worker->CancelInvoke("x");
  Run(1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);
}

TEST_F(Clocked, CallsDueTogetherFireInScheduleOrder) {
  std::string order;
  // The equal delays leave the order of scheduling as the only thing to decide the result. ch is
  // captured by copy because the loop variable is gone when the call fires.
  for (char ch : std::string("abcde")) worker->Invoke(std::string(1, ch), 0.25f, [&, ch] { order += ch; });
  Run(0.5);
  EXPECT_EQ(order, "abcde");
}

TEST_F(Clocked, RepeatingCallRepeatsUntilCancelledFromInside) {
  int n = 0;
  // Due at 0.5, 1.5 and 2.5 s; the third run cancels the call it is itself part of. Without that
  // cancel, ten seconds would give ten runs, the last at 9.5 s.
  worker->InvokeRepeating("tick", 0.5f, 1.0f, [&] {
    if (++n == 3) worker->CancelInvoke("tick");
  });
  Run(10);
  EXPECT_EQ(n, 3);
}

TEST_F(Clocked, NamedCallsOfADestroyedComponentNeverFire) {
  int fired = 0;
  worker->Invoke("late", 1.0f, [&] { ++fired; });
  e.Destroy(worker->object());
  Run(2);
  EXPECT_EQ(fired, 0);
}

// log is a reference and must outlive the task. mark is taken by value, so the coroutine frame
// holds its own copy through the wait even when the caller passed a temporary.
Task WaitThenMark(std::vector<std::string>& log, float seconds, std::string mark) {
  co_await Wait(seconds);
  log.push_back(mark);
}

TEST_F(Clocked, TaskRunsToItsFirstWaitAtOnceThenResumesOnTime) {
  std::vector<std::string> log;
  auto body = [&]() -> Task {
    log.push_back("begin");
    co_await Wait(1.0f);
    log.push_back("after 1s");
    co_await WaitThenMark(log, 0.5f, "child done");  // a task awaiting a task
    log.push_back("end");
  };
  worker->StartTask(body());
  // No frame has run yet: StartTask itself carries the body up to its first co_await.
  EXPECT_EQ(log, std::vector<std::string>{"begin"});
  Run(1.02);
  EXPECT_EQ(log.back(), "after 1s");
  // The child's 0.5 s count from the moment the parent awaited it, shortly after 1 s, so the whole
  // task ends a little after 1.5 s. Finishing the child resumes the parent in this same stretch.
  Run(0.52);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "after 1s", "child done", "end"}));
  EXPECT_EQ(worker->RunningTasks(), 0u);
}

TEST_F(Clocked, TaskOfADestroyedComponentNeverResumes) {
  bool resumed = false, childResumed = false;
  auto inner = [&]() -> Task {
    co_await Wait(1.0f);
    childResumed = true;
  };
  auto outer = [&]() -> Task {
    co_await inner();
    resumed = true;
  };
  worker->StartTask(outer());
  bool untilResumed = false;
  auto polling = [&]() -> Task {
    co_await WaitUntil([] { return false; });
    untilResumed = true;
  };
  worker->StartTask(polling());
  Run(0.5);
  // At 0.5 s the inner task is halfway through its wait and the outer one hangs on it. Destroying
  // the owner has to end the whole chain, or the inner wait would come due at 1 s.
  e.Destroy(worker->object());
  Run(3);
  EXPECT_FALSE(childResumed);
  EXPECT_FALSE(resumed);
  EXPECT_FALSE(untilResumed);
}

TEST_F(Clocked, WaitUntilNextFrameAndEndOfFrame) {
  std::vector<std::string> log;
  bool flag = false;
  auto body = [&]() -> Task {
    co_await NextFrame();
    log.push_back("frame " + std::to_string(e.frameCount()));
    co_await WaitUntil([&] { return flag; });
    log.push_back("flag");
    co_await EndOfFrame();
    log.push_back("end of frame");
  };
  worker->StartTask(body());
  e.render = [&] { log.push_back("render"); };
  // Frame 1 resumes NextFrame before rendering, with frameCount already 1. Frame 2 finds the flag
  // false and just renders. Frame 3 passes the predicate, renders, and then resumes EndOfFrame,
  // which is why "end of frame" follows the last "render".
  e.Frame(headless::kFrameTime);
  e.Frame(headless::kFrameTime);
  flag = true;
  e.Frame(headless::kFrameTime);
  EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "render", "render", "flag", "render", "end of frame"}));
}

TEST_F(Clocked, ReplyResumesItsTaskAndAnAbandonedReplyTellsTheSender) {
  int got = 0;
  auto [reply, sender] = MakeReply<int>();
  // Named lambdas: a coroutine lambda's captures live in the lambda object, which must outlive the task.
  auto take = [&](Reply<int> r) -> Task { got = co_await r; };
  worker->StartTask(take(std::move(reply)));
  // Send resumes the waiting task inside the call, so got is set although no frame runs in
  // between.
  sender.Send(7);
  EXPECT_EQ(got, 7);

  // A task destroyed while waiting: the sender learns the reply is abandoned, a late value is
  // dropped and nothing runs.
  auto* other = e.CreateRoot("O")->AddComponent<Worker>();
  auto [reply2, sender2] = MakeReply<int>();
  bool released = false;
  sender2.OnAbandon([&] { released = true; });
  int got2 = 0;
  auto take2 = [&](Reply<int> r) -> Task { got2 = co_await r; };
  // Moving the reply into the parameter makes the coroutine frame its owner. When the task is
  // destroyed the reply goes too, and that is how the sender can learn that nobody waits any more.
  other->StartTask(take2(std::move(reply2)));
  e.Destroy(other->object());
  Run(0.1);
  EXPECT_TRUE(released);
  EXPECT_TRUE(sender2.Abandoned());
  sender2.Send(9);
  EXPECT_EQ(got2, 0);
}

TEST_F(Clocked, TweenEasesOutAndEndsExactlyOnTarget) {
  auto* o = e.CreateRoot("Pawn");
  o->anchor = {0, 0};
  o->pos = {0, 0};
  bool done = false;
  e.tweens().MoveTo(o, {100, 0}, 1.0f, [&] { done = true; });
  Run(0.25);
  float quarter = o->WorldPosition().x;
  EXPECT_GT(quarter, 70);  // ease-out: most of the way early
  EXPECT_LT(quarter, 100);
  // That makes 1.05 s, past the 1 s duration. The position is compared exactly, so the tween must
  // finish on the target itself and not on a value close to it.
  Run(0.8);
  EXPECT_TRUE(done);
  EXPECT_EQ(o->WorldPosition(), (Vec2{100, 0}));
  EXPECT_FLOAT_EQ(EaseOutExpo(0), 0);
  EXPECT_FLOAT_EQ(EaseOutExpo(1), 1);
}

TEST_F(Clocked, TweenStopsWithItsTarget) {
  auto* o = e.CreateRoot("Pawn");
  bool done = false;
  e.tweens().MoveTo(o, {100, 0}, 1.0f, [&] { done = true; });
  Run(0.1);
  e.Destroy(o);
  Run(2);
  EXPECT_FALSE(done);
  // The tween is dropped with its target, not just silenced: the list is empty and the completion
  // callback has not run.
  EXPECT_EQ(e.tweens().Count(), 0u);
}

TEST(Lifecycle, HooksRunInOrderAndFollowActivity) {
  std::vector<std::string> log;  // outlives the engine, whose end destroys the probe
  Engine e;
  auto* o = e.CreateRoot("X");
  e.BeginBuild();
  auto* p = o->AddComponent<Probe>();
  p->log = &log;  // filled before Awake, as the scene builder does
  e.EndBuild();
  e.Frame(0.016f);
  o->SetActive(false);
  e.Frame(0.016f);
  o->SetActive(true);
  e.Frame(0.016f);
  // The first and third frames count; the second ran while the object was inactive. The log below
  // has OnEnable twice but Start once, because Start is not repeated on reactivation.
  EXPECT_EQ(p->updates, 2);  // not while inactive
  e.Destroy(o);
  e.Frame(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"Awake", "OnEnable", "Start", "OnDisable", "OnEnable", "OnDisable",
                                           "OnDestroy"}));
}

TEST(Lifecycle, ComponentOnAnInactiveObjectWakesWhenActivated) {
  std::vector<std::string> log;  // outlives the engine, whose end destroys the probe
  Engine e;
  auto* parent = e.CreateRoot("Parent");
  parent->SetActive(false);
  auto* child = parent->CreateChild("Child");
  e.BeginBuild();
  child->AddComponent<Probe>()->log = &log;
  e.EndBuild();
  e.Frame(0.016f);
  EXPECT_TRUE(log.empty());
  // Activating the parent wakes the child's component inside this call. Start is absent from the
  // expected log because it waits for a frame, and none follows.
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"Awake", "OnEnable"}));
}

// The frames visit only the components that are awake, active and enabled; what an Update changes
// reaches the components after it in the same frame, and the others from the next one on: hidden,
// shown, disabled, enabled, destroyed or added.
struct Stepper : Behaviour {
  std::string name;
  std::vector<std::string>* log = nullptr;
  std::function<void(int)> onUpdate;
  int frame = 0;
  void Start() override { log->push_back(name + " start"); }
  void Update() override {
    // The entry is written before onUpdate runs, so a component's own line precedes those of the
    // components it affects. frame counts this component's updates, not the engine's frames.
    log->push_back(name + " " + std::to_string(++frame));
    if (onUpdate) onUpdate(frame);
  }
};

TEST(Lifecycle, WhatAnUpdateChangesReachesTheComponentsAfterItInTheSameFrame) {
  std::vector<std::string> log;
  Engine e;
  auto make = [&](const std::string& name, bool active) {
    auto* o = e.CreateRoot(name);
    // Set before the component is added, so that C starts out asleep. Name and log can be filled
    // in after AddComponent because Stepper has no Awake, and Start waits for a frame.
    o->SetActive(active);
    auto* s = o->AddComponent<Stepper>();
    s->name = name;
    s->log = &log;
    return s;
  };
  auto* a = make("A", true);
  auto* b = make("B", true);
  auto* c = make("C", false);
  auto* d = make("D", true);
  // In frame 2 B is hidden before its turn, C starts and updates at once, and D is skipped. In
  // frame 3 D is back and goes on with its second update without a new Start, while C is destroyed
  // before its turn. Frame 4 leaves A and D.
  a->onUpdate = [&](int frame) {
    if (frame == 2) {
      b->object()->SetActive(false);
      c->object()->SetActive(true);
      d->SetEnabled(false);
    }
    if (frame == 3) {
      d->SetEnabled(true);
      e.Destroy(c->object());
    }
  };
  for (int i = 0; i < 4; ++i) {
    e.Frame(0.016f);
    log.push_back("|");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"A start", "A 1", "B start", "B 1", "D start", "D 1", "|",
                                           "A 2", "C start", "C 1", "|",
                                           "A 3", "D 2", "|",
                                           "A 4", "D 3", "|"}));
}

}  // namespace
