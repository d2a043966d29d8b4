// The compiled members of vexil.net::NetStream that reach the native stream: the constructor (the base
// constructor, then the native ctor), close, the buffer time and the time, through the generic invoke
// native called through the receiver's method table (so a subclass's override runs); the stream's own
// `call` and the commands that go through it (pause, resume, togglePause, seek).
#include <vector>

#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace net_stream {

// The operation numbers of the native stream's dispatcher, as the class's constants hold them.
enum Operation : uint32_t {
  kClose = 0,
  kSetBufferTime = 4,
  kCall = 202,
  kGetTime = 300,
  kGetBufferTime = 302
};

Atom invoke(MethodFrame* frame, coreplayer::NetStreamObject* self, uint32_t operation) {
  return callVirtual(frame, ids::kDisp_NetStream_private_invoke, self->toAtom(),
                     {korvex::uintToAtom(operation)});
}

// The play position in ms, as the commands send it.
Atom timeMs(MethodFrame* frame, coreplayer::NetStreamObject* self) {
  const double seconds =
      korvex::AvmCore::toNumber(callVirtual(frame, ids::kDisp_NetStream_get_time, self->toAtom(), {}));
  return frame->env()->core()->doubleToAtom(seconds * 1000);
}

// The stream's own call of a command with a null responder.
void command(coreplayer::NetStreamObject* self, const char* name, std::vector<Atom> args, MethodEnv* env) {
  compiled::NetStream_private_call(self, self, env->core()->internStringLatin1(name), nullptr, args.data(),
                                   uint32_t(args.size()), env);
}

}  // namespace net_stream

namespace compiled {

void NetStream_construct(coreplayer::NetStreamObject* self, coreplayer::NetConnectionObject* connection,
                         korvex::String* peerID, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  callVirtual(&frame, ids::kDisp_NetStream_private_ctor, self->toAtom(),
              {connection ? connection->toAtom() : korvex::kNullObjectAtom,
               peerID ? peerID->toAtom() : korvex::kNullObjectAtom});
}

void NetStream_close(coreplayer::NetStreamObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net_stream::invoke(&frame, self, net_stream::kClose);
}

double NetStream_get_bufferTime(coreplayer::NetStreamObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toNumber(net_stream::invoke(&frame, self, net_stream::kGetBufferTime));
}

void NetStream_set_bufferTime(coreplayer::NetStreamObject* self, double bufferTime, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_NetStream_private_invoke, self->toAtom(),
              {korvex::uintToAtom(net_stream::kSetBufferTime), env->core()->doubleToAtom(bufferTime)});
}

double NetStream_get_time(coreplayer::NetStreamObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toNumber(net_stream::invoke(&frame, self, net_stream::kGetTime));
}

void NetStream_private_call(coreplayer::NetStreamObject* self, coreplayer::NetStreamObject* stream,
                            korvex::String* command, coreplayer::ResponderObject* responder, Atom* arguments,
                            uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ArrayObject* array = korvex::ArrayClass::of(env->toplevel())->newArray();
  array->push(stream ? stream->toAtom() : korvex::kNullObjectAtom);
  array->push(command ? command->toAtom() : korvex::kNullObjectAtom);
  array->push(responder ? responder->toAtom() : korvex::kNullObjectAtom);
  for (uint32_t i = 0; i < argumentsCount; i++) array->push(arguments[i]);
  callVirtual(&frame, ids::kDisp_NetStream_private_invokeWithArgsArray, self->toAtom(),
              {korvex::uintToAtom(net_stream::kCall), array->toAtom()});
}

void NetStream_pause(coreplayer::NetStreamObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net_stream::command(self, "pause", {korvex::kTrueAtom, net_stream::timeMs(&frame, self)}, env);
}

void NetStream_resume(coreplayer::NetStreamObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net_stream::command(self, "pause", {korvex::kFalseAtom, net_stream::timeMs(&frame, self)}, env);
}

void NetStream_togglePause(coreplayer::NetStreamObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net_stream::command(self, "pause", {korvex::kUndefinedAtom, net_stream::timeMs(&frame, self)}, env);
}

void NetStream_seek(coreplayer::NetStreamObject* self, double offset, MethodEnv* env) {
  net_stream::command(self, "seek", {env->core()->doubleToAtom(offset * 1000)}, env);
}

}  // namespace compiled

}  // namespace scripts_platform
