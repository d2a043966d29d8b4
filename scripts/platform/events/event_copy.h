// What the compiled clones of the event classes share: a new instance of a named class of the library
// constructed with the receiver's type, bubbles and cancelable (each read through the method table, so a
// subclass's override takes part) followed by the class's own arguments.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vm/core/atom.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {
class MethodEnv;
class ScriptObject;
}  // namespace korvex

namespace scripts_platform::events {

// The class (or other definition) of the pool name `className`, found as a script's `getlex` finds it.
korvex::Atom definitionOf(korvex::MethodFrame* frame, uint32_t className);

// The class is found as the script's `new` of the pool name `className` finds it.
korvex::Atom constructCopy(korvex::MethodFrame* frame, korvex::Atom receiver, uint32_t className,
                           std::initializer_list<korvex::Atom> own = {});

// The constructor of the base class of the constructor running in env, run on self with args (at most
// fifteen) after the receiver.
void constructBaseWith(korvex::MethodEnv* env, korvex::ScriptObject* self,
                       std::initializer_list<korvex::Atom> args);

}  // namespace scripts_platform::events
