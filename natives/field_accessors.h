// The accessor templates of the natives whose whole native side reads or writes one member of the native
// object. One template per conversion; each row of a class instantiates it on the member it names, so a
// row is `return BooleanField<&EventObject::bubbles_>::get(self);` and never a hand-written access:
//   NumberField     a double member, read and written unchanged
//   IntField        a 32-bit integer member (int32_t or uint32_t), read and written unchanged
//   BooleanField    a byte member holding 0 or 1
//   FlagBit         one bit of a flag word
//   ReferenceField  a collected object member (GCMember or RCMember: the member's own barrier runs);
//                   getAtom answers it as an object atom, the null object atom when unset
//   AtomField       an atom member (AtomMember: the atom barrier); an unchanged value is not stored again
// No accessor checks its argument; a row with a check or an effect of its own writes it beside the call.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/atom.h"

namespace coreplayer {

namespace field_access {
template <class P>
struct MemberOf;
template <class O, class T>
struct MemberOf<T O::*> {
  using Object = O;
  using Type = T;
};
template <auto M>
using ObjectOf = typename MemberOf<decltype(M)>::Object;
template <auto M>
using TypeOf = typename MemberOf<decltype(M)>::Type;
}  // namespace field_access

template <auto M>
struct NumberField {
  using O = field_access::ObjectOf<M>;
  static_assert(std::is_same_v<field_access::TypeOf<M>, double>, "NumberField needs a double member");
  static double get(const O* o) { return o->*M; }
  static void set(O* o, double value) { o->*M = value; }
};

template <auto M>
struct IntField {
  using O = field_access::ObjectOf<M>;
  using T = field_access::TypeOf<M>;
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>, "IntField needs a 32-bit member");
  static T get(const O* o) { return o->*M; }
  static void set(O* o, T value) { o->*M = value; }
};

template <auto M>
struct BooleanField {
  using O = field_access::ObjectOf<M>;
  static_assert(std::is_same_v<field_access::TypeOf<M>, uint8_t>, "BooleanField needs a byte member");
  static bool get(const O* o) { return o->*M != 0; }
  static void set(O* o, bool value) { o->*M = value ? 1 : 0; }
  // The setters of flags that only ever go on (stopPropagation and its kin).
  static void raise(O* o) { o->*M = 1; }
};

template <auto M, uint32_t Bit>
struct FlagBit {
  using O = field_access::ObjectOf<M>;
  using T = field_access::TypeOf<M>;
  static_assert(std::is_integral_v<T> && Bit != 0 && (Bit & (Bit - 1)) == 0,
                "FlagBit needs one bit of a word");
  static bool get(const O* o) { return (o->*M & Bit) != 0; }
  static void set(O* o, bool value) { o->*M = value ? T(o->*M | Bit) : T(o->*M & ~T(Bit)); }
};

template <auto M>
struct ReferenceField {
  using O = field_access::ObjectOf<M>;
  using Member = field_access::TypeOf<M>;
  using T = std::remove_pointer_t<decltype(std::declval<const Member&>().get())>;
  static T* get(const O* o) { return (o->*M).get(); }
  static void set(O* o, T* value) { o->*M = value; }
  static korvex::Atom getAtom(const O* o) {
    T* value = get(o);
    return value ? value->toAtom() : korvex::kNullObjectAtom;
  }
};

template <auto M>
struct AtomField {
  using O = field_access::ObjectOf<M>;
  static korvex::Atom get(const O* o) { return (o->*M).get(); }
  static void set(O* o, korvex::Atom value) {
    if ((o->*M).get() != value) o->*M = value;
  }
};

}  // namespace coreplayer
