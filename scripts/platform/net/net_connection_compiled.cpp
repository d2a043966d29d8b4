// The compiled members of vexil.net::NetConnection: close, addHeader and call reach the native connection
// through the generic invoke natives, called through the receiver's method table (so a subclass's override
// runs); the httpIdleTimeout setter checks its value before the native stores it.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace net_connection {

// The operation numbers of the native connection's dispatcher, as the class's constants hold them.
enum Operation : uint32_t { kClose = 1, kCall = 2, kAddHeader = 3 };

constexpr int32_t kIndexOutOfBounds = 2006;

Atom orNull(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

Atom orNull(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace net_connection

namespace compiled {

void NetConnection_close(coreplayer::NetConnectionObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_NetConnection_private_invoke, self->toAtom(),
              {korvex::uintToAtom(net_connection::kClose)});
}

void NetConnection_addHeader(coreplayer::NetConnectionObject* self, korvex::String* operation,
                             bool mustUnderstand, Atom param, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom values[3] = {net_connection::orNull(operation),
                          mustUnderstand ? korvex::kTrueAtom : korvex::kFalseAtom, param};
  korvex::ArrayObject* args = korvex::aotNewArray(&frame, 3, values);
  callVirtual(&frame, ids::kDisp_NetConnection_private_invokeWithArgsArray, self->toAtom(),
              {korvex::uintToAtom(net_connection::kAddHeader), args->toAtom()});
}

void NetConnection_call(coreplayer::NetConnectionObject* self, korvex::String* command,
                        coreplayer::ResponderObject* responder, Atom* arguments, uint32_t argumentsCount,
                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ArrayObject* args = korvex::aotNewArray(&frame, int32_t(argumentsCount), arguments);
  const Atom front[2] = {net_connection::orNull(command), net_connection::orNull(responder)};
  args->unshift(front, 2);
  callVirtual(&frame, ids::kDisp_NetConnection_private_invokeWithArgsArray, self->toAtom(),
              {korvex::uintToAtom(net_connection::kCall), args->toAtom()});
}

void NetConnection_set_httpIdleTimeout(coreplayer::NetConnectionObject* self, double timeout,
                                       MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (timeout < 0) env->toplevel()->throwRangeError(net_connection::kIndexOutOfBounds);
  callVirtual(&frame, ids::kDisp_NetConnection_private__SetHTTPIdleTimeout, self->toAtom(),
              {env->core()->doubleToAtom(timeout)});
}

}  // namespace compiled

}  // namespace scripts_platform
