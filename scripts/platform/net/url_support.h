// What the compiled members of the network classes share: names of the block's pool, library classes
// constructed as the script's `new` constructs them, bound methods, the status event of a failed remote
// call, the calling code's sandbox type, and the package functions of vexil.utils called through the
// global object that defines them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vm/core/atom.h"
#include "vm/core/multiname.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {
class MethodEnv;
class ScriptObject;
class String;
}  // namespace korvex

namespace scripts_platform::net {

// A name of the block's pool (a trait's own name).
korvex::Multiname poolName(korvex::MethodEnv* env, uint32_t id);

// A public name made at run time (a computed property name: `object[text]`).
korvex::Multiname runtimeName(korvex::MethodEnv* env, korvex::String* text);

// An interned Latin-1 text as a value.
korvex::Atom text(korvex::MethodEnv* env, const char* latin1);

// new C(args...) for the library class classIndex named nameId.
korvex::Atom construct(korvex::MethodFrame* frame, int32_t classIndex, uint32_t nameId,
                       std::initializer_list<korvex::Atom> args);

// target's property nameId (a trait's own name), as a typed read in script code makes it: for a method,
// its closure bound to target.
korvex::Atom member(korvex::MethodFrame* frame, korvex::Atom target, uint32_t nameId);

// The method at dispatch id of the declaring class's base (super.method(args)), not the receiver's own.
korvex::Atom callBase(korvex::MethodFrame* frame, uint32_t dispatchId, korvex::Atom receiver,
                      std::initializer_list<korvex::Atom> args);

// Security.sandboxType as the calling code sees it, and whether it equals Security.APPLICATION.
korvex::Atom sandboxType(korvex::MethodFrame* frame);
bool inApplicationSandbox(korvex::MethodFrame* frame);

// The method at dispatchId bound to receiver, as reading it as a value makes it.
korvex::Atom boundMethod(korvex::MethodEnv* env, korvex::ScriptObject* receiver, uint32_t dispatchId);

// Dispatches from target a "status" NetStatusEvent (not "netStatus"; neither bubbling nor cancelable)
// carrying info, undefined as null: how a stream or a group reports a failed remote call.
void dispatchStatus(korvex::MethodFrame* frame, korvex::ScriptObject* target, korvex::Atom info);

// throw new C(message, id) for the builtin library's class classIndex (an error class).
[[noreturn]] void throwNew(korvex::MethodFrame* frame, int32_t classIndex, const char* message, int32_t id);

// A package function of the block (its name and its dispatch id in the defining script's global object),
// found once and then called as often as needed.
class PackageFunction {
 public:
  PackageFunction(korvex::MethodFrame* frame, uint32_t nameId, uint32_t dispatchId);
  korvex::Atom operator()(std::initializer_list<korvex::Atom> args) const;

 private:
  korvex::MethodFrame* frame_;
  korvex::Atom global_;
  uint32_t dispatchId_;
};

}  // namespace scripts_platform::net
