// The system natives' fakes: strong definitions of the generated prototypes, which replace the weak
// fallbacks in the tests that link this library.
#include "tests/scripts/platform/fakes_system/system_fakes.h"

#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/script_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace fakes {

SystemFakes& systemFakes() {
  static SystemFakes state;
  return state;
}

void resetSystemFakes() {
  systemFakes() = SystemFakes{};
}

}  // namespace fakes

namespace natives {

// NativeApplication's class initialiser asks the platform what it supports: nothing, and no path.
bool NativeApplication_static_private_initSupportsMenu(coreplayer::ApplicationClass*) {
  return false;
}
bool NativeApplication_static_private_initSupportsDockIcon(coreplayer::ApplicationClass*) {
  return false;
}
bool NativeApplication_static_private_initSupportsSystemTrayIcon(coreplayer::ApplicationClass*) {
  return false;
}
korvex::String* NativeApplication_static_private_initThisApplicationPath(coreplayer::ApplicationClass* self) {
  return self->core()->newStringLatin1("");
}

}  // namespace natives

}  // namespace scripts_platform
