// The native halves of the globalization classes: each object owns one state of the locale library (released
// when the object goes) and the status code of its last operation, which `lastOperationStatus` answers.
#pragma once

#include <cstdint>

#include "platform/services/globalization/locale_services.h"
#include "platform/services/globalization/text_services.h"
#include "vm/core/script_object.h"

namespace coreplayer {

class CollatorObject final : public korvex::ScriptObject {
 public:
  CollatorObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
  ~CollatorObject() override;
  globalization::CollatorState* state = nullptr;  // null until the constructor succeeds
  globalization::LocaleStatus status = 0;
};

class StringToolsObject final : public korvex::ScriptObject {
 public:
  StringToolsObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}
  ~StringToolsObject() override;
  globalization::LocaleStatus status = 0;
  globalization::CaseConverterState* state = nullptr;
};

class LocaleIDObject final : public korvex::ScriptObject {
 public:
  LocaleIDObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
  ~LocaleIDObject() override;
  globalization::LocaleId* id = nullptr;
  globalization::LocaleStatus status = 0;
};

class DateTimeFormatterObject final : public korvex::ScriptObject {
 public:
  DateTimeFormatterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}
  ~DateTimeFormatterObject() override;
  globalization::LocaleStatus status = 0;
  globalization::DateFormatterState* state = nullptr;
};

korvex::ScriptObject* createCollatorObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createStringToolsObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createLocaleIDObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createDateTimeFormatterObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
