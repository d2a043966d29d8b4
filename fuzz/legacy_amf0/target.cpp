// Fuzzes the AMF0 reader of the first engine's values: each input is read as one value after another until
// the bytes end, and again as the property records of a shared object's data (the legacy file body), through
// the real bridge over a minimal host (names interned in a rooted table). Reading must stop at the end of the
// bytes or at damage, never crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "legacy/object/script_object.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace {

using namespace coreplayer;

class FuzzHost : public LegacyHost {
 public:
  explicit FuzzHost(QZgc::GC* gc) : gc_(gc), strings_(gc), root_(gc, this) {}
  bool isCaseSensitive() override { return true; }
  bool hasActionContext() override { return false; }
  int32_t actionContextVersion() override { return 10; }
  bool actionContextIsVersion4() override { return false; }
  int32_t contentVersion() override { return 10; }
  QZgc::GC* collector() override { return gc_; }
  String16Owner& strings() override { return strings_; }
  ScriptAtom internString(StringRep16* text) override {
    std::u16string key(text->chars(), text->length());
    auto it = names_.find(key);
    if (it != names_.end()) return nameValue(it->second);
    names_.emplace(key, text);
    return nameValue(text);
  }
  // Names that inputs made: dropped between runs so memory stays bounded.
  void forgetNames() { names_.clear(); }

 private:
  class Root : public QZgc::GCRoot {
   public:
    Root(QZgc::GC* gc, FuzzHost* host) : GCRoot(gc, true), host_(host) {}
    bool gcTrace(QZgc::GC* gc, size_t) override {
      for (auto& [key, s] : host_->names_) gc->markItem(s);
      return false;
    }

   private:
    FuzzHost* host_;
  };
  QZgc::GC* gc_;
  String16Table strings_;
  std::map<std::u16string, StringRep16*> names_;
  Root root_;
};

struct World {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<FuzzHost> host;
  std::unique_ptr<LegacyBridge> bridge;

  World() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    host = std::make_unique<FuzzHost>(gc.get());
    bridge = std::make_unique<LegacyBridge>(*host);
  }
};

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  if (size > 1 << 16) return 0;
  {
    LegacyAmf0Serializer reader(*w.bridge, data, int32_t(size), false);
    while (!reader.stream.overrun && reader.stream.position < reader.stream.size) {
      ScriptAtom value = kUndefinedValue;
      int32_t before = reader.stream.position;
      reader.readValue(&value, false);
      if (reader.stream.position == before) break;
    }
  }
  {
    LegacyAmf0Serializer records(*w.bridge, data, int32_t(size), false);
    ScriptObject* target = w.bridge->createScriptObject();
    records.readPropertyRecords(target, int32_t(size), [](const std::string&, uint8_t) {});
  }
  w.host->forgetNames();
  w.gc->collect(false);
  return 0;
}
