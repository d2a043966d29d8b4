// The compiled members of the file-promise wrapper: the native side pulls a promised file through the
// closures the constructor hands it; an asynchronous promise's data source is listened to for the nine
// event types whose news the wrapper forwards to the natives.
#include <iterator>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/public_members.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using coreplayer::FilePromiseWrapperObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

struct SourceListener {
  const char* type;
  uint32_t method;
};
constexpr SourceListener kSourceListeners[] = {
    {"open", ids::kDisp_FilePromiseWrapper_private_onDataSourceEvent},
    {"close", ids::kDisp_FilePromiseWrapper_private_onDataSourceEvent},
    {"complete", ids::kDisp_FilePromiseWrapper_private_onDataSourceEvent},
    {"progress", ids::kDisp_FilePromiseWrapper_private_onDataSourceProgress},
    {"socketData", ids::kDisp_FilePromiseWrapper_private_onDataSourceProgress},
    {"ioError", ids::kDisp_FilePromiseWrapper_private_onDataSourceIOError},
    {"securityError", ids::kDisp_FilePromiseWrapper_private_onDataSourceSecurityError},
    {"httpStatus", ids::kDisp_FilePromiseWrapper_private_onHTTPStatus},
    {"httpResponseStatus", ids::kDisp_FilePromiseWrapper_private_onHTTPStatus},
};

// The wrapped promise; a null one is TypeError 1009.
Atom wrappedPromise(MethodEnv* env, FilePromiseWrapperObject* self) {
  Atom promise = self->getSlotAtom(ids::kSlot_FilePromiseWrapper_private__filePromise);
  if (korvex::isNullOrUndefined(promise)) korvex::aotThrowNullReference(env);
  return promise;
}

bool promiseIsAsync(MethodEnv* env, FilePromiseWrapperObject* self) {
  return korvex::AvmCore::toBoolean(getPublic(env, wrappedPromise(env, self), "isAsync"));
}

korvex::ClassClosure* dispatcherInterface(MethodFrame* frame) {
  return geom::libraryClass(frame, ids::kClass_IEventDispatcher, ids::kName_IEventDispatcher);
}

Atom eventMember(MethodEnv* env, coreplayer::EventObject* event, const char* name) {
  if (!event) korvex::aotThrowNullReference(env);
  return getPublic(env, event->toAtom(), name);
}

void forward(MethodFrame* frame, FilePromiseWrapperObject* self, uint32_t native,
             std::initializer_list<Atom> args) {
  callVirtual(frame, native, self->toAtom(), args);
}

}  // namespace

void FilePromiseWrapper_construct(FilePromiseWrapperObject* self, korvex::ScriptObject* promise,
                                  MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  self->coerceAndSetSlot(ids::kSlot_FilePromiseWrapper_private__filePromise,
                         promise ? promise->toAtom() : korvex::kNullObjectAtom);
  forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_nativeInitMethodClosures,
          {net::boundMethod(env, self, ids::kDisp_FilePromiseWrapper_open),
           net::boundMethod(env, self, ids::kDisp_FilePromiseWrapper_close),
           net::boundMethod(env, self, ids::kDisp_FilePromiseWrapper_reportError),
           net::boundMethod(env, self, ids::kDisp_FilePromiseWrapper_relativePath),
           net::boundMethod(env, self, ids::kDisp_FilePromiseWrapper_isAsync)});
}

korvex::String* FilePromiseWrapper_relativePath(FilePromiseWrapperObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::aotCoerceToString(&frame, getPublic(env, wrappedPromise(env, self), "relativePath"));
}

bool FilePromiseWrapper_isAsync(FilePromiseWrapperObject* self, MethodEnv* env) {
  return promiseIsAsync(env, self);
}

void FilePromiseWrapper_reportError(FilePromiseWrapperObject* self, coreplayer::TextEventObject* e,
                                    MethodEnv* env) {
  callPublic(env, wrappedPromise(env, self), "reportError", {e ? e->toAtom() : korvex::kNullObjectAtom});
}

korvex::ScriptObject* FilePromiseWrapper_open(FilePromiseWrapperObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom source = callPublic(env, wrappedPromise(env, self), "open", {});
  self->coerceAndSetSlot(ids::kSlot_FilePromiseWrapper_private__dataSource, source);
  if (promiseIsAsync(env, self)) {
    korvex::aotCoerceToType(env, source, dispatcherInterface(&frame)->ivtable()->traits());
    forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_registerEventHandlers, {source});
  }
  Atom stored = self->getSlotAtom(ids::kSlot_FilePromiseWrapper_private__dataSource);
  return korvex::isNullOrUndefined(stored)
             ? nullptr
             : reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(stored));
}

void FilePromiseWrapper_close(FilePromiseWrapperObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom promise = wrappedPromise(env, self);
  if (promiseIsAsync(env, self)) {
    Atom source = self->getSlotAtom(ids::kSlot_FilePromiseWrapper_private__dataSource);
    if (!dispatcherInterface(&frame)->isType(source)) source = korvex::kNullObjectAtom;
    forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_unregisterEventHandlers, {source});
  }
  callPublic(env, promise, "close", {});
}

void FilePromiseWrapper_private_registerEventHandlers(FilePromiseWrapperObject* self,
                                                      korvex::ScriptObject* dispatcher, MethodEnv* env) {
  if (!dispatcher) return;
  for (const SourceListener& l : kSourceListeners)
    callPublic(env, dispatcher->toAtom(), "addEventListener",
               {net::text(env, l.type), net::boundMethod(env, self, l.method), korvex::kFalseAtom,
                korvex::intToAtom(0), korvex::kFalseAtom});
}

void FilePromiseWrapper_private_unregisterEventHandlers(FilePromiseWrapperObject* self,
                                                        korvex::ScriptObject* dispatcher, MethodEnv* env) {
  if (!dispatcher) return;
  for (const SourceListener& l : kSourceListeners)
    callPublic(env, dispatcher->toAtom(), "removeEventListener",
               {net::text(env, l.type), net::boundMethod(env, self, l.method), korvex::kFalseAtom});
}

void FilePromiseWrapper_private_onDataSourceEvent(FilePromiseWrapperObject* self,
                                                  coreplayer::EventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_nativeOnDataSourceEvent,
          {eventMember(env, event, "type")});
}

void FilePromiseWrapper_private_onDataSourceProgress(FilePromiseWrapperObject* self,
                                                     coreplayer::EventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  auto asInt = [&](const char* name) {
    return korvex::intToAtom(korvex::AvmCore::toInt32(eventMember(env, event, name)));
  };
  forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_nativeOnDataSourceProgress,
          {asInt("bytesLoaded"), asInt("bytesTotal")});
}

void FilePromiseWrapper_private_onDataSourceIOError(FilePromiseWrapperObject* self,
                                                    coreplayer::TextEventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_nativeOnDataSourceIOError,
          {eventMember(env, event, "text"), eventMember(env, event, "errorID"), event->toAtom()});
}

void FilePromiseWrapper_private_onDataSourceSecurityError(FilePromiseWrapperObject* self,
                                                          coreplayer::TextEventObject* event,
                                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_nativeOnDataSourceSecurityError,
          {eventMember(env, event, "text"), eventMember(env, event, "errorID"), event->toAtom()});
}

void FilePromiseWrapper_private_onHTTPStatus(FilePromiseWrapperObject* self, coreplayer::EventObject* event,
                                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  forward(&frame, self, ids::kDisp_FilePromiseWrapper_private_nativeOnHTTPStatus,
          {eventMember(env, event, "status"), event->toAtom()});
}

}  // namespace scripts_platform::compiled
