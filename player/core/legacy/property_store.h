// BridgePropertyStore: the bridge's answers to the property stores into the objects of its collector
// (legacy/object/property_store_host.h). It attaches itself to the collector while it lives; the player's
// parts (notes, debugger, text-field bindings) come from LegacyHost.
#pragma once

#include "legacy/object/property_store_host.h"

namespace coreplayer {

class LegacyBridge;

class BridgePropertyStore final : public PropertyStoreHost {
 public:
  explicit BridgePropertyStore(LegacyBridge& bridge);
  ~BridgePropertyStore() override;
  BridgePropertyStore(const BridgePropertyStore&) = delete;
  BridgePropertyStore& operator=(const BridgePropertyStore&) = delete;

  LegacyBridge& bridge() { return bridge_; }
  int32_t contentVersion() override;
  bool isCaseSensitive() override;
  bool canAccessScriptObject(ScriptObject* object) override;
  ScriptAtom internName(StringRep16* text) override;
  ScriptAtom name(Name which) override;
  int32_t toInteger(ScriptAtom value) override;
  ScriptAtom indexName(int32_t index) override;
  ScriptAtom stringValue(const char* text) override;
  ScriptObject* createObject(uint32_t capacity) override;
  ScriptObject* newNativeFunction(NativeHandler handler, uint64_t index) override;
  int32_t displayKind(SObject* node) override;
  int32_t movieVersion(ScriptThread* movie) override;
  ScriptAtom callFunction(ScriptObject* object, ScriptObject* function, const ScriptAtom* args,
                          int32_t argc) override;

  bool handlerPropertiesNoted() override;
  void noteHandlerProperties() override;
  void prototypeChainOverflow() override;
  bool buildingGlobalObject() override;
  void abortPlayer() override;

  bool definitionPosition(ScriptObject* object, ScriptAtom name, uint16_t* line, uint16_t* file) override;
  void propertyStored(ScriptObject* object, ScriptAtom name, ScriptAtom value, uint32_t attributes) override;
  void objectDestroyed(ScriptObject* object) override;

  bool hasBoundTextFields() override;
  bool refreshBoundField(StringRep16* variable) override;
  ScriptAtom variablePathOf(ScriptObject* object, ScriptAtom name) override;
  void variableChanged(ScriptAtom path) override;

 private:
  LegacyBridge& bridge_;
};

}  // namespace coreplayer
