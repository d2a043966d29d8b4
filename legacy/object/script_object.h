// The first script engine's object: an ordered table of named properties with attribute and version flags,
// a prototype link (the object last stored under "__proto__"), an object kind, the security context of the
// movie that made it, and the optional parts that make it a function (a native handler or a script body),
// a primitive wrapper (Number, String, Boolean), a `super` stand-in or a movie clip's object. Lookup here is
// own-property only; prototype chains, getters, clip names and access rules are the core player's
// (player/core/legacy/property_access.cpp).
//
// Objects are collected and traced exactly. Property storage is plain memory owned by the object; every
// store re-queues the object while the collector marks, so a value stored into a scanned object is seen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "legacy/object/script_atom.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class CorePlayer;
class LegacyCompanion;
class ScriptPlayer;
class SObject;

// Attribute bits of a property.
enum PropertyFlag : uint32_t {
  kPropDontEnum = 0x0001,
  kPropDontDelete = 0x0002,
  kPropReadOnly = 0x0004,
  kPropBoundText = 0x0020,
  kPropVersion6 = 0x0080,     // visible only to code of version 6 and later
  kPropHiddenFrom6 = 0x0100,  // hidden from code of version 6 and later
  kPropAddProperty = 0x0200,
  kPropVersion7 = 0x0400,
  kPropHasAccessor = 0x0800,
  kPropVersion8 = 0x1000,
  kPropVersion9 = 0x2000,
  kPropVersion10 = 0x4000,
  kPropVersionMask = 0x7580,
};

// Object kinds the core player tests.
enum ScriptObjectKind : uint8_t {
  kObjectPlain = 0,
  kObjectNumber = 4,
  kObjectBoolean = 5,
  kObjectString = 6,
  kObjectArray = 7,
  kObjectColorTransform = 37,
};

// A getter/setter pair of a property. busy and depth guard re-entry while the getter runs.
struct AccessorRecord {
  ScriptAtom getter = kUndefinedValue;
  ScriptAtom setter = kUndefinedValue;
  uint8_t busy = 0;
  uint8_t depth = 0;
};

struct PropertyEntry {
  ScriptAtom name = 0;  // a name atom; 0 marks a hole
  ScriptAtom value = kUndefinedValue;
  uint32_t flags = 0;
  // Shared so that a getter that deletes its own property does not free the record it runs under.
  std::shared_ptr<AccessorRecord> accessor;
  // The full variable path recorded when the property was read through a bound clip (a name atom).
  ScriptAtom variablePath = kUndefinedValue;
};

// One native call, as the handler sees it. The handler writes result; a constructor works on thisValue.
struct NativeCallInfo {
  CorePlayer* player = nullptr;
  ScriptObject* target = nullptr;  // the calling clip's object, null when the call has none
  int32_t argc = 0;
  const ScriptAtom* args = nullptr;
  bool constructing = false;
  ScriptAtom result = kUndefinedValue;
  ScriptAtom thisValue = kUndefinedValue;
  uint64_t index = 0;
  ScriptObject* function = nullptr;
};
using NativeHandler = void (*)(NativeCallInfo& call);

// The definition of a script function: its DefineFunction or DefineFunction2 record from the movie (header
// from the parameter count on, then the body), the constant pool and the scope chain it closes over.
struct FunctionDefinition {
  const uint8_t* record = nullptr;  // the movie keeps the bytes alive while the function exists
  uint32_t length = 0;
  bool isFunction2 = false;
  ScriptAtom name = kUndefinedValue;
  const void* constantPool = nullptr;
};

// What a movie-clip reference (tag 3) points to: the clip's script object, cleared when it is destroyed.
class ScriptObjectHandle : public QZgc::GCObject {
 public:
  explicit ScriptObjectHandle(ScriptObject* object) { object_ = object; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ScriptObject* object() const { return object_; }
  void clear() { object_ = nullptr; }

 private:
  QZgc::GCMember<ScriptObject> object_;
};

class ScriptObject : public QZgc::GCObject {
 public:
  // New objects come from make (collected, finalised, traced).
  static ScriptObject* make(QZgc::GC* gc);
  ScriptObject() = default;
  ~ScriptObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Functions: a native handler or a script body.
  virtual bool isFunction() const { return native_ || definition_; }
  // A clip's object answers its display node and its movie; null for every other object and once detached.
  virtual SObject* getDisplayObject() const { return nullptr; }
  virtual ScriptPlayer* clipMovie() const { return nullptr; }

  // ---- own properties
  // The entry of name, or null. Case-sensitive lookups compare name identity, the others texts without
  // ASCII case.
  PropertyEntry* findOwn(ScriptAtom name, bool caseSensitive);
  // Stores value under name (a new entry at the end, or the existing one by the case rule). A store to
  // "__proto__" (protoName) also moves the prototype link; an object stored under "__resolve" (resolveName)
  // sets mayHaveResolve.
  PropertyEntry* setSlot(ScriptAtom name, ScriptAtom value, uint32_t flags, bool caseSensitive,
                         ScriptAtom protoName = 0, ScriptAtom resolveName = 0);
  // Gives the entry a getter and setter (it exists afterwards).
  void setAccessor(PropertyEntry* entry, ScriptAtom getter, ScriptAtom setter);
  bool removeOwn(ScriptAtom name, bool caseSensitive);
  void setVariablePath(PropertyEntry* entry, ScriptAtom path) { storeAtom(&entry->variablePath, path); }
  const std::vector<PropertyEntry>& properties() const { return properties_; }
  void reserveSlots(size_t n) { properties_.reserve(n); }

  ScriptObject* prototype() const { return prototype_; }

  // ---- parts
  uint8_t kind = kObjectPlain;
  bool mayHaveResolve = false;  // some "__resolve" holding an object was stored
  QZgc::GCObject* securityContext() const { return securityContext_; }
  void setSecurityContext(QZgc::GCObject* context, QZgc::GCObject* second);

  // A primitive wrapper's value (Number, String, Boolean kinds).
  ScriptAtom primitive() const { return primitive_; }
  void setPrimitive(ScriptAtom value);
  // A `super` stand-in designates the object (another stand-in or the instance) it belongs to.
  ScriptObject* superLink() const { return superLink_; }
  void setSuperLink(ScriptObject* instance) { superLink_ = instance; }
  // The path of the text-field variable bound to this clip's object (a name atom), else undefined.
  ScriptAtom boundVariablePath() const { return boundVariablePath_; }
  void setBoundVariablePath(ScriptAtom path);

  NativeHandler native() const { return native_; }
  uint64_t nativeIndex() const { return nativeIndex_; }
  void setNative(NativeHandler handler, uint64_t index) {
    native_ = handler;
    nativeIndex_ = index;
  }
  // Natives that wrap another function count as found for the "__resolve" retry of method calls.
  bool isNativeWrapper = false;
  const FunctionDefinition* definition() const { return definition_.get(); }
  void setDefinition(const FunctionDefinition& definition, ScriptObject* scope);
  ScriptObject* scope() const { return scope_; }

  // The handle that movie-clip references of this object point to, made on first use.
  ScriptObjectHandle* handle();
  // The object's companion (companion.h), null until made.
  LegacyCompanion* companion() const { return companion_; }
  void setCompanion(LegacyCompanion* companion) { companion_ = companion; }
  // The finaliser's work, done once: detaches the handle and empties the object. A destroyed object counts
  // as gone for every weak holder.
  void destroy();
  bool isDestroyed() const { return destroyed_; }

 protected:
  void storeAtom(ScriptAtom* slot, ScriptAtom value);

 private:
  void release();

  std::vector<PropertyEntry> properties_;
  QZgc::GCMember<ScriptObject> prototype_;
  QZgc::GCMember<ScriptObject> superLink_;
  QZgc::GCMember<ScriptObject> scope_;
  QZgc::GCMember<QZgc::GCObject> securityContext_;
  QZgc::GCMember<QZgc::GCObject> secondContext_;
  QZgc::GCMember<ScriptObjectHandle> handle_;
  QZgc::GCMember<LegacyCompanion> companion_;
  ScriptAtom primitive_ = kUndefinedValue;
  ScriptAtom boundVariablePath_ = kUndefinedValue;
  NativeHandler native_ = nullptr;
  uint64_t nativeIndex_ = 0;
  std::unique_ptr<FunctionDefinition> definition_;
  bool destroyed_ = false;
};

// The object of a display node that is a movie clip, a button or a text field. The node and its movie are
// the display list's; the object only refers to them until it is detached.
class DisplayScriptObject : public ScriptObject {
 public:
  static DisplayScriptObject* make(QZgc::GC* gc, SObject* node, ScriptPlayer* movie);
  DisplayScriptObject(SObject* node, ScriptPlayer* movie) : node_(node), movie_(movie) {}
  SObject* getDisplayObject() const override { return node_; }
  ScriptPlayer* clipMovie() const override { return movie_; }
  // The node or its movie went away.
  void detach() {
    node_ = nullptr;
    movie_ = nullptr;
  }

 private:
  SObject* node_;
  ScriptPlayer* movie_;
};

}  // namespace coreplayer
