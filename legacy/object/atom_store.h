// The storing operations on legacy values that the network, storage and security code, the player core and
// the legacy natives use: numbers, integers, booleans, null, strings, counted copies and releases, the
// pointer behind a value and the indirect cells that bind a slot to an accessor. Each writes the word at
// `out`; the "Replacing" forms release the old value first, the plain ones overwrite it.
//
// Objects and indirect cells carry a count word (ref_count.h) that reset, assign and RCScriptAtom keep;
// strings, names and clip references are not counted here (their nodes have no count word) and, like
// everything else, live until the collector finds them unreachable.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/object/script_atom.h"

namespace coreplayer {

class ScriptPlayer;
class String16Owner;
class VexilString;
class VexilString16;

namespace scriptatom {

// The count word of a counted value (an object or a cell), else null.
RefCountWord* countWordOf(ScriptAtom value);

inline void copyRaw(ScriptAtom* out, ScriptAtom source) {
  *out = source;
}
// The integer form for an integer of the 29-bit range (-0 gives 0), else a new boxed double from gc.
void setNumber(ScriptAtom* out, QZgc::GC* gc, double value);
void setInt(ScriptAtom* out, int32_t value, QZgc::GC* gc);
inline void setBoolean(ScriptAtom* out, bool flag) {
  *out = boolAtom(flag);
}
// The text as a string value, decoded as the content version asks (UTF-8 from version 6, the code page
// before); the empty text gives the player's shared empty string. A null text below version 6 leaves `out`
// as it is; from version 6 it is the empty string.
void setString(ScriptAtom* out, String16Owner& player, const char* text, int32_t contentVersion);
void setStringFrom(ScriptAtom* out, String16Owner& player, const VexilString& text, int32_t contentVersion);
void setStringRef(ScriptAtom* out, const VexilString16& text);

// Releases a counted value and stores undefined.
void reset(ScriptAtom* out);
void setNull(ScriptAtom* out);
void setNumberReplacing(ScriptAtom* out, QZgc::GC* gc, double value);
void setIntReplacing(ScriptAtom* out, int32_t value, QZgc::GC* gc);
void setBooleanReplacing(ScriptAtom* out, bool flag);
// A null text below version 6 leaves undefined.
void setStringReplacing(ScriptAtom* out, String16Owner& player, const char* text, int32_t contentVersion);
void setStringRefReplacing(ScriptAtom* out, const VexilString16& text);
void setStringFromReplacing(ScriptAtom* out, String16Owner& player, const VexilString& text,
                            int32_t contentVersion);

// An object value: undefined for null or an object the running content may not access (or without a
// player); a clip's object becomes a movie-clip reference to its handle. The plain form overwrites, the
// other releases the old value first and counts the new one.
void setObject(ScriptAtom* out, ScriptObject* object);
void setObjectReplacing(ScriptAtom* out, ScriptObject* object);

// Stores into a slot inside a collected object of `gc`: the replacing setters, then the marking barrier, so a
// value stored into an object that marking has already scanned stays alive.
void storeNumber(ScriptAtom* slot, QZgc::GC* gc, double value);
void storeInt(ScriptAtom* slot, QZgc::GC* gc, int32_t value);
void storeString(ScriptAtom* slot, QZgc::GC* gc, String16Owner& player, const char* text,
                 int32_t contentVersion);
void storeObject(ScriptAtom* slot, QZgc::GC* gc, ScriptObject* object);

// The movie of a movie-clip reference or of a clip's object; null for any other value (and for a reference
// whose clip is gone).
ScriptPlayer* getScriptPlayer(ScriptAtom value);
// The text of a string or name value as UTF-8 (code-page characters as their bytes); empty for other values.
std::string toNewString(ScriptAtom value);

// The counted copy: nothing for the slot itself; else the old value is released, the word copied and a
// reference taken on the new one (a count that reaches 255 becomes sticky and stays so).
void assign(ScriptAtom* out, const ScriptAtom& source);

// The untagged pointer of a value, looking through a cell (null for values without one).
inline void* getPointer(ScriptAtom value) {
  value = plainAtom(value);
  return atomTag(value) == kKindInteger || atomTag(value) == 2 ? nullptr : atomPointer(value);
}
// A cell's accessor, undefined for any other value.
inline ScriptAtom getAccessor(ScriptAtom value) {
  return atomTag(value) == kKindIndirect ? static_cast<IndirectCell*>(atomPointer(value))->bound()
                                         : kUndefinedValue;
}

// With a kind-5 source, the slot's plain value and the source become a new cell stored in the slot;
// otherwise a cell in the slot gives way to its plain value (a plain slot is left alone). setAccessor is for
// slots outside the collected heap, setAccessorInObject for a slot inside a collected object (the store
// then carries the marking barrier).
void setAccessor(ScriptAtom* slot, QZgc::GC* gc, ScriptAtom source);
void setAccessorInObject(ScriptAtom* slot, QZgc::GC* gc, ScriptAtom source);

}  // namespace scriptatom

// A value word that counts what it holds: assignment is the counted assign, clear and the destructor store
// undefined through it. A word inside a collected object also carries the marking barrier, so a value
// stored into an object that marking has already scanned stays alive; the holder traces it.
class RCScriptAtom {
 public:
  RCScriptAtom() = default;
  explicit RCScriptAtom(ScriptAtom value) { set(value); }
  RCScriptAtom(const RCScriptAtom& other) { set(other.word_); }
  RCScriptAtom& operator=(const RCScriptAtom& other) {
    set(other.word_);
    return *this;
  }
  RCScriptAtom& operator=(ScriptAtom value) {
    set(value);
    return *this;
  }
  ~RCScriptAtom() { clear(); }

  void set(ScriptAtom value);
  void clear() { set(kUndefinedValue); }
  ScriptAtom get() const { return word_; }
  operator ScriptAtom() const { return word_; }
  void trace(QZgc::GC* gc) const { traceAtom(gc, word_); }

 private:
  ScriptAtom word_ = kUndefinedValue;
};

}  // namespace coreplayer
