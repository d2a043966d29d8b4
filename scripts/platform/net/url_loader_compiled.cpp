// The compiled members of vexil.net::URLLoader: a loader owns one URLStream from its construction on,
// listens on it, and turns the stream's body into text, bytes or variables when it completes (or fails:
// an "ioError" keeps the body that arrived, converted the same way). The stream's other events are
// dispatched again from the loader; "httpResponseStatus" only once a listener for it is added to the
// loader.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using coreplayer::URLLoaderObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

// The stream's events and the loader's method that receives each (capture false, priority 0, strong).
struct StreamListener {
  const char* type;
  uint32_t method;
};
constexpr StreamListener kStreamListeners[] = {
    {"open", ids::kName_URLLoader_private_redirectEvent},
    {"ioError", ids::kName_URLLoader_private_onComplete},
    {"securityError", ids::kName_URLLoader_private_redirectEvent},
    {"httpStatus", ids::kName_URLLoader_private_redirectEvent},
    {"progress", ids::kName_URLLoader_private_onProgress},
    {"complete", ids::kName_URLLoader_private_onComplete},
};

// The loader's stream; a missing one is TypeError 1009.
Atom streamOf(MethodEnv* env, URLLoaderObject* self) {
  Atom stream = self->getSlotAtom(ids::kSlot_URLLoader_private_stream);
  if (korvex::isNullOrUndefined(stream)) korvex::aotThrowNullReceiver(env, stream);
  return stream;
}

void listen(MethodFrame* frame, URLLoaderObject* self, Atom stream, const char* type, uint32_t method) {
  callVirtual(frame, ids::kDisp_EventDispatcher_addEventListener, stream,
              {net::text(frame->env(), type), net::member(frame, self->toAtom(), method), korvex::kFalseAtom,
               korvex::intToAtom(0), korvex::kFalseAtom});
}

void redispatch(MethodFrame* frame, URLLoaderObject* self, coreplayer::EventObject* event) {
  callVirtual(frame, ids::kDisp_EventDispatcher_dispatchEvent, self->toAtom(),
              {event ? event->toAtom() : korvex::kNullObjectAtom});
}

// The body in the loader's dataFormat: "binary" the bytes, "variables" (with a body) a URLVariables of its
// text, anything else the text.
Atom convertedBody(MethodFrame* frame, URLLoaderObject* self, korvex::ByteArrayObject* bytes) {
  korvex::String* format =
      korvex::aotCoerceToString(frame, self->getSlotAtom(ids::kSlot_URLLoader_dataFormat));
  if (format && format->equalsLatin1("binary")) return bytes->toAtom();
  korvex::String* body = bytes->toStringNative();
  if (format && format->equalsLatin1("variables") && bytes->array().length() > 0)
    return net::construct(frame, ids::kClass_URLVariables, ids::kName_URLVariables, {body->toAtom()});
  return body->toAtom();
}

}  // namespace

namespace compiled {

void URLLoader_construct(URLLoaderObject* self, coreplayer::URLRequestObject* request, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_URLLoader_data, korvex::kUndefinedAtom);
  self->coerceAndSetSlot(ids::kSlot_URLLoader_dataFormat, net::text(env, "text"));
  scripts_core::constructBase(env, self->toAtom());
  Atom stream = net::construct(&frame, ids::kClass_URLStream, ids::kName_URLStream, {});
  self->coerceAndSetSlot(ids::kSlot_URLLoader_private_stream, stream);
  for (const StreamListener& l : kStreamListeners) listen(&frame, self, stream, l.type, l.method);
  if (request) callVirtual(&frame, ids::kDisp_URLLoader_load, self->toAtom(), {request->toAtom()});
}

void URLLoader_load(URLLoaderObject* self, coreplayer::URLRequestObject* request, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_URLStream_load, streamOf(env, self),
              {request ? request->toAtom() : korvex::kNullObjectAtom});
}

void URLLoader_close(URLLoaderObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_URLStream_close, streamOf(env, self), {});
}

void URLLoader_addEventListener(URLLoaderObject* self, korvex::String* type, korvex::FunctionObject* listener,
                                bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom typeAtom = type ? type->toAtom() : korvex::kNullObjectAtom;
  net::callBase(&frame, ids::kDisp_EventDispatcher_addEventListener, self->toAtom(),
                {typeAtom, listener ? listener->toAtom() : korvex::kNullObjectAtom,
                 useCapture ? korvex::kTrueAtom : korvex::kFalseAtom, korvex::intToAtom(priority),
                 useWeakReference ? korvex::kTrueAtom : korvex::kFalseAtom});
  if (type && type->equalsLatin1("httpResponseStatus"))
    listen(&frame, self, streamOf(env, self), "httpResponseStatus",
           ids::kName_URLLoader_private_redirectEvent);
}

void URLLoader_private_redirectEvent(URLLoaderObject* self, coreplayer::EventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  redispatch(&frame, self, event);
}

// The counts modulo 2^32, then the same event from the loader.
void URLLoader_private_onProgress(URLLoaderObject* self, coreplayer::EventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!event) korvex::aotThrowNullReference(env);
  Atom loaded = callVirtual(&frame, ids::kDisp_ProgressEvent_get_bytesLoaded, event->toAtom(), {});
  self->coerceAndSetSlot(ids::kSlot_URLLoader_bytesLoaded,
                         korvex::uintToAtom(korvex::aotToUint32(&frame, loaded)));
  Atom total = callVirtual(&frame, ids::kDisp_ProgressEvent_get_bytesTotal, event->toAtom(), {});
  self->coerceAndSetSlot(ids::kSlot_URLLoader_bytesTotal,
                         korvex::uintToAtom(korvex::aotToUint32(&frame, total)));
  redispatch(&frame, self, event);
}

// A closed stream's late events are dropped. A "variables" body that does not decode throws out of here
// (Error 2101) before the event is dispatched.
void URLLoader_private_onComplete(URLLoaderObject* self, coreplayer::EventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom stream = streamOf(env, self);
  if (!korvex::aotToBoolean(&frame, callVirtual(&frame, ids::kDisp_URLStream_get_connected, stream, {})))
    return;
  korvex::ClassClosure* byteArray = env->toplevel()->builtinClass(scripts_core_ids::kClass_ByteArray);
  Atom argv[1] = {byteArray->toAtom()};
  Atom bytes = korvex::aotConstruct(&frame, byteArray->toAtom(), 1, argv);
  callVirtual(&frame, ids::kDisp_URLStream_readBytes, stream,
              {bytes, korvex::uintToAtom(0), korvex::uintToAtom(0)});
  self->coerceAndSetSlot(
      ids::kSlot_URLLoader_data,
      convertedBody(&frame, self, reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(bytes))));
  redispatch(&frame, self, event);
}

}  // namespace compiled

}  // namespace scripts_platform
