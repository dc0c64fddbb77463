// Parsing what a page or a file may send: large objects cost their size, and
// text past the limits is refused as soon as it is read.
#include <benchmark/benchmark.h>

#include <string>

#include "util/json.h"

namespace {

// An object of n members, about 12 bytes each: 190,000 of them are 2.2 MB.
std::string ManyMembers(std::size_t n) {
  std::string text = "{";
  for (std::size_t i = 0; i < n; ++i)
    text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i % 10);
  return text + "}";
}

void BM_ObjectOfManyMembers(benchmark::State& state) {
  const std::string text = ManyMembers(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(corvane::ParseJson(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ObjectOfManyMembers)->Arg(1000)->Arg(190000)->Unit(benchmark::kMillisecond);

// 32 MiB of [[[...]]]: refused at the first level past the limit.
void BM_DeeplyNested(benchmark::State& state) {
  const std::string text = std::string(16u << 20, '[') + std::string(16u << 20, ']');
  for (auto _ : state) benchmark::DoNotOptimize(corvane::ParseJson(text));
}
BENCHMARK(BM_DeeplyNested)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
