// A page heap per test (for the fixed allocator behind the converters), and for the UTF-16 string tests a
// collector entered on the test's thread with a stand-alone string table.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "player/core/util/vexil_string16.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/page_heap.h"

namespace coreplayer::testing {

class PageHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
  }
  void TearDown() override {
    if (QZgc::GCHeap::instance()) QZgc::GCHeap::destroy();
  }
};

class String16Test : public PageHeapTest {
 protected:
  void SetUp() override {
    PageHeapTest::SetUp();
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    table = std::make_unique<String16Table>(gc.get());
  }
  void TearDown() override {
    table.reset();
    guard.reset();
    gc.reset();
    PageHeapTest::TearDown();
  }
  VexilString16 utf8(const char* text, int version = 10) {
    return VexilString16::fromUtf8(*table, text, version);
  }
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<String16Table> table;
};

}  // namespace coreplayer::testing
