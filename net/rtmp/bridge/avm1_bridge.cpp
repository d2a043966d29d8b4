// The bridge's conversions and calls. Deep conversions follow object graphs through the identity map, so
// an object reached twice converts once and a cycle ends; they stop below kMaxDepth nested objects (deeper
// values convert as undefined), so that no graph from content can exhaust the native stack.
#include "net/rtmp/bridge/avm1_bridge.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "diag/telemetry.h"
#include "natives/display/display_object.h"
#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/util/vexil_string16.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr uint8_t kObjectScriptWrapper = 48;
constexpr int32_t kMaxDepth = 256;
constexpr uint32_t kMaxArguments = 1u << 29;
constexpr size_t kStackArguments = 500;
constexpr int32_t kCallOfNonFunction = 1006;
constexpr int32_t kCallbackFailed = 2095;

// Argument arrays (of either engine's values) of up to 500 values on the native stack, larger ones in the
// collector's alloca area, released when the holder goes.
template <typename Value>
class ArgumentArray {
 public:
  ArgumentArray(QZgc::GC* gc, uint32_t count) : gc_(gc) {
    if (count >= kMaxArguments) QZgc::abortTooLargeAllocation();
    values_ = local_;
    if (count > kStackArguments) values_ = static_cast<Value*>(gc->allocaPush(sizeof(Value) * count, mark_));
  }
  ~ArgumentArray() {
    if (mark_.gc) gc_->allocaPopTo(mark_.top);
  }
  ArgumentArray(const ArgumentArray&) = delete;
  ArgumentArray& operator=(const ArgumentArray&) = delete;
  Value* data() { return values_; }
  bool onNativeStack() const { return values_ == local_; }

 private:
  QZgc::GC* gc_;
  QZgc::AllocaMark mark_{};
  Value local_[kStackArguments];
  Value* values_;
};

std::string utf8Of(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

ScriptAtom legacyString(LegacyBridge* bridge, korvex::String* s) {
  korvex::StringUtf16Buffer units(s);
  VexilString16 text = VexilString16::fromUtf16WithLength(bridge->host().strings(), units.c_str(),
                                                          s->length(), bridge->host().contentVersion());
  return stringAtom(text.rep());
}

// A clip reference to the legacy object of the sprite's timeline, made on first use; undefined for a sprite
// without a timeline.
ScriptAtom clipReferenceOf(CorePlayer* player, DisplayObject* sprite) {
  SObject* node = sprite->node();
  ScriptThread* timeline = node ? node->timeline() : nullptr;
  if (!timeline) return kUndefinedValue;
  if (!timeline->legacyObject) timeline->legacyObject = player->createLegacyObject(timeline);
  return timeline->legacyObject ? clipAtom(timeline->legacyObject->getHandle()) : kUndefinedValue;
}

ScriptAtom toLegacy(PlayerAvmCore* core, LegacyBridge* bridge, korvex::Atom value, PointerHashtable* map,
                    int32_t depth) {
  if (korvex::isNull(value)) return kNullValue;
  QZgc::GC* gc = core->player()->collector();
  if (korvex::isBoolean(value)) return value == korvex::kTrueAtom ? kTrueValue : kFalseValue;
  if (korvex::isInteger(value)) return numberAtom(gc, double(int32_t(korvex::atomInteger(value))));
  if (korvex::isDouble(value)) return numberAtom(gc, korvex::atomDouble(value));
  if (korvex::isString(value))
    return legacyString(bridge, reinterpret_cast<korvex::String*>(korvex::atomPointer(value)));
  if (!korvex::isObject(value)) return kUndefinedValue;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
  if (korvex::ClassClosure* sprite = core->toplevel()->platformClass(scripts_platform_ids::kClass_Sprite);
      sprite && sprite->isType(value))
    return clipReferenceOf(core->player(), static_cast<DisplayObject*>(object));
  if (!map) {
    if (auto* twinned = dynamic_cast<AVM1BridgeObject*>(object)) return objectAtom(twinned->legacyObject());
    return objectAtom(AVM1Bridge::wrapScriptObject(core->player(), object));
  }
  if (map->contains(object)) return ScriptAtom(map->get(object));
  if (depth >= kMaxDepth) return kUndefinedValue;
  ScriptObject* copy = bridge->createScriptObject();
  bridge->attachClassByName(copy, "Object", false);
  map->put(object, objectAtom(copy));
  const int32_t version = bridge->host().contentVersion();
  for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
    korvex::Atom name = object->nextName(i);
    korvex::Atom v = object->nextValue(i);
    std::string text = utf8Of(core->atomToString(name));
    ScriptAtom converted = toLegacy(core, bridge, v, map, depth + 1);
    copy->setSlot(bridge->cstringToNameAtom(text.c_str(), version), converted, 0);
  }
  return objectAtom(copy);
}

// A legacy Date's stored time (the current time when it has none) through TimeClip: NaN when not finite
// or beyond 8.64e15 in magnitude, else truncated toward zero, -0 becoming +0.
double legacyDateTime(ScriptObject* date) {
  ScriptAtom stored = date->primitive();
  double time = atomKind(stored) == kKindInteger || atomKind(stored) == kKindNumber
                    ? atomDouble(stored)
                    : double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
  if (!std::isfinite(time) || std::fabs(time) > 8.64e15) return std::nan("");
  return std::trunc(time) + 0.0;
}

korvex::Atom fromLegacy(PlayerAvmCore* core, ScriptAtom value, PointerHashtable& map, int32_t depth) {
  value = plainAtom(value);
  if (atomKind(value) != kKindObject) return core->fromLegacyPrimitive(value);
  ScriptObject* object = atomObject(value);
  if (map.contains(object)) return korvex::Atom(map.get(object));
  if (ScriptObjectWrapper* w = ScriptObjectWrapper::of(object)) {
    korvex::Atom wrapped = w->wrapped() ? w->wrapped()->toAtom() : korvex::kUndefinedAtom;
    map.put(object, wrapped);
    return wrapped;
  }
  korvex::Toplevel* toplevel = core->toplevel();
  if (object->kind == kObjectArray) {
    korvex::Atom array = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    map.put(object, array);
    return array;
  }
  if (object->kind == kObjectDate) {
    korvex::Atom date = korvex::amfNewDate(toplevel, legacyDateTime(object))->toAtom();
    map.put(object, date);
    return date;
  }
  if (depth >= kMaxDepth) return korvex::kUndefinedAtom;
  korvex::ClassClosure* cls = toplevel->objectClass();
  korvex::Atom argv[1] = {cls->toAtom()};
  korvex::Atom copyAtom = cls->construct(0, argv);
  auto* copy = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(copyAtom));
  map.put(object, copyAtom);
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, object, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    if (slot->attributes() & kPropDontEnum) continue;
    ScriptAtom v = slot->plainValue();
    if (ScriptObject* f = atomObject(v); f && f->isFunction()) continue;
    StringRep16* name = slot->nameString();
    if (!name) continue;
    korvex::Atom converted = fromLegacy(core, v, map, depth + 1);
    korvex::String* key = core->internString(core->newStringUTF16(name->chars(), int32_t(name->length())));
    toplevel->setPublicProperty(copy, key, converted);
  }
  return copyAtom;
}

}  // namespace

// ---- PointerHashtable

namespace {
struct SharedEmpty {
  uintptr_t words[8] = {};
};
SharedEmpty sharedEmptyTable;
}  // namespace

PointerHashtable::PointerHashtable(uint32_t capacity) {
  if (capacity == 0) {
    entries_ = reinterpret_cast<Entry*>(sharedEmptyTable.words);
    capacity_ = 4;
    return;
  }
  uint32_t c = 1;
  while (c < capacity) c <<= 1;
  capacity_ = c;
  entries_ = new Entry[c]();
}

PointerHashtable::~PointerHashtable() {
  if (!usesSharedTable()) delete[] entries_;
}

bool PointerHashtable::usesSharedTable() const {
  return entries_ == reinterpret_cast<const Entry*>(sharedEmptyTable.words);
}

uint32_t PointerHashtable::find(uintptr_t key) const {
  uint32_t mask = capacity_ - 1;
  uint32_t i = uint32_t(((key << 29) ^ (key >> 3)) & mask);
  uint32_t firstDeleted = UINT32_MAX;
  for (uint32_t step = 1; step <= capacity_; step++) {
    const Entry& e = entries_[i];
    if (e.key == key) return i;
    if (e.key == 0) return firstDeleted != UINT32_MAX ? firstDeleted : i;
    if (e.key == 1 && firstDeleted == UINT32_MAX) firstDeleted = i;
    i = (i + step) & mask;
  }
  return firstDeleted;
}

uintptr_t PointerHashtable::get(const void* key) const {
  uint32_t i = find(reinterpret_cast<uintptr_t>(key));
  return i != UINT32_MAX && entries_[i].key == reinterpret_cast<uintptr_t>(key) ? entries_[i].value : 0;
}

bool PointerHashtable::contains(const void* key) const {
  uint32_t i = find(reinterpret_cast<uintptr_t>(key));
  return i != UINT32_MAX && entries_[i].key == reinterpret_cast<uintptr_t>(key);
}

void PointerHashtable::put(const void* key, uintptr_t value) {
  const uintptr_t k = reinterpret_cast<uintptr_t>(key);
  if (k <= 1) return;
  uint32_t i = find(k);
  if (i != UINT32_MAX && entries_[i].key == k) {
    entries_[i].value = value;
    return;
  }
  // Deleted slots count toward the load, so a probe always meets an empty slot.
  if (usesSharedTable() || i == UINT32_MAX || 2 * (used_ + 1) > capacity_) {
    live_++;
    rehash();
    live_--;
    i = find(k);
  }
  if (entries_[i].key == 0) used_++;
  entries_[i] = {value, k};
  live_++;
}

void PointerHashtable::remove(const void* key) {
  uint32_t i = find(reinterpret_cast<uintptr_t>(key));
  if (i == UINT32_MAX || entries_[i].key != reinterpret_cast<uintptr_t>(key)) return;
  entries_[i].key = 1;
  entries_[i].value = 0;
  live_--;
  if (5 * live_ < capacity_ && capacity_ > 16) rehash();
}

void PointerHashtable::rehash() {
  uint32_t next = capacity_;
  if (capacity_ < 2 * live_) {
    next = capacity_ * 2;
  } else if (5 * live_ < capacity_ && capacity_ > 16) {
    next = capacity_ / 2;
  }
  if (usesSharedTable() && next < 16) next = 16;
  Entry* old = entries_;
  const uint32_t oldCapacity = capacity_;
  const bool wasShared = usesSharedTable();
  entries_ = new Entry[next]();
  capacity_ = next;
  used_ = 0;
  for (uint32_t j = 0; j < oldCapacity; j++) {
    if (old[j].key <= 1) continue;
    uint32_t i = find(old[j].key);
    entries_[i] = old[j];
    used_++;
  }
  if (!wasShared) delete[] old;
}

// ---- ScriptObjectWrapper

ScriptObjectWrapper::ScriptObjectWrapper(korvex::ScriptObject* wrapped) {
  wrapped_ = wrapped;
  kind = kObjectScriptWrapper;
}

ScriptObjectWrapper* ScriptObjectWrapper::make(QZgc::GC* gc, korvex::ScriptObject* wrapped) {
  constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  return new (gc->alloc(sizeof(ScriptObjectWrapper), flags)) ScriptObjectWrapper(wrapped);
}

bool ScriptObjectWrapper::gcTrace(QZgc::GC* gc, size_t cursor) {
  ScriptObject::gcTrace(gc, cursor);
  wrapped_.trace(gc);
  return false;
}

ScriptObjectWrapper* ScriptObjectWrapper::of(ScriptObject* object) {
  return object && object->kind == kObjectScriptWrapper ? static_cast<ScriptObjectWrapper*>(object) : nullptr;
}

// ---- AVM1BridgeObject

AVM1BridgeObject::AVM1BridgeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

AVM1BridgeObject::~AVM1BridgeObject() = default;

bool AVM1BridgeObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  legacyObject_.trace(gc);
  return false;
}

CorePlayer* AVM1BridgeObject::player() const {
  PlayerAvmCore* core = playerCoreOf(const_cast<AVM1BridgeObject*>(this));
  return core ? core->player() : nullptr;
}

namespace {

// The security context of the running code, else the player's.
QZgc::GCObject* runningContext(korvex::ScriptObject* self, CorePlayer* p) {
  PlayerCodeContext* context = currentCodeContext(self->core());
  return context && context->securityContext() ? context->securityContext() : p->currentSecurityContext;
}

}  // namespace

void AVM1BridgeObject::constructLegacyObject(const char* className, int32_t classId, const korvex::Atom* args,
                                             int32_t argc, const char* globalName) {
  legacyClassId = classId;
  legacyObject_ = nullptr;
  CorePlayer* p = player();
  LegacyBridge* bridge = p ? p->legacyBridge() : nullptr;
  if (!bridge || argc < 0) return;
  QZgc::GCObject* context = runningContext(this, p);
  CurrentContextScope scope(p, context);
  // The global object of the legacy world, made on first use (script content has none before).
  coreplayer::ScriptObject* global = p->getGlobalObject(true);
  coreplayer::ScriptObject* constructor = globalName ? bridge->objectProperty(global, globalName) : nullptr;
  if (!constructor) constructor = bridge->objectProperty(global, className);
  if (!constructor) return;
  // The object is made here (in the running code's context) and constructed by the class as its `this`.
  coreplayer::ScriptObject* made = bridge->createScriptObject();
  made->setSecurityContext(context, nullptr);
  ActionScriptStack& stack = bridge->actionStack();
  const size_t depth = stack.depth();
  stack.push(objectAtom(made));  // reachable while the arguments convert
  for (int32_t i = argc; i-- > 0;) stack.push(toScriptAtom(args[i]));
  bridge->callAndRun(made, nullptr, objectAtom(constructor), argc, true, constructor, kCallPlain);
  coreplayer::ScriptObject* result = stack.depth() > depth + 1 ? atomObject(stack.peek(0)) : nullptr;
  stack.truncate(depth);
  bridge->finishActionBatch();
  if (result && !result->isDestroyed()) legacyObject_ = result;
}

void AVM1BridgeObject::setLegacyProperty(const char* name, korvex::Atom value) {
  coreplayer::ScriptObject* twin = legacyObject_;
  CorePlayer* p = player();
  LegacyBridge* bridge = p ? p->legacyBridge() : nullptr;
  if (!twin || !bridge) return;
  CurrentContextScope scope(p, runningContext(this, p));
  twin->setSlot(p->internName(name), toScriptAtom(value), 0);
}

ScriptAtom AVM1BridgeObject::toScriptAtom(korvex::Atom value) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!deepConvert) return AVM1Bridge::toScriptAtom(core, value, nullptr);
  PointerHashtable map(16);
  return AVM1Bridge::toScriptAtom(core, value, &map);
}

korvex::Atom AVM1BridgeObject::fromScriptAtom(ScriptAtom value) {
  return AVM1Bridge::fromScriptAtom(playerCoreOf(this), value);
}

korvex::Atom AVM1BridgeObject::invoke(uint32_t index, const korvex::Atom* args, uint32_t argc) {
  coreplayer::ScriptObject* twin = legacyObject_;
  if (!twin) return korvex::kUndefinedAtom;
  CorePlayer* p = player();
  NativeHandler dispatcher = legacyNativeClass(legacyClassId);
  if (!p || !dispatcher) return korvex::kUndefinedAtom;
  ArgumentArray<ScriptAtom> converted(p->collector(), argc);
  for (uint32_t i = 0; i < argc; i++) converted.data()[i] = toScriptAtom(args[i]);
  ScriptAtom result = AVM1Bridge::callLegacyNative(p, twin->getSecurityContext(), dispatcher, twin, this,
                                                   int32_t(index), converted.data(), int32_t(argc));
  return fromScriptAtom(result);
}

korvex::Atom AVM1BridgeObject::invokeWithArgsArray(uint32_t index, korvex::ArrayObject* args) {
  const uint32_t length = args ? args->getLength() : 0;
  ArgumentArray<korvex::Atom> values(QZgc::gcOf(this), length);
  for (uint32_t i = 0; i < length; i++) values.data()[i] = args->getUintProperty(i);
  return invoke(index, values.data(), length);
}

void AVM1BridgeObject::storeClient(korvex::ScriptObject* self, QZgc::RCMember<korvex::ScriptObject>& client,
                                   korvex::Atom object) {
  constexpr int32_t kInvalidParameter = 2004;
  if (!korvex::isObject(object) || korvex::isNull(object))
    self->toplevel()->throwTypeError(kInvalidParameter);
  auto* target = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(object));
  client = target == self ? nullptr : target;
}

bool AVM1BridgeObject::invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                                            korvex::ScriptObject* target, ScriptAtom* result) {
  if (result) *result = kUndefinedValue;
  if (!target) target = this;
  PlayerAvmCore* core = playerCoreOf(this);
  if (!core || argc < 0) return false;
  korvex::String* method =
      core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::Atom function = toplevel()->getPublicProperty(target, method);
    if (function == korvex::kUndefinedAtom) {
      frame.endTry();
      return false;
    }
    const uint32_t count = uint32_t(argc) + 1;
    ArgumentArray<korvex::Atom> arguments(QZgc::gcOf(this), count);
    korvex::Atom* argv = arguments.data();
    argv[0] = target->toAtom();
    for (int32_t i = 0; i < argc; i++) argv[i + 1] = fromScriptAtom(args[i]);
    // A value that is no function raises the call error.
    if (!korvex::isObject(function) || korvex::isNull(function))
      toplevel()->throwTypeError(kCallOfNonFunction, method);
    korvex::Atom answer;
    {
      TelemetrySpanScope span(".as.avmbridgecallback", core->telemetry);
      answer = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(function))->call(argc, argv);
    }
    if (result) *result = toScriptAtom(answer);
    frame.endTry();
    return true;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    dispatchAsyncErrorEvent(core->internStringLatin1("asyncError"), false, false, kCallbackFailed, method,
                            thrown.exception);
    return false;
  }
}

bool AVM1BridgeObject::dispatchNetStatus(const char* code, const char* level, const char* description,
                                         const char* details, const ScriptAtom* legacyInfo,
                                         const char* const* names, const korvex::Atom* values,
                                         bool cancelable) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!core) return false;
  auto text = [&](const char* t) { return core->newStringUTF8Cstr(t)->toAtom(); };
  auto intern = [&](const char* t) {
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(t), int32_t(std::strlen(t)));
  };
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::ScriptObject* info = nullptr;
    if (legacyInfo) {
      korvex::Atom converted = fromScriptAtom(*legacyInfo);
      if (!korvex::isObject(converted) || korvex::isNull(converted)) {
        frame.endTry();
        return false;
      }
      info = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(converted));
    } else {
      korvex::ClassClosure* cls = toplevel()->objectClass();
      korvex::Atom argv[1] = {cls->toAtom()};
      info = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
      toplevel()->setPublicProperty(info, intern("code"), text(code ? code : ""));
      toplevel()->setPublicProperty(info, intern("level"), text(level ? level : ""));
      for (int32_t i = 0; names && names[i]; i++)
        toplevel()->setPublicProperty(info, intern(names[i]), values[i]);
      if (description) toplevel()->setPublicProperty(info, intern("description"), text(description));
      if (details) toplevel()->setPublicProperty(info, intern("details"), text(details));
    }
    bool dispatched = dispatchNetStatusEvent(core->internStringLatin1("netStatus"), false, cancelable, info);
    frame.endTry();
    return dispatched;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    core->reportUncaughtExceptionFrom(thrown.exception, this);
    return false;
  }
}

// ---- AVM1Bridge

namespace AVM1Bridge {

ScriptAtom toScriptAtom(PlayerAvmCore* core, korvex::Atom value, PointerHashtable* map) {
  LegacyBridge* bridge = core && core->player() ? core->player()->legacyBridge() : nullptr;
  if (!bridge) return kUndefinedValue;
  return toLegacy(core, bridge, value, map, 0);
}

korvex::Atom fromScriptAtom(PlayerAvmCore* core, ScriptAtom value) {
  if (!core) return korvex::kUndefinedAtom;
  PointerHashtable map(16);
  return fromLegacy(core, value, map, 0);
}

ScriptObjectWrapper* wrapScriptObject(CorePlayer* player, korvex::ScriptObject* object) {
  ScriptObjectWrapper* w = ScriptObjectWrapper::make(player->collector(), object);
  w->setSecurityContext(player->currentSecurityContext, nullptr);
  if (LegacyBridge* bridge = player->legacyBridge()) bridge->attachClassByName(w, "Object", false);
  return w;
}

ScriptAtom callLegacyNative(CorePlayer* player, QZgc::GCObject* securityContext, NativeHandler dispatcher,
                            ScriptObject* receiver, korvex::ScriptObject* scriptObject, int32_t method,
                            const ScriptAtom* args, int32_t argc) {
  CurrentContextScope scope(player, securityContext);
  NativeCallInfo call;
  call.player = player;
  call.argc = argc;
  call.args = args;
  call.thisValue = receiver ? objectAtom(receiver) : kUndefinedValue;
  call.index = uint64_t(int64_t(method));
  dispatcher(call);
  return call.result;
}

}  // namespace AVM1Bridge

}  // namespace coreplayer
