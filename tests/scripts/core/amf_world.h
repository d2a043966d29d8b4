// The object encoding tests' world: the builtin library with byte arrays to encode values into and decode
// them from, in the world's object encoding (3 unless a test sets another), and plain objects and arrays
// kept alive in the given root slots.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/bytearray_object.h"

namespace scripts_core::testing {

using Bytes = std::vector<uint8_t>;

class AmfWorld : public BuiltinWorld {
 protected:
  Atom newBytes(const Bytes& content = {}, int slot = 2) {
    Atom a = construct(cls(ids::kClass_ByteArray));
    keep[slot] = object(a);
    if (encoding != 3) set(a, "objectEncoding", integer(int32_t(encoding)));
    korvex::ByteArray& r = record(a);
    if (!content.empty()) r.write(content.data(), uint32_t(content.size()));
    r.setPosition(0);
    return a;
  }
  static korvex::ByteArray& record(Atom a) {
    return static_cast<korvex::ByteArrayObject*>(object(a))->array();
  }
  static Bytes content(Atom a) {
    korvex::ByteArray& r = record(a);
    return r.length() ? Bytes(r.bytes(), r.bytes() + r.length()) : Bytes{};
  }
  Bytes encode(Atom value) {
    Atom a = newBytes({}, 10);
    call(a, "writeObject", {value});
    return content(a);
  }
  Atom decode(const Bytes& bytes) { return call(newBytes(bytes, 11), "readObject"); }
  Atom newObject(int slot) {
    Atom o = construct(cls(ids::kClass_Object));
    keep[slot] = object(o);
    return o;
  }
  Atom newArray(std::initializer_list<Atom> values, int slot) {
    Atom a = construct(cls(ids::kClass_Array));
    keep[slot] = object(a);
    uint32_t i = 0;
    for (Atom v : values) object(a)->setUintProperty(i++, v);
    return a;
  }

  uint32_t encoding = 3;
};

}  // namespace scripts_core::testing
