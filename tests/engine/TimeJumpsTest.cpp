// Time jumps: passing over the frames in which nothing is due must leave everything exactly as
// running every frame does: the same events in the same frames at the same times, in the same
// order, and the same positions and animation times afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Task.h"

using namespace eng;

namespace {

constexpr float kDt = 1.0f / 60;

using Log = std::vector<std::string>;

// Times are compared by their exact bits. std::to_string on a double prints six decimals and would
// hide a small drift between the two ways of running.
uint64_t Bits(double t) {
  uint64_t b;
  std::memcpy(&b, &t, sizeof b);
  return b;
}

// Where and when something happened: the frame and the exact time.
std::string At(Engine& e, const std::string& what) {
  return what + " @" + std::to_string(e.frameCount()) + "/" + std::to_string(Bits(e.time()));
}

struct Host : Behaviour {};

// A countdown by deltaTime that tells the engine when it has work, as the turn timers do.
class Countdown : public Behaviour {
 public:
  Log* log = nullptr;
  float left = 1.3f;
  bool fired = false;
  void Update() override {
    if (fired) return;
    left -= engine().deltaTime();
    if (left <= 0) {
      fired = true;
      log->push_back(At(engine(), "countdown"));
    }
  }
  // Answers how many coming frames would do nothing but count down. For left 1.3f and kDt the
  // quotient is just under 78, so the floor is 77 and the answer 75. The two frames held back
  // leave room for rounding in the repeated subtraction, so the frame that fires is really run.
  // Once fired, it never needs a frame again.
  uint64_t IdleFrames(float dt) const override {
    if (fired) return std::numeric_limits<uint64_t>::max();
    double f = std::floor(double(left) / double(dt)) - 2;
    // Near the end the difference goes negative, for example 1 - 2 = -1 with left at 0.02. It must
    // become 0 before the cast, since a negative value does not fit an unsigned type.
    return f > 0 ? uint64_t(f) : 0;
  }
  void SkipFrames(uint64_t frames, float dt) override {
    if (fired) return;
    // Subtracts step by step just as Update does. A single left -= frames * dt would round
    // differently and could shift the frame in which the countdown fires.
    for (uint64_t i = 0; i < frames; ++i) left -= dt;
  }
};

// A component that changes something every frame and says nothing: no frame may be passed over.
class EveryFrame : public Behaviour {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

class Walker : public Behaviour {
 public:
  Log* log = nullptr;
  Task Walk() {
    for (int i = 0; i < 3; ++i) {
      // The waits are 0.35, 0.45 and 0.55 s, so the steps come at about 0.35, 0.8 and 1.35 s. The
      // named call made in step 1 falls between the last two, at about 1.0 s, so a jump must
      // notice work that was added on the way.
      co_await WaitSeconds{0.35f + 0.1f * float(i)};
      log->push_back(At(engine(), "step " + std::to_string(i)));
      if (i == 1) Invoke("after step", 0.2f, [this] { log->push_back(At(engine(), "after step")); });
    }
  }
};

// One scene: what it sets up, then what is read at the end.
struct Scene {
  const char* name;
  // The callbacks set up here keep references to the engine and the log, so both must stay alive
  // for as long as the engine can run them.
  std::function<void(Engine&, Log&)> build;
};

void Position(Engine& e, Log& log, const char* name) {
  // The result is used without a check, so the named object must exist. The %a format writes
  // floats in hexadecimal without loss, which makes equal text mean equal positions.
  auto* o = e.Find(name);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s at %a,%a", name, double(o->WorldPosition().x), double(o->WorldPosition().y));
  log.push_back(buf);
}

const std::vector<Scene>& Scenes() {
  // Built once and shared by the runs. The builders capture nothing and get the engine and log as
  // arguments, so a scene can be played twice without one run touching the other.
  static const std::vector<Scene> scenes = {
      {"named calls, repeating calls and timer waits",
       [](Engine& e, Log& log) {
         auto* h = e.CreateRoot("H")->AddComponent<Host>();
         h->Invoke("once", 0.5f, [&e, &log] { log.push_back(At(e, "once")); });
         h->InvokeRepeating("every", 0.3f, 0.7f, [&e, &log] { log.push_back(At(e, "every")); });
         auto* w = e.CreateRoot("W")->AddComponent<Walker>();
         w->log = &log;
         w->StartTask(w->Walk());
       }},
      {"tweens end and chain; a call reads a position mid-way",
       [](Engine& e, Log& log) {
         auto* h = e.CreateRoot("H")->AddComponent<Host>();
         auto* a = e.CreateRoot("A");
         e.tweens().MoveTo(a, {300, 120}, 0.9f, [&e, &log, a] {
           log.push_back(At(e, "a arrived"));
           // The second tween is born in the completion of the first, at about 0.9 s, and ends at
           // about 1.3 s. The next jump has to take it into account.
           e.tweens().MoveTo(a, {0, 0}, 0.4f, [&e, &log] { log.push_back(At(e, "a back")); });
         });
         // Halfway through the first tween. The position read here must be right even if the
         // frames before it were passed over and never moved the object.
         h->Invoke("look", 0.45f, [&e, &log] {
           log.push_back(At(e, "look"));
           Position(e, log, "A");
         });
       }},
      {"animations end, and an end starts the next state",
       [](Engine& e, Log& log) {
         auto* o = e.CreateRoot("Anim");
         auto& an = o->AddAnimator();
         an.AddState("Open", 0.75f);
         an.AddState("Close", 0.5f);
         // Open ends at about 0.75 s and starts Close, which ends about 0.5 s later. The end of
         // Close starts nothing, so the scene then falls quiet.
         an.onEnd.push_back([&e, &log, o](const std::string& s) {
           log.push_back(At(e, "end " + s));
           if (s == "Open") o->PlayAnimation("Close");
         });
         o->PlayAnimation("Open");
         auto* hidden = e.CreateRoot("Hidden");  // inactive: its animation does not run
         hidden->AddAnimator().AddState("Spin", 0.2f);
         hidden->animator()->onEnd.push_back([&e, &log](const std::string&) { log.push_back(At(e, "hidden ended")); });
         hidden->PlayAnimation("Spin");
         hidden->SetActive(false);
       }},
      {"a countdown component that says when it has work",
       [](Engine& e, Log& log) {
         auto* c = e.CreateRoot("C")->AddComponent<Countdown>();
         c->log = &log;
         // Due well after the countdown has fired at about 1.3 s. From then on the component asks
         // for no frames at all, and that must not carry a jump past this call.
         e.CreateRoot("H")->AddComponent<Host>()->Invoke("late", 2.5f, [&e, &log] { log.push_back(At(e, "late")); });
       }},
      {"tweens that end silently, one overtaken by a later tween of the same object",
       [](Engine& e, Log& log) {
         auto* h = e.CreateRoot("H")->AddComponent<Host>();
         auto* s = e.CreateRoot("S");
         e.tweens().MoveTo(s, {200, 40}, 0.5f);
         // Begins while the first tween still has about 0.2 s to go, so both act on S for a while.
         // Neither has a completion callback; a wrong order or a missed end would show only in the
         // positions read at 0.7 s and at the end.
         h->Invoke("second", 0.3f, [&e, s] { e.tweens().MoveTo(s, {-60, 90}, 0.9f); });
         h->Invoke("look", 0.7f, [&e, &log] {
           log.push_back(At(e, "look"));
           Position(e, log, "S");
         });
         e.tweens().MoveTo(e.CreateRoot("T"), {10, 10}, 0.25f);
       }},
      {"a tween given the time it begins, read before and after it began",
       [](Engine& e, Log& log) {
         auto* h = e.CreateRoot("H")->AddComponent<Host>();
         Tweens::Spec spec;
         spec.to = {90, -30};
         spec.duration = 0.4f;
         Handle<ScreenObject> u = e.CreateRoot("U")->handle();
         spec.onUpdate = [u](Vec2 v) { u->pos = v; };
         // Declares that onUpdate merely stores the value, so frames may be passed over without
         // calling it. A tween with an onUpdate that lacks this mark holds up every jump, as a
         // case in the next test shows.
         spec.onUpdateOnlyStores = true;
         // The tween runs from about 0.35 to 0.75 s, so the reads at 0.2 and 0.5 s fall before its
         // start and during its movement.
         spec.startsAt = e.time() + 0.35f;
         e.tweens().Start(std::move(spec));
         for (float at : {0.2f, 0.5f})
           h->Invoke("look " + std::to_string(at), at, [&e, &log] { Position(e, log, "U"); });
       }},
      {"game time at half speed",
       [](Engine& e, Log& log) {
         e.SetTimeScale(0.5f);
         auto* h = e.CreateRoot("H")->AddComponent<Host>();
         h->Invoke("slow", 0.8f, [&e, &log] { log.push_back(At(e, "slow")); });
         e.tweens().MoveTo(e.CreateRoot("B"), {50, 50}, 0.6f, [&e, &log] { log.push_back(At(e, "b arrived")); });
       }},
  };
  return scenes;
}

struct Outcome {
  Log log;
  uint64_t realFrames = 0;
  uint64_t frames = 0;
};

Outcome Play(const Scene& s, bool jumps, double until) {
  // Declared before the engine so that it is destroyed after it: the scene's callbacks hold a
  // reference to r.log.
  Outcome r;
  Engine e{Engine::Options{5, {}, false}};
  s.build(e, r.log);
  // Both runs take this frame in the ordinary way and begin comparing from the same state. It is
  // not counted in realFrames.
  e.Frame(kDt);  // everything starts
  while (e.time() < until) {
    if (jumps)
      e.JumpFrame(kDt, until);
    else
      e.Frame(kDt);
    ++r.realFrames;
  }
  r.frames = e.frameCount();
  // Closes the log with the final frame and exact time, so runs that agree on the events but stop
  // at different moments still differ.
  r.log.push_back("end " + std::to_string(e.frameCount()) + "/" + std::to_string(Bits(e.time())));
  for (const char* name : {"A", "B", "S", "T", "U"})
    if (e.Find(name)) Position(e, r.log, name);
  if (auto* o = e.Find("Anim")) r.log.push_back("anim elapsed " + std::to_string(o->animator()->elapsed));
  if (auto* c = e.Find("C")) r.log.push_back("countdown left " + std::to_string(c->GetComponent<Countdown>()->left));
  return r;
}

TEST(TimeJumps, PassingOverEmptyFramesChangesNothingThatHappens) {
  for (auto& s : Scenes()) {
    SCOPED_TRACE(s.name);
    Outcome every = Play(s, false, 4.0);
    Outcome jumped = Play(s, true, 4.0);
    EXPECT_EQ(jumped.log, every.log);
    EXPECT_EQ(jumped.frames, every.frames);
    EXPECT_GT(every.log.size(), 2u);                       // something did happen
    // At normal speed the plain run takes about 239 steps for the 4 s, so the jumping run has to
    // manage with fewer than 60.
    EXPECT_LT(jumped.realFrames * 4, every.realFrames);  // and most frames were passed over
  }
}

TEST(TimeJumps, NoFrameIsPassedOverWhileSomethingNeedsEveryFrame) {
  struct Case {
    const char* name;
    std::function<void(Engine&)> build;
  };
  const Case cases[] = {
      {"a component updating every frame", [](Engine& e) { e.CreateRoot("U")->AddComponent<EveryFrame>(); }},
      {"a predicate wait",
       [](Engine& e) {
         auto* h = e.CreateRoot("H")->AddComponent<Host>();
         // This lambda is a temporary that dies with the statement, so the coroutine must not use
         // captures. The engine comes in as a parameter, which is copied into the coroutine frame.
         h->StartTask([](Engine* en) -> Task { co_await WaitUntil([en] { return en->time() > 100; }); }(&e));
       }},
      {"a tween with per-frame work of its own",
       [](Engine& e) {
         Tweens::Spec s;
         s.duration = 3;
         s.onUpdate = [](Vec2) {};
         e.tweens().Start(s);
       }},
      {"a frame hook", [](Engine& e) { e.AddFrameHook([] {}); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e{Engine::Options{5, {}, false}};
    c.build(e);
    // Gives the engine a known call far ahead to jump to. Without it JumpFrame would advance one
    // frame anyway, because nothing would be pending, and the case would prove nothing.
    e.CreateRoot("T")->AddComponent<Host>()->Invoke("far", 2.f, [] {});
    e.Frame(kDt);
    EXPECT_EQ(e.SkippableFrames(kDt, 1000), 0u);
    EXPECT_EQ(e.JumpFrame(kDt), 1u);
    EXPECT_DOUBLE_EQ(e.NextDueTime(kDt), e.time() + kDt);
  }
}

TEST(TimeJumps, NextDueTimeIsTheFrameOfTheNextCallOrNeverWhenNothingWaits) {
  Engine e{Engine::Options{5, {}, false}};
  e.Frame(kDt);
  EXPECT_EQ(e.NextDueTime(kDt), std::numeric_limits<double>::infinity());
  EXPECT_EQ(e.JumpFrame(kDt), 1u);  // nothing pending and no end given: one frame, no run ahead
  auto* h = e.CreateRoot("H")->AddComponent<Host>();
  e.Frame(kDt);
  double fired = -1;
  h->Invoke("due", 1.0f, [&] { fired = e.time(); });
  double due = e.NextDueTime(kDt);
  EXPECT_GE(due, e.time() + 1.0);
  // The call runs in the first frame at or after its time, so that frame lies less than one kDt
  // beyond the full second.
  EXPECT_LT(due, e.time() + 1.0 + kDt);
  uint64_t went = e.JumpFrame(kDt);
  // JumpFrame returns the frames passed over together with the one it ran, here about 60 for one
  // second; 55 leaves some margin.
  EXPECT_GT(went, 55u);
  // An exact comparison of doubles: predicting the time and jumping to it must add up the frames
  // in the same way.
  EXPECT_EQ(fired, due);  // the call ran in the frame NextDueTime named
  // RunUntil stops where frame after frame would.
  Engine a{Engine::Options{5, {}, false}}, b{Engine::Options{5, {}, false}};
  // Nothing is pending in either engine, but the end is given, so the first may pass over the
  // frames up to it.
  a.RunUntil(3.3, kDt, true);
  b.RunUntil(3.3, kDt, false);
  EXPECT_EQ(a.frameCount(), b.frameCount());
  EXPECT_EQ(Bits(a.time()), Bits(b.time()));
}

}  // namespace

// A tween given the time it begins moves frame by frame exactly as the same tween started by a
// task whose wait ends at that time.
TEST(TimeJumps, ATweenGivenItsStartMovesAsOneStartedByAWaitingTask) {
  struct Starter : Behaviour {
    // spec is taken by value so that the coroutine frame keeps it through the wait and can then
    // hand it on by move.
    Task Later(float wait, Tweens::Spec spec) {
      co_await Wait(wait);
      engine().tweens().Start(std::move(spec));
    }
  };
  auto run = [](bool delayed) {
    Engine e{Engine::Options{5, {}, false}};
    auto* o = e.CreateRoot("O");
    auto* h = e.CreateRoot("H")->AddComponent<Starter>();
    e.Frame(kDt);
    Tweens::Spec spec;
    spec.from = {0, 0};
    spec.to = {130, 70};
    spec.duration = 0.13f;
    spec.onUpdate = [o](Vec2 v) { o->pos = v; };
    spec.onUpdateOnlyStores = true;
    // 0.26 s is about 15.6 frames and the duration about 7.8, so neither the start nor the end
    // falls on a frame. Both ways must then agree on how much of the first partial frame already
    // counts.
    const float wait = 2.0f * 0.13f;
    if (delayed) {
      spec.startsAt = e.time() + wait;
      e.tweens().Start(std::move(spec));
    } else {
      h->StartTask(h->Later(wait, std::move(spec)));
    }
    std::vector<std::pair<float, float>> track;
    // The movement is over after about 0.39 s, or 24 frames, so 40 cover the wait, the whole
    // movement and the rest on the target. Comparing the position after every frame also catches a
    // start that is one frame off.
    for (int i = 0; i < 40; ++i) {
      e.Frame(kDt);
      track.push_back({o->pos.x, o->pos.y});
    }
    return track;
  };
  EXPECT_EQ(run(true), run(false));
}
