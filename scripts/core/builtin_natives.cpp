// The builtin library's tables as the core's set-up takes them. The natives, compiled methods and class
// creation procedures live in their classes' files; every member not written yet is the generated
// "not implemented" fallback.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/builtin_library.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"

namespace scripts_core {

namespace {

const char* const kPackageNames[] = {
    "vexil.net",   "vexil.errors",           "vexil.utils", "vexil.concurrent",
    "__AS3__.vec", "avm2.intrinsics.memory", "korvex",      nullptr,
};

}  // namespace

const korvex::BuiltinLibrary& builtinLibrary() {
  static const korvex::BuiltinLibrary library{&record,
                                              nativeMethods,
                                              classManifest,
                                              scripts_core_ids::kMethodCount,
                                              scripts_core_ids::kClassCount,
                                              kPackageNames};
  return library;
}

}  // namespace scripts_core
