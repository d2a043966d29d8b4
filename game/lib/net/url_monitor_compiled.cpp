// The URL monitor: a service monitor whose check loads one request, a copy of the caller's
// that never uses the cache, and whose result is whether the response's status is acceptable; the stream is
// closed at the first result, so no body is read.
#include <utility>

#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::EventDispatcherObject;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

constexpr int32_t kNullPointerError = 2007;

korvex::String* textOf(MethodFrame* frame, uint32_t stringId) {
  return korvex::aotToString(frame, kit::poolText(frame, stringId));
}
korvex::String* join(MethodFrame* frame, std::initializer_list<korvex::String*> parts) {
  korvex::String* out = nullptr;
  for (korvex::String* part : parts) out = out ? korvex::aotConcatStrings(frame, out, part) : part;
  return out;
}

}  // namespace

void URLMonitor_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom codes[] = {korvex::intToAtom(200), korvex::intToAtom(202), korvex::intToAtom(204),
                  korvex::intToAtom(205), korvex::intToAtom(206)};
  self->coerceAndSetSlot(ids::kSlot_URLMonitor_static_private__initStatusCodes,
                         korvex::aotNewArray(&frame, 5, codes)->toAtom());
}

void URLMonitor_construct(EventDispatcherObject* monitor, korvex::URLRequestObject* urlRequest,
                          korvex::ArrayObject* acceptableStatusCodes, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  Atom defaults = kit::get(&frame, kit::blockClass(&frame, ids::kClass_URLMonitor)->toAtom(),
                           ids::kName_URLMonitor_static_private__initStatusCodes);
  Atom original = kit::call(&frame, defaults, ids::kName_concat, {});
  kit::set(&frame, me, ids::kName_URLMonitor_private__acceptableStatusCodesOriginal, original);
  kit::set(&frame, me, ids::kName_URLMonitor_private__acceptableStatusCodes,
           kit::call(&frame, original, ids::kName_concat, {}));
  kit::set(&frame, me, ids::kName_URLMonitor_private__urlStream,
           kit::construct(&frame, kit::global(&frame, ids::kName_vexil_net_URLStream), {}));
  scripts_core::constructBase(env, me);
  if (!urlRequest) env->toplevel()->throwArgumentError(kNullPointerError);
  Atom request = kit::atomOf(urlRequest);
  kit::set(&frame, me, ids::kName_URLMonitor_private__urlRequestOriginal, request);
  Atom probe = kit::construct(&frame, kit::global(&frame, ids::kName_vexil_net_URLRequest),
                              {kit::get(&frame, request, ids::kName_url)});
  kit::set(&frame, me, ids::kName_URLMonitor_private__urlRequest, probe);
  for (uint32_t name : {ids::kName_method, ids::kName_contentType, ids::kName_data,
                        ids::kName_followRedirects, ids::kName_authenticate, ids::kName_cacheResponse}) {
    kit::set(&frame, probe, name, kit::get(&frame, request, name));
  }
  if (kit::truthy(kit::call(&frame, request, ids::kName_hasOwnProperty,
                            {kit::poolText(&frame, ids::kString_idleTimeoutText)}))) {
    kit::set(&frame, probe, ids::kName_idleTimeout, kit::get(&frame, request, ids::kName_idleTimeout));
  }
  kit::set(&frame, probe, ids::kName_manageCookies, kit::get(&frame, request, ids::kName_manageCookies));
  kit::set(&frame, probe, ids::kName_requestHeaders,
           kit::call(&frame, kit::get(&frame, request, ids::kName_requestHeaders), ids::kName_concat, {}));
  kit::set(&frame, probe, ids::kName_userAgent, kit::get(&frame, request, ids::kName_userAgent));
  kit::set(&frame, probe, ids::kName_useCache, korvex::kFalseAtom);
  if (acceptableStatusCodes) URLMonitor_set_acceptableStatusCodes(monitor, acceptableStatusCodes, env);
  // The stream's listeners: closures over this monitor, strong references.
  korvex::Traits* scopeTraits[1] = {env->method()->declaringTraits()};
  Atom scopeValues[1] = {me};
  Atom cool = kit::atomOf(
      korvex::aotNewFunction(env, ids::kMethod_URLMonitor_closure_cool, scopeTraits, 0, 1, scopeValues));
  Atom uncool = kit::atomOf(
      korvex::aotNewFunction(env, ids::kMethod_URLMonitor_closure_uncool, scopeTraits, 0, 1, scopeValues));
  Atom stream = kit::get(&frame, me, ids::kName_URLMonitor_private__urlStream);
  for (auto [type, listener] :
       {std::pair{ids::kString_httpResponseStatus, cool}, std::pair{ids::kString_securityError, uncool},
        std::pair{ids::kString_ioError, uncool}})
    kit::call(&frame, stream, ids::kName_addEventListener,
              {kit::poolText(&frame, type), listener, korvex::kFalseAtom, korvex::intToAtom(0),
               korvex::kFalseAtom});
}

namespace {

// The monitor a stream listener was made for: the outermost value of its scope.
Atom monitorOfListener(MethodEnv* env) {
  korvex::ScopeChain* scope = env->scope();
  return scope->getScope(scope->size() - 1);
}

// A result: available through its setter, then the stream closed; a stream with nothing open (IOError) is
// no fault, any other error goes on.
void report(MethodFrame* frame, MethodEnv* env, Atom monitor, bool available) {
  kit::set(frame, monitor, ids::kName_available, korvex::booleanAtom(available));
  Atom stream = kit::get(frame, monitor, ids::kName_URLMonitor_private__urlStream);
  korvex::ExceptionFrame handler(env->core(), korvex::ExceptionFrame::kHandle);
  try {
    kit::call(frame, stream, ids::kName_close, {});
    handler.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    handler.beginCatch();
    if (!korvex::aotIsType(frame, thrown.exception->value(),
                           kit::global(frame, ids::kName_vexil_errors_IOError)))
      env->core()->throwException(thrown.exception);
  }
}

}  // namespace

void URLMonitor_closure_cool(Atom, korvex::EventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom monitor = monitorOfListener(env);
  Atom status = kit::numberAtom(&frame, kit::number(kit::get(&frame, kit::atomOf(event), ids::kName_status)));
  Atom codes = kit::get(&frame, monitor, ids::kName_URLMonitor_private__acceptableStatusCodes);
  const bool acceptable = kit::number(kit::call(&frame, codes, ids::kName_indexOf, {status})) >= 0;
  report(&frame, env, monitor, acceptable);
}

void URLMonitor_closure_uncool(Atom, korvex::EventObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  report(&frame, env, monitorOfListener(env), false);
}

void URLMonitor_protected_checkStatus(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  kit::call(&frame, kit::get(&frame, me, ids::kName_URLMonitor_private__urlStream), ids::kName_load,
            {kit::get(&frame, me, ids::kName_URLMonitor_private__urlRequest)});
}

korvex::String* URLMonitor_toString(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  korvex::String* available =
      textOf(&frame, kit::truthy(kit::get(&frame, me, ids::kName_available)) ? ids::kString_trueValue
                                                                             : ids::kString_falseValue);
  Atom probe = kit::get(&frame, me, ids::kName_URLMonitor_private__urlRequest);
  if (!kit::truthy(probe)) {
    return join(&frame,
                {textOf(&frame, ids::kString_plainText), available, textOf(&frame, ids::kString_endText)});
  }
  return join(&frame,
              {textOf(&frame, ids::kString_methodText),
               korvex::aotToString(&frame, kit::get(&frame, probe, ids::kName_method)),
               textOf(&frame, ids::kString_urlText),
               korvex::aotToString(&frame, kit::get(&frame, probe, ids::kName_url)),
               textOf(&frame, ids::kString_availableText), available, textOf(&frame, ids::kString_endText)});
}

korvex::URLRequestObject* URLMonitor_get_urlRequest(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom request = kit::get(&frame, kit::atomOf(monitor), ids::kName_URLMonitor_private__urlRequestOriginal);
  return static_cast<korvex::URLRequestObject*>(korvex::aotAtomToPointer(&frame, request));
}

korvex::ArrayObject* URLMonitor_get_acceptableStatusCodes(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom codes =
      kit::get(&frame, kit::atomOf(monitor), ids::kName_URLMonitor_private__acceptableStatusCodesOriginal);
  return static_cast<korvex::ArrayObject*>(korvex::aotAtomToPointer(&frame, codes));
}

void URLMonitor_set_acceptableStatusCodes(EventDispatcherObject* monitor, korvex::ArrayObject* value,
                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!value) env->toplevel()->throwArgumentError(kNullPointerError);
  Atom me = kit::atomOf(monitor);
  kit::set(&frame, me, ids::kName_URLMonitor_private__acceptableStatusCodesOriginal, value->toAtom());
  kit::set(&frame, me, ids::kName_URLMonitor_private__acceptableStatusCodes,
           kit::call(&frame, value->toAtom(), ids::kName_concat, {}));
}

}  // namespace game_block::compiled
