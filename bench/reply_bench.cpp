// The cost of reading backend replies from bytes to answer: a details reply with a long shop list
// (a long list once cost seconds through the parser's callback form), and a reply nested far
// beyond the limit, which is refused without being parsed.
#include <benchmark/benchmark.h>

#include <string>

#include "backend/Replies.h"

namespace {

eng::net::HttpResult DetailsReply(int rows) {
  nlohmann::json shop = nlohmann::json::array();
  for (int i = 0; i < rows; ++i) shop.push_back({{"shop_coin", std::to_string(100 + i)}});
  eng::net::HttpResult r;
  r.status = 200;
  r.body = nlohmann::json{{"message", "All Details Fetched Successfully"},
                          {"playerdata", {{"playerid", "P1"}, {"playcoin", "250"}}},
                          {"shop_coin", shop}}
               .dump();
  return r;
}

void BM_ReadDetailsReply(benchmark::State& state) {
  auto r = DetailsReply(int(state.range(0)));
  for (auto _ : state) {
    auto a = backend::detail::ConvertJson<backend::DetailsAnswer>(r, &backend::ReadDetails);
    benchmark::DoNotOptimize(a.shop_coin.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.body.size()));
}
BENCHMARK(BM_ReadDetailsReply)->Arg(3)->Arg(20000);

void BM_RefuseDeepReply(benchmark::State& state) {
  eng::net::HttpResult r;
  r.status = 200;
  r.body = "{\"gameconfig\":" + std::string(60000, '[') + std::string(60000, ']') + "}";
  for (auto _ : state) {
    auto a = backend::detail::ConvertJson<backend::AppVersionAnswer>(r, &backend::ReadAppVersion);
    benchmark::DoNotOptimize(a.outcome);
  }
}
BENCHMARK(BM_RefuseDeepReply);

}  // namespace
