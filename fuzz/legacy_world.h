// The first engine's bridge over a minimal host for the fuzz targets: one collector, entered for the
// process, names interned in a rooted table that each run drops again, and the content version an input
// chooses (case-sensitive names from version 7).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace fuzzing {

class LegacyFuzzHost : public coreplayer::LegacyHost {
 public:
  explicit LegacyFuzzHost(QZgc::GC* gc) : gc_(gc), strings_(gc), root_(gc, this) {}
  bool isCaseSensitive() override { return version >= 7; }
  bool hasActionContext() override { return false; }
  int32_t actionContextVersion() override { return version; }
  bool actionContextIsVersion4() override { return false; }
  int32_t contentVersion() override { return version; }
  QZgc::GC* collector() override { return gc_; }
  coreplayer::String16Owner& strings() override { return strings_; }
  coreplayer::ScriptAtom internString(coreplayer::StringRep16* text) override {
    std::u16string key(text->chars(), text->length());
    auto it = names_.find(key);
    if (it != names_.end()) return coreplayer::nameValue(it->second);
    names_.emplace(key, text);
    return coreplayer::nameValue(text);
  }
  // Names that inputs made: dropped between runs so memory stays bounded.
  void forgetNames() { names_.clear(); }

  int32_t version = 10;

 private:
  class Root : public QZgc::GCRoot {
   public:
    Root(QZgc::GC* gc, LegacyFuzzHost* host) : GCRoot(gc, true), host_(host) {}
    bool gcTrace(QZgc::GC* gc, size_t) override {
      for (auto& [key, s] : host_->names_) gc->markItem(s);
      return false;
    }

   private:
    LegacyFuzzHost* host_;
  };
  QZgc::GC* gc_;
  coreplayer::String16Table strings_;
  std::map<std::u16string, coreplayer::StringRep16*> names_;
  Root root_;
};

struct LegacyFuzzWorld {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<LegacyFuzzHost> host;
  std::unique_ptr<coreplayer::LegacyBridge> bridge;

  LegacyFuzzWorld() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    host = std::make_unique<LegacyFuzzHost>(gc.get());
    bridge = std::make_unique<coreplayer::LegacyBridge>(*host);
  }
  // The end of a run: the names it made dropped, everything it left collected.
  void endRun() {
    host->forgetNames();
    gc->collect(false);
  }
};

}  // namespace fuzzing
