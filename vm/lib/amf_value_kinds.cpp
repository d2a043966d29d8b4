// The encoding's value kinds and the services it takes from the classes of other parts of the library.
#include "vm/lib/amf_value_kinds.h"

#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/date_object.h"
#include "vm/lib/dictionary_object.h"

namespace korvex {

namespace {

AmfVectorElementProc vectorElementProc = nullptr;

// The builtin type of the traits or of the nearest base that has one.
uint8_t builtinKindOf(Traits* t) {
  for (; t; t = t->base())
    if (t->builtinType() != kBuiltinObject && t->builtinType() != kBuiltinAny &&
        t->builtinType() != kBuiltinNone)
      return t->builtinType();
  return kBuiltinObject;
}

}  // namespace

bool amfIsFunction(Toplevel* toplevel, Atom value) {
  if (!isObject(value) || isNull(value)) return false;
  // A plain Object instance is none, without the type test.
  if (reinterpret_cast<ScriptObject*>(atomPointer(value))->vtable() == toplevel->objectVTable()) return false;
  ClassClosure* function = toplevel->functionClass();
  return function && function->isType(value);
}

AmfValueKind amfValueKind(Toplevel* toplevel, ScriptObject* object) {
  // A plain Object instance, the common case, without the type tests below.
  if (object->vtable() == toplevel->objectVTable()) return AmfValueKind::kObject;
  if (amfIsFunction(toplevel, object->toAtom())) return AmfValueKind::kFunction;
  switch (builtinKindOf(object->traits())) {
    case kBuiltinXML:
      return AmfValueKind::kXml;
    case kBuiltinDate:
      return AmfValueKind::kDate;
    case kBuiltinArray:
      return AmfValueKind::kArray;
    case kBuiltinVectorInt:
      return AmfValueKind::kIntVector;
    case kBuiltinVectorUint:
      return AmfValueKind::kUintVector;
    case kBuiltinVectorDouble:
      return AmfValueKind::kDoubleVector;
    case kBuiltinVectorObject:
    case kBuiltinVector:
      return AmfValueKind::kObjectVector;
    default:
      break;
  }
  if (dynamic_cast<ByteArrayObject*>(object)) return AmfValueKind::kByteArray;
  if (dynamic_cast<DictionaryObject*>(object)) return AmfValueKind::kDictionary;
  return AmfValueKind::kObject;
}

bool amfIsExternalizable(Toplevel* toplevel, Traits* traits) {
  ClassClosure* iface = toplevel->builtinClass(kAmfExternalizableClassIndex);
  VTable* ivt = iface ? iface->ivtable() : nullptr;
  return ivt && traits->subtypeof(ivt->traits());
}

double amfDateTime(ScriptObject* date) {
  auto* d = dynamic_cast<DateObject*>(date);
  return d ? d->time() : std::nan("");
}

ScriptObject* amfNewDate(Toplevel* toplevel, double time) {
  auto* cls = dynamic_cast<DateClass*>(toplevel->builtinClass(kAmfDateClassIndex));
  if (!cls) toplevel->throwTypeError(kConvertNullToObjectError);
  return cls->create(time);
}

void setAmfVectorElementProc(AmfVectorElementProc proc) {
  vectorElementProc = proc;
}

Traits* amfVectorElementTraits(ScriptObject* vector) {
  return vectorElementProc ? vectorElementProc(vector) : nullptr;
}

ScriptObject* amfConstructNoArguments(ClassClosure* cls) {
  Atom argv[1] = {cls->toAtom()};
  Atom result = cls->construct(0, argv);
  if (!isObject(result)) cls->toplevel()->throwTypeError(kConvertNullToObjectError);
  return reinterpret_cast<ScriptObject*>(atomPointer(result));
}

void amfCheckDepth(Toplevel* toplevel) {
  amfCheckDepthBelow(toplevel, toplevel->core()->stackLimit());
}

void amfStackOverflow(Toplevel* toplevel) {
  toplevel->core()->stackCheck(toplevel);
  toplevel->throwError(kStackOverflowError);
}

}  // namespace korvex
