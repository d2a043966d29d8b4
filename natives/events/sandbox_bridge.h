// Values crossing a sandbox bridge between two toplevels: every value is copied through the object
// encoding, so that neither side ever holds an object of the other. Functions are not copied but wrapped
// in a bridge function that copies its own arguments and result; Errors and RegExps arrive as new objects
// of their class in the receiving toplevel. Security's two natives that the wrapped functions call live
// beside this (sandbox_bridge.cpp).
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {
class Toplevel;
}  // namespace korvex

namespace coreplayer {

// out[0..count-1] = copies of values[0..count-1], written in source and read in destination.
void duplicateBridgeValues(uint32_t count, const korvex::Atom* values, korvex::Toplevel* source,
                           korvex::Toplevel* destination, korvex::Atom* out);

// A function of destination that calls `function` (of source) on `receiver` with copied arguments and
// answers a copy of its result; null when `function` is not a Function or the wrapper cannot be made.
korvex::Atom makeBridgeFunction(korvex::Atom function, korvex::Atom receiver, korvex::Toplevel* source,
                                korvex::Toplevel* destination);

}  // namespace coreplayer
