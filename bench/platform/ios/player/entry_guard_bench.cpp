// 10^6 entries into the platform player through its entry guard (close test, entry lock, abort test, entry
// record, deferred-free scope, collector guard), each running a no-op,
// against the same number of std::recursive_mutex lock, call and unlock around the same no-op: the ratio is
// what the guard costs over the plainest serialisation of an entry.
#include <benchmark/benchmark.h>

#include <mutex>

#include "bench/compare.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"

namespace {

constexpr int kEntries = 1000000;

// The work of an entry, kept out of line so that neither side is folded away.
[[gnu::noinline]] void noOp(int* counter) {
  benchmark::DoNotOptimize(*counter += 1);
}

void BM_GuardedEntry(benchmark::State& state) {
  ios::SWFPlayer* host = ios::SWFPlayer::instance(false);
  if (!host || !host->player()) {
    state.SkipWithError("no platform player");
    return;
  }
  ios::CTPlayer* player = host->player();
  std::recursive_mutex mutex;
  int guarded = 0, locked = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < kEntries; i++) player->enter([&] { noOp(&guarded); });
      },
      [&] {
        for (int i = 0; i < kEntries; i++) {
          mutex.lock();
          noOp(&locked);
          mutex.unlock();
        }
      });
  if (guarded != locked) state.SkipWithError("an entry did not run its work");
  state.counters["entries"] = kEntries;
  ios::SWFPlayer::destroyInstance();
}
BENCHMARK(BM_GuardedEntry)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
