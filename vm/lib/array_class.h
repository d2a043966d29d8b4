// ArrayClass: the class object of the script class Array. It makes the Arrays of the whole VM (newArray,
// newArrayFromValues, and the instance creators class objects choose among), and holds the generic
// operations behind Array's private statics: each takes any receiver, works through the receiver's index
// and length operations and takes the Array object's dense fast paths when the receiver is an Array.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/lib/array_object.h"

namespace korvex {

class Toplevel;

// The Array class's index in the builtin library's class table.
inline constexpr int32_t kArrayClassIndex = 9;

// Sort options (Array's class constants; other bits are ignored).
enum ArraySortOption : int32_t {
  kSortCaseInsensitive = 1,
  kSortDescending = 2,
  kSortUniqueSort = 4,
  kSortReturnIndexedArray = 8,
  kSortNumeric = 16,
};

class ArrayClass : public ClassClosure {
 public:
  // The class object of the class table cvtable. Its prototype is an Array of the instance type (not yet
  // marked constructed) over the Object prototype. Registers the Array instance creators.
  explicit ArrayClass(VTable* cvtable);

  // The toplevel's Array class object (VerifyError 1107 when its class table has none).
  static ArrayClass* of(Toplevel* toplevel);

  // A new Array of the instance type with the class's prototype: length 0, room for capacity elements.
  ArrayObject* newArray(uint32_t capacity = 0);
  // A new Array holding count values in order (length count).
  ArrayObject* newArrayFromValues(const Atom* values, uint32_t count);

  // The instance creators: the plain one of Array itself, the general one of subclasses (their own
  // virtual table) and the sealed variant's.
  static ScriptObject* createPlainArray(ScriptObject* classObject);
  static ScriptObject* createGeneralArray(ScriptObject* classObject);
  static ScriptObject* createSealedArray(ScriptObject* classObject);

  // ---- the generic operations behind Array's private statics (receiver o: any value). Each is what the
  // static's native does after the class object; the results are the statics' (null: an Array of null).
  Atom genericPop(Atom o);
  Atom genericReverse(Atom o);
  ArrayObject* genericConcat(Atom o, ArrayObject* args);
  Atom genericShift(Atom o);
  ArrayObject* genericSlice(Atom o, double start, double end);
  uint32_t genericUnshift(Atom o, ArrayObject* args);
  ArrayObject* genericSplice(Atom o, ArrayObject* args);
  // o, a new Array of positions, or the integer 0 (array_sort.h).
  Atom genericSort(Atom o, ArrayObject* args);
  Atom genericSortOn(Atom o, Atom names, Atom options);
  int32_t genericIndexOf(Atom o, Atom search, int32_t from);
  int32_t genericLastIndexOf(Atom o, Atom search, int32_t from = 0);
  // callback: a function object or null; thisObject: its receiver.
  bool genericEvery(Atom o, ScriptObject* callback, Atom thisObject);
  ArrayObject* genericFilter(Atom o, ScriptObject* callback, Atom thisObject);
  void genericForEach(Atom o, ScriptObject* callback, Atom thisObject);
  ArrayObject* genericMap(Atom o, ScriptObject* callback, Atom thisObject);
  bool genericSome(Atom o, ScriptObject* callback, Atom thisObject);

 private:
  enum class CallbackKind { kEvery, kFilter, kForEach, kMap, kSome };
  Atom forEachElement(CallbackKind kind, Atom o, ScriptObject* callback, Atom thisObject);
  void append(ArrayObject* target, ScriptObject* source);
};

}  // namespace korvex
