// What the object encoding asks of values and classes that other parts of the library own: which form a
// value takes (function, XML, date, array, byte array, dictionary, one of the vectors, plain object), the
// builtin classes it instantiates, a date's time value, an object vector's element type, and the nesting
// check. Type tests are instance-of tests, so subclasses take their base's form.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class ClassClosure;
class ScriptObject;
class Toplevel;
class Traits;

// The builtin library's class indices the encoding uses.
inline constexpr int32_t kAmfVectorClassIndex = 10;
inline constexpr int32_t kAmfObjectVectorClassIndex = 11;
inline constexpr int32_t kAmfIntVectorClassIndex = 12;
inline constexpr int32_t kAmfUintVectorClassIndex = 13;
inline constexpr int32_t kAmfDoubleVectorClassIndex = 14;
inline constexpr int32_t kAmfDateClassIndex = 33;
inline constexpr int32_t kAmfXmlClassIndex = 37;
inline constexpr int32_t kAmfDictionaryClassIndex = 43;
inline constexpr int32_t kAmfExternalizableClassIndex = 46;
inline constexpr int32_t kAmfObjectEncodingClassIndex = 47;
inline constexpr int32_t kAmfObjectInputClassIndex = 50;
inline constexpr int32_t kAmfByteArrayClassIndex = 54;
inline constexpr int32_t kAmfObjectOutputClassIndex = 55;
inline constexpr int32_t kAmfDynamicPropertyOutputClassIndex = 56;

enum class AmfValueKind {
  kFunction,
  kXml,
  kDate,
  kArray,
  kByteArray,
  kDictionary,
  kIntVector,
  kUintVector,
  kDoubleVector,
  kObjectVector,
  kObject,
};

AmfValueKind amfValueKind(Toplevel* toplevel, ScriptObject* object);
bool amfIsFunction(Toplevel* toplevel, Atom value);
// The class traits implement IExternalizable.
bool amfIsExternalizable(Toplevel* toplevel, Traits* traits);
// A date's time value, and a new Date of the given (already clipped) time value.
double amfDateTime(ScriptObject* date);
ScriptObject* amfNewDate(Toplevel* toplevel, double time);

// The element type of an object vector (null for Vector.<*>), as the vector library answers it.
using AmfVectorElementProc = Traits* (*)(ScriptObject* vector);
void setAmfVectorElementProc(AmfVectorElementProc proc);
Traits* amfVectorElementTraits(ScriptObject* vector);

// A new instance of cls made with no arguments through its construct operation (a result that is not an
// object is TypeError 1009).
ScriptObject* amfConstructNoArguments(ClassClosure* cls);

// The stack-overflow error (1023) once nesting comes near the core's stack limit, after the core's own
// handling had its turn.
void amfCheckDepth(Toplevel* toplevel);
// amfCheckDepth for a caller that has the core's stack limit (AvmCore::stackLimit, 0 for none) at hand: the
// test inline, the error out of line.
[[noreturn]] void amfStackOverflow(Toplevel* toplevel);
[[gnu::always_inline]] inline void amfCheckDepthBelow(Toplevel* toplevel, uintptr_t limit) {
  char here;
  if (limit && reinterpret_cast<uintptr_t>(&here) < limit + 4096) [[unlikely]]
    amfStackOverflow(toplevel);
}

}  // namespace korvex
