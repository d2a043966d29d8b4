// A page heap, one collector entered on the test's thread, and a VM core over it (the host's pure
// operations answer nothing), for the tests of the core and of the VM string.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/vm_core_env.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/vm_string.h"

namespace korvex::testing {

using TestCore = tarro::support::HostlessCore;

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    QZgc::CollectorConfig collector;
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), collector);
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<TestCore>(gc.get(), 0);
  }
  void TearDown() override {
    core.reset();
    guard.reset();
    gc.reset();
    if (QZgc::GCHeap::instance()) QZgc::GCHeap::destroy();
  }
  // The text of a string as UTF-8.
  static std::string text(String* s) {
    StringUtf8Buffer b(s);
    return std::string(b.c_str(), static_cast<size_t>(b.length()));
  }
  String* latin1(const char* s) { return core->newStringLatin1(s); }
  static std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
  }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<TestCore> core;
};

}  // namespace korvex::testing
