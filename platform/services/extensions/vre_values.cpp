// The VRE functions of plain values: the context's native pointer, numbers, booleans and strings. None of
// them runs script code, so they are allowed while objects are held.
#include <cmath>
#include <cstring>

#include "platform/services/extensions/extension_native_context.h"
#include "platform/services/extensions/vre_call.h"
#include "player/core/util/utf16.h"
#include "vm/lib/vm_string.h"

using coreplayer::ExtensionContextObject;
using coreplayer::vre::current;

namespace {

// The context a VREContext names: the current context's own record, else a live registered one whose
// object still exists.
ExtensionContextObject* findContext(ExtensionContextObject* context, VREContext ctx) {
  if (!ctx) return nullptr;
  if (context->nativeContext == ctx) return context;
  return coreplayer::ExtensionContextRegistry::findContext(ctx);
}

// The number behind a handle: an integer atom or a boxed double; nothing else is a number.
bool numberOf(ExtensionContextObject* context, VREObject object, double* out, VREResult* result) {
  korvex::Atom atom;
  if (!context->resolve(object, &atom)) {
    *result = VRE_INVALID_OBJECT;
    return false;
  }
  if (korvex::isInteger(atom)) {
    *out = double(korvex::atomInteger(atom));
  } else if (korvex::isDouble(atom) && atom > korvex::kUndefinedAtom) {
    *out = korvex::atomDouble(atom);
  } else {
    *result = VRE_TYPE_MISMATCH;
    return false;
  }
  return true;
}

VREResult newHandle(ExtensionContextObject* context, korvex::Atom atom, VREObject* out) {
  *out = context->registerValue(atom);
  return VRE_OK;
}

}  // namespace

extern "C" {

VREResult VREGetContextNativeData(VREContext ctx, void** nativeData) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!nativeData) return VRE_INVALID_ARGUMENT;
  ExtensionContextObject* found = findContext(context, ctx);
  if (!found) return VRE_INVALID_ARGUMENT;
  *nativeData = found->nativeData;
  return VRE_OK;
}

VREResult VRESetContextNativeData(VREContext ctx, void* nativeData) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  ExtensionContextObject* found = findContext(context, ctx);
  if (!found) return VRE_INVALID_ARGUMENT;
  found->nativeData = nativeData;
  return VRE_OK;
}

VREResult VREGetObjectAsInt32(VREObject object, int32_t* value) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!value) return VRE_INVALID_ARGUMENT;
  double d;
  VREResult result;
  if (!numberOf(context, object, &d, &result)) return result;
  // NaN fails both comparisons; a fraction differs from its truncation.
  if (!(d >= -2147483648.0 && d <= 2147483647.0) || double(int32_t(d)) != d) return VRE_TYPE_MISMATCH;
  *value = int32_t(d);
  return VRE_OK;
}

VREResult VREGetObjectAsUint32(VREObject object, uint32_t* value) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!value) return VRE_INVALID_ARGUMENT;
  double d;
  VREResult result;
  if (!numberOf(context, object, &d, &result)) return result;
  if (!(d >= 0.0 && d <= 4294967295.0) || double(uint32_t(d)) != d) return VRE_TYPE_MISMATCH;
  *value = uint32_t(d);
  return VRE_OK;
}

VREResult VREGetObjectAsDouble(VREObject object, double* value) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!value) return VRE_INVALID_ARGUMENT;
  double d;
  VREResult result;
  if (!numberOf(context, object, &d, &result)) {
    if (result == VRE_TYPE_MISMATCH) *value = 0.0;
    return result;
  }
  *value = d;
  return VRE_OK;
}

VREResult VREGetObjectAsBool(VREObject object, uint32_t* value) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!value) return VRE_INVALID_ARGUMENT;
  korvex::Atom atom;
  if (!context->resolve(object, &atom)) {
    *value = 0;
    return VRE_INVALID_OBJECT;
  }
  if (atom != korvex::kTrueAtom && atom != korvex::kFalseAtom) {
    *value = 0;
    return VRE_TYPE_MISMATCH;
  }
  *value = atom == korvex::kTrueAtom ? 1 : 0;
  return VRE_OK;
}

VREResult VRENewObjectFromInt32(int32_t value, VREObject* object) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!object) return VRE_INVALID_ARGUMENT;
  return newHandle(context, korvex::intToAtom(value), object);
}

VREResult VRENewObjectFromUint32(uint32_t value, VREObject* object) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!object) return VRE_INVALID_ARGUMENT;
  return newHandle(context, korvex::uintToAtom(value), object);
}

VREResult VRENewObjectFromDouble(double value, VREObject* object) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!object) return VRE_INVALID_ARGUMENT;
  return newHandle(context, context->playerCore()->doubleToAtom(value), object);
}

VREResult VRENewObjectFromBool(uint32_t value, VREObject* object) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!object) return VRE_INVALID_ARGUMENT;
  return newHandle(context, korvex::booleanAtom(value != 0), object);
}

VREResult VREGetObjectAsUTF8(VREObject object, uint32_t* length, const uint8_t** value) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!length || !value) return VRE_INVALID_ARGUMENT;
  korvex::Atom atom;
  if (!context->resolve(object, &atom)) return VRE_INVALID_OBJECT;
  if (!korvex::isString(atom)) return VRE_TYPE_MISMATCH;
  korvex::StringUtf8Buffer utf8(reinterpret_cast<korvex::String*>(korvex::atomPointer(atom)));
  const size_t n = size_t(utf8.length());
  auto* copy = static_cast<uint8_t*>(context->allocateForCall(n + 1));
  std::memcpy(copy, utf8.bytes(), n);
  copy[n] = 0;
  *length = uint32_t(n);
  *value = copy;
  return VRE_OK;
}

VREResult VRENewObjectFromUTF8(uint32_t length, const uint8_t* value, VREObject* object) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!value || !object) return VRE_INVALID_ARGUMENT;
  coreplayer::PlayerAvmCore* core = context->playerCore();
  if (length == 0) return newHandle(context, core->emptyString()->toAtom(), object);
  // strnlen: a buffer without a NUL is read no further than the length the caller gave.
  const size_t n = strnlen(reinterpret_cast<const char*>(value), length);
  if (n > size_t(INT32_MAX)) return VRE_SCRIPT_ERROR;
  // No frame is set up: making a string runs no script code and throws no script error (a text too large
  // for a string ends the process), so a frame would only rearm the script timeout on every call.
  // 7-bit text reads the same as Latin-1, which is copied without decoding. Longer than one character (one
  // is the core's string of that character), it is made holding one reference, which the handle list takes
  // over: the string never enters the zero-count table. (An empty text is the core's empty string.)
  if (coreplayer::isAscii(value, n)) {
    if (n <= 1)
      return newHandle(
          context, core->newStringLatin1(reinterpret_cast<const char*>(value), int32_t(n))->toAtom(), object);
    korvex::String* s =
        korvex::String::createDynamic(core->gc(), value, int32_t(n), korvex::String::k8, false, 0, true);
    *object = context->adoptValue(s->toAtom());
    return VRE_OK;
  }
  return newHandle(context, core->newStringUTF8(value, int32_t(n))->toAtom(), object);
}

}  // extern "C"
