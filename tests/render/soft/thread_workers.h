// Raster workers over plain threads, one per posted band, for tests of the banded paint pass.
#pragma once

#include <algorithm>
#include <thread>
#include <vector>

#include "render/soft/raster_context.h"

namespace coreplayer {

class ThreadWorkers : public RasterWorkers {
 public:
  explicit ThreadWorkers(int n) : count_(n), threads_(n) {}
  int processorCount() const override { return count_; }
  int acquireIdle(int max) override { return std::min(max, count_); }
  void post(int i, void (*job)(void*), void* arg) override {
    posts++;
    threads_[i] = std::thread(job, arg);
  }
  void wait(int i) override {
    if (threads_[i].joinable()) threads_[i].join();
  }
  int posts = 0;

 private:
  int count_;
  std::vector<std::thread> threads_;
};

}  // namespace coreplayer
