// PropertyStoreHost: what a property store of the first engine's objects needs of the player that owns
// their collector: the running content's version and case rule, the access decision, the call-outs to
// watchers and setters, the player's notes (clip-event handler properties, prototype overflow, the global
// object being built), the debugger's reports and the text fields bound to variables. The player attaches
// one host to its collector; a collector without a host has no player, and stores into its objects fail.
#pragma once

#include <cstdint>

#include "legacy/object/script_atom.h"

namespace coreplayer {

class ScriptObject;
class ScriptThread;
class SObject;
class StringRep16;
struct NativeCallInfo;
using NativeHandler = void (*)(NativeCallInfo& call);

class PropertyStoreHost {
 public:
  // The interned names a store gives meaning to.
  enum Name : int32_t { kNameProto, kNameResolve, kNameLength, kNameConstructorInternal };

  virtual ~PropertyStoreHost() = default;

  // The host attached to gc, null without one. One host per collector; attaching replaces, detaching only
  // removes the host given.
  static PropertyStoreHost* of(QZgc::GC* gc);
  static void attach(QZgc::GC* gc, PropertyStoreHost* host);
  static void detach(QZgc::GC* gc, PropertyStoreHost* host);

  // ---- the running content
  virtual int32_t contentVersion() = 0;
  virtual bool isCaseSensitive() = 0;
  // Whether the running content may touch the object.
  virtual bool canAccessScriptObject(ScriptObject* object) = 0;
  // The interned name (tag 5) of a text, and the names of `Name`.
  virtual ScriptAtom internName(StringRep16* text) = 0;
  virtual ScriptAtom name(Name which) = 0;
  // The value converted to an integer, truncating (may run script code).
  virtual int32_t toInteger(ScriptAtom value) = 0;
  // The name of an element index (its decimal text); undefined from a host without names of numbers.
  virtual ScriptAtom indexName(int32_t index) { return kUndefinedValue; }
  // A string value of a text for the running content's version (undefined from a host without strings).
  virtual ScriptAtom stringValue(const char* text) { return kUndefinedValue; }
  // A new object of the player with room for capacity properties (its contexts given), and a new native
  // function of the handler with the method index; null from a host that makes no objects.
  virtual ScriptObject* createObject(uint32_t capacity) { return nullptr; }
  virtual ScriptObject* newNativeFunction(NativeHandler handler, uint64_t index) { return nullptr; }
  // The display kind of a node and the version of a clip's movie (0 without one).
  virtual int32_t displayKind(SObject* node) { return 0; }
  virtual int32_t movieVersion(ScriptThread* clip) { return 0; }
  // Calls the function on the object with the arguments and answers its result (undefined without one).
  virtual ScriptAtom callFunction(ScriptObject* object, ScriptObject* function, const ScriptAtom* args,
                                  int32_t argc) = 0;

  // ---- the player's notes
  virtual bool handlerPropertiesNoted() { return false; }
  // Some object has a property named like a clip-event handler.
  virtual void noteHandlerProperties() {}
  // A prototype chain was cut after 256 objects: the fault report of kind 3, the overflow mark and the
  // player's script-abort flag.
  virtual void prototypeChainOverflow() {}
  // While the legacy global object is built, stores are not reported.
  virtual bool buildingGlobalObject() { return false; }
  // A hooked property without its hooks record: the player aborts.
  virtual void abortPlayer() {}

  // ---- the debugger
  // The definition position of a new property, when the debugger agent gives one.
  virtual bool definitionPosition(ScriptObject* object, ScriptAtom name, uint16_t* line, uint16_t* file) {
    return false;
  }
  // A store happened (the variable watch of a connected debugger and the agent's store report).
  virtual void propertyStored(ScriptObject* object, ScriptAtom name, ScriptAtom value, uint32_t attributes) {}
  // An object the debugger listed is destroyed (also from inside the sweep, where the host may only forget
  // its address).
  virtual void objectDestroyed(ScriptObject* object) {}

  // ---- text fields bound to variables
  virtual bool hasBoundTextFields() { return false; }
  // Marks the text field bound to the variable of that text (a name or a full variable path) for refresh;
  // false when none is bound to it.
  virtual bool refreshBoundField(StringRep16* variable) { return false; }
  // The full variable path (an interned name) of a property of an object that belongs to a movie, such as
  // "_level0:score"; undefined when the object has no movie.
  virtual ScriptAtom variablePathOf(ScriptObject* object, ScriptAtom name) { return kUndefinedValue; }
  // The variable of that path changed: bound text fields refresh.
  virtual void variableChanged(ScriptAtom path) {}
};

}  // namespace coreplayer
