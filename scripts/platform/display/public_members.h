// Reading, writing and calling a member of a script value by its public name, as untyped script code does:
// what the compiled members of the loading classes do with objects whose class they do not know.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vm/core/atom.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

inline korvex::Multiname publicName(korvex::MethodEnv* env, const char* name) {
  return korvex::Multiname(env->core()->findPublicNamespace(), env->core()->internConstantString(name));
}

// receiver.name
inline korvex::Atom getPublic(korvex::MethodEnv* env, korvex::Atom receiver, const char* name) {
  return env->toplevel()->getProperty(receiver, publicName(env, name),
                                      korvex::toVTable(env->toplevel(), receiver));
}

// receiver.name = value
inline void setPublic(korvex::MethodEnv* env, korvex::Atom receiver, const char* name, korvex::Atom value) {
  env->toplevel()->setProperty(receiver, publicName(env, name), value,
                               korvex::toVTable(env->toplevel(), receiver));
}

// receiver.name(argv[1..argc]); argv[0] becomes the receiver.
inline korvex::Atom callPublic(korvex::MethodEnv* env, korvex::Atom receiver, const char* name, int32_t argc,
                               korvex::Atom* argv) {
  argv[0] = receiver;
  return env->toplevel()->callProperty(receiver, publicName(env, name), argc, argv);
}

// receiver.name(args...), at most seven arguments.
inline korvex::Atom callPublic(korvex::MethodEnv* env, korvex::Atom receiver, const char* name,
                               std::initializer_list<korvex::Atom> args) {
  korvex::Atom argv[8] = {receiver};
  int32_t argc = 0;
  for (korvex::Atom a : args) argv[++argc] = a;
  return callPublic(env, receiver, name, argc, argv);
}

}  // namespace scripts_platform::compiled
