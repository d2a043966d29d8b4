// The bridge between the two script engines for the platform classes that are thin fronts over a legacy
// twin (SharedObject now; NetConnection, NetStream and NetGroup later): `AVM1BridgeObject`, the native base
// that holds the twin, its legacy native class id and the conversion mode; the conversions of values in
// both directions (`AVM1Bridge::toScriptAtom`, `AVM1Bridge::fromScriptAtom`) with the address-keyed
// identity map of deep conversions (`PointerHashtable`); the generic `invoke` that reaches the twin's
// dispatcher with a method number; and `AVM1Bridge::callLegacyNative`, which runs a dispatcher with one
// call record. Every security-context switch is a scope: restored on every exit, also when a script error
// (a C++ exception) unwinds through it. Main thread only, inside the player's entry.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/core/player/current_context_scope.h"
#include "vm/core/atom.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ArrayObject;
}

namespace coreplayer {

class CorePlayer;
class PlayerAvmCore;

// An open-addressing table from an address to a value: entries {value, key}, key 0 empty and 1 deleted,
// a power-of-two capacity, the probe from ((key << 29) ^ (key >> 3)) & (capacity - 1) stepping by 1, 2, 3
// ... slots. Capacity 0 uses one shared static table of 4 empty entries that is never freed. The table
// doubles while capacity < 2 x live entries and halves while 5 x live entries < capacity above 16.
class PointerHashtable {
 public:
  explicit PointerHashtable(uint32_t capacity = 16);
  ~PointerHashtable();
  PointerHashtable(const PointerHashtable&) = delete;
  PointerHashtable& operator=(const PointerHashtable&) = delete;

  // The value recorded for key, or 0.
  uintptr_t get(const void* key) const;
  bool contains(const void* key) const;
  void put(const void* key, uintptr_t value);
  void remove(const void* key);
  uint32_t capacity() const { return capacity_; }
  uint32_t count() const { return live_; }
  bool usesSharedTable() const;

 private:
  struct Entry {
    uintptr_t value;
    uintptr_t key;
  };
  uint32_t find(uintptr_t key) const;
  void rehash();
  Entry* entries_;
  uint32_t capacity_;
  uint32_t live_ = 0;
  uint32_t used_ = 0;  // live and deleted slots
};

// A legacy object that stands for a script object (a "wrapper"): converting it back gives the same script
// object. Made with `AVM1Bridge::wrapScriptObject`.
class ScriptObjectWrapper : public ScriptObject {
 public:
  static ScriptObjectWrapper* make(QZgc::GC* gc, korvex::ScriptObject* wrapped);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  korvex::ScriptObject* wrapped() const { return wrapped_; }
  // The legacy object as a wrapper, or null.
  static ScriptObjectWrapper* of(ScriptObject* object);

 private:
  explicit ScriptObjectWrapper(korvex::ScriptObject* wrapped);
  // Counted: the zero-count reaper spares a script object that only its wrapper holds.
  QZgc::RCMember<korvex::ScriptObject> wrapped_;
};

class AVM1BridgeObject : public EventDispatcherObject {
 public:
  AVM1BridgeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~AVM1BridgeObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  coreplayer::ScriptObject* legacyObject() const { return legacyObject_; }
  void setLegacyObject(coreplayer::ScriptObject* twin) { legacyObject_ = twin; }
  CorePlayer* player() const;

  // Calls method `index` of the twin's legacy class with the arguments converted, and answers the result
  // converted back; undefined without a twin, for an unknown class id, or for a method the dispatcher does
  // not know.
  korvex::Atom invoke(uint32_t index, const korvex::Atom* args, uint32_t argc);
  // The same with the arguments read from an array (up to 500 on the native stack, more in the
  // collector's alloca area); a length of 2^29 or more ends through the too-large-allocation abort.
  korvex::Atom invokeWithArgsArray(uint32_t index, korvex::ArrayObject* args);
  // Calls the script method `name` of the target (null: this object) with the legacy arguments; result (may
  // be null) receives the legacy result. True when the method existed and returned normally; a missing
  // method is false without an event, a script error is caught and becomes one "asyncError" event (error
  // 2095 naming the class and the callback) and false. Script errors never reach the legacy engine.
  virtual bool invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                                    korvex::ScriptObject* target, ScriptAtom* result);
  // The `client` setter of a bridge object whose callbacks go to a client: TypeError 2004 for anything but an
  // object; the object itself is kept as none (its callbacks then go to itself).
  static void storeClient(korvex::ScriptObject* self, QZgc::RCMember<korvex::ScriptObject>& client,
                          korvex::Atom object);
  // Builds and dispatches a "netStatus" event (bubbles false): the info object is the legacy info converted
  // when one is given (nothing is dispatched when it converts to no object), else a new Object with "code",
  // "level", each name of the null-terminated list with its value, then "description" and "details" when
  // given (set in that order). A script error while building or dispatching is reported as uncaught for
  // this object. The dispatcher's answer: true when a listener prevented the event.
  bool dispatchNetStatus(const char* code, const char* level, const char* description, const char* details,
                         const ScriptAtom* legacyInfo, const char* const* names, const korvex::Atom* values,
                         bool cancelable);
  // Sets legacyClassId and makes the twin by constructing the legacy global class of that name (or the
  // object the global `globalName` holds, when it names a legacy object) with the converted arguments,
  // under the running code's security context; the twin is cleared when the construction gives no object.
  void constructLegacyObject(const char* className, int32_t classId, const korvex::Atom* args, int32_t argc,
                             const char* globalName);
  // Sets the twin's property of that name to the converted value (nothing without a twin), under the
  // running code's security context.
  void setLegacyProperty(const char* name, korvex::Atom value);
  // Deep when deepConvert is set, else shallow.
  ScriptAtom toScriptAtom(korvex::Atom value);
  korvex::Atom fromScriptAtom(ScriptAtom value);

  int32_t legacyClassId = -1;
  bool deepConvert = false;

 private:
  QZgc::GCMember<coreplayer::ScriptObject> legacyObject_;
};

namespace AVM1Bridge {

// The legacy value of a script atom; deep (every enumerable property copied, through the map) when a map
// is given, else shallow (objects cross as their twins or as wrappers).
ScriptAtom toScriptAtom(PlayerAvmCore* core, korvex::Atom value, PointerHashtable* map);
// The script value of a legacy value, always deep (a fresh map of capacity 16).
korvex::Atom fromScriptAtom(PlayerAvmCore* core, ScriptAtom value);
// A new plain legacy object that wraps the script object.
ScriptObjectWrapper* wrapScriptObject(CorePlayer* player, korvex::ScriptObject* object);
// Runs the dispatcher with one call record (method number, arguments, the receiver as `this`) under the
// security context given (restored on every exit); the record's result.
ScriptAtom callLegacyNative(CorePlayer* player, QZgc::GCObject* securityContext, NativeHandler dispatcher,
                            ScriptObject* receiver, korvex::ScriptObject* scriptObject, int32_t method,
                            const ScriptAtom* args, int32_t argc);

}  // namespace AVM1Bridge

}  // namespace coreplayer
