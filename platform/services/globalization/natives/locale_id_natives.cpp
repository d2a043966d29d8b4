// The natives of LocaleID: a parsed identifier's components, keywords and direction, and the order of
// preferred locales.
#include <cstring>
#include <string>
#include <vector>

#include "natives/instance_glue.h"
#include "platform/services/globalization/natives/globalization_natives.h"
#include "platform/services/globalization/natives/globalization_objects.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_object.h"

namespace coreplayer {

LocaleIDObject::~LocaleIDObject() {
  globalization::releaseLocaleId(id);
}

korvex::ScriptObject* createLocaleIDObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<LocaleIDObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

namespace g = globalization;
namespace gn = coreplayer::globalization_natives;
using coreplayer::LocaleIDClass;
using coreplayer::LocaleIDObject;

namespace {

constexpr int32_t kComponentBuffer = 256;

using Getter = int32_t (*)(const g::LocaleId*, char*, int32_t, g::LocaleStatus*);

korvex::String* componentOf(LocaleIDObject* self, Getter getter) {
  char buffer[kComponentBuffer] = {};
  getter(self->id, buffer, kComponentBuffer, &self->status);
  return gn::stringOf(self, self->status > 0 ? "" : buffer);
}

template <int32_t component>
int32_t plainComponent(const g::LocaleId* id, char* buffer, int32_t capacity, g::LocaleStatus* status) {
  return g::getLocaleComponent(id, component, buffer, capacity, status);
}

// The UTF-8 copies of a vector's strings, up to its first null element, and their null-terminated array.
struct NameList {
  std::vector<std::string> names;
  std::vector<const char*> pointers;
};

void copyNames(korvex::ObjectVectorObject* vector, NameList* list) {
  const uint32_t length = vector->length();
  for (uint32_t i = 0; i < length; i++) {
    const korvex::Atom a = vector->getUintProperty(i);
    if (!korvex::isString(a)) break;
    list->names.push_back(gn::utf8Of(reinterpret_cast<korvex::String*>(korvex::atomPointer(a))));
  }
  for (const std::string& n : list->names) list->pointers.push_back(n.c_str());
  list->pointers.push_back(nullptr);
}

}  // namespace

void LocaleID_private_ctor(LocaleIDObject* self, korvex::String* name) {
  gn::requireNonNull(self, name, "name");
  g::releaseLocaleId(self->id);
  self->id = gn::parseName(name, &self->status);
}

korvex::String* LocaleID_getLanguage(LocaleIDObject* self) {
  return componentOf(self, &plainComponent<g::kComponentLanguage>);
}

korvex::String* LocaleID_getVariant(LocaleIDObject* self) {
  return componentOf(self, &plainComponent<g::kComponentVariant>);
}

korvex::String* LocaleID_get_name(LocaleIDObject* self) {
  return componentOf(self, &plainComponent<g::kComponentName>);
}

korvex::String* LocaleID_getScript(LocaleIDObject* self) {
  return componentOf(self, &g::getScript);
}

korvex::String* LocaleID_getRegion(LocaleIDObject* self) {
  return componentOf(self, &g::getRegion);
}

korvex::Atom LocaleID_getKeysAndValues(LocaleIDObject* self) {
  korvex::Toplevel* top = self->toplevel();
  korvex::AvmCore* core = self->core();
  korvex::ScriptObject* out =
      korvex::ScriptObject::create(top->objectVTable(), top->objectClass()->prototypePtr());
  const int32_t count = g::countKeywords(self->id, &self->status);
  for (int32_t i = 0; i < count; i++) {
    char key[kComponentBuffer] = {};
    char value[kComponentBuffer] = {};
    g::getKeywordName(self->id, i, key, kComponentBuffer, &self->status);
    if (self->status > 0) continue;
    g::getKeywordValue(self->id, key, value, kComponentBuffer, &self->status);
    if (self->status > 0) continue;
    korvex::String* interned =
        core->internStringUTF8(reinterpret_cast<const uint8_t*>(key), int32_t(std::strlen(key)));
    top->setPublicProperty(out, interned, gn::stringOf(self, value)->toAtom());
  }
  return out->toAtom();
}

korvex::String* LocaleID_get_lastOperationStatus(LocaleIDObject* self) {
  return gn::statusText(self, self->status);
}

bool LocaleID_isRightToLeft(LocaleIDObject* self) {
  g::LocaleStatus status = 0;
  const bool rtl = g::getCharacterDirection(self->id, &status) == 2;
  self->status = 0;
  return rtl;
}

korvex::ObjectVectorObject* LocaleID_static_determinePreferredLocales(LocaleIDClass* self,
                                                                      korvex::ObjectVectorObject* want,
                                                                      korvex::ObjectVectorObject* have,
                                                                      korvex::String* keyword) {
  gn::requireNonNull(self, want, "want");
  gn::requireNonNull(self, have, "have");
  gn::requireNonNull(self, keyword, "keyword");
  const std::string key = gn::utf8Of(keyword);
  NameList wants, haves;
  copyNames(want, &wants);
  copyNames(have, &haves);
  g::LocaleStatus status = 0;
  const int32_t n =
      g::orderPreferredLocales(wants.pointers.data(), haves.pointers.data(), key.c_str(), &status);
  korvex::ObjectVectorObject* out = gn::newStringVector(self);
  for (int32_t i = 0; i < n && i + 1 < int32_t(haves.pointers.size()); i++)
    gn::pushString(out, gn::stringOf(self, haves.pointers[size_t(i)]));
  return out;
}

}  // namespace scripts_platform::natives
