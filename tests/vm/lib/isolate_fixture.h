// An aggregate whose isolates run a test's function as their body (in place of a player), and a small
// VM core a worker thread can make for itself.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/vm_core_env.h"
#include "vm/core/random_pool.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/worker_isolate.h"

namespace korvex::testing {

class FakeIsolate : public WorkerIsolate {
 public:
  using WorkerIsolate::WorkerIsolate;
  std::function<void(FakeIsolate*)> body;
  // What the body does when it ends: the player's teardown.
  void doRun() override {
    if (body) body(this);
    aggregate()->finishIsolate(this);
  }
  void stateChanged(int32_t state) override {
    std::lock_guard<std::mutex> lock(seenLock);
    seen.push_back(state);
  }
  std::vector<int32_t> states() {
    std::lock_guard<std::mutex> lock(seenLock);
    return seen;
  }

 private:
  std::mutex seenLock;
  std::vector<int32_t> seen;
};

// A collector and a core made on the calling thread (a worker's own).
struct ThreadCore {
  ThreadCore() {
    QZgc::CollectorConfig config;
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), config);
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<tarro::support::HostlessCore>(gc.get(), 0);
  }
  ~ThreadCore() {
    core.reset();
    guard.reset();
    gc.reset();
  }
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<tarro::support::HostlessCore> core;
};

// The pointer cookie is fixed before the fixture's first counted reference is made.
struct CookiesFirst {
  CookiesFirst() { initRandomCookies(); }
};

class IsolateTest : public CookiesFirst, public ::testing::Test {
 public:
  void SetUp() override {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    aggregate.set(new Aggregate([](int32_t id, int32_t parent, Aggregate* a) -> WorkerIsolate* {
      return new FakeIsolate(id, parent, a);
    }));
    primordial = fake(aggregate->newIsolate(nullptr));
    primordialRef.set(primordial);
    aggregate->setState(primordial, kIsolateRunning);
  }
  void TearDown() override {
    endAll();
    primordialRef.clear();
    aggregate.clear();
    if (QZgc::GCHeap::instance()) QZgc::GCHeap::destroy();
  }
  // The application ends: the main program finishes too, and every worker thread is joined.
  void endAll() {
    aggregate->requestShutdown();
    if (primordial->state() < kIsolateTerminated) aggregate->finishIsolate(primordial);
    aggregate->waitForAll();
  }

  static FakeIsolate* fake(WorkerIsolate* i) { return static_cast<FakeIsolate*>(i); }
  // A worker of the primordial isolate with a body, not started.
  FixedHeapRef<FakeIsolate> newWorker(std::function<void(FakeIsolate*)> body = {}) {
    FixedHeapRef<FakeIsolate> w(fake(aggregate->newIsolate(primordial)));
    w->body = std::move(body);
    return w;
  }
  // Waits (bounded) until the isolate reaches a state.
  static bool reaches(WorkerIsolate* i, int32_t state) {
    for (int n = 0; n < 5000 && i->state() != state; n++) usleep(1000);
    return i->state() == state;
  }

  FixedHeapRef<Aggregate> aggregate;
  FakeIsolate* primordial = nullptr;
  FixedHeapRef<FakeIsolate> primordialRef;
};

}  // namespace korvex::testing
