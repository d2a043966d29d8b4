// The globalization natives' shared routines (globalization_natives.h).
#include "platform/services/globalization/natives/globalization_natives.h"

#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer::globalization_natives {

namespace {

constexpr int32_t kNullArgument = 2007;
constexpr int32_t kIllegalMethodBody = 1067;
constexpr int32_t kOutOfMemory = 1000;
constexpr int32_t kNameBuffer = 256;
constexpr int32_t kAvailableNameBuffer = 32;

}  // namespace

void throwIllegalOperation(korvex::ScriptObject* self, int32_t id, const char* argument) {
  korvex::Toplevel* top = self->toplevel();
  top->throwErrorOfClass(korvex::kIllegalOperationErrorClassIndex, korvex::kErrorClass, id,
                         argument ? self->core()->newStringUTF8Cstr(argument) : nullptr);
}

korvex::String* statusText(korvex::ScriptObject* self, LocaleStatus code) {
  return self->core()->internConstantString(globalization::statusString(code));
}

void requireNonNull(korvex::ScriptObject* self, const void* value, const char* name) {
  if (!value) self->toplevel()->throwTypeErrorWithName(kNullArgument, name);
}

void constructorFailed(korvex::ScriptObject* self) {
  self->toplevel()->throwTypeErrorWithName(kNullArgument, "Constructor Failed");
}

std::string utf8Of(korvex::String* s) {
  if (!s) return {};
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

korvex::String* stringOf(korvex::ScriptObject* self, const char* utf8) {
  return self->core()->newStringUTF8Cstr(utf8 ? utf8 : "");
}

LocaleId* parseName(korvex::String* name, LocaleStatus* status) {
  const std::string text = utf8Of(name);
  return globalization::createLocaleId(text.c_str(), status);
}

korvex::String* takeLocaleName(korvex::ScriptObject* self, LocaleId* copy) {
  if (!copy) return nullptr;
  char buffer[kNameBuffer] = {};
  LocaleStatus status = 0;
  globalization::getLocaleComponent(copy, globalization::kComponentName, buffer, kNameBuffer, &status);
  globalization::releaseLocaleId(copy);
  return stringOf(self, status > 0 ? "" : buffer);
}

korvex::String* stringOf16(korvex::ScriptObject* self, const std::u16string& text) {
  return self->core()->newStringUTF16(text.data(), int32_t(text.size()));
}

korvex::ObjectVectorObject* newStringVector(korvex::ScriptObject* self) {
  korvex::Toplevel* top = self->toplevel();
  return static_cast<korvex::ObjectVectorObject*>(
      korvex::VectorClass::getTypedVectorClass(top, top->stringClass())->newVector());
}

void pushString(korvex::ObjectVectorObject* vector, korvex::String* s) {
  korvex::Atom atom = s ? s->toAtom() : korvex::kNullObjectAtom;
  vector->push(&atom, 1);
}

korvex::ObjectVectorObject* availableLocaleNames(korvex::ScriptObject* self, const char* service,
                                                 const char* methodName) {
  LocaleStatus status = 0;
  globalization::LocaleEnumerator* e = globalization::openLocaleEnumerator(service, &status);
  if (!e || status > 0) {
    globalization::closeLocaleEnumerator(e);
    throwIllegalOperation(self, kIllegalMethodBody, methodName);
  }
  korvex::ObjectVectorObject* names = newStringVector(self);
  while (globalization::nextAvailableLocale(e, &status)) {
    LocaleId* current = globalization::currentAvailableLocale(e, &status);
    if (!current) {
      globalization::closeLocaleEnumerator(e);
      throwIllegalOperation(self, kIllegalMethodBody, methodName);
    }
    char buffer[kAvailableNameBuffer] = {};
    status = 0;
    globalization::getLocaleComponent(current, globalization::kComponentName, buffer, kAvailableNameBuffer,
                                      &status);
    globalization::releaseLocaleId(current);
    if (status == globalization::kBufferOverflowError || status == globalization::kMemoryAllocationError) {
      globalization::closeLocaleEnumerator(e);
      throwIllegalOperation(self, kOutOfMemory, nullptr);
    }
    if (status > 0) {
      globalization::closeLocaleEnumerator(e);
      throwIllegalOperation(self, kIllegalMethodBody, methodName);
    }
    pushString(names, stringOf(self, buffer));
  }
  globalization::closeLocaleEnumerator(e);
  return names;
}

}  // namespace coreplayer::globalization_natives
