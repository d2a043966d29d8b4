// Native class 101, Object and Function: watchers and accessors, the own-property questions, the
// registered classes, the constructor of "Object" and "Function", and the three ways a function is called
// by another (call, apply and broadcastMessage). Every call goes through the bridge's general call, so a
// script function would be entered and run as a native one is.
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"

namespace coreplayer {

namespace {

enum ObjectMethod : uint64_t {
  kObjectWatch = 0,
  kObjectUnwatch = 1,
  kObjectAddProperty = 2,
  kObjectValueOf = 3,
  kObjectToString = 4,
  kObjectHasOwnProperty = 5,
  kObjectIsPrototypeOf = 6,
  kObjectIsPropertyEnumerable = 7,
  kObjectRegisterClass = 8,
  kObjectConstructor = 9,
  kObjectCall = 10,
  kObjectApply = 11,
  kObjectBroadcastMessage = 12,
};

bool isNullish(ScriptAtom a) {
  const uint32_t kind = atomKind(a);
  return kind == kKindUndefined || kind == kKindNull;
}

// The constructor of "Object" and "Function".
void construct(LegacyBridge& bridge, NativeCallInfo& call, ScriptAtom* args) {
  const bool given = call.argc >= 1 && !isNullish(args[0]);
  if (!call.constructing) {
    ScriptAtom object = kUndefinedValue;
    call.result =
        given && bridge.toObjectAtom(args[0], &object) ? object : objectAtom(bridge.createScriptObject());
    return;
  }
  ScriptAtom object = kUndefinedValue;
  if (given && isPlainObject(atomObject(call.thisValue)) && bridge.toObjectAtom(args[0], &object))
    call.thisValue = object;
}

// The calling movie's security context must be set: registrations belong to it.
bool registerClass(LegacyBridge& bridge, NativeCallInfo& call, ScriptAtom* args) {
  if (call.argc < 2) return false;
  ScriptObject* constructor = designatedObject(bridge, args[1]);
  if (!isNullish(args[1]) && !(constructor && constructor->isFunction())) return false;
  if (!bridge.host().currentSecurityContext()) return false;
  return bridge.registerClass(bridge.toNameAtom(args[0]), constructor);
}

// isPrototypeOf: the argument's chain is walked at most as far as every other prototype walk, so a chain
// that loops back on itself answers false.
bool isPrototypeOf(ScriptObject* self, ScriptObject* object) {
  ScriptObject* p = object ? object->getPrototype() : nullptr;
  for (int32_t links = 0; p && links < LegacyBridge::kMaxPrototypeLinks; links++, p = p->getPrototype())
    if (p == self) return true;
  return false;
}

ScriptAtom callWithArguments(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* fn, ScriptAtom* args,
                             bool apply) {
  ScriptObject* receiver = call.argc >= 1 ? designatedObject(bridge, args[0]) : nullptr;
  if (!receiver) receiver = bridge.host().globalObject();
  if (!receiver || !bridge.canAccessScriptObject(receiver, 0)) return kUndefinedValue;
  ActionScriptStack& stack = bridge.actionStack();
  const size_t depth = stack.depth();
  int32_t argc = 0;
  if (!apply) {
    for (int32_t i = call.argc - 1; i >= 1; i--) stack.push(args[i]);
    argc = call.argc >= 2 ? call.argc - 1 : 0;
  } else if (ScriptObject* array = call.argc >= 2 ? designatedObject(bridge, args[1]) : nullptr) {
    for (int32_t i = array->getLength() - 1; i >= 0; i--) {
      ScriptAtom element = kUndefinedValue;
      array->getElement(i, &element);
      stack.push(element);
      argc++;
    }
  }
  return callPushed(call.player, bridge, receiver, kUndefinedValue, fn, argc, depth);
}

// The listeners of `this` (its "_listeners" array) each hear the message. Below version 7 the array is
// read at every step, so a listener that changes it changes the walk; later content walks a copy.
ScriptAtom broadcastMessage(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self,
                            ScriptAtom* args) {
  CorePlayer* player = call.player;
  ScriptAtom value = kUndefinedValue;
  bridge.readProperty(self, player->internName("_listeners"), &value, 0, nullptr);
  ScriptObject* listeners = atomObject(value);
  if (!listeners || call.argc < 1) return kUndefinedValue;
  const ScriptAtom message = bridge.toNameAtom(args[0]);
  if (atomTag(message) != kKindName) return kUndefinedValue;
  if (player->contentVersion() >= 7) {
    ScriptObject* snapshot = bridge.newArray(0);
    const int32_t n = listeners->getLength();
    for (int32_t i = 0; i < n; i++) {
      ScriptAtom element = kUndefinedValue;
      listeners->getElement(i, &element);
      bridge.setElement(snapshot, i, element);
    }
    listeners = snapshot;
  }
  ScriptAtom result = kUndefinedValue;
  for (int32_t i = 0; i < listeners->getLength(); i++) {
    ScriptAtom element = kUndefinedValue;
    listeners->getElement(i, &element);
    ScriptObject* listener = designatedObject(bridge, element);
    if (!listener) continue;
    ActionScriptStack& stack = bridge.actionStack();
    const size_t depth = stack.depth();
    for (int32_t a = call.argc - 1; a >= 1; a--) stack.push(args[a]);
    callPushed(player, bridge, listener, message, nullptr, call.argc - 1, depth);
    result = kTrueValue;
  }
  return result;
}

}  // namespace

void legacyObjectNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kObjectBroadcastMessage) return;
  ScriptAtom* args = callArguments(call);
  ScriptObject* self = resolveReceiver(*bridge, call);
  if (call.index == kObjectConstructor) return construct(*bridge, call, args);
  if (!self) return;
  const bool cs = bridge->host().isCaseSensitive();
  auto nameArgument = [&](int32_t i) { return bridge->toNameAtom(args[i]); };
  auto ownSlot = [&]() -> PropertyEntry* {
    return call.argc >= 1 ? self->findSlot(nameArgument(0), cs) : nullptr;
  };
  switch (call.index) {
    case kObjectWatch:
      call.result = boolAtom(call.argc >= 2 && self->watch(nameArgument(0), args[1],
                                                           call.argc >= 3 ? args[2] : kUndefinedValue, cs));
      return;
    case kObjectUnwatch:
      call.result = boolAtom(call.argc >= 1 && self->unwatch(nameArgument(0)));
      return;
    case kObjectAddProperty: {
      const ScriptAtom name = call.argc >= 3 ? nameArgument(0) : kUndefinedValue;
      call.result = boolAtom(atomTag(name) == kKindName && self->addProperty(name, args[1], args[2], 0));
      return;
    }
    case kObjectValueOf:
      call.result = call.thisValue;
      return;
    case kObjectToString:
      call.result =
          textValue(*bridge, call.player, self->isFunction() ? "[type Function]" : "[object Object]");
      return;
    case kObjectHasOwnProperty: {
      const PropertyEntry* e = ownSlot();
      call.result = boolAtom(e && !(e->attributes() & kPropHiddenFrom6));
      return;
    }
    case kObjectIsPrototypeOf:
      call.result = boolAtom(call.argc >= 1 && isPrototypeOf(self, designatedObject(*bridge, args[0])));
      return;
    case kObjectIsPropertyEnumerable: {
      const PropertyEntry* e = ownSlot();
      call.result = boolAtom(e && !(e->attributes() & kPropDontEnum));
      return;
    }
    case kObjectRegisterClass:
      call.result = boolAtom(registerClass(*bridge, call, args));
      return;
    case kObjectCall:
    case kObjectApply:
      if (self->isFunction())
        call.result = callWithArguments(*bridge, call, self, args, call.index == kObjectApply);
      return;
    case kObjectBroadcastMessage:
      call.result = broadcastMessage(*bridge, call, self, args);
      return;
    default:
      return;
  }
}

namespace {
const bool objectRegistered = registerLegacyNativeClass(kLegacyObjectClass, &legacyObjectNative);
}  // namespace

}  // namespace coreplayer
