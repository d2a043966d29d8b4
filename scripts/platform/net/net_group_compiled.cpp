// The compiled members of vexil.net::NetGroup that are more than one command forwarded to the generic
// invoke native (those are shared bodies): the constructor, the two sends with fixed extra arguments, the
// object ranges checked against 0..2^53 before their command, and onStatus's "status" event.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace net_group {

// The command numbers of the native group, as the class's constants hold them.
enum Command : uint32_t {
  kSendToNearest = 345,
  kSendToNeighbor = 346,
  kUpdateHaveBlocks = 357,
  kUpdateWantBlocks = 358,
};

constexpr int32_t kIndexOutOfBounds = 2006;
constexpr double kLastObjectIndex = 9007199254740992.0;  // 2^53

Atom command(uint32_t c) {
  return korvex::uintToAtom(c);
}

korvex::String* textOf(MethodFrame* frame, Atom result) {
  return korvex::isNullOrUndefined(result) ? nullptr : frame->env()->core()->atomToString(result);
}

// Both ends between 0 and 2^53, checked in this order (NaN passes); then the command with its flag.
void updateRange(MethodEnv* env, coreplayer::NetGroupObject* self, uint32_t command, bool add, double start,
                 double end) {
  MethodFrame frame(env->core(), env);
  if (end > kLastObjectIndex || start < 0 || start > kLastObjectIndex || end < 0)
    env->toplevel()->throwRangeError(kIndexOutOfBounds);
  callVirtual(&frame, ids::kDisp_NetGroup_private_invoke, self->toAtom(),
              {net_group::command(command), korvex::booleanAtom(add), env->core()->doubleToAtom(start),
               env->core()->doubleToAtom(end)});
}

}  // namespace net_group

namespace compiled {

void NetGroup_construct(coreplayer::NetGroupObject* self, coreplayer::NetConnectionObject* connection,
                        korvex::String* groupspec, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  events::constructBaseWith(env, self, {korvex::kNullObjectAtom});
  callVirtual(&frame, ids::kDisp_NetGroup_private_ctor, self->toAtom(),
              {connection ? connection->toAtom() : korvex::kNullObjectAtom,
               groupspec ? groupspec->toAtom() : korvex::kNullObjectAtom});
}

korvex::String* NetGroup_sendToNearest(coreplayer::NetGroupObject* self, Atom message,
                                       korvex::String* groupAddress, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return net_group::textOf(&frame,
                           callVirtual(&frame, ids::kDisp_NetGroup_private_invoke, self->toAtom(),
                                       {net_group::command(net_group::kSendToNearest), message,
                                        groupAddress ? groupAddress->toAtom() : korvex::kNullObjectAtom,
                                        korvex::kNullObjectAtom, korvex::kNullObjectAtom}));
}

korvex::String* NetGroup_sendToAllNeighbors(coreplayer::NetGroupObject* self, Atom message, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return net_group::textOf(&frame, callVirtual(&frame, ids::kDisp_NetGroup_private_invoke, self->toAtom(),
                                               {net_group::command(net_group::kSendToNeighbor), message,
                                                net::text(env, "allNeighbors")}));
}

void NetGroup_addHaveObjects(coreplayer::NetGroupObject* self, double startIndex, double endIndex,
                             MethodEnv* env) {
  net_group::updateRange(env, self, net_group::kUpdateHaveBlocks, true, startIndex, endIndex);
}

void NetGroup_removeHaveObjects(coreplayer::NetGroupObject* self, double startIndex, double endIndex,
                                MethodEnv* env) {
  net_group::updateRange(env, self, net_group::kUpdateHaveBlocks, false, startIndex, endIndex);
}

void NetGroup_addWantObjects(coreplayer::NetGroupObject* self, double startIndex, double endIndex,
                             MethodEnv* env) {
  net_group::updateRange(env, self, net_group::kUpdateWantBlocks, true, startIndex, endIndex);
}

void NetGroup_removeWantObjects(coreplayer::NetGroupObject* self, double startIndex, double endIndex,
                                MethodEnv* env) {
  net_group::updateRange(env, self, net_group::kUpdateWantBlocks, false, startIndex, endIndex);
}

void NetGroup_private_onStatus(coreplayer::NetGroupObject* self, Atom info, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::dispatchStatus(&frame, self, info);
}

}  // namespace compiled

}  // namespace scripts_platform
