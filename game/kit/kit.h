// What the compiled methods of the game's and the extension's blocks share, over the compiled-code support
// interface: names and texts of the block's own pool (the `kName_`/`kString_` ids of its id header),
// property reads, writes and calls through them, construction, and the script's conversions. Values keep
// the script's semantics: a member of null or undefined is TypeError 1009 or 1010 through the VM's own
// operations, never a C++ crash.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vm/core/atom.h"
#include "vm/core/multiname.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {
class ArrayObject;
class ClassClosure;
class String;
class MethodEnv;
class ScriptObject;
}  // namespace korvex

namespace game::kit {

using korvex::Atom;
using korvex::MethodFrame;

// A script object (of any native class the generated prototypes name) as a value.
Atom atomOf(void* object);

// The text of the block's string nameId (a `kString_` id) as a value.
Atom poolText(MethodFrame* frame, uint32_t stringId);

// A public name made at run time (a computed property name: `object[text]`).
korvex::Multiname runtimeName(MethodFrame* frame, korvex::String* text);

// obj.name, obj.name = value and obj.name(args...) for the block's multiname nameId.
Atom get(MethodFrame* frame, Atom obj, uint32_t nameId);
void set(MethodFrame* frame, Atom obj, uint32_t nameId, Atom value);
Atom call(MethodFrame* frame, Atom obj, uint32_t nameId, std::initializer_list<Atom> args);
// The same call with an argument list built at run time.
Atom callWith(MethodFrame* frame, Atom obj, uint32_t nameId, const std::vector<Atom>& args);

// obj[key], obj[key] = value, key in obj and delete obj[key] for a key computed at run time (any value,
// converted to its text as the script's index operator converts it).
Atom getKey(MethodFrame* frame, Atom obj, Atom key);
void setKey(MethodFrame* frame, Atom obj, Atom key, Atom value);
bool hasKey(MethodFrame* frame, Atom obj, Atom key);
void deleteKey(MethodFrame* frame, Atom obj, Atom key);

// typeof value equals the block's string typeId ("number", "object", ...).
bool typeIs(MethodFrame* frame, Atom value, uint32_t typeId);
// The Array a value holds, or null.
korvex::ArrayObject* asArray(MethodFrame* frame, Atom value);
// array[i] and array[i] = value through the script's index operations.
Atom at(MethodFrame* frame, Atom array, uint32_t i);
void setAt(MethodFrame* frame, Atom array, uint32_t i, Atom value);
uint32_t lengthOf(MethodFrame* frame, Atom array);

// new C(args...) for a class value.
Atom construct(MethodFrame* frame, Atom cls, std::initializer_list<Atom> args);
Atom constructWith(MethodFrame* frame, Atom cls, const std::vector<Atom>& args);

// The class object of the block's class classIndex, created on first use (its script initialised first).
korvex::ClassClosure* blockClass(MethodFrame* frame, int32_t classIndex);

// The value of a global name (a class or package function of any loaded block), as the script's lexical
// lookup finds it.
Atom global(MethodFrame* frame, uint32_t nameId);

// f(args...) for a package function or class of any loaded block, found as the script's lexical lookup finds
// it (vexil.utils.getTimer()).
Atom callGlobal(MethodFrame* frame, uint32_t nameId, std::initializer_list<Atom> args);

// Function.apply(null, args) of a function value; a null or undefined args array passes no arguments.
Atom applyNull(MethodFrame* frame, Atom function, Atom args);

// Numbers and Booleans as the script converts them.
double number(Atom a);
bool truthy(Atom a);
Atom numberAtom(MethodFrame* frame, double d);
int32_t toInt(double d);

}  // namespace game::kit
