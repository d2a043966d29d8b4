// The globalization natives' tests' world: the natives' shared world with the locale library's available
// list and current locale pinned (en, en_US, de_DE, de_AT, tr_TR, pt_BR, pt_PT, en_001; en_US current), a
// debugger attached so that error messages carry their arguments, and instances of the classes made by
// their instance procedures with the private constructors called directly (the script halves call them
// so).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/host/locale/locale_services.h"
#include "platform/services/globalization/natives/globalization_natives.h"
#include "platform/services/globalization/natives/globalization_objects.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/support/natives_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {

namespace gn = coreplayer::globalization_natives;
namespace natives = scripts_platform::natives;

class GlobalizationNatives : public NativesWorld {
 protected:
  void SetUp() override {
    globalization::releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(
        std::vector<std::string>{"en", "en_US", "de_DE", "de_AT", "tr_TR", "pt_BR", "pt_PT", "en_001"});
    host::locale::setCurrentLocaleIdentifier("en_US");
    NativesWorld::SetUp();
    debugger = std::make_unique<tarro::support::SilentDebugger>(core);
    core->setDebugger(debugger.get());  // with one attached, messages carry their arguments
  }
  void TearDown() override {
    core->setDebugger(nullptr);
    debugger.reset();
    NativesWorld::TearDown();
    globalization::releaseAvailableLocales();
    host::locale::setAvailableLocaleIdentifiers(std::nullopt);
    host::locale::setCurrentLocaleIdentifier(std::nullopt);
  }

  korvex::String* s(const char* utf8) { return core->newStringUTF8Cstr(utf8); }
  korvex::String* constant(const char* utf8) { return core->internConstantString(utf8); }
  std::string textOf(korvex::String* v) { return v ? text(v->toAtom()) : std::string("(null)"); }
  static std::u16string unitsOf(Atom a) {
    korvex::StringUtf16Buffer b(reinterpret_cast<korvex::String*>(korvex::atomPointer(a)));
    return std::u16string(b.c_str(), size_t(b.length()));
  }

  // A new instance of a platform class (its native type), kept in keep[slot].
  template <class T>
  T* instance(int32_t classIndex, korvex::ScriptObject* (*create)(korvex::ScriptObject*), size_t slot) {
    auto* o = static_cast<T*>(create(platformClass(classIndex)));
    keep[slot] = o;
    return o;
  }
  coreplayer::CollatorObject* collator(const char* name, const char* mode, size_t slot = 10) {
    auto* c = instance<coreplayer::CollatorObject>(scripts_platform_ids::kClass_Collator,
                                                   &coreplayer::createCollatorObjectInstance, slot);
    natives::Collator_private_ctor(c, s(name), constant(mode));
    return c;
  }
  coreplayer::StringToolsObject* tools(const char* name, size_t slot = 11) {
    auto* t = instance<coreplayer::StringToolsObject>(scripts_platform_ids::kClass_StringTools,
                                                      &coreplayer::createStringToolsObjectInstance, slot);
    natives::StringTools_private_ctor(t, s(name));
    return t;
  }
  coreplayer::LocaleIDObject* localeId(const char* name, size_t slot = 12) {
    auto* l = instance<coreplayer::LocaleIDObject>(scripts_platform_ids::kClass_LocaleID,
                                                   &coreplayer::createLocaleIDObjectInstance, slot);
    natives::LocaleID_private_ctor(l, s(name));
    return l;
  }
  coreplayer::DateTimeFormatterObject* dates(const char* name, const char* dateStyle, const char* timeStyle,
                                             size_t slot = 12) {
    auto* d = instance<coreplayer::DateTimeFormatterObject>(
        scripts_platform_ids::kClass_DateTimeFormatter, &coreplayer::createDateTimeFormatterObjectInstance,
        slot);
    natives::DateTimeFormatter_private_ctor(d, s(name), constant(dateStyle), constant(timeStyle));
    return d;
  }
  template <class T>
  T* numbers(const char* name, korvex::ScriptObject* (*create)(korvex::ScriptObject*), int32_t classIndex,
             size_t slot) {
    auto* f = instance<T>(classIndex, create, slot);
    if constexpr (std::is_same_v<T, coreplayer::NumberFormatterObject>)
      natives::NumberFormatter_private_ctor(f, s(name));
    else
      natives::CurrencyFormatter_private_ctor(f, s(name));
    return f;
  }
  coreplayer::NumberFormatterObject* decimal(const char* name, size_t slot = 12) {
    return numbers<coreplayer::NumberFormatterObject>(name, &coreplayer::createNumberFormatterObjectInstance,
                                                      scripts_platform_ids::kClass_NumberFormatter, slot);
  }
  coreplayer::CurrencyFormatterObject* currency(const char* name, size_t slot = 12) {
    return numbers<coreplayer::CurrencyFormatterObject>(name,
                                                        &coreplayer::createCurrencyFormatterObjectInstance,
                                                        scripts_platform_ids::kClass_CurrencyFormatter, slot);
  }
  std::string status(korvex::ScriptObject* o) { return text(get(o->toAtom(), "lastOperationStatus")); }
  // The message of the last thrown error.
  std::string message() { return text(get(thrown, "message")); }
  static std::string nullMessage(const char* name) {
    return std::string("Error #2007: Parameter ") + name + " must be non-null.";
  }
  std::unique_ptr<tarro::support::SilentDebugger> debugger;

  korvex::ObjectVectorObject* vectorOf(korvex::ScriptObject* anyObject, std::vector<const char*> items,
                                       size_t slot) {
    korvex::ObjectVectorObject* v = gn::newStringVector(anyObject);
    keep[slot] = v;
    for (const char* item : items) gn::pushString(v, item ? s(item) : nullptr);
    return v;
  }
  // What the library's enumerator lists for a service, in its order.
  static std::vector<std::string> enumerated(const char* service) {
    std::vector<std::string> names;
    globalization::LocaleStatus st = 0;
    globalization::LocaleEnumerator* e = globalization::openLocaleEnumerator(service, &st);
    while (globalization::nextAvailableLocale(e, &st)) {
      globalization::LocaleId* id = globalization::currentAvailableLocale(e, &st);
      names.push_back(id->name);
      globalization::releaseLocaleId(id);
    }
    globalization::closeLocaleEnumerator(e);
    return names;
  }
  std::vector<std::string> strings(Atom vector) {
    auto* v = static_cast<korvex::ObjectVectorObject*>(object(vector));
    std::vector<std::string> out;
    for (uint32_t i = 0; i < v->length(); i++) out.push_back(text(v->getUintProperty(i)));
    return out;
  }
};

}  // namespace natives_testing
