// The band workers of a two-core machine for the renderer's benchmarks: one background thread beside the
// calling one, kept for the whole run as the platform's pool keeps its threads, serving the paint pass, the
// blits and the filters. And the comparison that times the project's operation on the calling thread alone
// and with these workers, against the peer on one thread, and reports both ratios side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "render/soft/filter_core.h"
#include "render/soft/raster_context.h"

namespace tarro::bench {

class TwoCoreWorkers : public coreplayer::RasterWorkers, public coreplayer::FilterWorkerPool {
 public:
  TwoCoreWorkers() : thread_([this] { serve(); }) {}
  ~TwoCoreWorkers() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // The paint pass and the blits.
  int processorCount() const override { return 2; }
  int acquireIdle(int max) override { return max >= 1 ? 1 : 0; }
  void post(int, void (*job)(void*), void* arg) override {
    post(0, std::function<void()>([job, arg] { job(arg); }));
  }
  // The filters.
  int size() const override { return 2; }
  void post(int, std::function<void()> job) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
      busy_ = true;
    }
    wake_.notify_all();
  }
  void wait(int) override {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || job_; });
      if (stopping_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// `single` and `banded` run one batch of the project's operation, on the calling thread and with the
// workers; `peer` one batch of the peer's. The benchmark's own time is the single-thread one; the counters
// are the peer's time, the banded time, ratio (single / peer) and ratio_2core (banded / peer).
template <typename Single, typename Banded, typename Peer>
void compareSingleAndBanded(benchmark::State& state, Single&& single, Banded&& banded, Peer&& peer) {
  using Clock = std::chrono::steady_clock;
  double singleSeconds = 0, bandedSeconds = 0, peerSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    single();
    auto t1 = Clock::now();
    banded();
    auto t2 = Clock::now();
    peer();
    auto t3 = Clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    singleSeconds += s;
    bandedSeconds += std::chrono::duration<double>(t2 - t1).count();
    peerSeconds += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(s);
  }
  state.counters["peer_ns"] = benchmark::Counter(peerSeconds * 1e9, benchmark::Counter::kAvgIterations);
  state.counters["banded_ns"] = benchmark::Counter(bandedSeconds * 1e9, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = peerSeconds > 0 ? singleSeconds / peerSeconds : 0;
  state.counters["ratio_2core"] = peerSeconds > 0 ? bandedSeconds / peerSeconds : 0;
}

}  // namespace tarro::bench
