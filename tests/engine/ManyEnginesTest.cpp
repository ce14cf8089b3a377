// Several engines in one process (one per device of a table): each is the running engine during
// its own frame, and its components, named calls, tasks, prefs, random draws and services stay
// its own however the frames are interleaved.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Task.h"

using namespace eng;

namespace {

// Per-engine state reached the way game code reaches a registry: through the running engine.
struct Tally {
  std::vector<std::string> seen;
};

// A device's game code: it counts frames through the running engine's services, schedules a
// repeating named call and runs a task with timer waits, and writes into prefs and the tally.
class DeviceCode : public Behaviour {
 public:
  std::string tag;
  void Start() override {
    InvokeRepeating("tick", 0.5f, 0.5f, [this] {
      Engine::CurrentService<Tally>().seen.push_back(tag + " tick " + std::to_string(Engine::Current().frameCount()));
      prefs().SetInt("ticks", prefs().GetInt("ticks") + 1);
    });
    StartTask(Walk());
  }
  void Update() override {
    EXPECT_EQ(&Engine::Current(), &engine());  // the running engine is this component's
    prefs().SetInt("frames", prefs().GetInt("frames") + 1);
  }
  Task Walk() {
    for (int i = 0; i < 3; ++i) {
      co_await WaitSeconds{0.75f};
      Engine::CurrentService<Tally>().seen.push_back(tag + " walk " + std::to_string(Random::Range(1, 6)));
    }
  }
};

struct Table {
  std::vector<std::unique_ptr<Engine>> engines;
  explicit Table(int n) {
    for (int i = 0; i < n; ++i) {
      engines.push_back(std::make_unique<Engine>(Engine::Options{uint64_t(100 + i), {}, false}));
      auto* d = engines.back()->CreateRoot("Device")->AddComponent<DeviceCode>();
      d->tag = "d" + std::to_string(i);
    }
  }
};

// What one engine does when it runs alone, frame after frame.
std::vector<std::string> RunAlone(uint64_t seed, const std::string& tag, int frames) {
  Engine e{Engine::Options{seed, {}, false}};
  e.CreateRoot("Device")->AddComponent<DeviceCode>()->tag = tag;
  for (int i = 0; i < frames; ++i) e.Frame(0.25f);
  return e.Service<Tally>().seen;
}

TEST(ManyEngines, FramesSteppedAlternatelyKeepEachEnginesOwnState) {
  for (int n : {2, 4}) {
    SCOPED_TRACE(n);
    Table t(n);
    // Interleave unevenly: engine i runs i+1 frames per round.
    const int rounds = 8;
    for (int r = 0; r < rounds; ++r)
      for (int i = 0; i < n; ++i)
        for (int k = 0; k <= i; ++k) t.engines[i]->Frame(0.25f);
    for (int i = 0; i < n; ++i) {
      auto& e = *t.engines[i];
      const int frames = rounds * (i + 1);
      std::string tag = "d" + std::to_string(i);
      EXPECT_EQ(e.frameCount(), uint64_t(frames));
      EXPECT_EQ(e.prefs().GetInt("frames"), frames);
      auto& seen = e.Service<Tally>().seen;
      EXPECT_EQ(e.prefs().GetInt("ticks"), std::count_if(seen.begin(), seen.end(), [](auto& s) { return s.find(" tick ") != std::string::npos; }));
      EXPECT_GE(e.prefs().GetInt("ticks"), frames / 2 - 1);
      // Exactly what the same device does alone: no draw, call or wait of another engine leaked in.
      EXPECT_EQ(e.Service<Tally>().seen, RunAlone(100 + i, tag, frames));
    }
  }
}

TEST(ManyEngines, TheRunningEngineIsTheOneInItsFrameOrUseScope) {
  Engine a{Engine::Options{1, {}, false}};
  Engine b{Engine::Options{2, {}, false}};
  EXPECT_EQ(&Engine::Current(), &b);  // the last created, outside any frame
  Engine* during = nullptr;
  a.scheduler().Schedule(nullptr, "probe", 0, 0, [&] { during = &Engine::Current(); });
  a.Frame(0.1f);
  EXPECT_EQ(during, &a);
  EXPECT_EQ(&Engine::Current(), &b);  // put back after the frame
  {
    Engine::Use use(a);
    EXPECT_EQ(&Engine::Current(), &a);
    {
      Engine::Use inner(b);
      EXPECT_EQ(&Engine::Current(), &b);
    }
    EXPECT_EQ(&Engine::Current(), &a);
  }
  EXPECT_EQ(&Engine::Current(), &b);
  // Components added from outside any frame are woken with their own engine running.
  struct Wakes : Behaviour {
    Engine* seen = nullptr;
    void Awake() override { seen = &Engine::Current(); }
  };
  EXPECT_EQ(a.CreateRoot("W")->AddComponent<Wakes>()->seen, &a);
}

TEST(ManyEngines, WhenTheCurrentEngineGoesTheNewestOtherTakesOver) {
  auto a = std::make_unique<Engine>(Engine::Options{1, {}, false});
  auto b = std::make_unique<Engine>(Engine::Options{2, {}, false});
  auto c = std::make_unique<Engine>(Engine::Options{3, {}, false});
  b.reset();
  EXPECT_EQ(&Engine::Current(), c.get());
  {
    Engine::Use use(*c);
    c.reset();  // destroyed inside its own scope: the scope does not put back a dead engine
  }
  EXPECT_EQ(&Engine::Current(), a.get());
  a.reset();
  EXPECT_EQ(Engine::CurrentOrNull(), nullptr);
}

struct Counter {
  int value = 0;
};
struct Recorder {
  std::vector<std::string>* log = nullptr;
  std::string name;
  ~Recorder() {
    if (log) log->push_back(name + (Engine::CurrentOrNull() ? " with an engine" : " without an engine"));
  }
};

TEST(ManyEngines, ServicesArePerEngineAndGoAfterTheComponentsNewestFirst) {
  std::vector<std::string> log;
  {
    Engine a{Engine::Options{1, {}, false}};
    Engine b{Engine::Options{2, {}, false}};
    a.Service<Counter>().value = 3;
    EXPECT_EQ(b.Service<Counter>().value, 0);
    EXPECT_EQ(b.FindService<Recorder>(), nullptr);
    {
      Engine::Use use(a);
      EXPECT_EQ(Engine::CurrentService<Counter>().value, 3);
    }
    auto& first = a.Service<Recorder>();
    first.log = &log;
    first.name = "recorder";
    auto second = std::make_shared<Counter>();
    second->value = 9;
    a.SetService(second);
    EXPECT_EQ(a.Service<Counter>().value, 9);  // replaced
    std::weak_ptr<Counter> weak = a.WeakService<Counter>();
    EXPECT_FALSE(weak.expired());
    second.reset();
    a.RemoveService<Counter>();
    EXPECT_TRUE(weak.expired());
    // A component's last hook still reaches its engine's services.
    struct Leaves : Behaviour {
      std::vector<std::string>* log = nullptr;
      void OnDestroy() override {
        log->push_back("component goes, recorder " + std::string(Engine::Current().FindService<Recorder>() ? "still there" : "gone"));
      }
    };
    a.CreateRoot("L")->AddComponent<Leaves>()->log = &log;
  }
  EXPECT_EQ(log, (std::vector<std::string>{"component goes, recorder still there", "recorder with an engine"}));
}

}  // namespace
