// The toplevel's error throws and its call of a named property through the receiver's bindings.
#include "vm/core/toplevel.h"

#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace korvex {

Toplevel* Toplevel::create(AvmCore* core) {
  void* mem = core->gc()->alloc(
      sizeof(Toplevel), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) Toplevel(core);
}

void Toplevel::throwError(int32_t errorClass, int32_t id, String* a1, String* a2, String* a3) {
  core_->throwErrorOfClass(errorClass, id, a1, a2, a3);
}

void Toplevel::throwTypeError(int32_t id, String* a1, String* a2, String* a3) {
  throwError(kTypeErrorClass, id, a1, a2, a3);
}

void Toplevel::throwReferenceError(int32_t id, String* a1, String* a2, String* a3) {
  throwError(kReferenceErrorClass, id, a1, a2, a3);
}

void Toplevel::throwArgumentError(int32_t id, String* a1, String* a2, String* a3) {
  throwError(kArgumentErrorClass, id, a1, a2, a3);
}

void Toplevel::throwVerifyError(int32_t id, String* a1, String* a2, String* a3) {
  throwError(kVerifyErrorClass, id, a1, a2, a3);
}

Atom Toplevel::callProperty(Atom receiver, const Multiname& name, int32_t argc, Atom* argv) {
  auto nameText = [&] {
    std::string text;
    name.printForMessage(text);
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
  };
  if (!isObject(receiver) || isNull(receiver)) throwTypeError(kCallOfNonFunctionError, nameText());
  auto* object = reinterpret_cast<ScriptObject*>(atomPointer(receiver));
  VTable* vt = object->vtable();
  Binding b = vt->traits()->findBinding(name.name(), name.namespaceAt(0));
  // A dispatch id without an environment (nothing bound there) cannot be called.
  auto env = [&](uint32_t id) {
    MethodEnv* e = id < vt->methodCount() ? vt->method(id) : nullptr;
    if (!e) throwTypeError(kCallOfNonFunctionError, nameText());
    return e;
  };
  Atom f;
  switch (b == kBindingAmbiguous ? kBindNone : bindingKind(b)) {
    case kBindMethod:
      argv[0] = receiver;
      return env(bindingId(b))->coerceEnter(argc, argv);
    case kBindGet:
    case kBindGetSet: {
      Atom self[1] = {receiver};
      f = env(bindingId(b))->coerceEnter(0, self);
      break;
    }
    case kBindVar:
    case kBindConst:
      f = object->getSlotAtom(bindingId(b));
      break;
    default:
      f = object->getMultinameProperty(&name);
      break;
  }
  if (!isObject(f) || isNull(f)) throwTypeError(kCallOfNonFunctionError, nameText());
  argv[0] = receiver;
  return reinterpret_cast<ScriptObject*>(atomPointer(f))->call(argc, argv);
}

bool Toplevel::gcTrace(QZgc::GC* gc, size_t) {
  objectVTable_.trace(gc);
  return false;
}

}  // namespace korvex
