// Engine figures: the cost of one headless frame over a tree like a busy game screen.
#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"

namespace {

struct Spinner : eng::Behaviour {
  float angle = 0;
  void Update() override { angle += eng::Time::deltaTime(); }
};

// 1,000 objects (a root, 9 panels of 110 children each, some with parts and components),
// 100 tweens that run for the whole benchmark and 100 named calls pending far in the future.
void BM_HeadlessFrame(benchmark::State& state) {
  eng::Engine e({1, {}});
  auto* root = e.CreateRoot("Root");
  std::vector<eng::ScreenObject*> leaves;
  for (int p = 0; p < 9; ++p) {
    auto* panel = root->CreateChild("Panel" + std::to_string(p));
    for (int c = 0; c < 110; ++c) {
      auto* o = panel->CreateChild("Item" + std::to_string(c));
      if (c % 3 == 0) o->AddPicture();
      if (c % 7 == 0) o->AddText("label");
      if (c % 10 == 0) o->AddComponent<Spinner>();
      if (c % 12 == 0) o->AddAnimator().AddState("Idle", 1e9f), o->PlayAnimation("Idle");
      leaves.push_back(o);
    }
  }
  auto* owner = root->AddComponent<Spinner>();
  for (int i = 0; i < 100; ++i) e.tweens().MoveTo(leaves[size_t(i) * 9], {float(i), 500}, 1e9f);
  for (int i = 0; i < 100; ++i) owner->Invoke("call" + std::to_string(i), 1e9f, [] {});
  if (e.ObjectCount() != 1000) state.SkipWithError("tree is not 1,000 objects");

  for (auto _ : state) e.Frame(1.0f / 60);
  state.counters["objects"] = double(e.ObjectCount());
  state.counters["tweens"] = double(e.tweens().Count());
  state.counters["named_calls"] = double(e.scheduler().PendingCount());
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
