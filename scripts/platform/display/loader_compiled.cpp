// The compiled members of vexil.display::Loader and LoaderInfo. Loader completes a missing or partial
// loading context (a new child of the current application domain), hands the natives a copy of the
// context's parameters, keeps one UncaughtErrorEvents per object, and reads a file promise's stream into
// the native in chunks of at most 200000 bytes: all of a synchronous promise at once, an asynchronous one on
// each "progress" and "socketData". The promise is reached by its public names, since any class may
// implement the promise and stream interfaces. The refused child-list members are shared bodies (refuse).
//
// Unlike the plain promise load, `_iED` (the asynchronous promise) is cleared whenever its load ends, after
// its listeners are removed: kept, it would make a later `close` raise 2029 instead of stopping a URL load,
// and a later `unload` close the finished promise again.
#include <initializer_list>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/public_members.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

// The chunk a promise's stream is read in; a stream is read in a loop while more than this is available.
constexpr uint32_t kPromiseChunk = 200000;
// IOError "This URLStream object does not have a stream opened."
constexpr int32_t kNoStreamOpened = 2029;

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

Atom text(MethodEnv* env, const char* s) {
  return env->core()->internConstantString(s)->toAtom();
}

Atom field(korvex::ScriptObject* o, uint32_t slot) {
  return o->getSlotAtom(slot);
}

bool isLoading(coreplayer::LoaderObject* self) {
  return korvex::AvmCore::toBoolean(field(self, ids::kSlot_Loader_private__isPromiseLoading));
}

void setLoading(coreplayer::LoaderObject* self, bool loading) {
  self->coerceAndSetSlot(ids::kSlot_Loader_private__isPromiseLoading, korvex::booleanAtom(loading));
}

Atom call(MethodFrame* frame, coreplayer::LoaderObject* self, uint32_t dispatchId,
          std::initializer_list<Atom> args) {
  return scripts_core::callVirtual(frame, dispatchId, self->toAtom(), args);
}

// Loader.cloneParams(context), the private static, on the Loader class.
void cloneParamsOf(MethodFrame* frame, Atom context) {
  Atom loader = events::definitionOf(frame, ids::kName_Loader);
  scripts_core::callVirtual(frame, ids::kDisp_Loader_static_private_cloneParams, loader, {context});
}

// What load, loadBytes and loadFilePromise share before their native: the completed context, its
// deblocking value, and the copy of its parameters.
struct PreparedContext {
  korvex::ScriptObject* context;
  Atom deblocking;
};

PreparedContext completeContext(MethodFrame* frame, coreplayer::LoaderObject* self,
                                korvex::ScriptObject* context) {
  Atom built = call(frame, self, ids::kDisp_Loader_private__buildLoaderContext,
                    {context ? context->toAtom() : korvex::kNullObjectAtom});
  if (korvex::isNullOrUndefined(built))
    frame->env()->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  Atom deblocking =
      call(frame, self, ids::kDisp_Loader_private__getJPEGLoaderContextdeblockingfilter, {built});
  return {objectOf(built), deblocking};
}

void copyParameters(MethodFrame* frame, korvex::ScriptObject* context) {
  if (!korvex::isNullOrUndefined(field(context, ids::kSlot_LoaderContext_parameters)))
    cloneParamsOf(frame, context->toAtom());
}

// A new plain Object holding the enumerable properties of source (for-in, names as strings), none for null.
Atom copyEnumerable(MethodFrame* frame, Atom source) {
  MethodEnv* env = frame->env();
  korvex::ScriptObject* copy = korvex::ScriptObject::create(env->toplevel()->objectVTable(),
                                                            env->toplevel()->objectClass()->prototypePtr());
  Atom object = source;
  int32_t index = 0;
  if (korvex::isNullOrUndefined(object)) return copy->toAtom();
  while (korvex::hasNext2(env, object, index)) {
    env->core()->pollInterrupt(env->method()->flags());
    Atom name = korvex::aotNextName(frame, object, index);
    Atom value = korvex::aotNextValue(frame, object, index);
    copy->setAtomProperty(env->core()->atomToString(name)->toAtom(), value);
  }
  return copy->toAtom();
}

// The listeners registered on an asynchronous promise, in their order.
struct PromiseListener {
  const char* type;
  uint32_t method;
};
constexpr PromiseListener kPromiseListeners[] = {
    {"complete", ids::kDisp_Loader_private_onPromiseComplete},
    {"progress", ids::kDisp_Loader_private_onPromiseProgress},
    {"socketData", ids::kDisp_Loader_private_onPromiseProgress},
    {"close", ids::kDisp_Loader_private_onPromiseClose},
    {"ioError", ids::kDisp_Loader_private_onPromiseIOError},
};

// The object a getter of `_getUncaughtErrorEvents`/`_setUncaughtErrorEvents` pairs keeps: made on first read.
coreplayer::EventDispatcherObject* uncaughtErrorEventsOf(MethodFrame* frame, Atom owner, uint32_t get,
                                                         uint32_t set) {
  Atom stored = scripts_core::callVirtual(frame, get, owner, {});
  if (!korvex::AvmCore::toBoolean(stored)) {
    Atom cls = events::definitionOf(frame, ids::kName_UncaughtErrorEvents);
    Atom argv[1] = {cls};
    stored = korvex::aotConstruct(frame, cls, 1, argv);
    scripts_core::callVirtual(frame, set, owner, {stored});
  }
  return reinterpret_cast<coreplayer::EventDispatcherObject*>(objectOf(stored));
}

}  // namespace

// ---- loading contexts

void Loader_static_private_cloneParams(coreplayer::LoaderClass*, korvex::ScriptObject* lc, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!lc) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  Atom copy = copyEnumerable(&frame, field(lc, ids::kSlot_LoaderContext_parameters));
  lc->coerceAndSetSlot(ids::kSlot_LoaderContext_parameters, copy);
}

korvex::ScriptObject* Loader_private__buildLoaderContext(coreplayer::LoaderObject*,
                                                         korvex::ScriptObject* context, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!context) {
    Atom cls = events::definitionOf(&frame, ids::kName_LoaderContext);
    Atom argv[4] = {cls, korvex::kFalseAtom, korvex::kNullObjectAtom, korvex::kNullObjectAtom};
    context = objectOf(korvex::aotConstruct(&frame, cls, 4, argv));
  }
  if (korvex::isNullOrUndefined(field(context, ids::kSlot_LoaderContext_applicationDomain))) {
    Atom domains = events::definitionOf(&frame, ids::kName_ApplicationDomain);
    Atom current =
        scripts_core::callVirtual(&frame, ids::kDisp_ApplicationDomain_static_get_currentDomain, domains, {});
    Atom argv[2] = {domains, current};
    context->coerceAndSetSlot(ids::kSlot_LoaderContext_applicationDomain,
                              korvex::aotConstruct(&frame, domains, 2, argv));
  }
  return context;
}

void Loader_load(coreplayer::LoaderObject* self, coreplayer::URLRequestObject* request,
                 korvex::ScriptObject* context, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  PreparedContext c = completeContext(&frame, self, context);
  if (korvex::isNullOrUndefined(field(c.context, ids::kSlot_LoaderContext_imageDecodingPolicy))) {
    korvex::ClassClosure* argumentError = env->toplevel()->builtinClass(korvex::kArgumentErrorClassIndex);
    Atom argv[3] = {argumentError->toAtom(), text(env, ""), korvex::intToAtom(0)};
    korvex::aotThrow(&frame, korvex::aotConstruct(&frame, argv[0], 3, argv));
  }
  copyParameters(&frame, c.context);
  korvex::ScriptObject* ctx = c.context;
  call(&frame, self, ids::kDisp_Loader_private__load,
       {request ? request->toAtom() : korvex::kNullObjectAtom,
        field(ctx, ids::kSlot_LoaderContext_checkPolicyFile),
        field(ctx, ids::kSlot_LoaderContext_applicationDomain),
        field(ctx, ids::kSlot_LoaderContext_securityDomain),
        field(ctx, ids::kSlot_LoaderContext_requestedContentParent),
        field(ctx, ids::kSlot_LoaderContext_parameters), c.deblocking,
        field(ctx, ids::kSlot_LoaderContext_allowCodeImport),
        field(ctx, ids::kSlot_LoaderContext_imageDecodingPolicy)});
}

void Loader_loadBytes(coreplayer::LoaderObject* self, korvex::ByteArrayObject* bytes,
                      korvex::ScriptObject* context, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  PreparedContext c = completeContext(&frame, self, context);
  copyParameters(&frame, c.context);
  korvex::ScriptObject* ctx = c.context;
  call(&frame, self, ids::kDisp_Loader_private__loadBytes,
       {bytes ? reinterpret_cast<korvex::ScriptObject*>(bytes)->toAtom() : korvex::kNullObjectAtom,
        field(ctx, ids::kSlot_LoaderContext_checkPolicyFile),
        field(ctx, ids::kSlot_LoaderContext_applicationDomain),
        field(ctx, ids::kSlot_LoaderContext_securityDomain),
        field(ctx, ids::kSlot_LoaderContext_requestedContentParent),
        field(ctx, ids::kSlot_LoaderContext_parameters), c.deblocking,
        field(ctx, ids::kSlot_LoaderContext_allowCodeImport),
        field(ctx, ids::kSlot_LoaderContext_imageDecodingPolicy)});
}

// ---- ending a load

void Loader_close(coreplayer::LoaderObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom promise = field(self, ids::kSlot_Loader_private__iED);
  if (korvex::AvmCore::toBoolean(promise)) {
    if (!isLoading(self)) env->toplevel()->throwIOError(kNoStreamOpened);
    call(&frame, self, ids::kDisp_Loader_private_unregisterPromiseStreamListeners, {});
    callPublic(env, promise, "close", {});
  }
  setLoading(self, false);
  call(&frame, self, ids::kDisp_Loader_private__close, {});
}

void Loader_unload(coreplayer::LoaderObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  setLoading(self, false);
  Atom promise = field(self, ids::kSlot_Loader_private__iED);
  if (korvex::AvmCore::toBoolean(promise)) {
    call(&frame, self, ids::kDisp_Loader_private_unregisterPromiseStreamListeners, {});
    callPublic(env, promise, "close", {});
  }
  call(&frame, self, ids::kDisp_Loader_private__unload, {korvex::kFalseAtom, korvex::kFalseAtom});
}

void Loader_unloadAndStop(coreplayer::LoaderObject* self, bool gc, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  call(&frame, self, ids::kDisp_Loader_private__unload, {korvex::kTrueAtom, korvex::booleanAtom(gc)});
}

coreplayer::EventDispatcherObject* Loader_get_uncaughtErrorEvents(coreplayer::LoaderObject* self,
                                                                  MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return uncaughtErrorEventsOf(&frame, self->toAtom(), ids::kDisp_Loader_private__getUncaughtErrorEvents,
                               ids::kDisp_Loader_private__setUncaughtErrorEvents);
}

// ---- file promises

void Loader_loadFilePromise(coreplayer::LoaderObject* self, korvex::ScriptObject* promise,
                            korvex::ScriptObject* context, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  PreparedContext c = completeContext(&frame, self, context);
  if (!promise) {
    korvex::ScriptObject* loader = objectOf(events::definitionOf(&frame, ids::kName_Loader));
    int32_t id = korvex::AvmCore::toInt32(field(loader, ids::kSlot_Loader_static_private_kNullPointerError));
    env->toplevel()->throwArgumentError(id, env->core()->internConstantString("promise"));
  }
  copyParameters(&frame, c.context);
  korvex::ScriptObject* ctx = c.context;
  call(&frame, self, ids::kDisp_Loader_private__loadFilePromiseStart,
       {field(ctx, ids::kSlot_LoaderContext_checkPolicyFile),
        field(ctx, ids::kSlot_LoaderContext_applicationDomain),
        field(ctx, ids::kSlot_LoaderContext_securityDomain),
        field(ctx, ids::kSlot_LoaderContext_requestedContentParent),
        field(ctx, ids::kSlot_LoaderContext_parameters), c.deblocking,
        field(ctx, ids::kSlot_LoaderContext_allowCodeImport)});
  Atom byteArrayClass = env->toplevel()->builtinClass(scripts_core_ids::kClass_ByteArray)->toAtom();
  Atom noArgs[1] = {byteArrayClass};
  self->coerceAndSetSlot(ids::kSlot_Loader_private__ba,
                         korvex::aotConstruct(&frame, byteArrayClass, 1, noArgs));
  Atom p = promise->toAtom();
  if (korvex::AvmCore::toBoolean(getPublic(env, p, "isAsync"))) {
    self->coerceAndSetSlot(ids::kSlot_Loader_private__iED, p);
    for (const PromiseListener& l : kPromiseListeners)
      callPublic(env, p, "addEventListener",
                 {text(env, l.type), net::boundMethod(env, self, l.method), korvex::kFalseAtom,
                  korvex::intToAtom(0), korvex::kFalseAtom});
  }
  self->coerceAndSetSlot(ids::kSlot_Loader_private__stream, callPublic(env, p, "open", {}));
  if (korvex::AvmCore::toBoolean(field(self, ids::kSlot_Loader_private__stream))) {
    setLoading(self, true);
    if (!korvex::AvmCore::toBoolean(getPublic(env, p, "isAsync"))) {
      call(&frame, self, ids::kDisp_Loader_private_promiseReadBytes, {});
      if (isLoading(self)) {
        call(&frame, self, ids::kDisp_Loader_private__promiseLoadCompleted, {});
        setLoading(self, false);
      }
    }
  } else {
    call(&frame, self, ids::kDisp_Loader_private_unregisterPromiseStreamListeners, {});
    korvex::ScriptObject* loader = objectOf(events::definitionOf(&frame, ids::kName_Loader));
    call(&frame, self, ids::kDisp_Loader_private__dispatchIOErrorEvent,
         {field(loader, ids::kSlot_Loader_static_private_kStreamError)});
  }
}

void Loader_private_unregisterPromiseStreamListeners(coreplayer::LoaderObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom promise = field(self, ids::kSlot_Loader_private__iED);
  if (!korvex::AvmCore::toBoolean(promise)) return;
  for (const PromiseListener& l : kPromiseListeners)
    callPublic(env, promise, "removeEventListener",
               {text(env, l.type), net::boundMethod(env, self, l.method), korvex::kFalseAtom});
  // The promise load has ended: nothing refers to the promise any more (see the file comment).
  self->coerceAndSetSlot(ids::kSlot_Loader_private__iED, korvex::kNullObjectAtom);
}

void Loader_private_promiseReadBytes(coreplayer::LoaderObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom stream = field(self, ids::kSlot_Loader_private__stream);
  if (!korvex::AvmCore::toBoolean(stream)) return;
  Atom buffer = field(self, ids::kSlot_Loader_private__ba);
  auto available = [&] { return korvex::AvmCore::toUint32(getPublic(env, stream, "bytesAvailable")); };
  // A stream implemented in script may never run dry: the interrupt poll lets the script timeout end it.
  while (available() > kPromiseChunk && isLoading(self)) {
    env->core()->pollInterrupt(env->method()->flags());
    callPublic(env, stream, "readBytes", {buffer, korvex::intToAtom(0), korvex::uintToAtom(kPromiseChunk)});
    call(&frame, self, ids::kDisp_Loader_private__promiseLoadProgress, {buffer});
  }
  if (isLoading(self)) {
    Atom rest = korvex::uintToAtom(available());
    callPublic(env, stream, "readBytes", {buffer, korvex::intToAtom(0), rest});
    call(&frame, self, ids::kDisp_Loader_private__promiseLoadProgress, {buffer});
  }
}

void Loader_private_onPromiseProgress(coreplayer::LoaderObject* self, coreplayer::EventObject*,
                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  call(&frame, self, ids::kDisp_Loader_private_promiseReadBytes, {});
}

void Loader_private_onPromiseComplete(coreplayer::LoaderObject* self, coreplayer::EventObject*,
                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  call(&frame, self, ids::kDisp_Loader_private_unregisterPromiseStreamListeners, {});
  if (isLoading(self)) {
    call(&frame, self, ids::kDisp_Loader_private_promiseReadBytes, {});
    call(&frame, self, ids::kDisp_Loader_private__promiseLoadCompleted, {});
  }
  setLoading(self, false);
}

void Loader_private_onPromiseClose(coreplayer::LoaderObject* self, coreplayer::EventObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  call(&frame, self, ids::kDisp_Loader_private_unregisterPromiseStreamListeners, {});
  setLoading(self, false);
  call(&frame, self, ids::kDisp_Loader_private__promiseLoadClose, {});
}

void Loader_private_onPromiseIOError(coreplayer::LoaderObject* self, coreplayer::TextEventObject* event,
                                     MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  call(&frame, self, ids::kDisp_Loader_private_unregisterPromiseStreamListeners, {});
  setLoading(self, false);
  if (!event) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  Atom id = scripts_core::callVirtual(&frame, ids::kDisp_ErrorEvent_get_errorID, event->toAtom(), {});
  call(&frame, self, ids::kDisp_Loader_private__dispatchIOErrorEvent, {id});
}

// ---- LoaderInfo

Atom LoaderInfo_get_parameters(coreplayer::LoaderInfoObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom args = scripts_core::callVirtual(&frame, ids::kDisp_LoaderInfo_private__getArgs, self->toAtom(), {});
  return copyEnumerable(&frame, args);
}

coreplayer::EventDispatcherObject* LoaderInfo_get_uncaughtErrorEvents(coreplayer::LoaderInfoObject* self,
                                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return uncaughtErrorEventsOf(&frame, self->toAtom(), ids::kDisp_LoaderInfo_private__getUncaughtErrorEvents,
                               ids::kDisp_LoaderInfo_private__setUncaughtErrorEvents);
}

}  // namespace scripts_platform::compiled
