// What the compiled methods and initialisers of the builtin library share: reading a value's method by
// dispatch id and calling it, installing function closures of the block's closure bodies on an object, and
// creating the classes of a script.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vm/core/atom.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {
class ClassClosure;
class MethodEnv;
class Namespace;
class ScriptObject;
}  // namespace korvex

namespace scripts_core {

// receiver's method at dispatch id (its own type's table, so an override runs) called with args.
korvex::Atom callVirtual(korvex::MethodFrame* frame, uint32_t dispatchId, korvex::Atom receiver,
                         std::initializer_list<korvex::Atom> args);

// A function closure of the block method methodIndex over env's scope, written to target's public
// property name with an ordinary property write. Answers the function.
korvex::Atom installClosure(korvex::MethodFrame* frame, korvex::MethodEnv* env, korvex::Atom target,
                            const char* name, int32_t methodIndex);

// The object a class's prototype getter answers for cls; null or undefined is TypeError 1009 or 1010.
korvex::Atom prototypeOf(korvex::MethodFrame* frame, korvex::ClassClosure* cls);

// Runs the constructor of the base class of the constructor running in env on self, with no arguments.
void constructBase(korvex::MethodEnv* env, korvex::Atom self);

// Creates the classes the block's script number script declares, in their order of declaration, each over
// the scope of global and the class objects from Object down to its base, and binds each to its slot of
// global through the initialising write: the script's generated class body (scriptClasses) run by
// korvex::createScriptClasses.
void createClasses(korvex::MethodFrame* frame, korvex::MethodEnv* env, korvex::ScriptObject* global,
                   int32_t script);

// A public property write of value to target by name, through the initialising write (so a constant of
// the script may be stored).
void initGlobal(korvex::MethodFrame* frame, korvex::ScriptObject* global, const char* name,
                korvex::Atom value, korvex::Namespace* ns = nullptr);

}  // namespace scripts_core
