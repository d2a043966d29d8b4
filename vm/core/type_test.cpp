// The VM's type test of an atom against a traits (null: the any type).
#include <cstdint>

#include "vm/core/avm_core.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"

namespace korvex {

namespace {

constexpr uint32_t bit(BuiltinType t) {
  return 1u << t;
}

// Per atom kind (0 for the null words, else the tag), the builtin types it always satisfies.
constexpr uint32_t kAcceptance[8] = {
    bit(kBuiltinNull),                             // null
    bit(kBuiltinObject),                           // object
    bit(kBuiltinObject) | bit(kBuiltinString),     // string
    bit(kBuiltinObject) | bit(kBuiltinNamespace),  // namespace
    bit(kBuiltinVoid),                             // undefined
    bit(kBuiltinObject) | bit(kBuiltinBoolean),    // boolean
    bit(kBuiltinObject) | bit(kBuiltinNumber),     // integer
    bit(kBuiltinObject) | bit(kBuiltinNumber),     // double
};

}  // namespace

bool AvmCore::istype(Atom a, Traits* t) {
  if (!t) return true;
  uint32_t kind = a < 4 ? 0 : uint32_t(atomTag(a));
  uint32_t type = t->builtinType();
  if (type < 32 && (kAcceptance[kind] >> type) & 1) return true;
  if (isDouble(a)) {
    double d = atomDouble(a);
    if (type == kBuiltinUint) return d == double(uint32_t(doubleToInt32(d)));
    if (type == kBuiltinInt) return d == double(doubleToInt32(d));
    return false;
  }
  if (isInteger(a)) {
    int64_t v = atomInteger(a);
    if (type == kBuiltinInt) return v >= INT32_MIN && v <= INT32_MAX;
    if (type == kBuiltinUint) return v >= 0 && v <= int64_t(UINT32_MAX);
    return false;
  }
  if (isObject(a)) {
    Traits* own = reinterpret_cast<ScriptObject*>(atomPointer(a))->traits();
    return own && own->subtypeof(t);
  }
  return false;
}

}  // namespace korvex
