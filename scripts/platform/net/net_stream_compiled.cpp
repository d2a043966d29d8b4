// The compiled members of vexil.net::NetStream that reach the native stream: the constructor (the base
// constructor, then the native ctor), close, the buffer time and the time, through the generic invoke
// native called through the receiver's method table (so a subclass's override runs); the stream's own
// `call` and the commands that go through it (pause, resume, togglePause, seek, receiveAudio, receiveVideo,
// receiveVideoFPS, publish); send; onPeerConnect.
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
  kAttachAudio = 1,
  kSend = 3,
  kSetBufferTime = 4,
  kCall = 202,
  kGetTime = 300,
  kGetCurrentFps = 301,
  kGetBufferTime = 302,
  kGetBufferLength = 303,
  kGetLiveDelay = 304,
  kGetBytesLoaded = 305,
  kGetBytesTotal = 306,
  kGetTotalFrames = 307,
  kGetVideoCodecId = 311,
  kGetAudioCodecId = 313,
  kGetMaxPauseBufferTime = 400,
  kSetMaxPauseBufferTime = 401,
  kGetBufferTimeMax = 410,
  kSetBufferTimeMax = 411,
  kGetBackBufferTime = 450,
  kSetBackBufferTime = 451,
  kGetBackBufferLength = 452,
  kGetInBufferSeek = 454,
  kSetInBufferSeek = 455,
};

Atom invoke(MethodFrame* frame, coreplayer::NetStreamObject* self, uint32_t operation) {
  return callVirtual(frame, ids::kDisp_NetStream_private_invoke, self->toAtom(),
                     {korvex::uintToAtom(operation)});
}

// A getter's answer as a Number or a uint, a setter's value passed on.
double numberOf(MethodEnv* env, coreplayer::NetStreamObject* self, uint32_t operation) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toNumber(invoke(&frame, self, operation));
}

uint32_t uintOf(MethodEnv* env, coreplayer::NetStreamObject* self, uint32_t operation) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toUint32(invoke(&frame, self, operation));
}

void set(MethodEnv* env, coreplayer::NetStreamObject* self, uint32_t operation, Atom value) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_NetStream_private_invoke, self->toAtom(),
              {korvex::uintToAtom(operation), value});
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
  return net_stream::numberOf(env, self, net_stream::kGetBufferTime);
}

void NetStream_set_bufferTime(coreplayer::NetStreamObject* self, double bufferTime, MethodEnv* env) {
  net_stream::set(env, self, net_stream::kSetBufferTime, env->core()->doubleToAtom(bufferTime));
}

double NetStream_get_maxPauseBufferTime(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetMaxPauseBufferTime);
}

void NetStream_set_maxPauseBufferTime(coreplayer::NetStreamObject* self, double pauseBufferTime,
                                      MethodEnv* env) {
  net_stream::set(env, self, net_stream::kSetMaxPauseBufferTime, env->core()->doubleToAtom(pauseBufferTime));
}

double NetStream_get_backBufferTime(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetBackBufferTime);
}

void NetStream_set_backBufferTime(coreplayer::NetStreamObject* self, double backBufferTime, MethodEnv* env) {
  net_stream::set(env, self, net_stream::kSetBackBufferTime, env->core()->doubleToAtom(backBufferTime));
}

double NetStream_get_bufferTimeMax(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetBufferTimeMax);
}

void NetStream_set_bufferTimeMax(coreplayer::NetStreamObject* self, double bufferTimeMax, MethodEnv* env) {
  net_stream::set(env, self, net_stream::kSetBufferTimeMax, env->core()->doubleToAtom(bufferTimeMax));
}

bool NetStream_get_inBufferSeek(coreplayer::NetStreamObject* self, MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toBoolean(net_stream::invoke(&frame, self, net_stream::kGetInBufferSeek));
}

void NetStream_set_inBufferSeek(coreplayer::NetStreamObject* self, bool value, MethodEnv* env) {
  net_stream::set(env, self, net_stream::kSetInBufferSeek, korvex::booleanAtom(value));
}

double NetStream_get_backBufferLength(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetBackBufferLength);
}

double NetStream_get_time(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetTime);
}

double NetStream_get_currentFPS(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetCurrentFps);
}

double NetStream_get_bufferLength(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetBufferLength);
}

double NetStream_get_liveDelay(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::numberOf(env, self, net_stream::kGetLiveDelay);
}

uint32_t NetStream_get_bytesLoaded(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::uintOf(env, self, net_stream::kGetBytesLoaded);
}

uint32_t NetStream_get_bytesTotal(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::uintOf(env, self, net_stream::kGetBytesTotal);
}

uint32_t NetStream_get_decodedFrames(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::uintOf(env, self, net_stream::kGetTotalFrames);
}

uint32_t NetStream_get_videoCodec(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::uintOf(env, self, net_stream::kGetVideoCodecId);
}

uint32_t NetStream_get_audioCodec(coreplayer::NetStreamObject* self, MethodEnv* env) {
  return net_stream::uintOf(env, self, net_stream::kGetAudioCodecId);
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

void NetStream_attachAudio(coreplayer::NetStreamObject* self, coreplayer::MicrophoneObject* microphone,
                           MethodEnv* env) {
  net_stream::set(
      env, self, net_stream::kAttachAudio,
      microphone ? reinterpret_cast<korvex::ScriptObject*>(microphone)->toAtom() : korvex::kNullObjectAtom);
}

void NetStream_receiveAudio(coreplayer::NetStreamObject* self, bool flag, MethodEnv* env) {
  net_stream::command(self, "receiveAudio", {flag ? korvex::kTrueAtom : korvex::kFalseAtom}, env);
}

void NetStream_receiveVideo(coreplayer::NetStreamObject* self, bool flag, MethodEnv* env) {
  net_stream::command(self, "receiveVideo", {flag ? korvex::kTrueAtom : korvex::kFalseAtom}, env);
}

// The rate goes under the name of receiveVideo.
void NetStream_receiveVideoFPS(coreplayer::NetStreamObject* self, double rate, MethodEnv* env) {
  net_stream::command(self, "receiveVideo", {env->core()->doubleToAtom(rate)}, env);
}

void NetStream_publish(coreplayer::NetStreamObject* self, korvex::String* name, korvex::String* type,
                       MethodEnv* env) {
  std::vector<Atom> args = {name ? name->toAtom() : korvex::kNullObjectAtom};
  if (type && type->length() > 0) args.push_back(type->toAtom());
  net_stream::command(self, "publish", args, env);
}

void NetStream_send(coreplayer::NetStreamObject* self, korvex::String* handlerName, Atom* arguments,
                    uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ArrayObject* array = korvex::ArrayClass::of(env->toplevel())->newArray();
  array->push(handlerName ? handlerName->toAtom() : korvex::kNullObjectAtom);
  for (uint32_t i = 0; i < argumentsCount; i++) array->push(arguments[i]);
  callVirtual(&frame, ids::kDisp_NetStream_private_invokeWithArgsArray, self->toAtom(),
              {korvex::uintToAtom(net_stream::kSend), array->toAtom()});
}

bool NetStream_onPeerConnect(coreplayer::NetStreamObject*, coreplayer::NetStreamObject*, MethodEnv*) {
  return true;
}

// NetStreamPlayOptions: an event dispatcher whose fields keep their declared values.
void NetStreamPlayOptions_construct(coreplayer::NetStreamPlayOptionsObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
}

}  // namespace compiled

}  // namespace scripts_platform
