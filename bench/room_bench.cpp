// The room client's own cost per received message: a typical "ev" frame (a dice roll of another
// seat) from the bytes the socket handed over to the listener's call, i.e. frame and MessagePack
// decoding, the message's checks and the dispatch. Target: at most 20 us per message.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/net/ColyseusRoomClient.h"
#include "platform/net/LoopbackHttp.h"
#include "platform/net/RoomFrames.h"

namespace {

struct Counter : eng::net::RoomListener {
  int64_t sum = 0;
  void OnEvent(int code, const eng::net::RoomValue& d, int from) override { sum += code + from + int64_t(d.Str().size()); }
};

// As the service writes it: every map a map16.
std::string EvFrame() {
  std::string s = {0x0d, char(0xa2), 'e', 'v', char(0xde), 0x00, 0x03};
  s += {char(0xa1), 'c', 0x32};
  s += {char(0xa1), 'd', char(0xa7)};
  s += "3;2;4;1";
  s += {char(0xa1), 'f', 0x02};
  return s;
}

void BM_ReceiveEventFrame(benchmark::State& state) {
  eng::Engine engine{eng::Engine::Options{7, {}, false}};
  eng::net::LoopbackHttp http{engine};
  eng::net::ColyseusRoomClient client{engine, http, "http://127.0.0.1:9"};
  Counter counter;
  client.AddListener(&counter);
  client.HandleRoomFrame(eng::net::DataFrame(
      "room", nlohmann::json{{"id", "12345678"}, {"you", 1}, {"master", 1}, {"max", 4},
                             {"members", {{{"a", 1}, {"n", "Ann|P1"}}, {{"a", 2}, {"n", "Bob|P2"}}}},
                             {"p", {{"m", "ClassicFourPlayer500"}}}}));
  const std::string frame = EvFrame();
  for (auto _ : state) {
    bool ok = client.HandleRoomFrame(frame);
    benchmark::DoNotOptimize(ok);
  }
  benchmark::DoNotOptimize(counter.sum);
  if (counter.sum == 0) state.SkipWithError("the event was not delivered");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveEventFrame);

// The frame decoding alone, for comparison.
void BM_DecodeEventFrame(benchmark::State& state) {
  const std::string frame = EvFrame();
  for (auto _ : state) {
    auto f = eng::net::ReadFrame(frame, nullptr);
    auto m = eng::net::ReadRoomMessage(*f, nullptr);
    benchmark::DoNotOptimize(m->code);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeEventFrame);

}  // namespace
