// The compiled members of vexil.net::URLRequest: the constructor, the method token check, the header
// filter that turns a User-Agent header into the request's userAgent, and the idle timeout's range check.
// Everything the request stores is the native request object's; these members only check and call its
// natives through the method table.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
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

namespace {

constexpr int32_t kInvalidParamError = 2004;
constexpr int32_t kIndexOutOfBounds = 2006;

// The method token: one or more of "!", "#" to "&", "*", "+", "-", ".", the digits, the capital letters
// and "^" to "z".
bool isTokenCharacter(uint32_t c) {
  return c == 0x21 || (c >= 0x23 && c <= 0x26) || c == 0x2A || c == 0x2B || c == 0x2D || c == 0x2E ||
         (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A) || (c >= 0x5E && c <= 0x7A);
}

// The text the pattern is tested against: a null value is tested as "null", which passes, so the native's
// own null check reports it.
bool isToken(korvex::String* value) {
  if (!value) return true;
  if (value->length() == 0) return false;
  for (int32_t i = 0; i < value->length(); i++)
    if (!isTokenCharacter(value->charAt(i))) return false;
  return true;
}

// The header test, which throws for a header whose name is null and for a userAgent that the native
// refuses: a User-Agent header becomes the request's userAgent and is dropped.
bool keepsHeader(MethodFrame* frame, coreplayer::URLRequestObject* self, Atom item) {
  korvex::ClassClosure* header =
      geom::libraryClass(frame, ids::kClass_URLRequestHeader, ids::kName_URLRequestHeader);
  if (!header->isType(item)) return true;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(item));
  Atom name = object->getSlotAtom(ids::kSlot_URLRequestHeader_name);
  if (korvex::isNullOrUndefined(name)) korvex::aotThrowNullReceiver(frame->env(), name);
  korvex::String* lower = korvex::aotCoerceToString(frame, name)->toLowerCase();
  if (!lower->equalsLatin1("user-agent")) return true;
  korvex::String* value = korvex::aotToString(frame, object->getSlotAtom(ids::kSlot_URLRequestHeader_value));
  callVirtual(frame, ids::kDisp_URLRequest_set_userAgent, self->toAtom(), {value->toAtom()});
  return false;
}

}  // namespace

namespace compiled {

void URLRequest_construct(coreplayer::URLRequestObject* self, korvex::String* url, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  if (url) callVirtual(&frame, ids::kDisp_URLRequest_set_url, self->toAtom(), {url->toAtom()});
  korvex::ArrayObject* headers = korvex::aotNewArray(&frame, 0, nullptr);
  callVirtual(&frame, ids::kDisp_URLRequest_set_requestHeaders, self->toAtom(), {headers->toAtom()});
}

void URLRequest_set_method(coreplayer::URLRequestObject* self, korvex::String* value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!isToken(value)) env->toplevel()->throwArgumentError(kInvalidParamError);
  callVirtual(&frame, ids::kDisp_URLRequest_private_setMethod, self->toAtom(),
              {value ? value->toAtom() : korvex::kNullObjectAtom});
}

// The filter's result is a new array: the caller's keeps every element.
void URLRequest_set_requestHeaders(coreplayer::URLRequestObject* self, korvex::ArrayObject* value,
                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom headers = korvex::kNullObjectAtom;
  if (value) {
    korvex::ArrayObject* kept = korvex::aotNewArray(&frame, 0, nullptr);
    for (uint32_t i = 0; i < value->getLength(); i++) {
      Atom item = value->getUintProperty(i);
      if (compiled::URLRequest_private_filterRequestHeaders(self, item, int32_t(i), value, env))
        kept->push(item);
    }
    headers = kept->toAtom();
  }
  callVirtual(&frame, ids::kDisp_URLRequest_private_setRequestHeaders, self->toAtom(), {headers});
}

void URLRequest_set_idleTimeout(coreplayer::URLRequestObject* self, double value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (value < 0) env->toplevel()->throwRangeError(kIndexOutOfBounds);
  callVirtual(&frame, ids::kDisp_URLRequest_private__SetIdleTimeout, self->toAtom(),
              {env->core()->doubleToAtom(value)});
}

// Every error of the test keeps the element.
bool URLRequest_private_filterRequestHeaders(coreplayer::URLRequestObject* self, Atom item, int32_t,
                                             korvex::ArrayObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ExceptionFrame handler(env->core(), korvex::ExceptionFrame::kHandle);
  try {
    bool keep = keepsHeader(&frame, self, item);
    handler.endTry();
    return keep;
  } catch (const korvex::ScriptThrow&) {
    handler.beginCatch();
    return true;
  }
}

// No header is withheld through this hook.
bool URLRequest_private_shouldFilterHTTPHeader(coreplayer::URLRequestObject*, korvex::String*, MethodEnv*) {
  return false;
}

}  // namespace compiled

}  // namespace scripts_platform
