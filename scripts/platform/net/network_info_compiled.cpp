// NetworkInfo's constructor: this platform enumerates no network interfaces, so no instance can be made
// (its statics answer unsupported through shared bodies).
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"

namespace scripts_platform::compiled {

void NetworkInfo_construct(coreplayer::EventDispatcherObject* self, korvex::MethodEnv* env) {
  scripts_core::constructBase(env, self->toAtom());
  env->toplevel()->throwError(korvex::kArgumentErrorClass, korvex::kCantInstantiateError,
                              env->core()->internStringLatin1("NetworkInfo"));
}

}  // namespace scripts_platform::compiled
