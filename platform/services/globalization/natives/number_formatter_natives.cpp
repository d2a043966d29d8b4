// The natives of NumberFormatter, CurrencyFormatter and the two parse results. Both formatters are thin
// natives over one handle (the status and the library's formatter state): each property passes an integer
// or text setting index to one of a few handle operations.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "natives/instance_glue.h"
#include "platform/services/globalization/natives/globalization_natives.h"
#include "platform/services/globalization/natives/globalization_objects.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

korvex::ScriptObject* createNumberFormatterObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<NumberFormatterObject>(classObject);
}

korvex::ScriptObject* createCurrencyFormatterObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<CurrencyFormatterObject>(classObject);
}

korvex::ScriptObject* createNumberParseResultObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<NumberParseResultObject>(classObject);
}

korvex::ScriptObject* createCurrencyParseResultObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<CurrencyParseResultObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

namespace g = globalization;
namespace gn = coreplayer::globalization_natives;
using coreplayer::CurrencyFormatterObject;
using coreplayer::CurrencyParseResultObject;
using coreplayer::NumberFormatterHandle;
using coreplayer::NumberFormatterObject;
using coreplayer::NumberParseResultObject;

namespace {

constexpr int32_t kIllegalMethodBody = 1067;
constexpr int32_t kOutOfMemory = 1000;
constexpr int32_t kSettingBuffer = 32;
constexpr int32_t kFormatBuffer = 1024;
constexpr int32_t kNoIndex = std::numeric_limits<int32_t>::max();
constexpr int32_t kGroupingPattern = -1;  // the text "index" of the grouping pattern
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void openHandle(korvex::ScriptObject* self, NumberFormatterHandle& h, korvex::String* requestedLocaleIDName,
                int32_t kind) {
  gn::requireNonNull(self, requestedLocaleIDName, "requestedLocaleIDName");
  g::LocaleId* requested = gn::parseName(requestedLocaleIDName, &h.status);
  g::NumberFormatterState* state = g::openNumberFormatter(kind, requested, &h.status);
  g::releaseLocaleId(requested);
  if (!state) gn::constructorFailed(self);
  g::closeNumberFormatter(h.state);
  h.state = state;
}

int32_t getIntSetting(NumberFormatterHandle& h, int32_t index) {
  g::LocaleStatus status = 0;
  return g::getNumberAttribute(h.state, index, &status);
}

void setIntSetting(NumberFormatterHandle& h, int32_t index, int32_t value) {
  g::setNumberAttribute(h.state, index, value, &h.status);
}

int32_t readText(const NumberFormatterHandle& h, int32_t index, char16_t* buffer, int32_t capacity,
                 g::LocaleStatus* status) {
  return index == kGroupingPattern ? g::getGroupingPattern(h.state, buffer, capacity, status)
                                   : g::getNumberText(h.state, index, buffer, capacity, status);
}

// A text setting: the handle's status stays, unless a too-long text cannot even be sized.
std::u16string textSetting(korvex::ScriptObject* self, NumberFormatterHandle& h, int32_t index) {
  char16_t small[kSettingBuffer] = {};
  g::LocaleStatus status = 0;
  const int32_t n = readText(h, index, small, kSettingBuffer, &status);
  if (status != g::kBufferOverflowError)
    return status > 0 || n <= 0 ? std::u16string() : std::u16string(small);
  const int32_t size = readText(h, index, nullptr, 0, &status);
  if (status > 0 || size <= 0) {
    h.status = status > 0 ? status : g::kBufferOverflowError;
    gn::throwIllegalOperation(self, kIllegalMethodBody, "getTextAttributeOrSymbol");
  }
  std::vector<char16_t> buffer(size_t(size), 0);
  const int32_t written = readText(h, index, buffer.data(), size, &status);
  return status > 0 || written <= 0 ? std::u16string() : std::u16string(buffer.data(), size_t(written - 1));
}

korvex::String* getTextSetting(korvex::ScriptObject* self, NumberFormatterHandle& h, int32_t index) {
  return gn::stringOf16(self, textSetting(self, h, index));
}

void setTextSetting(korvex::ScriptObject* self, NumberFormatterHandle& h, int32_t index,
                    korvex::String* value) {
  gn::requireNonNull(self, value, "value");
  korvex::StringUtf16Buffer units(value);
  if (index == kGroupingPattern)
    g::setGroupingPattern(h.state, units.c_str(), units.length(), &h.status);
  else
    g::setNumberText(h.state, index, units.c_str(), units.length(), &h.status);
}

// A formatted text into the first buffer, or one of the size the library asks for. A size beyond what a
// script string holds cannot be allocated: MemoryError 1000 for integers, IllegalOperationError 1067 for
// doubles.
constexpr int32_t kLargestText = 1 << 28;

template <class Format>
korvex::String* formatted(korvex::ScriptObject* self, NumberFormatterHandle& h, bool integer,
                          Format&& format) {
  const std::u16string text =
      gn::fillText(kFormatBuffer, &h.status, [&](char16_t* b, int32_t c, g::LocaleStatus* st) {
        if (c > kLargestText && integer) self->toplevel()->throwMemoryError(kOutOfMemory);
        if (c > kLargestText)
          gn::throwIllegalOperation(self, kIllegalMethodBody, "NumberFormatterWorker:formatNumber");
        return format(b, c, st);
      });
  return gn::stringOf16(self, text);
}

korvex::String* formatNumberValue(korvex::ScriptObject* self, NumberFormatterHandle& h, double value,
                                  int32_t currencyMode) {
  if (std::isnan(value)) return self->core()->internConstantString("NaN");
  return formatted(self, h, false, [&](char16_t* b, int32_t c, g::LocaleStatus* st) {
    return g::formatDouble(h.state, value, currencyMode, b, c, st);
  });
}

korvex::String* requestedName(korvex::ScriptObject* self, NumberFormatterHandle& h, int32_t which) {
  g::LocaleStatus status = 0;
  return gn::takeLocaleName(self, h.state ? g::copyNumberFormatterLocale(h.state, which, &status) : nullptr);
}

// A new result object of a platform class made by its instance procedure (null when the class is missing).
template <class T>
T* newResult(korvex::ScriptObject* self, int32_t classIndex,
             korvex::ScriptObject* (*create)(korvex::ScriptObject*)) {
  auto* top = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = top->platformClass(classIndex);
  return cls ? static_cast<T*>(create(cls)) : nullptr;
}

NumberParseResultObject* numberResult(korvex::ScriptObject* self, NumberFormatterHandle& h, double value,
                                      int32_t start, int32_t end) {
  auto* r = newResult<NumberParseResultObject>(self, scripts_platform_ids::kClass_NumberParseResult,
                                               &coreplayer::createNumberParseResultObjectInstance);
  if (!r) {
    h.status = g::kParseError;
    return nullptr;
  }
  r->value = value;
  r->startIndex = start;
  r->endIndex = end;
  return r;
}

bool failed(g::LocaleStatus code) {
  return code != 0 && code != g::kUsingFallbackWarning && code != g::kUsingDefaultWarning;
}

}  // namespace

// ---- the two formatters' shared members

#define FORMATTER_INT(Class, name, type, index)              \
  type Class##_get_##name(Class##Object* self) {             \
    return type(getIntSetting(self->handle, g::index));      \
  }                                                          \
  void Class##_set_##name(Class##Object* self, type value) { \
    setIntSetting(self->handle, g::index, int32_t(value));   \
  }
#define FORMATTER_BOOL(Class, name, index)                   \
  bool Class##_get_##name(Class##Object* self) {             \
    return getIntSetting(self->handle, g::index) != 0;       \
  }                                                          \
  void Class##_set_##name(Class##Object* self, bool value) { \
    setIntSetting(self->handle, g::index, value ? 1 : 0);    \
  }
#define FORMATTER_TEXT(Class, name, index)                              \
  korvex::String* Class##_get_##name(Class##Object* self) {             \
    return getTextSetting(self, self->handle, index);                   \
  }                                                                     \
  void Class##_set_##name(Class##Object* self, korvex::String* value) { \
    setTextSetting(self, self->handle, index, value);                   \
  }
#define FORMATTER_COMMON(Class, kind, service)                                                       \
  korvex::ObjectVectorObject* Class##_static_getAvailableLocaleIDNames(korvex::ClassClosure* self) { \
    return gn::availableLocaleNames(self, "numberformat", service);                                  \
  }                                                                                                  \
  void Class##_private_ctor(Class##Object* self, korvex::String* requestedLocaleIDName) {            \
    openHandle(self, self->handle, requestedLocaleIDName, g::kind);                                  \
  }                                                                                                  \
  korvex::String* Class##_get_lastOperationStatus(Class##Object* self) {                             \
    return gn::statusText(self, self->handle.status);                                                \
  }                                                                                                  \
  korvex::String* Class##_get_requestedLocaleIDName(Class##Object* self) {                           \
    return requestedName(self, self->handle, 2);                                                     \
  }                                                                                                  \
  korvex::String* Class##_get_actualLocaleIDName(Class##Object* self) {                              \
    return requestedName(self, self->handle, 1);                                                     \
  }                                                                                                  \
  FORMATTER_INT(Class, fractionalDigits, int32_t, kFractionalDigits)                                 \
  FORMATTER_BOOL(Class, useGrouping, kUseGrouping)                                                   \
  FORMATTER_INT(Class, digitsType, uint32_t, kDigitsType)                                            \
  FORMATTER_BOOL(Class, leadingZero, kLeadingZero)                                                   \
  FORMATTER_BOOL(Class, trailingZeros, kTrailingZeros)                                               \
  FORMATTER_TEXT(Class, negativeSymbol, g::kNegativeSymbol)                                          \
  FORMATTER_TEXT(Class, groupingPattern, kGroupingPattern)

// The method names carry a leading space, as the platform has always reported them.
FORMATTER_COMMON(NumberFormatter, kDecimalKind, " NumberFormatter.getAvailableLocaleIDNames")
FORMATTER_COMMON(CurrencyFormatter, kCurrencyKind, " CurrencyFormatter.getAvailableLocaleIDNames")
FORMATTER_INT(NumberFormatter, negativeNumberFormat, uint32_t, kNegativeNumberFormat)
FORMATTER_TEXT(NumberFormatter, decimalSeparator, g::kDecimalSeparator)
FORMATTER_TEXT(NumberFormatter, groupingSeparator, g::kGroupingSeparator)
FORMATTER_INT(CurrencyFormatter, negativeCurrencyFormat, uint32_t, kNegativeCurrencyFormat)
FORMATTER_INT(CurrencyFormatter, positiveCurrencyFormat, uint32_t, kPositiveCurrencyFormat)
FORMATTER_TEXT(CurrencyFormatter, decimalSeparator, g::kCurrencyDecimalSeparator)
FORMATTER_TEXT(CurrencyFormatter, groupingSeparator, g::kCurrencyGroupingSeparator)

#undef FORMATTER_COMMON
#undef FORMATTER_TEXT
#undef FORMATTER_BOOL
#undef FORMATTER_INT

// ---- NumberFormatter

korvex::String* NumberFormatter_formatInt(NumberFormatterObject* self, int32_t value) {
  return formatted(self, self->handle, true, [&](char16_t* b, int32_t c, g::LocaleStatus* st) {
    return g::formatInteger(self->handle.state, value, b, c, st);
  });
}

korvex::String* NumberFormatter_formatUint(NumberFormatterObject* self, uint32_t value) {
  return formatted(self, self->handle, true, [&](char16_t* b, int32_t c, g::LocaleStatus* st) {
    return g::formatInteger(self->handle.state, int64_t(value), b, c, st);
  });
}

korvex::String* NumberFormatter_formatNumber(NumberFormatterObject* self, double value) {
  return formatNumberValue(self, self->handle, value, 0);
}

NumberParseResultObject* NumberFormatter_parse(NumberFormatterObject* self, korvex::String* parseString) {
  gn::requireNonNull(self, parseString, "parseString");
  korvex::StringUtf16Buffer units(parseString);
  int32_t start = 0, end = units.length();
  g::LocaleStatus status = 0;
  const double value =
      g::parseNumberText(self->handle.state, units.c_str(), &start, &end, g::kParseFirst, &status);
  self->handle.status = status;
  if (failed(status)) return numberResult(self, self->handle, kNaN, kNoIndex, kNoIndex);
  return numberResult(self, self->handle, value, start, end);
}

double NumberFormatter_parseNumber(NumberFormatterObject* self, korvex::String* parseString) {
  gn::requireNonNull(self, parseString, "parseString");
  korvex::StringUtf16Buffer units(parseString);
  int32_t start = 0, end = units.length();
  const double value = g::parseNumberText(self->handle.state, units.c_str(), &start, &end, g::kParseWhole,
                                          &self->handle.status);
  if (failed(self->handle.status)) return kNaN;
  if (start != 0 || end != units.length()) {
    self->handle.status = g::kParseError;
    return kNaN;
  }
  return value;
}

// ---- CurrencyFormatter

korvex::String* CurrencyFormatter_get_currencyISOCode(CurrencyFormatterObject* self) {
  return getTextSetting(self, self->handle, g::kCurrencyIsoCode);
}

korvex::String* CurrencyFormatter_get_currencySymbol(CurrencyFormatterObject* self) {
  return getTextSetting(self, self->handle, g::kCurrencySymbol);
}

void CurrencyFormatter_setCurrency(CurrencyFormatterObject* self, korvex::String* currencyISOCode,
                                   korvex::String* currencySymbol) {
  gn::requireNonNull(self, currencyISOCode, "currencyISOCode");
  gn::requireNonNull(self, currencySymbol, "currencySymbol");
  setTextSetting(self, self->handle, g::kCurrencyIsoCode, currencyISOCode);
  if (self->handle.status == 0) setTextSetting(self, self->handle, g::kCurrencySymbol, currencySymbol);
}

korvex::String* CurrencyFormatter_private_formatImplementation(CurrencyFormatterObject* self, double value,
                                                               bool withCurrencySymbol) {
  return formatNumberValue(self, self->handle, value, withCurrencySymbol ? 0 : 1);
}

bool CurrencyFormatter_formattingWithCurrencySymbolIsSafe(CurrencyFormatterObject* self,
                                                          korvex::String* requestedISOCode) {
  gn::requireNonNull(self, requestedISOCode, "requestedISOCode");
  const std::u16string code = textSetting(self, self->handle, g::kCurrencyIsoCode);
  self->handle.status = 0;
  if (code.empty()) return false;
  korvex::StringUtf16Buffer requested(requestedISOCode);
  return code == std::u16string(requested.c_str(), size_t(requested.length()));
}

CurrencyParseResultObject* CurrencyFormatter_parse(CurrencyFormatterObject* self,
                                                   korvex::String* inputString) {
  gn::requireNonNull(self, inputString, "value");
  korvex::StringUtf16Buffer units(inputString);
  std::vector<char16_t> currency(size_t(units.length()) + 1, 0);
  g::LocaleStatus status = 0;
  const double value = g::parseCurrency(self->handle.state, units.c_str(), units.length(), currency.data(),
                                        int32_t(currency.size()), &status);
  self->handle.status = status;
  auto* r = newResult<CurrencyParseResultObject>(self, scripts_platform_ids::kClass_CurrencyParseResult,
                                                 &coreplayer::createCurrencyParseResultObjectInstance);
  if (!r) {
    self->handle.status = g::kParseError;
    return nullptr;
  }
  r->value = failed(status) ? kNaN : value;
  r->currencyString = failed(status) ? std::u16string() : std::u16string(currency.data());
  return r;
}

// ---- the parse results

void NumberParseResult_private_ctor(NumberParseResultObject* self, double value, int32_t startIndex,
                                    int32_t endIndex) {
  self->value = value;
  self->startIndex = startIndex;
  self->endIndex = endIndex;
}

double NumberParseResult_get_value(NumberParseResultObject* self) {
  return self->value;
}

int32_t NumberParseResult_get_startIndex(NumberParseResultObject* self) {
  return self->startIndex;
}

int32_t NumberParseResult_get_endIndex(NumberParseResultObject* self) {
  return self->endIndex;
}

void CurrencyParseResult_private_ctor(CurrencyParseResultObject* self, double value, korvex::String* symbol) {
  gn::requireNonNull(self, symbol, "symbol");
  korvex::StringUtf16Buffer units(symbol);
  self->value = value;
  self->currencyString = std::u16string(units.c_str(), size_t(units.length()));
}

double CurrencyParseResult_get_value(CurrencyParseResultObject* self) {
  return self->value;
}

korvex::String* CurrencyParseResult_get_currencyString(CurrencyParseResultObject* self) {
  return self->currencyString ? gn::stringOf16(self, *self->currencyString) : nullptr;
}

}  // namespace scripts_platform::natives
