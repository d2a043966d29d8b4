// Values crossing a sandbox bridge between two toplevels: every value is copied through the object
// encoding, so that neither side ever holds an object of the other. Functions are not copied but wrapped
// in a bridge function that copies its own arguments and result; Errors and RegExps arrive as new objects
// of their class in the receiving toplevel. Security's two natives that the wrapped functions call live
// beside this (sandbox_bridge.cpp).
#pragma once

#include <cstdint>
#include <functional>

#include "vm/core/atom.h"

namespace korvex {
class Toplevel;
}  // namespace korvex

namespace coreplayer {

// The copies of count values, written in source and read in destination: valueAt(i) gives value i and
// put(i, copy) takes its copy (a place the collector sees, as the copies made later allocate).
void duplicateBridgeValues(uint32_t count, const std::function<korvex::Atom(uint32_t)>& valueAt,
                           const std::function<void(uint32_t, korvex::Atom)>& put, korvex::Toplevel* source,
                           korvex::Toplevel* destination);

// A function of destination that calls `function` (of source) on `receiver` with copied arguments and
// answers a copy of its result; null when `function` is not a Function or the wrapper cannot be made.
korvex::Atom makeBridgeFunction(korvex::Atom function, korvex::Atom receiver, korvex::Toplevel* source,
                                korvex::Toplevel* destination);

}  // namespace coreplayer
