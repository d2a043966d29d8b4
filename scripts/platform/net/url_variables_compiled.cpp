// The compiled members of vexil.net::URLVariables: the query-string decoder, which stores each pair as a
// dynamic property (a repeated name collects its values in an Array, in source order), and the encoder,
// which writes the enumerable properties back as name=value pairs. The %-escapes are the package
// functions escapeMultiByte and unescapeMultiByte of vexil.utils; "+" decodes to a space, and a space
// encodes as "%20".
//
// The source is outside input: every pair without "=" is Error 2101, and the pairs read before it stay.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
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
using korvex::String;

namespace {

constexpr int32_t kDecodeNotQueryString = 2101;

// One name=value pair stored as decode stores it: a new name takes the value, a repeated one collects.
void storePair(MethodFrame* frame, korvex::ScriptObject* self, String* name, String* value) {
  korvex::Multiname property = net::runtimeName(frame->env(), name);
  Atom current = korvex::aotGetProperty(frame, &property, self->toAtom());
  if (korvex::isNullOrUndefined(current)) {
    korvex::aotSetProperty(frame, &property, self->toAtom(), value->toAtom());
    return;
  }
  korvex::ArrayObject* values =
      korvex::isObject(current)
          ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(current))->asArray()
          : nullptr;
  if (!values) {
    // A name that stands for a method of the class refuses this write (ReferenceError).
    values = korvex::aotNewArray(frame, 1, &current);
    korvex::aotSetProperty(frame, &property, self->toAtom(), values->toAtom());
  }
  values->push(value->toAtom());
}

// "name=value" appended to out, with "&" before every pair but the first.
String* appendPair(MethodFrame* frame, const net::PackageFunction& escape, String* out, bool& first,
                   Atom name, Atom value) {
  korvex::AvmCore* core = frame->env()->core();
  if (!first) out = String::concat(out, core->internStringLatin1("&"));
  first = false;
  out = String::concat(out, korvex::aotToString(frame, escape({name})));
  out = String::concat(out, core->internStringLatin1("="));
  return String::concat(out,
                        korvex::aotToString(frame, escape({korvex::aotToString(frame, value)->toAtom()})));
}

// _unescape's body: every "+" becomes a space before the %-escapes are decoded.
String* unescaped(MethodFrame* frame, const net::PackageFunction& unescape, String* value) {
  korvex::AvmCore* core = frame->env()->core();
  String* spaced = value;
  if (value && value->indexOfChar('+', 0, value->length()) >= 0) {
    spaced = core->emptyString();
    int32_t start = 0;
    for (int32_t plus; (plus = value->indexOfChar('+', start, value->length())) >= 0; start = plus + 1) {
      spaced = String::concat(spaced, value->substring(start, plus));
      spaced = String::concat(spaced, core->internStringLatin1(" "));
    }
    spaced = String::concat(spaced, value->substring(start, value->length()));
  }
  return korvex::aotCoerceToString(frame, unescape({spaced ? spaced->toAtom() : korvex::kNullObjectAtom}));
}

}  // namespace

namespace compiled {

void URLVariables_construct(korvex::ScriptObject* self, String* source, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  if (source)
    scripts_core::callVirtual(&frame, ids::kDisp_URLVariables_decode, self->toAtom(), {source->toAtom()});
}

// split("&") never gives an empty list, so the empty source is one empty pair (and Error 2101).
void URLVariables_decode(korvex::ScriptObject* self, String* source, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!source) korvex::aotThrowNullReference(env);
  // _unescape is private to this class: its body runs here directly, with the package function found once.
  net::PackageFunction unescape(&frame, ids::kName_global_unescapeMultiByte,
                                ids::kDisp_global_unescapeMultiByte);
  int32_t start = 0;
  for (;;) {
    int32_t end = source->indexOfChar('&', start, source->length());
    if (end < 0) end = source->length();
    String* pair = source->substring(start, end);
    int32_t equals = pair->indexOfChar('=', 0, pair->length());
    if (equals < 0) env->toplevel()->throwError(kDecodeNotQueryString);
    String* name = unescaped(&frame, unescape, pair->substring(0, equals));
    String* value = unescaped(&frame, unescape, pair->substring(equals + 1, pair->length()));
    storePair(&frame, self, name, value);
    if (end == source->length()) return;
    start = end + 1;
  }
}

// The pairs in the object's own enumeration order (for-in over its enumerable properties), an Array's
// elements as pairs of the same name next to each other; null and undefined values are written as text.
String* URLVariables_toString(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::PackageFunction escape(&frame, ids::kName_global_escapeMultiByte, ids::kDisp_global_escapeMultiByte);
  String* out = env->core()->emptyString();
  bool first = true;
  Atom object = self->toAtom();
  int32_t index = 0;
  while (korvex::hasNext2(env, object, index)) {
    Atom name = korvex::nextName(env, object, index);
    Atom value = korvex::nextValue(env, object, index);
    auto* values = korvex::isObject(value) && !korvex::isNull(value)
                       ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value))->asArray()
                       : nullptr;
    if (!values) {
      out = appendPair(&frame, escape, out, first, name, value);
      continue;
    }
    for (uint32_t i = 0; i < values->getLength(); i++)
      out = appendPair(&frame, escape, out, first, name, values->getUintProperty(i));
  }
  return out;
}

String* URLVariables_private__unescape(korvex::ScriptObject*, String* value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::PackageFunction unescape(&frame, ids::kName_global_unescapeMultiByte,
                                ids::kDisp_global_unescapeMultiByte);
  return unescaped(&frame, unescape, value);
}

}  // namespace compiled

}  // namespace scripts_platform
