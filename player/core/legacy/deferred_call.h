// A call held back while the debugger's actions worker holds the player: the callee, `this` and the target
// clip are weak, the arguments copied in order. Kind 1 entries carry an item that replays itself.
#pragma once

#include <memory>
#include <vector>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

struct LegacyBridge::DeferredEntry {
  int32_t kind = 0;
  bool cancelled = false;
  bool done = false;
  bool hadThis = false;
  bool hadTarget = false;
  bool hadFunction = false;
  QZgc::GCWeak<ScriptObject> thisObject;
  QZgc::GCWeak<ScriptObject> targetClip;
  QZgc::GCWeak<ScriptObject> functionObject;
  ScriptAtom function = kUndefinedValue;
  bool construct = false;
  int32_t mode = 0;
  std::vector<ScriptAtom> args;  // first argument first
  std::unique_ptr<DeferredItem> item;
  void* owner = nullptr;

  void trace(QZgc::GC* gc) const {
    thisObject.trace(gc);
    targetClip.trace(gc);
    functionObject.trace(gc);
    traceAtom(gc, function);
    for (ScriptAtom a : args) traceAtom(gc, a);
  }
};

}  // namespace coreplayer
