// The builtin script library as the core's set-up takes it: its block's record, native method table,
// class manifest, counts and package names.
#pragma once

#include "vm/exec/builtin_bootstrap.h"

namespace scripts_core {

// The generated tables of this library.
const korvex::BuiltinLibrary& builtinLibrary();

}  // namespace scripts_core
