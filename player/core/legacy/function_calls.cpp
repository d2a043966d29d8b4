// Calls of first-engine functions, methods and constructors: the callee and `this` are resolved, the call
// depth limited, natives run at once (arguments on the machine stack up to 500, else on the collector's
// alloca stack) and script functions get their activation (locals, `this`, "arguments", `super`, the
// DefineFunction2 registers) before their body goes to the interpreter. While the debugger's actions
// worker holds the player, calls are queued (at most 2048) and replayed when the hold ends.
#include <algorithm>

#include "legacy/object/owner_links.h"
#include "player/core/legacy/deferred_call.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/legacy/property_store.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

enum Function2Flag : uint16_t {
  kPreloadThis = 0x1,
  kSuppressThis = 0x2,
  kPreloadArguments = 0x4,
  kSuppressArguments = 0x8,
  kPreloadSuper = 0x10,
  kSuppressSuper = 0x20,
  kPreloadRoot = 0x40,
  kPreloadParent = 0x80,
  kPreloadGlobal = 0x100,
};

// A bounded little-endian reader over a function's definition record; a read past the end fails it.
struct DefinitionReader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  uint32_t u8() {
    if (end - p < 1) return fail();
    return *p++;
  }
  uint32_t u16() {
    if (end - p < 2) return fail();
    uint32_t v = p[0] | (p[1] << 8);
    p += 2;
    return v;
  }
  const char* cstring() {
    const uint8_t* nul = std::find(p, end, 0);
    if (nul == end) {
      fail();
      return "";
    }
    const char* s = reinterpret_cast<const char*>(p);
    p = nul + 1;
    return s;
  }
  uint32_t fail() {
    ok = false;
    p = end;
    return 0;
  }
};

}  // namespace

void LegacyBridge::failCall(int32_t argc) {
  actionStack_.drop(static_cast<size_t>(std::max(argc, 0)));
  actionStack_.push(kUndefinedValue);
}

void LegacyBridge::recursionLimit() {
  host_.debuggerRecursionLimit();
  scriptAbort_ = true;
}

bool LegacyBridge::callFunction(ScriptObject* thisObject, ScriptObject* targetClip, ScriptAtom function,
                                int32_t argc, bool construct, ScriptObject* functionObject, int32_t mode) {
  if (mode == kCallWithTimingSetup) host_.timingSetup();
  ScriptThread* movie = targetClip ? targetClip->clipTimeline() : nullptr;
  struct Hold {
    LegacyHost& host;
    ScriptThread* movie;
    ~Hold() {
      if (movie) host.releaseMovie(movie);
    }
  } hold{host_, movie};
  if (movie) host_.holdMovie(movie);

  if (scriptAbort_) return false;

  if (host_.callsAreHeld()) {
    if (deferred_.size() >= kMaxDeferredCalls) {
      failCall(argc);
      return false;
    }
    auto entry = std::make_unique<DeferredEntry>();
    entry->hadThis = thisObject != nullptr;
    entry->hadTarget = targetClip != nullptr;
    entry->hadFunction = functionObject != nullptr;
    entry->thisObject = thisObject;
    entry->targetClip = targetClip;
    entry->functionObject = functionObject;
    entry->function = function;
    entry->construct = construct;
    entry->mode = mode;
    for (int32_t i = 0; i < argc; i++) entry->args.push_back(actionStack_.pop());
    deferred_.push_back(std::move(entry));
    actionStack_.push(kUndefinedValue);
    return false;
  }

  // The callee and `this`.
  ScriptObject* fn = nullptr;
  ScriptObject* self = nullptr;
  function = plainAtom(function);
  if (functionObject) {
    fn = functionObject;
    self = thisObject;
  } else if (atomTag(function) == kKindName && thisObject) {
    ScriptAtom value = kUndefinedValue;
    ScriptObject* holder = nullptr;
    readProperty(thisObject, function, &value, construct ? 0u : uint32_t{kLookupHolder}, &holder);
    fn = atomObject(value);
    if ((!fn || !fn->isFunction()) && thisObject->mayHaveResolve) {
      readProperty(thisObject, function, &value, kLookupResolve, nullptr);
      ScriptObject* resolved = atomObject(value);
      if (resolved && resolved->isFunction() && resolved->isNativeWrapper) fn = resolved;
    }
    self = thisObject;
  } else if (atomTag(function) == kKindName) {
    ScriptAtom value = kUndefinedValue;
    ScriptObject* holder = nullptr;
    getVariable(targetClip, function, &holder, &value, kLookupHolder);
    fn = atomObject(value);
    self = holder;
  } else {
    fn = atomObject(function);
  }

  if (movie && !host_.movieAlive(movie)) {
    failCall(argc);
    return false;
  }
  if (callDepth >= callDepthLimit || host_.actionNestingDepth() >= callDepthLimit) {
    recursionLimit();
    failCall(argc);
    return false;
  }
  if (!fn || !fn->isFunction()) {
    failCall(argc);
    return false;
  }

  if (construct) {
    const bool cs = host_.isCaseSensitive();
    if (!functionObject) self = createScriptObject();
    if (self) {
      if (PropertyEntry* prototype = fn->findOwn(names_[kBnPrototype], cs))
        self->setSlot(names_[kBnProto], prototype->plainValue(), kPropDontEnum);
      if (!cs) self->setSlot(names_[kBnConstructor], objectAtom(fn), kPropDontEnum);
      self->setSlot(names_[kBnConstructorInternal], objectAtom(fn), kPropDontEnum);
    }
    if (targetClip && !host_.prepareClipConstruction(targetClip, mode == kCallConstructNode)) {
      failCall(argc);
      return false;
    }
  }

  argc = std::min(std::max(argc, 0), static_cast<int32_t>(actionStack_.depth()));
  if (fn->native()) return callNative(fn, self, targetClip, argc, construct);
  enterScriptFunction(fn, self, targetClip, argc, construct);
  return true;
}

bool LegacyBridge::callNative(ScriptObject* fn, ScriptObject* thisObject, ScriptObject* targetClip,
                              int32_t argc, bool construct) {
  ScriptAtom local[kStackArgumentLimit];
  ScriptAtom* args = local;
  QZgc::GC* gc = host_.collector();
  QZgc::AllocaMark mark{};
  if (static_cast<size_t>(argc) > kStackArgumentLimit)
    args = static_cast<ScriptAtom*>(gc->allocaPush(sizeof(ScriptAtom) * static_cast<size_t>(argc), mark));
  for (int32_t i = 0; i < argc; i++) args[i] = actionStack_.pop();

  const uint16_t depth = callDepth;
  if (callDepth + 1 >= callDepthLimit) {
    // The native still runs; every call it makes returns at once.
    recursionLimit();
  } else {
    callDepth++;
  }
  NativeCallInfo call;
  call.player = host_.corePlayer();
  call.target = targetClip;
  call.argc = argc;
  call.args = args;
  call.constructing = construct;
  call.thisValue = thisObject ? objectAtom(thisObject) : kUndefinedValue;
  call.index = fn->nativeIndex();
  call.function = fn;
  struct Restore {
    LegacyBridge* bridge;
    uint16_t depth;
    QZgc::GC* gc;
    QZgc::AllocaMark* mark;
    ~Restore() {
      bridge->callDepth = depth;
      if (mark->gc) gc->allocaPopTo(mark->top);
    }
  } restore{this, depth, gc, &mark};
  fn->native()(call);
  actionStack_.push(construct ? call.thisValue : call.result);
  return false;
}

void LegacyBridge::enterScriptFunction(ScriptObject* fn, ScriptObject* thisObject, ScriptObject* targetClip,
                                       int32_t argc, bool construct) {
  const FunctionDefinition* def = fn->definition();
  const int32_t version = host_.contentVersion();
  DefinitionReader r{def->record, def->record + def->length};
  const uint32_t paramCount = r.u16();
  uint32_t registerCount = 0;
  uint32_t flags = 0;
  if (def->isFunction2) {
    registerCount = r.u8();
    flags = r.u16();
  }

  ScriptObject* locals = createScriptObject();
  locals->isActivation = true;
  const size_t registerBase = registerStack_.allocSlice(registerCount);
  auto setRegister = [&](uint32_t n, ScriptAtom value) { registerStack_.at(registerBase + n) = value; };

  // `this`, unwrapped from a `super` stand-in.
  ScriptObject* self = thisObject;
  while (self && self->superLink()) self = self->superLink();
  const ScriptAtom thisValue = self ? objectAtom(self) : kUndefinedValue;
  if (!(flags & kSuppressThis) && !(flags & kPreloadThis)) locals->setSlot(names_[kBnThis], thisValue, 0);

  ScriptObject* arguments = nullptr;
  if (!(flags & (kPreloadArguments | kSuppressArguments))) {
    arguments = createScriptObject();
    arguments->kind = kObjectArray;
    locals->setSlot(names_[kBnArguments], objectAtom(arguments), 0);
  } else if (flags & kPreloadArguments) {
    arguments = createScriptObject();
    arguments->kind = kObjectArray;
  }

  for (uint32_t i = 0; i < std::max<uint32_t>(paramCount, static_cast<uint32_t>(argc)); i++) {
    const bool given = i < static_cast<uint32_t>(argc);
    const ScriptAtom value = given ? actionStack_.pop() : kUndefinedValue;
    if (given) {
      argumentStack_.push(value);
      if (arguments) arguments->setSlot(intToNameAtom(static_cast<int32_t>(i)), value, 0);
    }
    if (i >= paramCount || !r.ok) continue;
    const uint32_t reg = def->isFunction2 ? r.u8() : 0;
    const char* paramName = r.cstring();
    if (!r.ok) continue;
    if (reg) {
      if (given && reg < registerCount) setRegister(reg, value);
    } else {
      locals->setSlot(cstringToNameAtom(paramName, version), value, 0);
    }
  }
  if (arguments) arguments->setSlot(names_[kBnLength], intAtom(argc), kPropDontEnum);

  // `super` for a method of the instance's class chain: one stand-in per prototype level above the instance
  // at which the method was found.
  ScriptObject* super = nullptr;
  if (self && !(flags & kSuppressSuper)) {
    int32_t level = 0;
    ScriptObject* p = self->prototype();
    for (int32_t links = 1; p && links <= kMaxPrototypeLinks && !level; links++, p = p->prototype()) {
      PropertyIterator it;
      ScriptObject::initPropertyIterator(it, p, false);
      while (PropertyEntry* e = ScriptObject::nextProperty(it)) {
        if (atomObject(e->value) == fn) level = links;
      }
    }
    for (int32_t i = 0; i < level; i++) {
      ScriptObject* standIn = createScriptObject();
      standIn->setSuperLink(super ? super : self);
      super = standIn;
    }
    if (super && !(flags & kPreloadSuper)) locals->setSlot(names_[kBnSuper], objectAtom(super), 0);
  }

  uint32_t next = 1;
  auto preload = [&](uint32_t flag, ScriptAtom value) {
    if ((flags & flag) && next < registerCount) setRegister(next++, value);
  };
  preload(kPreloadThis, thisValue);
  preload(kPreloadArguments, objectAtom(arguments));
  preload(kPreloadSuper, objectAtom(super));
  SObject* node = targetClip ? targetClip->getDisplayObject() : nullptr;
  if (flags & kPreloadRoot) {
    SObject* contextRoot = host_.contextRootNode(host_.currentSecurityContext());
    SObject* top = contextRoot ? host_.parentNode(contextRoot) : host_.windowRoot(node);
    SObject* root = node ? climbToRoot(node, top) : nullptr;
    ScriptObject* rootObject = root ? host_.movieObject(host_.nodeMovie(root)) : nullptr;
    preload(kPreloadRoot, rootObject ? clipAtom(rootObject->getHandle()) : kUndefinedValue);
  }
  if (flags & kPreloadParent) {
    SObject* parent = node ? host_.parentNode(node) : nullptr;
    ScriptObject* parentObject = parent ? host_.movieObject(host_.nodeMovie(parent)) : nullptr;
    preload(kPreloadParent, parentObject ? clipAtom(parentObject->getHandle()) : kUndefinedValue);
  }
  preload(kPreloadGlobal, objectAtom(host_.globalObject()));

  FunctionEntry entry;
  entry.function = fn;
  entry.activation = locals;
  entry.targetClip = targetClip;
  entry.thisValue = thisValue;
  entry.registerBase = registerBase;
  entry.registerCount = registerCount;
  entry.constructing = construct;
  const uint32_t codeSize = r.u16();
  if (r.ok) {
    entry.code = r.p;
    entry.codeLength = std::min<uint32_t>(codeSize, static_cast<uint32_t>(r.end - r.p));
  }
  host_.enterFunctionBody(entry);
}

void LegacyBridge::defineNativeFunction(ScriptObject* object, ScriptAtom name, NativeHandler fn,
                                        uint64_t data) {
  object->setSlot(name, objectAtom(newNativeFunction(fn, data)), 0);
}

ScriptObject* LegacyBridge::newNativeFunction(NativeHandler fn, uint64_t data) {
  ScriptObject* f = createScriptObject();
  f->setNative(fn, data);
  return f;
}

namespace {

// The dispatcher of a table class that no subsystem linked.
void unlinkedNative(NativeCallInfo&) {}

// Numbers become class numbers and method indexes by clamping: NaN and negatives give 0.
uint32_t clampToUint32(double d) {
  if (!(d > 0)) return 0;
  return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

}  // namespace

LegacyBridge* LegacyBridge::of(QZgc::GC* gc) {
  auto* store = dynamic_cast<BridgePropertyStore*>(PropertyStoreHost::of(gc));
  return store ? &store->bridge() : nullptr;
}

int32_t LegacyBridge::nativeClassPosition(uint32_t classId) {
  for (const auto& [id, position] : nativeClassCache_)
    if (id == classId) return position;
  nativeClassScans_++;
  const int32_t position = findLegacyNativeClass(classId);
  nativeClassCache_.emplace_back(classId, position);
  return position;
}

void LegacyBridge::linkNativeFunction(ScriptObject* f, bool constructor) {
  if (constructor) {
    ScriptObject* prototype = createScriptObject();
    attachClassByName(prototype, "Object", false);
    if (prototype->kind != kObjectSharedObjectDataKind)
      prototype->setSlot(names_[kBnConstructor], objectAtom(f), kPropDontEnum | kPropDontDelete);
    f->setSlot(names_[kBnPrototype], objectAtom(prototype), kPropDontEnum | kPropDontDelete);
  }
  attachClassByName(f, "Function", true);
}

bool LegacyBridge::newNativeFunction(uint32_t classId, uint64_t index, bool constructor, ScriptAtom* out) {
  const int32_t position = nativeClassPosition(classId);
  if (position < 0) return false;
  NativeHandler handler = legacyNativeClassHandlerAt(position);
  ScriptObject* f = createScriptObject();
  *out = objectAtom(f);
  f->setNative(handler ? handler : unlinkedNative, index);
  linkNativeFunction(f, constructor);
  return true;
}

ScriptObject* LegacyBridge::defineNativeClass(NativeHandler fn, uint64_t index) {
  ScriptObject* f = createScriptObject();
  f->setNative(fn, index);
  linkNativeFunction(f, true);
  return f;
}

void LegacyBridge::nativeFunctionFactory(NativeCallInfo& call) {
  call.result = kUndefinedValue;
  LegacyBridge* bridge = call.function ? of(QZgc::gcOf(call.function)) : nullptr;
  if (!bridge || call.argc != 2) return;
  const uint32_t classId = clampToUint32(bridge->toNumber(call.args[0], false));
  const uint32_t index = clampToUint32(bridge->toNumber(call.args[1], false));
  bridge->newNativeFunction(classId, index, call.index == 1, &call.result);
}

HeapScriptNameHashTable* LegacyBridge::classTable(bool create) {
  QZgc::GCObject* context = host_.currentSecurityContext();
  for (const auto& [c, table] : classes_)
    if (c == context) return table;
  if (!create) return nullptr;
  HeapScriptNameHashTable* table = HeapScriptNameHashTable::make(host_.collector(), 16);
  classes_.emplace_back(context, table);
  return table;
}

ScriptObject* LegacyBridge::registeredClass(ScriptAtom symbolName) {
  HeapScriptNameHashTable* table = classTable(false);
  StringRep16* name = atomString(symbolName);
  return table && name ? static_cast<ScriptObject*>(table->get(name, host_.isCaseSensitive())) : nullptr;
}

bool LegacyBridge::registerClass(ScriptAtom symbolName, ScriptObject* classFunction) {
  const bool cs = host_.isCaseSensitive();
  StringRep16* name = atomString(toNameAtom(symbolName));
  if (!name) return false;
  HeapScriptNameHashTable* table = classTable(true);
  if (auto* old = static_cast<ScriptObject*>(table->get(name, cs))) {
    old->setText(nullptr);
    table->remove(name, cs);
  }
  if (classFunction) {
    table->put(name, classFunction, cs);
    char* text = duplicateStringText(name);
    classFunction->setText(text);
    QZgc::systemFree(text);
  }
  return true;
}

void LegacyBridge::queueDeferred(std::unique_ptr<DeferredItem> item, void* owner) {
  auto entry = std::make_unique<DeferredEntry>();
  entry->kind = 1;
  entry->item = std::move(item);
  entry->owner = owner;
  deferred_.push_back(std::move(entry));
}

void LegacyBridge::cancelDeferred(void* owner) {
  for (auto& e : deferred_) {
    if (e->kind == 1 && e->owner == owner) e->cancelled = true;
  }
}

void LegacyBridge::runDeferred() {
  if (!host_.debuggerAllowsReplay()) {
    deferred_.clear();
    return;
  }
  // Replays may queue further calls; they are replayed in the same pass.
  for (size_t i = 0; i < deferred_.size(); i++) {
    DeferredEntry* e = deferred_[i].get();
    if (e->done || e->cancelled) continue;
    e->done = true;
    if (e->kind == 1) {
      if (!e->item->finished()) e->item->replay();
      continue;
    }
    ScriptObject* self = e->thisObject.get();
    ScriptObject* target = e->targetClip.get();
    ScriptObject* fn = e->functionObject.get();
    if ((e->hadThis && (!self || self->isDestroyed())) ||
        (e->hadTarget && (!target || target->isDestroyed())) ||
        (e->hadFunction && (!fn || fn->isDestroyed())))
      continue;
    const size_t depth = actionStack_.depth();
    for (size_t k = e->args.size(); k-- > 0;) actionStack_.push(e->args[k]);
    callAndRun(self, target, e->function, static_cast<int32_t>(e->args.size()), e->construct, fn, e->mode);
    actionStack_.truncate(depth);
  }
  std::erase_if(deferred_, [](const auto& e) { return e->done || e->cancelled; });
}

}  // namespace coreplayer
