// A collector entered on the test's thread and one security-context table on it, with URL helpers. The test
// holds what it keeps in `kept`, an exact root, so collections during a test free only what it let go.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/security/security_context_table.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace coreplayer::testing {

class SecurityWorld : public ::testing::Test {
 protected:
  class Kept : public QZgc::GCRoot {
   public:
    explicit Kept(QZgc::GC* gc) : QZgc::GCRoot(gc, true) {}
    bool gcTrace(QZgc::GC* gc, size_t) override {
      for (QZgc::GCObject* o : objects) gc->markItem(o);
      return false;
    }
    std::vector<QZgc::GCObject*> objects;
  };

  void SetUp() override {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    kept = std::make_unique<Kept>(gc.get());
    makeTable(SecuritySettings{});
  }
  void TearDown() override {
    table.reset();
    kept.reset();
    guard.reset();
    gc.reset();
    QZgc::GCHeap::destroy();
  }
  void makeTable(SecuritySettings settings) {
    table.reset();
    table = std::make_unique<SecurityContextTable>(gc.get(), std::move(settings));
  }

  static UrlResolution url(const char* text) {
    UrlResolution u;
    u.set(text, nullptr, false);
    return u;
  }
  template <class T>
  T* keep(T* object) {
    if (object) kept->objects.push_back(object);
    return object;
  }
  // A context for a movie of the URL: version, script engine and local request as a movie load asks.
  SecurityContext* movieContext(const char* text, int32_t version, bool isAS3 = false,
                                int32_t localRequest = SecurityContextTable::kLocalWithFile,
                                bool newDomain = false) {
    return keep(
        table->findOrCreateContext(url(text), version, isAS3, localRequest, nullptr, newDomain, nullptr, 0));
  }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<Kept> kept;
  std::unique_ptr<SecurityContextTable> table;
};

}  // namespace coreplayer::testing
