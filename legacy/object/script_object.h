// The first script engine's object: named properties in a slot table with attribute and version bits, a
// prototype cache (the object last stored under "__proto__"), an object kind, the security context of the
// movie that made it, the clip-event handler mask, and the optional parts that make it a function (a native
// handler or a script body), a primitive wrapper (Number, String, Boolean), a `super` stand-in or a movie
// clip's object. Getters, setters and watchers live in the auxiliary record's hooks table. Lookup here is
// own-property only; reads along prototype chains, clip names and access rules are the core player's
// (player/core/legacy/property_access.cpp). Every store goes through setSlot (slot_store.cpp).
//
// Objects, their slot tables, extended attribute records and hooks records are collected and traced exactly.
#pragma once

#include <cstdint>
#include <memory>

#include "legacy/object/property_hooks.h"
#include "legacy/object/script_atom.h"
#include "legacy/object/slot_table.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class CorePlayer;
class LegacyCompanion;
class ScriptPlayer;
class ScriptThread;
class SObject;

// Attribute bits of a property (16 bits; 0x1 and 0x2 live in the slot's name word, the others need the
// extended record).
enum PropertyFlag : uint32_t {
  kPropDontEnum = 0x0001,
  kPropDontDelete = 0x0002,
  kPropReadOnly = 0x0004,
  kPropActivation = 0x0020,   // added to an activation object
  kPropVersion6 = 0x0080,     // visible only to code of version 6 and later
  kPropHiddenFrom6 = 0x0100,  // hidden from code of version 6 and later; cleared by every store
  kPropVersion7 = 0x0400,
  kPropHasAccessor = 0x0800,  // the property has a hooks record (getter, setter or watcher)
  kPropVersion8 = 0x1000,
  kPropVersion9 = 0x2000,
  kPropVersion10 = 0x4000,
  kPropVersionMask = 0x7580,
};

// Flags of a store that are no attributes.
enum StoreFlag : uint32_t {
  kStoreOverride = 0x0040,           // store even into a read-only property
  kStoreNoInheritedSetter = 0x0200,  // do not look for a setter along the prototype chain
  kStoreUntracked = 0x10000,         // not a change of shared data (values read from a file or a server)
};

// The bit of a clip-event handler name in the event bits, -1 for every other name (compared exactly).
int32_t eventHandlerBit(StringRep16* name);
// The array index a name's text stands for: decimal digits without a leading zero (except "0" itself)
// below 2^31 - 1; -1 for every other text.
int32_t arrayIndexOf(StringRep16* name);

class PropertyStoreHost;
// Calls a watcher, getter or setter of a hooks record under its re-entry guard (the busy flag below
// version 7, the depth from 7 on) and answers its result; the caller checks that the record is not blocked
// and re-finds what the call may have moved.
ScriptAtom callHookGuarded(ScriptObject* object, PropertyStoreHost* host, PropertyHooks* hooks,
                           ScriptObject* function, const ScriptAtom* args, int32_t argc);

// Object kinds the core player tests.
enum ScriptObjectKind : uint8_t {
  kObjectPlain = 0,
  kObjectNumber = 4,
  kObjectBoolean = 5,
  kObjectString = 6,
  kObjectArray = 7,
  kObjectDate = 8,  // its time in milliseconds is the primitive value (undefined: none stored)
  kObjectSound = 9,
  kObjectPendingCall = 24,
  kObjectBitmapData =
      27,  // its bitmap core is held by a LegacyBitmapRecord (legacy/natives/bitmap_records.h)
  kObjectFirstFilter = 28,  // 28 to 36: the filter objects, their renderer core held by a LegacyFilterRecord
  kObjectLastFilter = 36,   //   (legacy/natives/filter_records.h)
  kObjectColorTransform =
      37,                 // its eight values are a ColorTransformValues record (color_transform_values.h)
  kObjectTransform = 38,  // its native pointer is the handle of the clip it shows
  kObjectVmValue = 39,    // wraps a value of the script VM, held counted as its native data
};

// A walk over an object's slots (initPropertyIterator / nextProperty). It ends as soon as the object's
// slot table is not the one seen at the start.
struct PropertyIterator {
  int32_t index = 0;
  int32_t end = 0;
  int32_t step = 1;
  const SlotTable* table = nullptr;
  ScriptObject* object = nullptr;
};

// One native call, as the handler sees it. The handler writes result; a constructor works on thisValue.
struct NativeCallInfo {
  CorePlayer* player = nullptr;
  ScriptObject* target = nullptr;  // the calling clip's object, null when the call has none (the thread)
  int32_t argc = 0;
  const ScriptAtom* args = nullptr;
  bool constructing = false;
  ScriptAtom result = kUndefinedValue;
  ScriptAtom thisValue = kUndefinedValue;
  uint64_t index = 0;
  uint64_t reserved = 0;
  ScriptObject* function = nullptr;
};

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

// The kind-24 object's class name (the pending call of a connection), chosen here.
inline constexpr const char* kPendingCallClassName = "PendingCall";

class ScriptObject : public QZgc::GCObject {
 public:
  // New objects come from make (collected, finalised, traced).
  static ScriptObject* make(QZgc::GC* gc);
  ScriptObject() = default;
  ~ScriptObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Functions: a native handler or a script body.
  virtual bool isFunction() const { return native() || definition_; }
  // A clip's object answers its display node, its own timeline (which stands for the clip wherever a clip
  // is named: its target path, the start of relative paths, its sound) and the movie the timeline belongs
  // to; null for every other object and once detached.
  virtual SObject* getDisplayObject() const { return nullptr; }
  virtual ScriptThread* clipTimeline() const { return nullptr; }
  virtual ScriptPlayer* clipMovie() const { return nullptr; }

  // ---- own properties
  // The slot of name (a string or name atom), or null: the last-found slot first, then the name index, then
  // a scan of the used slots. Case-sensitive lookups compare the interned string, the others texts without
  // ASCII case. findProperty takes the case rule of the running content (case-sensitive without a player).
  PropertyEntry* findOwn(ScriptAtom name, bool caseSensitive);
  PropertyEntry* findProperty(ScriptAtom name);
  // The lookups of content: as findOwn, but null when the running content may not access the object.
  // findVariable takes the running content's case rule, findVariableNoCase none; findResolve is the
  // "__resolve" slot.
  PropertyEntry* findSlot(ScriptAtom name, bool caseSensitive);
  PropertyEntry* findVariable(const char* name);
  PropertyEntry* findVariableNoCase(const char* name);
  PropertyEntry* findResolve();
  // The stores of content by C-string name: the value as a string for the content version, a number or a
  // boolean; false when nothing was stored.
  bool setVariable(const char* name, const char* value);
  bool setNumberVariable(const char* name, double value);
  bool setBooleanVariable(const char* name, bool value);
  bool setStringVariable(ScriptAtom name, const char* value);
  // The store every property assignment goes through (slot_store.cpp): flags are StoreFlag bits and, for a
  // new property, its attributes. Array lengths, read-only properties, inherited setters, watchers, version
  // visibility, "__proto__", "__resolve", clip-event handler names, the debugger and bound text fields are
  // honoured. The slot stored into, or null when nothing was stored (no player, a name that is no
  // non-empty string, access refused, read-only, the object died in a call-out, or an inherited setter took
  // the value). The slot is valid until the next store into the object.
  PropertyEntry* setSlot(ScriptAtom name, ScriptAtom value, uint32_t flags);
  // Gives the slot's property a getter and setter (its hooks record exists afterwards).
  void setAccessor(PropertyEntry* slot, ScriptAtom getter, ScriptAtom setter);
  // Puts a watcher on name (the property need not exist yet); removeWatcher takes it off again.
  void setWatcher(ScriptAtom name, ScriptAtom watcher, ScriptAtom userData);
  bool removeWatcher(ScriptAtom name);
  // The hooks record of the name (compared like findOwn), or null.
  PropertyHooks* findHooks(ScriptAtom name, bool caseSensitive = true) const;
  void removeAllHooks();
  // Binds the slot to a text-field variable path (a name atom): it then holds an indirect cell of the path
  // and its value, and later stores keep the binding.
  void setVariablePath(PropertyEntry* slot, ScriptAtom path);
  // Drops the slot's binding (its value stays) and answers the path it had, undefined when it had none.
  ScriptAtom forgetVariablePath(PropertyEntry* slot);
  // Sets a slot's 16 attribute bits as they stand (the store's own rules do not apply).
  void setSlotAttributes(PropertyEntry& slot, uint32_t attributes);
  // Empties the slot of name (its number stays in use until the table is compacted).
  bool removeOwn(ScriptAtom name, bool caseSensitive);
  // The delete of content: false for an absent or undeletable name (or refused access); otherwise the slot
  // becomes a hole, a handler name clears its event bit, "__resolve" its mark, and the name's getter and
  // setter go (the record with them when no watcher remains).
  bool deleteSlot(ScriptAtom name);
  // ORs or clears attribute bits of a slot.
  void setAttributes(PropertyEntry* slot, uint32_t bits);
  void clearAttributes(PropertyEntry* slot, uint32_t bits);
  // The prototype as "__proto__" holds it, hidden from the running content by the slot's version bits.
  ScriptObject* getPrototype();
  PropertyEntry* setPrototype(ScriptAtom value, uint32_t flags);

  // ---- getters, setters and watchers
  // False unless name is a non-empty name, getter a function and setter null or a function.
  bool addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint32_t flags);
  // False unless name is non-empty and callback a function.
  bool watch(ScriptAtom name, ScriptAtom callback, ScriptAtom userData, bool caseSensitive);
  // False unless the record exists and has no getter.
  bool unwatch(ScriptAtom name);
  // Gives the prototype of this object, once, a pair of native accessors per name (names ends with an
  // empty one): getter index firstIndex + 2k, setter index one more.
  void addNativeProperties(const char* const* names, NativeHandler handler, uint64_t firstIndex);
  bool addNativeProperty(ScriptAtom name, NativeHandler handler, uint64_t getterIndex, uint64_t setterIndex,
                         uint32_t flags);

  // ---- elements (properties named by the decimal text of their index) and "length"
  // An array: kind 7, capacity + 3 slots, "length" 0.
  static ScriptObject* newArray(QZgc::GC* gc, uint32_t capacity);
  bool getElement(int32_t index, ScriptAtom* out);
  void setElement(int32_t index, ScriptAtom value);
  void pushElement(ScriptAtom value, uint32_t flags);
  bool popElement(ScriptAtom* out);
  void moveElement(int32_t from, int32_t to);
  void shiftElements(int32_t count);

  // ---- derived queries
  // The class name (a string atom), cached.
  ScriptAtom getClassName();
  // The event bits with those of the prototypes, as the display node's kind and movie allow.
  uint32_t eventHandlerBits();
  void updateEventHandlerBits() { eventHandlerMask_ = eventHandlerBits(); }
  // Empties every slot, the name index and the hooks, drops the prototype and the primitive value and
  // zeroes the event-handler mask (the movie reset of a timeline's object).
  void clearProperties();
  // A table of n slots for an object that has none in use yet.
  void reserveSlots(size_t n);
  uint32_t slotCount() const { return count_; }
  uint32_t slotCapacity() const { return table_ ? table_->capacity() : 0; }
  uint32_t eventHandlerMask() const { return eventHandlerMask_; }

  // Forwards from slot 0 to the capacity, or backwards from the last slot; a null object iterates nothing.
  static void initPropertyIterator(PropertyIterator& it, ScriptObject* object, bool backwards);
  // The next slot that has a name, null at the end or once the object's table was replaced.
  static PropertyEntry* nextProperty(PropertyIterator& it);
  // The slot's name as a name atom, undefined for a slot without one.
  static ScriptAtom propertyNameAtom(const PropertyEntry* slot);

  // The "length" of an array-like object (a number truncated, a text as the number it reads as, else 0),
  // and its store: an absent "length" is made only when create is set; the watcher of "length" runs, and
  // an array that gets shorter loses the elements past its end.
  int32_t getLength();
  void setLength(int32_t length, bool create);

  ScriptObject* prototype() const { return prototype_; }

  // ---- parts
  uint8_t kind = kObjectPlain;
  bool mayHaveResolve = false;  // some "__resolve" holding an object was stored
  bool hasHooks = false;        // some property has a hooks record
  bool nativePropertiesAdded = false;
  bool boundToText = false;   // every property written gets the text-field binding bit
  bool isActivation = false;  // the local scope of a running function
  // The debugging tool's watch of a variable that holds this object: its kind (access bits) and tag.
  uint16_t watchKind = 0;
  uint16_t watchTag = 0;
  QZgc::GCObject* securityContext() const { return securityContext_; }
  // The object's own security context when one is set, else the one it inherited at creation.
  QZgc::GCObject* getSecurityContext() const {
    return securityContext_ ? securityContext_.get() : secondContext_.get();
  }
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

  // The native parts, kept in the auxiliary record: a native function's handler and index; a native
  // class's state (a plain word, a collected pointer, or a VM value, which makes the object of kind 39),
  // the hook that releases it, a text and a number.
  NativeHandler native() const { return auxiliary_ ? auxiliary_->nativeHandler : nullptr; }
  uint64_t nativeIndex() const { return auxiliary_ ? auxiliary_->nativeData() : 0; }
  void setNative(NativeHandler handler, uint64_t index) {
    ensureAuxiliary()->nativeHandler = handler;
    auxiliary_->setNativeData(index);
  }
  void setNativeData(uintptr_t data) { ensureAuxiliary()->setNativeData(data); }
  void setNativePointer(QZgc::GCObject* pointer) { ensureAuxiliary()->setNativePointer(pointer); }
  void setNativeObject(uintptr_t vmAtom);
  void setReleaseHook(ObjectAuxiliary::ReleaseHook hook) { ensureAuxiliary()->releaseHook = hook; }
  void setText(const char* text) { ensureAuxiliary()->text = text ? text : ""; }
  const char* text() const { return auxiliary_ ? auxiliary_->text.c_str() : ""; }
  void setAuxValue(int32_t value) { ensureAuxiliary()->auxValue = value; }
  int32_t auxValue() const { return auxiliary_ ? auxiliary_->auxValue : -1; }
  void setBoundAtom(ScriptAtom value) { ensureAuxiliary()->setBoundAtom(value); }
  void setNativeLink(QZgc::GCObject* link) { ensureAuxiliary()->setNativeLink(link); }
  // The sound counter (kind 9 only; 0 without one).
  int32_t soundCounter() const;
  void setSoundCounter(int32_t value);
  void addSoundCounter(int32_t delta);
  // The name under which the global object holds this object (undefined when none).
  ScriptAtom globalName() const { return globalName_; }
  void setGlobalName(ScriptAtom name) { storeAtom(&globalName_, name); }
  // The object that holds this one (followed by getClassName), null when none was given.
  ScriptObject* owner() const;
  void setOwner(ScriptObject* owner);
  // What the debugger knows the object by: itself, or the global object's mark; null once destroyed.
  static constexpr uintptr_t kGlobalDebuggerKey = 0xFFFFFFFE;
  uintptr_t debuggerKey() const {
    return destroyed_ ? 0 : debuggerKey_ ? debuggerKey_ : reinterpret_cast<uintptr_t>(this);
  }
  void setDebuggerKey(uintptr_t key) { debuggerKey_ = key; }
  // Natives that wrap another function count as found for the "__resolve" retry of method calls.
  bool isNativeWrapper = false;
  const FunctionDefinition* definition() const { return definition_.get(); }
  void setDefinition(const FunctionDefinition& definition, ScriptObject* scope);
  ScriptObject* scope() const { return scope_; }

  // The handle that movie-clip references of this object point to, made on first use; and the plain one.
  ScriptObjectHandle* getHandle();
  ScriptObjectHandle* getWeakHandle();
  // The sound state of a sound object (kind 9), made on first use; null for other kinds.
  LegacySoundState* getSoundState();
  // The count of counted holders (atom_store.h's RCScriptAtom and assign); not what keeps it alive.
  RefCountWord& countWord() { return refCount_; }
  // The auxiliary record (property hooks, handle, shared-data links), made on first use when create is set.
  ObjectAuxiliary* auxiliaryRecord(bool create) { return create ? ensureAuxiliary() : auxiliary_.get(); }
  // The object's companion (companion.h), null until made.
  LegacyCompanion* companion() const { return companion_; }
  void setCompanion(LegacyCompanion* companion) { companion_ = companion; }
  // The finaliser's work, done once: detaches the handle and empties the object. A destroyed object counts
  // as gone for every weak holder.
  void destroy();
  bool isDestroyed() const { return destroyed_; }
  // The player's debugger lists the object without keeping it alive: once destroyed (or finalised) it tells
  // its collector's host, which tells the debugger (and clears the mark).
  bool listedByDebugger() const { return listedByDebugger_; }
  void setListedByDebugger(bool listed) { listedByDebugger_ = listed; }

 protected:
  void storeAtom(ScriptAtom* slot, ScriptAtom value);

 private:
  void release();
  ObjectAuxiliary* ensureAuxiliary();
  int32_t findSlotNumber(StringRep16* name, bool caseSensitive);
  // A new slot at number count for name with the attributes (compacting or growing a full table first);
  // answers its number.
  uint32_t addSlot(StringRep16* name, uint32_t attributes);
  void compact();
  // The slot's extended attribute record, made when it has none.
  SlotAttributes* ensureExtended(PropertyEntry& slot);
  // Stores into a slot of the table; a slot bound to a text field keeps its binding.
  void storeSlotValue(PropertyEntry& slot, ScriptAtom value);
  friend class SlotStore;

  QZgc::GCMember<ScriptObject> prototype_;
  uint32_t lastFound_ = 0;
  std::unique_ptr<PropertyNameIndex> index_;
  QZgc::GCMember<SlotTable> table_;
  uint32_t count_ = 0;
  uint32_t eventHandlerMask_ = 0;
  QZgc::GCMember<ObjectAuxiliary> auxiliary_;
  QZgc::GCMember<ScriptObject> superLink_;
  QZgc::GCMember<ScriptObject> scope_;
  QZgc::GCMember<QZgc::GCObject> securityContext_;
  QZgc::GCMember<QZgc::GCObject> secondContext_;
  QZgc::GCMember<LegacyCompanion> companion_;
  QZgc::GCMember<ScriptObjectHandle> ownerHandle_;
  ScriptAtom globalName_ = kUndefinedValue;
  ScriptAtom className_ = kUndefinedValue;
  uintptr_t debuggerKey_ = 0;
  ScriptAtom primitive_ = kUndefinedValue;
  ScriptAtom boundVariablePath_ = kUndefinedValue;
  std::unique_ptr<FunctionDefinition> definition_;
  RefCountWord refCount_;
  bool destroyed_ = false;
  bool listedByDebugger_ = false;
};

// The object of a display node that is a movie clip, a button or a text field. The node, its timeline and
// its movie are the display list's; the object only refers to them until it is detached.
class DisplayScriptObject : public ScriptObject {
 public:
  static DisplayScriptObject* make(QZgc::GC* gc, SObject* node, ScriptThread* timeline, ScriptPlayer* movie);
  DisplayScriptObject(SObject* node, ScriptThread* timeline, ScriptPlayer* movie)
      : node_(node), timeline_(timeline), movie_(movie) {}
  SObject* getDisplayObject() const override { return node_; }
  ScriptThread* clipTimeline() const override { return timeline_; }
  ScriptPlayer* clipMovie() const override { return movie_; }
  // The node or its movie went away.
  void detach() {
    node_ = nullptr;
    timeline_ = nullptr;
    movie_ = nullptr;
  }

 private:
  SObject* node_;
  ScriptThread* timeline_;
  ScriptPlayer* movie_;
};

}  // namespace coreplayer
