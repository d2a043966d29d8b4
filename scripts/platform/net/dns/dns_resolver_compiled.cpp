// DNSResolver's lookup: this platform resolves nothing, so every lookup, whatever it asks, dispatches an
// "error" ErrorEvent with id 2014 from the resolver before it returns.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

namespace {

constexpr int32_t kFeatureNotAvailable = 2014;

}  // namespace

void DNSResolver_lookup(coreplayer::EventDispatcherObject* self, korvex::String* host,
                        korvex::ClassClosure* recordType, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::String* message = env->core()->getErrorMessage(kFeatureNotAvailable);
  korvex::Atom event = net::construct(
      &frame, ids::kClass_ErrorEvent, ids::kName_vexil_events_ErrorEvent,
      {net::text(env, "error"), korvex::kFalseAtom, korvex::kFalseAtom,
       message ? message->toAtom() : korvex::kNullObjectAtom, korvex::intToAtom(kFeatureNotAvailable)});
  scripts_core::callVirtual(&frame, ids::kDisp_EventDispatcher_dispatchEvent, self->toAtom(), {event});
}

}  // namespace scripts_platform::compiled
