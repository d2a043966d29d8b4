// The native halves of the globalization classes: each object owns one state of the locale library (released
// when the object goes) and the status code of its last operation, which `lastOperationStatus` answers.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/services/globalization/locale_services.h"
#include "platform/services/globalization/number_services.h"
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

// What both number formatters embed: the status of the last operation and the library's formatter state.
struct NumberFormatterHandle {
  globalization::LocaleStatus status = 0;
  globalization::NumberFormatterState* state = nullptr;  // null until the constructor succeeds
  ~NumberFormatterHandle() { globalization::closeNumberFormatter(state); }
};

class NumberFormatterObject final : public korvex::ScriptObject {
 public:
  NumberFormatterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}
  NumberFormatterHandle handle;
};

class CurrencyFormatterObject final : public korvex::ScriptObject {
 public:
  CurrencyFormatterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}
  NumberFormatterHandle handle;
};

class NumberParseResultObject final : public korvex::ScriptObject {
 public:
  NumberParseResultObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}
  double value = std::numeric_limits<double>::quiet_NaN();
  int32_t startIndex = std::numeric_limits<int32_t>::max();
  int32_t endIndex = std::numeric_limits<int32_t>::max();
};

class CurrencyParseResultObject final : public korvex::ScriptObject {
 public:
  CurrencyParseResultObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}
  double value = std::numeric_limits<double>::quiet_NaN();
  std::optional<std::u16string> currencyString;  // none until the constructor stores one
};

korvex::ScriptObject* createCollatorObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createStringToolsObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createLocaleIDObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createDateTimeFormatterObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createNumberFormatterObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createCurrencyFormatterObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createNumberParseResultObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createCurrencyParseResultObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
