// Recording 10,000 rows of four controls into a cache of 32,000 values (8,000 rows, so the oldest rows are
// dropped for the last 2,000), then reading them back: the device's ring against a std::deque of rows
// trimmed to the same size, on the same values, with the rows read back checked equal.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <vector>

#include "bench/compare.h"
#include "platform/services/gameinput/game_input_sample_cache.h"

namespace {

constexpr uint32_t kColumns = 4;
constexpr uint32_t kRows = 32000 / kColumns;
constexpr uint32_t kRecords = 10000;

std::vector<double> values() {
  std::vector<double> v(size_t(kRecords) * kColumns);
  for (size_t i = 0; i < v.size(); i++) v[i] = double(i % 97) / 96;
  return v;
}

void BM_SampleCache(benchmark::State& state) {
  const std::vector<double> input = values();
  coreplayer::GameInputSampleCache cache;
  std::deque<std::array<double, kColumns>> peer;
  std::vector<double> ours, theirs;
  auto project = [&] {
    cache.reset(kRows, kColumns);
    for (uint32_t r = 0; r < kRecords; r++) cache.record(&input[size_t(r) * kColumns]);
    ours.clear();
    cache.take(ours);
    benchmark::DoNotOptimize(ours.data());
  };
  auto deque = [&] {
    peer.clear();
    for (uint32_t r = 0; r < kRecords; r++) {
      std::array<double, kColumns> row;
      for (uint32_t c = 0; c < kColumns; c++) row[c] = input[size_t(r) * kColumns + c];
      peer.push_back(row);
      if (peer.size() > kRows) peer.pop_front();
    }
    theirs.clear();
    for (const auto& row : peer) theirs.insert(theirs.end(), row.begin(), row.end());
    benchmark::DoNotOptimize(theirs.data());
  };
  tarro::bench::compareWithPeer(state, project, deque);
  if (ours != theirs) std::abort();
}
BENCHMARK(BM_SampleCache)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
