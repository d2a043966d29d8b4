// The property bag of a class that keeps what a script sets without a service behind it (its
// `stubProperties` slot, a plain Object): made anew, written and read by name. A null or undefined bag is
// TypeError 1009 or 1010, as a property access of script code on it.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {
class MethodFrame;
class ScriptObject;
class String;
}  // namespace korvex

namespace scripts_platform::net {

void newStubBag(korvex::MethodFrame* frame, korvex::ScriptObject* self, uint32_t slot);
// The value under `name` (a null name is the text "null").
void setStub(korvex::MethodFrame* frame, korvex::ScriptObject* self, uint32_t slot, korvex::String* name,
             korvex::Atom value);
korvex::Atom getStub(korvex::MethodFrame* frame, korvex::ScriptObject* self, uint32_t slot,
                     korvex::String* name);

}  // namespace scripts_platform::net
