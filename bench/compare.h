// Runs a project operation and the peer it is compared with in the same benchmark, alternating batches, and
// reports the peer's time and the ratio project_time / peer_time as counters. The benchmark's own time is the
// project's. Both sides run in the same process on the same data, so the ratio is what matters.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace tarro::bench {

// `project` and `peer` each run one batch of the operation per call.
template <typename Project, typename Peer>
void compareWithPeer(benchmark::State& state, Project&& project, Peer&& peer) {
  using Clock = std::chrono::steady_clock;
  double projectSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    project();
    auto t1 = Clock::now();
    peer();
    auto t2 = Clock::now();
    double p = std::chrono::duration<double>(t1 - t0).count();
    projectSeconds += p;
    peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(p);
  }
  state.counters["peer_ns"] = benchmark::Counter(peerSeconds * 1e9, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = peerSeconds > 0 ? projectSeconds / peerSeconds : 0;
}

}  // namespace tarro::bench
