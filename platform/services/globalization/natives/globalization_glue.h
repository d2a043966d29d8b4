// The class glue of the globalization natives, as the platform library's generated tables see it: the
// instance procedures are weak, so an executable without these natives still links and makes plain objects
// (whose members are then the generated fallbacks).
#pragma once

#include "platform/services/globalization/natives/globalization_objects.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {
[[gnu::weak]] korvex::ScriptObject* createCollatorObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createStringToolsObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createLocaleIDObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createDateTimeFormatterObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createNumberFormatterObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createCurrencyFormatterObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createNumberParseResultObjectInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createCurrencyParseResultObjectInstance(
    korvex::ScriptObject* classObject);
}  // namespace coreplayer

namespace korvex {

#define GLOBALIZATION_INSTANCE(Type)                                                                \
  template <>                                                                                       \
  inline ScriptObject* createNativeInstance<coreplayer::Type##Object>(ScriptObject * classObject) { \
    CreateInstanceProc real = &coreplayer::create##Type##ObjectInstance;                            \
    return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);              \
  }
GLOBALIZATION_INSTANCE(Collator)
GLOBALIZATION_INSTANCE(StringTools)
GLOBALIZATION_INSTANCE(LocaleID)
GLOBALIZATION_INSTANCE(DateTimeFormatter)
GLOBALIZATION_INSTANCE(NumberFormatter)
GLOBALIZATION_INSTANCE(CurrencyFormatter)
GLOBALIZATION_INSTANCE(NumberParseResult)
GLOBALIZATION_INSTANCE(CurrencyParseResult)
#undef GLOBALIZATION_INSTANCE

}  // namespace korvex
