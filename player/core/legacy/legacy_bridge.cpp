// The bridge's construction and the roots it keeps: its interned names, the three value stacks, the held
// calls and the class registry are traced by one exact root; the integer-name cache is weak and cleared
// of unmarked strings before each sweep.
#include "player/core/legacy/legacy_bridge.h"

#include "player/core/legacy/deferred_call.h"
#include "player/core/legacy/property_store.h"

namespace coreplayer {

namespace {

const char* const kBridgeNameTexts[kBridgeNameCount] = {"",
                                                        "null",
                                                        "undefined",
                                                        "true",
                                                        "false",
                                                        "__proto__",
                                                        "prototype",
                                                        "constructor",
                                                        "__constructor__",
                                                        "__resolve",
                                                        "valueOf",
                                                        "toString",
                                                        "scroll",
                                                        "maxscroll",
                                                        "_global",
                                                        "_parent",
                                                        "_root",
                                                        "this",
                                                        "arguments",
                                                        "super",
                                                        "MovieClip",
                                                        "Number",
                                                        "String",
                                                        "Boolean",
                                                        "broadcastMessage",
                                                        "_xmouse",
                                                        "_ymouse",
                                                        "length"};

bool isMarked(const void* object) {
  return (*QZgc::bitsOf(object) & QZgc::kFreeItem) == QZgc::kMarked;
}

}  // namespace

class LegacyBridge::Root : public QZgc::GCRoot {
 public:
  Root(QZgc::GC* gc, LegacyBridge* bridge) : GCRoot(gc, true), bridge_(bridge) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    for (ScriptAtom a : bridge_->names_) traceAtom(gc, a);
    bridge_->actionStack_.trace(gc);
    bridge_->registerStack_.trace(gc);
    bridge_->argumentStack_.trace(gc);
    for (const auto& e : bridge_->deferred_) e->trace(gc);
    for (const auto& [context, table] : bridge_->classes_) {
      gc->markItem(context);
      gc->markItem(table);
    }
    return false;
  }

 private:
  LegacyBridge* bridge_;
};

class LegacyBridge::Sweeper : public QZgc::GCCallback {
 public:
  Sweeper(QZgc::GC* gc, LegacyBridge* bridge) : GCCallback(gc), bridge_(bridge) {}
  void presweep() override {
    for (StringRep16*& s : bridge_->intNames_) {
      if (s && !isMarked(s)) s = nullptr;
    }
  }

 private:
  LegacyBridge* bridge_;
};

LegacyBridge::LegacyBridge(LegacyHost& host) : host_(host), intNames_(100, nullptr) {
  root_ = std::make_unique<Root>(host.collector(), this);
  sweeper_ = std::make_unique<Sweeper>(host.collector(), this);
  for (int32_t i = 0; i < kBridgeNameCount; i++) names_[i] = cstringToNameAtom(kBridgeNameTexts[i], 10);
  propertyStore_ = std::make_unique<BridgePropertyStore>(*this);
}

LegacyBridge::~LegacyBridge() = default;

}  // namespace coreplayer
