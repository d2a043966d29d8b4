// The bridge as the host of property stores: versions, case rule and access from the player, the call-outs
// to watchers and setters through the bridge's calls (arguments pushed last first, the result popped),
// and the player's notes, debugger reports and text-field bindings passed on to LegacyHost.
#include "player/core/legacy/property_store.h"

#include "player/core/legacy/legacy_bridge.h"

namespace coreplayer {

BridgePropertyStore::BridgePropertyStore(LegacyBridge& bridge) : bridge_(bridge) {
  PropertyStoreHost::attach(bridge_.host().collector(), this);
}

BridgePropertyStore::~BridgePropertyStore() {
  PropertyStoreHost::detach(bridge_.host().collector(), this);
}

int32_t BridgePropertyStore::contentVersion() {
  return bridge_.host().contentVersion();
}

bool BridgePropertyStore::isCaseSensitive() {
  return bridge_.host().isCaseSensitive();
}

bool BridgePropertyStore::canAccessScriptObject(ScriptObject* object) {
  return bridge_.canAccessScriptObject(object, 0);
}

ScriptAtom BridgePropertyStore::internName(StringRep16* text) {
  return bridge_.host().internString(text);
}

ScriptAtom BridgePropertyStore::name(Name which) {
  switch (which) {
    case kNameProto:
      return bridge_.name(kBnProto);
    case kNameResolve:
      return bridge_.name(kBnResolve);
    case kNameLength:
      return bridge_.name(kBnLength);
    case kNameConstructorInternal:
      return bridge_.name(kBnConstructorInternal);
  }
  return kUndefinedValue;
}

int32_t BridgePropertyStore::toInteger(ScriptAtom value) {
  return bridge_.atomToInt(value);
}

ScriptAtom BridgePropertyStore::indexName(int32_t index) {
  return bridge_.intToNameAtom(index);
}

ScriptAtom BridgePropertyStore::stringValue(const char* text) {
  LegacyHost& host = bridge_.host();
  if (!text || !*text) return stringAtom(host.strings().emptyString16());
  return stringAtom(VexilString16::fromUtf8(host.strings(), text, host.contentVersion()).rep());
}

ScriptObject* BridgePropertyStore::createObject(uint32_t capacity) {
  return bridge_.createScriptObject(capacity);
}

ScriptObject* BridgePropertyStore::newNativeFunction(NativeHandler handler, uint64_t index) {
  return bridge_.newNativeFunction(handler, index);
}

int32_t BridgePropertyStore::displayKind(SObject* node) {
  return bridge_.host().characterKind(node);
}

int32_t BridgePropertyStore::movieVersion(ScriptThread* movie) {
  return bridge_.host().movieVersion(movie);
}

ScriptAtom BridgePropertyStore::callFunction(ScriptObject* object, ScriptObject* function,
                                             const ScriptAtom* args, int32_t argc) {
  ActionScriptStack& stack = bridge_.actionStack();
  const size_t depth = stack.depth();
  for (int32_t i = argc - 1; i >= 0; i--) stack.push(args[i]);
  bridge_.callAndRun(object, nullptr, bridge_.name(kBnEmpty), argc, false, function, kCallPlain);
  const ScriptAtom result = stack.depth() > depth ? stack.pop() : kUndefinedValue;
  stack.truncate(depth);
  return result;
}

bool BridgePropertyStore::handlerPropertiesNoted() {
  return bridge_.host().handlerPropertiesNoted();
}

void BridgePropertyStore::noteHandlerProperties() {
  bridge_.host().noteHandlerProperties();
}

void BridgePropertyStore::prototypeChainOverflow() {
  bridge_.host().prototypeChainOverflow();
  bridge_.prototypeChainFault();
}

bool BridgePropertyStore::buildingGlobalObject() {
  return bridge_.host().buildingGlobalObject();
}

void BridgePropertyStore::abortPlayer() {
  bridge_.host().requestQuit();
}

bool BridgePropertyStore::definitionPosition(ScriptObject* object, ScriptAtom name, uint16_t* line,
                                             uint16_t* file) {
  return bridge_.host().debuggerDefinitionPosition(object, name, line, file);
}

void BridgePropertyStore::propertyStored(ScriptObject* object, ScriptAtom name, ScriptAtom value,
                                         uint32_t attributes) {
  bridge_.host().debuggerPropertyStored(object, name, value, attributes);
}

void BridgePropertyStore::objectDestroyed(ScriptObject* object) {
  bridge_.host().objectDestroyed(object);
}

bool BridgePropertyStore::hasBoundTextFields() {
  return bridge_.host().hasBoundTextFields();
}

bool BridgePropertyStore::refreshBoundField(StringRep16* variable) {
  return bridge_.host().refreshBoundField(variable);
}

ScriptAtom BridgePropertyStore::variablePathOf(ScriptObject* object, ScriptAtom name) {
  return bridge_.host().fullVariablePathOf(object, name);
}

void BridgePropertyStore::variableChanged(ScriptAtom path) {
  bridge_.host().variableChanged(path);
}

}  // namespace coreplayer
