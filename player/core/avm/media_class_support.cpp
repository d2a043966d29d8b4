#include "player/core/avm/media_class_support.h"

#include "legacy/object/script_object.h"
#include "player/core/avm/script_strings.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

korvex::String* WorkerCameraClassImpl::permissionStatus() {
  return owner_->core()->internConstantString("denied");
}

korvex::ArrayObject* namesFromLegacyList(korvex::ClassClosure* owner, ScriptAtom list) {
  ScriptObject* array = atomObject(list);
  if (!array) return nullptr;
  korvex::ArrayObject* out = korvex::ArrayClass::of(owner->toplevel())->newArray(0);
  ScriptAtom element = kUndefinedValue;
  for (int32_t i = 0; array->getElement(i, &element); i++) {
    StringRep16* text = atomString(element);
    if (!text) break;
    out->setUintProperty(uint32_t(i), newStringFromStringRep16(owner->core(), text)->toAtom());
  }
  return out;
}

}  // namespace coreplayer
