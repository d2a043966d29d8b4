// The natives of Collator and StringTools: comparison and casing over the library's collator and case
// converter, each on the locale the "collation" service matched for the requested name.
#include "natives/instance_glue.h"
#include "platform/services/globalization/natives/globalization_natives.h"
#include "platform/services/globalization/natives/globalization_objects.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

#include <vector>

namespace coreplayer {

CollatorObject::~CollatorObject() {
  globalization::closeCollator(state);
}

StringToolsObject::~StringToolsObject() {
  globalization::closeCaseConverter(state);
}

korvex::ScriptObject* createCollatorObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<CollatorObject>(classObject);
}

korvex::ScriptObject* createStringToolsObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<StringToolsObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

namespace g = globalization;
namespace gn = coreplayer::globalization_natives;
using coreplayer::CollatorClass;
using coreplayer::CollatorObject;
using coreplayer::StringToolsClass;
using coreplayer::StringToolsObject;

namespace {

constexpr int32_t kInvalidArgument = 1508;

bool option(CollatorObject* self, int32_t bit) {
  g::LocaleStatus status = 0;
  return g::getCollatorOption(self->state, bit, &status);
}

void setOption(CollatorObject* self, int32_t bit, bool on) {
  g::setCollatorOption(self->state, bit, on, &self->status);
}

// The collator's comparison of two non-null strings.
int32_t compareBoth(CollatorObject* self, korvex::String* string1, korvex::String* string2, bool equality) {
  gn::requireNonNull(self, string1, "string1");
  gn::requireNonNull(self, string2, "string2");
  korvex::StringUtf16Buffer a(string1);
  korvex::StringUtf16Buffer b(string2);
  if (equality)
    return g::stringsEqual(self->state, a.c_str(), a.length(), b.c_str(), b.length(), &self->status) ? 0 : 1;
  return g::compareStrings(self->state, a.c_str(), a.length(), b.c_str(), b.length(), &self->status);
}

korvex::String* convertCase(StringToolsObject* self, korvex::String* s, bool upper) {
  gn::requireNonNull(self, s, "s");
  auto convert = upper ? &g::convertToUpper : &g::convertToLower;
  korvex::StringUtf16Buffer in(s);
  g::LocaleStatus status = 0;
  const int32_t size = convert(self->state, nullptr, 0, in.c_str(), in.length(), &status);
  if (status > 0 || size <= 0) {
    self->status = status;
    return self->core()->newStringUTF8Cstr("");
  }
  std::vector<char16_t> out(size_t(size), 0);
  const int32_t written = convert(self->state, out.data(), size, in.c_str(), in.length(), &self->status);
  if (self->status > 0 || written <= 0) return self->core()->newStringUTF8Cstr("");
  // The count includes the terminator.
  return self->core()->newStringUTF16(out.data(), written - 1);
}

}  // namespace

korvex::ObjectVectorObject* Collator_static_getAvailableLocaleIDNames(CollatorClass* self) {
  return gn::availableLocaleNames(self, "collation", "Collator.getAvailableLocaleIDNames");
}

void Collator_private_ctor(CollatorObject* self, korvex::String* requestedLocaleIDName,
                           korvex::String* initialMode) {
  gn::requireNonNull(self, requestedLocaleIDName, "requestedLocaleIDName");
  gn::requireNonNull(self, initialMode, "initialMode");
  g::LocaleId* requested = gn::parseName(requestedLocaleIDName, &self->status);
  g::CollatorState* state = g::openCollator(requested, &self->status);
  g::releaseLocaleId(requested);
  if (!state) gn::constructorFailed(self);
  korvex::AvmCore* core = self->core();
  int32_t mode = -1;
  if (initialMode == core->internConstantString("sorting"))
    mode = 0;
  else if (initialMode == core->internConstantString("matching"))
    mode = 1;
  if (mode < 0) {
    g::closeCollator(state);
    self->toplevel()->throwArgumentErrorName(kInvalidArgument, "initialMode");
  }
  g::closeCollator(self->state);
  self->state = state;
  g::LocaleStatus modeStatus = 0;
  g::setCollatorMode(state, mode, &modeStatus);
  g::raiseStatus(&self->status, modeStatus);
}

#define COLLATOR_OPTION(name, bit)                             \
  bool Collator_get_##name(CollatorObject* self) {             \
    return option(self, g::bit);                               \
  }                                                            \
  void Collator_set_##name(CollatorObject* self, bool value) { \
    setOption(self, g::bit, value);                            \
  }
COLLATOR_OPTION(ignoreCase, kIgnoreCase)
COLLATOR_OPTION(ignoreSymbols, kIgnoreSymbols)
COLLATOR_OPTION(ignoreKanaType, kIgnoreKanaType)
COLLATOR_OPTION(ignoreDiacritics, kIgnoreDiacritics)
COLLATOR_OPTION(ignoreCharacterWidth, kIgnoreCharacterWidth)
COLLATOR_OPTION(numericComparison, kNumericComparison)
#undef COLLATOR_OPTION

int32_t Collator_compare(CollatorObject* self, korvex::String* string1, korvex::String* string2) {
  const int32_t order = compareBoth(self, string1, string2, false);
  return order == 0 ? 0 : order == 1 ? 1 : -1;
}

bool Collator_equals(CollatorObject* self, korvex::String* string1, korvex::String* string2) {
  return compareBoth(self, string1, string2, true) == 0;
}

korvex::String* Collator_get_lastOperationStatus(CollatorObject* self) {
  return gn::statusText(self, self->status);
}

korvex::String* Collator_get_actualLocaleIDName(CollatorObject* self) {
  g::LocaleStatus status = 0;
  return gn::takeLocaleName(self, self->state ? g::copyCollatorLocale(self->state, 1, &status) : nullptr);
}

korvex::String* Collator_get_requestedLocaleIDName(CollatorObject* self) {
  g::LocaleStatus status = 0;
  return gn::takeLocaleName(self, self->state ? g::copyCollatorLocale(self->state, 2, &status) : nullptr);
}

korvex::ObjectVectorObject* StringTools_static_getAvailableLocaleIDNames(StringToolsClass* self) {
  return gn::availableLocaleNames(self, "collation", "StringTools.getAvailableLocaleIDNames");
}

void StringTools_private_ctor(StringToolsObject* self, korvex::String* requestedLocaleIDName) {
  gn::requireNonNull(self, requestedLocaleIDName, "requestedLocaleIDName");
  g::LocaleId* requested = gn::parseName(requestedLocaleIDName, &self->status);
  g::CaseConverterState* state = g::openCaseConverter(requested, &self->status);
  g::releaseLocaleId(requested);
  if (!state) gn::constructorFailed(self);
  g::closeCaseConverter(self->state);
  self->state = state;
}

korvex::String* StringTools_get_lastOperationStatus(StringToolsObject* self) {
  return gn::statusText(self, self->status);
}

korvex::String* StringTools_get_requestedLocaleIDName(StringToolsObject* self) {
  g::LocaleStatus status = 0;
  return gn::takeLocaleName(self,
                            self->state ? g::copyServiceLocale(&self->state->pair, 2, &status) : nullptr);
}

korvex::String* StringTools_get_actualLocaleIDName(StringToolsObject* self) {
  g::LocaleStatus status = 0;
  return gn::takeLocaleName(self,
                            self->state ? g::copyServiceLocale(&self->state->pair, 1, &status) : nullptr);
}

korvex::String* StringTools_toUpperCase(StringToolsObject* self, korvex::String* s) {
  return convertCase(self, s, true);
}

korvex::String* StringTools_toLowerCase(StringToolsObject* self, korvex::String* s) {
  return convertCase(self, s, false);
}

}  // namespace scripts_platform::natives
