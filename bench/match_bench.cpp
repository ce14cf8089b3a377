// Match figures: complete four-computer matches through the real match screen and controller
// (rules::RunBench), with time jumps, as the headless benchmark plays them.
#include <benchmark/benchmark.h>

#include "match/Bench.h"
#include "platform/engine/Log.h"

namespace {

// Each iteration plays a batch of four-computer matches (Classic, Master and Quick in turn) in a
// fresh engine; the counters give matches and game-seconds per second of this thread's CPU time.
void BM_FourComputerMatches(benchmark::State& state) {
  eng::Log::SetStderr(false);
  const int batch = int(state.range(0));
  long matches = 0;
  double gameSeconds = 0;
  uint64_t seed = 1;
  for (auto _ : state) {
    auto f = rules::RunBench(batch, seed++, true, 0, 4);
    if (f.unfinished != 0) state.SkipWithError("a match did not finish");
    matches += f.matches;
    gameSeconds += f.virtualSeconds;
  }
  state.counters["matches"] = benchmark::Counter(double(matches), benchmark::Counter::kIsRate);
  state.counters["game_seconds"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourComputerMatches)->Arg(30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
