// ScriptObject: the base of every object script code can hold. It carries its virtual table (traits,
// toplevel, method environments), its prototype (the delegate), the typed slots its traits lay out and, for
// dynamic types, the dynamic-property table (inline at the traits' table offset, or through a pointer word
// made on first use). Its virtual operations are the late-bound property protocol: get, set, delete and has
// by name atom, by multiname and by index, enumeration, conversion to primitives, call and construct;
// subclasses override what they do differently.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/script_rc_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc_member.h"

namespace korvex {

class AvmCore;
class ArrayObject;
class ClassClosure;
class InlineHashtable;
class HashtableLayouts;
class MethodClosure;
class MethodEnv;
class Multiname;
class PrintWriter;
class String;
class Toplevel;
class Traits;
class VTable;

class ScriptObject : public ScriptRCObject {
 public:
  // A plain instance of vtable's (resolved) traits in collected memory of the traits' instance size; with
  // a capacity, a dynamic type's inline table is set up at once.
  static ScriptObject* create(VTable* vtable, ScriptObject* delegate, int32_t capacity = 0);
  // Allocates a T (a subclass) of at least the traits' instance size.
  template <class T, class... Args>
  static T* createOf(VTable* vtable, Args&&... args) {
    return new (allocate(vtable, sizeof(T))) T(vtable, static_cast<Args&&>(args)...);
  }

  ScriptObject(VTable* vtable, ScriptObject* delegate);
  ScriptObject(VTable* vtable, ScriptObject* delegate, int32_t capacity);
  ~ScriptObject() override;
  // The inline table the destructor releases (null when there is none, or when the traits may be finalized
  // already), for a reaper that fetches it a few objects ahead.
  const InlineHashtable* tableToDestroy() const;

  VTable* vtable() const { return vtable_; }
  Traits* traits() const { return vtable_->traits(); }
  Toplevel* toplevel() const { return vtable_->toplevel(); }
  AvmCore* core() const;
  ScriptObject* getDelegate() const { return delegate_; }
  void setDelegate(ScriptObject* d) { delegate_ = d; }
  // The dynamic-property table (set up, or its holder made, on first use). Only for dynamic types.
  InlineHashtable* getTable();
  // The table when it exists, else null (never made here).
  InlineHashtable* existingTable() const;
  // The table traits t lay out inside the object (set up or not), else null (none, or one held by pointer).
  InlineHashtable* inlineTable(const Traits* t) const {
    if (!t || !t->dynamicTableOffset() || (t->flags() & kTraitsTableByPointer)) return nullptr;
    return reinterpret_cast<InlineHashtable*>(reinterpret_cast<uintptr_t>(this) + t->dynamicTableOffset());
  }

  // ---- the counted base's operations
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  Atom toAtom() const override { return reinterpret_cast<uintptr_t>(this) | QZgc::kAtomObject; }
  size_t bytesUsed() const override;
  void visitDynamicProperties(void (*visit)(void* context, Atom name, Atom value), void* context) override;
  // Tells `visitor` of the object's dynamic-property table (its part, which grows on its own), if any.
  void traceDynamicProperties(QZgc::AllocationObserver* visitor) const;

  // ---- the property protocol
  virtual Atom descendants(const Multiname* name);
  virtual Atom callProperty(const Multiname* name, int32_t argc, Atom* argv);
  virtual Atom getAtomProperty(Atom name);
  // getAtomProperty and setAtomProperty of ScriptObject itself for a name normalizeName already answers
  // unchanged (an interned string that is no index): for a caller that knows the object's class leaves the
  // name protocol to ScriptObject.
  Atom getKeyProperty(Atom key);
  void setKeyProperty(Atom key, Atom value);
  virtual void setAtomProperty(Atom name, Atom value);
  // setAtomProperty of each name/value pair in order, as ScriptObject's own store does it, for an object
  // of that store: a dynamic object without dynamic properties yet gets its table in one block of the size
  // the stores would grow it to (placed as the given layouts placed the same names before, when given).
  // `pairs` must be memory the collector scans (names may be interned here).
  void setAtomPropertiesInOrder(Atom* pairs, uint32_t count, HashtableLayouts* layouts = nullptr);
  virtual bool deleteAtomProperty(Atom name);
  virtual bool hasAtomProperty(Atom name);
  virtual bool getAtomPropertyIsEnumerable(Atom name);
  virtual void setAtomPropertyIsEnumerable(Atom name, bool enumerable);
  virtual Atom getMultinameProperty(const Multiname* name);
  virtual void setMultinameProperty(const Multiname* name, Atom value);
  virtual bool deleteMultinameProperty(const Multiname* name);
  virtual bool hasMultinameProperty(const Multiname* name);
  virtual Atom getUintProperty(uint32_t i);
  virtual void setUintProperty(uint32_t i, Atom value);
  virtual bool delUintProperty(uint32_t i);
  virtual bool hasUintProperty(uint32_t i);
  // The public "length" property through the toplevel (a getter may run), ToInt32 taken as an unsigned
  // count; the setter stores the count as a uint. Arrays answer from their own field.
  virtual uint32_t getLengthProperty();
  virtual void setLengthProperty(uint32_t length);
  // valueOf, then toString; the first result that is not an object. Both objects: TypeError 1050.
  virtual Atom defaultValue();
  // toString, then valueOf, converted to a string.
  virtual String* toString();
  virtual Atom call(int32_t argc, Atom* argv);
  virtual Atom construct(int32_t argc, Atom* argv);
  virtual Atom nextName(int32_t index);
  virtual Atom nextValue(int32_t index);
  virtual int32_t nextNameIndex(int32_t index);
  virtual Atom applyTypeArgs(int32_t argc, Atom* argv);
  virtual MethodClosure* asMethodClosure() { return nullptr; }
  // "[object <type>]".
  virtual String* formatDefaultString();
  virtual void* functionRecord() { return nullptr; }
  virtual ArrayObject* asArray() { return nullptr; }
  virtual ClassClosure* asClassClosure() { return nullptr; }
  // The type's text (or "{}"), "@" and the object's atom in hexadecimal.
  virtual void printIdentity(PrintWriter& out);
  virtual MethodEnv* callEnvironment() { return nullptr; }
  // A key of the object's own table with a nonzero value word (the don't-enum mark does not hide it).
  virtual bool findDynamicProperty(Atom key, Atom* value);

  // ---- typed slots (indices of the traits' slot table)
  // A slot that stores atoms is read in place; any other storage is boxed by getStoredSlotAtom.
  Atom getSlotAtom(uint32_t slot) {
    const TraitsBindings* tb = traits()->getTraitsBindings();
    if (tb->slotStorage(slot) == kSlotAtom) [[likely]]
      return *reinterpret_cast<const Atom*>(reinterpret_cast<const uint8_t*>(this) + tb->slotOffset(slot));
    return getStoredSlotAtom(tb, slot);
  }
  ScriptObject* getSlotObject(uint32_t slot);
  Atom getStoredSlotAtom(const TraitsBindings* tb, uint32_t slot);
  // Converts by the slot's storage kind; a value of the wrong type is TypeError 1034.
  void coerceAndSetSlot(uint32_t slot, Atom value);

  // Name atoms as the tables key them: canonical decimal names below 2^28 as integer atoms, other names as
  // interned strings.
  Atom normalizeName(Atom name);

 protected:
  static void* allocate(VTable* vtable, size_t size);
  // Marks the dynamic-property table and the reference slots.
  void traceInstance(QZgc::GC* gc);

 private:
  Atom searchDelegates(ScriptObject* from, Atom key, Atom name);
  Atom readKey(Atom key);
  Atom nameForMessage(Atom name);
  // The traits as the destructor reads them (null when they may be finalized already).
  Traits* traitsToDestroy() const;

  QZgc::GCMember<VTable> vtable_;
  QZgc::RCMember<ScriptObject> delegate_;
};
static_assert(sizeof(ScriptObject) == 32, "a plain script object's native part is 32 bytes");

}  // namespace korvex
