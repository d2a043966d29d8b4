// What the support operations share among themselves: the running environment of a frame record and the
// untagged forms of atoms. Not for compiled code, which sees only aot_support.h.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "vm/core/atom.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {

class Namespace;
class ScriptObject;
class String;

namespace aot_detail {

// Compiled code passes its own frame, which always holds an environment; a frame without one is a broken
// invariant of the compiled library and ends the process.
inline MethodEnv* envOf(MethodFrame* frame) {
  MethodEnv* env = frame ? frame->env() : nullptr;
  if (!env) {
    std::fputs("compiled code passed a method frame without an environment\n", stderr);
    std::abort();
  }
  return env;
}

inline ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}
inline String* stringOf(Atom a) {
  return reinterpret_cast<String*>(atomPointer(a));
}
inline Namespace* namespaceOf(Atom a) {
  return reinterpret_cast<Namespace*>(atomPointer(a));
}

}  // namespace aot_detail
}  // namespace korvex
