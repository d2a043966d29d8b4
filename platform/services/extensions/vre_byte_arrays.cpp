// The VRE functions of byte arrays. An acquired array is pinned: its bytes stay where the descriptor says
// until the extension releases it, even when script code that runs in between resizes or clears the array
// (the array then gets new storage and the pinned block is freed at the release).
#include "platform/services/extensions/vre_call.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"

using coreplayer::ExtensionContextObject;
using coreplayer::vre::current;

extern "C" {

VREResult VREAcquireByteArray(VREObject object, VREByteArray* byteArrayToSet) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  if (!byteArrayToSet) return VRE_INVALID_ARGUMENT;
  korvex::Atom atom;
  if (!context->resolve(object, &atom)) return VRE_INVALID_OBJECT;
  if (!korvex::isObject(atom)) return VRE_TYPE_MISMATCH;
  auto* scriptObject = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(atom));
  for (uint32_t i = 0; i < context->acquiredByteArrays.length(); i++)
    if (context->acquiredByteArrays.get(i) == scriptObject) return VRE_ILLEGAL_STATE;
  korvex::ByteArrayObject* array = nullptr;
  bool typed = false;
  uint8_t* bytes = nullptr;
  const VREResult result = coreplayer::vre::scripted(
      context,
      [&] {
        korvex::ClassClosure* cls = context->toplevel()->builtinClass(korvex::kAmfByteArrayClassIndex);
        if (!(typed = cls && cls->isType(atom))) return;
        array = static_cast<korvex::ByteArrayObject*>(scriptObject);
        // Borrowed bytes are copied first: the extension may write through the pointer.
        if (array->array().length() != 0) bytes = array->array().checkedBuffer();
      },
      [&](korvex::Atom) { return VRE_SCRIPT_ERROR; });
  if (result != VRE_OK) return result;
  if (!typed) return VRE_TYPE_MISMATCH;
  byteArrayToSet->bytes = nullptr;
  const uint32_t length = array->array().length();
  byteArrayToSet->length = bytes ? length : 0;
  byteArrayToSet->bytes = length ? bytes : nullptr;
  array->array().pin();
  context->acquiredByteArrays.add(array);
  return VRE_OK;
}

VREResult VREReleaseByteArray(VREObject object) {
  ExtensionContextObject* context = current();
  if (!context) return VRE_WRONG_THREAD;
  korvex::Atom atom;
  if (!context->resolve(object, &atom)) return VRE_INVALID_OBJECT;
  if (!korvex::isObject(atom)) return VRE_ILLEGAL_STATE;
  auto* scriptObject = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(atom));
  for (uint32_t i = 0; i < context->acquiredByteArrays.length(); i++) {
    korvex::ByteArrayObject* array = context->acquiredByteArrays.get(i);
    if (array != scriptObject) continue;
    array->array().unpin();
    context->acquiredByteArrays.removeAt(i);
    return VRE_OK;
  }
  return VRE_ILLEGAL_STATE;
}

}  // extern "C"
