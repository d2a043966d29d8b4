// A fresh page heap per test (each test runs in its own process under ctest) and a capture of the memory
// manager's log lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/platform.h"

namespace QZgc::testing {

inline std::string& capturedLog() {
  static std::string log;
  return log;
}

inline void captureLine(const char* text) {
  capturedLog() += text;
}

inline HeapConfig smallConfig(uint64_t initialSize) {
  HeapConfig config;
  config.initialSize = initialSize;
  config.heapLimit = UINT64_MAX;
  config.heapSoftLimit = 0;
  return config;
}

class HeapTest : public ::testing::Test {
 protected:
  void startHeap(const HeapConfig& config) {
    initEntryLock();
    GCHeap::create(config);
    heap = GCHeap::instance();
  }
  void SetUp() override {
    capturedLog().clear();
    setLogSink(captureLine);
  }
  void TearDown() override {
    if (GCHeap::instance()) GCHeap::destroy();
    setLogSink(nullptr);
  }
  GCHeap* heap = nullptr;
};

// A fresh heap of 256 pages and its FixedMalloc.
class FixedMallocHeapTest : public HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    startHeap(smallConfig(256));
    fm = FixedMalloc::instance();
  }
  FixedMalloc* fm = nullptr;
};

}  // namespace QZgc::testing
