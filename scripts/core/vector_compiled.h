// What the vector specialisations' compiled methods and their prototype functions share: one template per
// specialisation that holds the script half's bodies (clamping, join, slice, splice, concat, the searches),
// over the vector natives (vm/lib/vector_object.h). The classes are final, so calls of the receiver's own
// methods go straight to the C++ here instead of through the method table.
#pragma once

#include <cmath>
#include <cstdint>

#include "scripts/core/builtin_glue.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/uri_coding.h"
#include "vm/lib/vector_class.h"

namespace scripts_core::vector_support {

using korvex::Atom;
using korvex::String;

constexpr int32_t kMapReturnsVectorBug = 574600;
constexpr int32_t kConcatInOrderBug = 504525;

inline korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

// The element's equality in indexOf and lastIndexOf: numbers compare numerically (NaN never matches),
// object vectors strictly.
template <class Obj>
struct Elements {
  static bool same(const Obj* v, uint32_t i, double value) { return double(v->elementAt(i)) == value; }
};
template <>
struct Elements<korvex::ObjectVectorObject> {
  static bool same(const korvex::ObjectVectorObject* v, uint32_t i, Atom value) {
    return korvex::aotStrictEquals(nullptr, v->elementAtom(i), value);
  }
};

template <class Obj, class Cls, int32_t kClassIndex>
struct VectorHalf {
  static Cls* specialisation(korvex::Toplevel* toplevel) {
    return static_cast<Cls*>(toplevel->builtinClass(kClassIndex));
  }

  static uint32_t clamp(double value, uint32_t len) {
    if (std::isnan(value)) return 0;
    if (value < 0) {
      double fromEnd = value + len;
      return fromEnd < 0 ? 0 : uint32_t(fromEnd);
    }
    if (value > len) return len;
    return uint32_t(value);
  }

  static Obj* castToThisType(korvex::Toplevel* toplevel, Atom item) {
    Atom cast = toplevel->coerce(item, specialisation(toplevel)->ivtable()->traits());
    return korvex::isObject(cast) ? static_cast<Obj*>(objectOf(cast)) : nullptr;
  }

  static Atom thisValue(Atom thisObj) {
    return korvex::isNullOrUndefined(thisObj) ? korvex::kNullObjectAtom : thisObj;
  }

  static String* join(Obj* v, String* separator) {
    korvex::AvmCore* core = v->core();
    String* s = core->constant(korvex::ConstantString::empty);
    String* sep = separator ? separator : core->constant(korvex::ConstantString::null);
    uint32_t n = v->length();
    for (uint32_t i = 0; i < n; i++) {
      s = core->atomToString(korvex::aotAdd(core, s->toAtom(), v->getUintProperty(i)));
      if (i + 1 < n) s = core->concatStrings(s, sep);
    }
    return s;
  }

  static String* toLocaleString(Obj* v) {
    korvex::AvmCore* core = v->core();
    korvex::Toplevel* toplevel = v->toplevel();
    String* s = core->constant(korvex::ConstantString::empty);
    String* comma = core->newStringLatin1(",");
    uint32_t n = v->length();
    for (uint32_t i = 0; i < n; i++) {
      Atom e = v->getUintProperty(i);
      if (korvex::isObject(e)) {
        korvex::Multiname name(core->findPublicNamespace(), core->internStringLatin1("toLocaleString"));
        Atom argv[1] = {e};
        e = toplevel->callProperty(e, name, 0, argv);
      }
      if (!korvex::isNullOrUndefined(e)) s = core->atomToString(korvex::aotAdd(core, s->toAtom(), e));
      if (i + 1 < n) s = core->concatStrings(s, comma);
    }
    return s;
  }

  static Obj* slice(Obj* v, double start, double end) {
    uint32_t len = v->length();
    uint32_t first = clamp(start, len);
    uint32_t limit = clamp(end, len);
    if (limit < first) limit = first;
    auto* r = static_cast<Obj*>(v->newThisType());
    r->spliceHelper(0, limit - first, 0, v->toAtom(), first);
    return r;
  }

  // Removes the elements that splice(start, deleteCount) names and answers them as a new vector; s and d
  // receive the clamped start and count.
  static Obj* spliceOut(Obj* v, double start, double deleteCount, uint32_t* s, uint32_t* d) {
    *s = clamp(start, v->length());
    *d = clamp(deleteCount, v->length() - *s);
    auto* r = static_cast<Obj*>(v->newThisType());
    r->spliceHelper(0, *d, 0, v->toAtom(), *s);
    return r;
  }

  // items: the Array of the values to insert (null: TypeError 1009, the receiver unchanged).
  static Obj* splice(Obj* v, Atom start, Atom deleteCount, korvex::ArrayObject* items) {
    uint32_t s = 0, d = 0;
    Obj* r = spliceOut(v, korvex::AvmCore::toNumber(start), korvex::AvmCore::toNumber(deleteCount), &s, &d);
    if (!items) v->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
    v->spliceHelper(s, items->getLengthProperty(), d, items->toAtom(), 0);
    return r;
  }

  static Obj* splice(Obj* v, double start, double deleteCount, const Atom* items, uint32_t count) {
    uint32_t s = 0, d = 0;
    Obj* r = spliceOut(v, start, deleteCount, &s, &d);
    v->spliceValues(s, d, items, count);
    return r;
  }

  // item(i) gives argument i of count.
  template <class Item>
  static Obj* concatWith(Obj* v, uint32_t count, Item item) {
    korvex::Toplevel* toplevel = v->toplevel();
    auto* r = static_cast<Obj*>(v->newThisType());
    r->spliceHelper(0, v->length(), 0, v->toAtom(), 0);
    bool inOrder = korvex::globalBugzilla(toplevel, kConcatInOrderBug);
    for (uint32_t i = 0; i < count; i++) {
      Obj* x = castToThisType(toplevel, item(i));
      uint32_t at = inOrder ? r->length() : v->length();
      if (!x) toplevel->throwTypeError(korvex::kConvertNullToObjectError);
      r->spliceHelper(at, x->length(), 0, x->toAtom(), 0);
    }
    return r;
  }

  static Obj* concat(Obj* v, const Atom* items, uint32_t count) {
    return concatWith(v, count, [items](uint32_t i) { return items[i]; });
  }

  static Obj* concatArray(Obj* v, korvex::ArrayObject* items) {
    if (!items) v->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
    return concatWith(v, items->getLengthProperty(),
                      [items](uint32_t i) { return items->getUintProperty(i); });
  }

  template <class Value>
  static double indexOf(Obj* v, Value value, double from) {
    uint32_t limit = v->length();
    for (uint32_t i = clamp(from, limit); i < limit && i < v->length(); i++)
      if (Elements<Obj>::same(v, i, value)) return i;
    return -1;
  }

  template <class Value>
  static double lastIndexOf(Obj* v, Value value, double from) {
    uint32_t len = v->length();
    if (len == 0) return -1;
    uint32_t i = clamp(from, len);
    if (i == len) i--;
    for (int64_t k = i; k >= 0; k--)
      if (uint32_t(k) < v->length() && Elements<Obj>::same(v, uint32_t(k), value)) return double(k);
    return -1;
  }

  static Atom sort(Obj* v, Atom compare) {
    korvex::ArrayClass* arrays = korvex::ArrayClass::of(v->toplevel());
    return arrays->genericSort(v->toAtom(), arrays->newArrayFromValues(&compare, 1));
  }

  static korvex::ScriptObject* checkerOf(korvex::Toplevel* toplevel, Atom checker) {
    Atom f = toplevel->coerce(checker, toplevel->core()->builtinTraits(korvex::kBuiltinFunction));
    return korvex::isObject(f) ? objectOf(f) : nullptr;
  }
};

}  // namespace scripts_core::vector_support
