// The natives of DateTimeFormatter: dates and times by style or pattern, month and weekday names and the
// first weekday, over the library's date formatter on the locale the "calendar" service matched.
#include <cmath>
#include <string>

#include "natives/instance_glue.h"
#include "platform/services/globalization/natives/globalization_natives.h"
#include "platform/services/globalization/natives/globalization_objects.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/date_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

DateTimeFormatterObject::~DateTimeFormatterObject() {
  globalization::closeDateFormatter(state);
}

korvex::ScriptObject* createDateTimeFormatterObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<DateTimeFormatterObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

namespace g = globalization;
namespace gn = coreplayer::globalization_natives;
using coreplayer::DateTimeFormatterClass;
using coreplayer::DateTimeFormatterObject;

namespace {

constexpr int32_t kTextBuffer = 128;
constexpr int32_t kNameBuffer = 64;

// The style strings by code (custom, long, short, none, medium).
constexpr const char* kStyles[] = {"custom", "long", "short", "none", "medium"};

// The code of a style string, recognised by identity with the interned constant; ArgumentError 2008 else.
int32_t styleCode(DateTimeFormatterObject* self, korvex::String* style) {
  korvex::AvmCore* core = self->core();
  for (int32_t code = 0; code < int32_t(std::size(kStyles)); code++)
    if (style == core->internConstantString(kStyles[code])) return code;
  self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "DateTimeFormatterStyle");
}

korvex::String* styleOf(DateTimeFormatterObject* self, int32_t what, const char* member) {
  const int32_t code = g::getDateTimeValue(self->state, what, &self->status);
  if (code < 0 || code >= int32_t(std::size(kStyles)))
    self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, member);
  return self->core()->internConstantString(kStyles[code]);
}

// The name kind of a style and context pair (months or weekdays); ArgumentError 2008 for another pair.
int32_t nameKind(DateTimeFormatterObject* self, korvex::String* nameStyle, korvex::String* context,
                 bool months) {
  gn::requireNonNull(self, nameStyle, "nameStyle");
  gn::requireNonNull(self, context, "context");
  korvex::AvmCore* core = self->core();
  const bool standalone = context == core->internConstantString("standalone");
  if (standalone || context == core->internConstantString("format")) {
    if (nameStyle == core->internConstantString("full")) return months ? (standalone ? 2 : 1) : 4;
    if (nameStyle == core->internConstantString("longAbbreviation")) return months ? 3 : 5;
    if (nameStyle == core->internConstantString("shortAbbreviation")) return months ? 3 : 6;
  }
  self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "invalid style or context");
}

korvex::ObjectVectorObject* names(DateTimeFormatterObject* self, int32_t kind) {
  korvex::ObjectVectorObject* out = gn::newStringVector(self);
  g::LocaleStatus status = 0;
  const int32_t count = g::countDateNames(self->state, kind, &status);
  int32_t capacity = kNameBuffer;
  for (int32_t i = 0; i < count && status <= 0; i++) {
    const std::u16string name =
        gn::fillText(capacity, &status, [&](char16_t* b, int32_t c, g::LocaleStatus* st) {
          const int32_t n = g::getDateName(self->state, kind, i, b, c, st);
          if (c > capacity) capacity = c;  // the larger buffer from then on
          return n;
        });
    if (status > 0) break;
    gn::pushString(out, gn::stringOf16(self, name));
  }
  self->status = status;
  return out;
}

// A date field as the library takes it; an invalid date (NaN) gives a year outside the supported range.
int32_t field(korvex::DateObject* date, int32_t index, int32_t invalid) {
  const double v = date->getField(index);
  return std::isfinite(v) && std::fabs(v) < 1e9 ? int32_t(v) : invalid;
}

}  // namespace

korvex::ObjectVectorObject* DateTimeFormatter_static_getAvailableLocaleIDNames(DateTimeFormatterClass* self) {
  return gn::availableLocaleNames(self, "calendar", "DateTimeFormatter.getAvailableLocaleIDNames");
}

void DateTimeFormatter_private_ctor(DateTimeFormatterObject* self, korvex::String* requestedLocaleIDName,
                                    korvex::String* dateStyle, korvex::String* timeStyle) {
  gn::requireNonNull(self, requestedLocaleIDName, "requestedLocaleIDName");
  gn::requireNonNull(self, dateStyle, "dateStyle");
  gn::requireNonNull(self, timeStyle, "timeStyle");
  const int32_t date = styleCode(self, dateStyle);
  const int32_t time = styleCode(self, timeStyle);
  g::LocaleId* requested = gn::parseName(requestedLocaleIDName, &self->status);
  g::DateFormatterState* state = g::openDateFormatter(date, time, requested, &self->status);
  g::releaseLocaleId(requested);
  if (!state) gn::constructorFailed(self);
  g::closeDateFormatter(self->state);
  self->state = state;
}

void DateTimeFormatter_setDateTimeStyles(DateTimeFormatterObject* self, korvex::String* dateStyle,
                                         korvex::String* timeStyle) {
  gn::requireNonNull(self, dateStyle, "dateStyle");
  gn::requireNonNull(self, timeStyle, "timeStyle");
  const int32_t date = styleCode(self, dateStyle);
  const int32_t time = styleCode(self, timeStyle);
  g::setDateStyles(self->state, date, time, &self->status);
}

korvex::String* DateTimeFormatter_getDateStyle(DateTimeFormatterObject* self) {
  return styleOf(self, 1, "getDateStyle");
}

korvex::String* DateTimeFormatter_getTimeStyle(DateTimeFormatterObject* self) {
  return styleOf(self, 2, "getTimeStyle");
}

void DateTimeFormatter_setDateTimePattern(DateTimeFormatterObject* self, korvex::String* pattern) {
  gn::requireNonNull(self, pattern, "pattern");
  korvex::StringUtf16Buffer units(pattern);
  g::setDatePattern(self->state, units.c_str(), units.length(), &self->status);
}

korvex::String* DateTimeFormatter_getDateTimePattern(DateTimeFormatterObject* self) {
  return gn::stringOf16(
      self, gn::fillText(kTextBuffer, &self->status, [&](char16_t* b, int32_t c, g::LocaleStatus* st) {
        return g::getDatePattern(self->state, b, c, st);
      }));
}

korvex::String* DateTimeFormatter_private_formatImplementation(DateTimeFormatterObject* self,
                                                               korvex::DateObject* dateTime, bool utc) {
  gn::requireNonNull(self, dateTime, "dateTime");
  const int32_t base = utc ? 0 : 8;
  g::DateFields fields;
  fields.year = field(dateTime, base + 0, 0);
  fields.month = field(dateTime, base + 1, 0) + 1;
  fields.day = field(dateTime, base + 2, 1);
  fields.hours = field(dateTime, base + 4, 0);
  fields.minutes = field(dateTime, base + 5, 0);
  fields.seconds = field(dateTime, base + 6, 0);
  fields.utc = utc;
  return gn::stringOf16(
      self, gn::fillText(kTextBuffer, &self->status, [&](char16_t* b, int32_t c, g::LocaleStatus* st) {
        return g::formatDateTime(self->state, fields, b, c, st);
      }));
}

korvex::ObjectVectorObject* DateTimeFormatter_getMonthNames(DateTimeFormatterObject* self,
                                                            korvex::String* nameStyle,
                                                            korvex::String* context) {
  return names(self, nameKind(self, nameStyle, context, true));
}

korvex::ObjectVectorObject* DateTimeFormatter_getWeekdayNames(DateTimeFormatterObject* self,
                                                              korvex::String* nameStyle,
                                                              korvex::String* context) {
  return names(self, nameKind(self, nameStyle, context, false));
}

int32_t DateTimeFormatter_getFirstWeekday(DateTimeFormatterObject* self) {
  const int32_t day = g::getDateTimeValue(self->state, 0, &self->status);
  return self->status > 0 ? -1 : day;
}

korvex::String* DateTimeFormatter_get_lastOperationStatus(DateTimeFormatterObject* self) {
  return gn::statusText(self, self->status);
}

korvex::String* DateTimeFormatter_get_requestedLocaleIDName(DateTimeFormatterObject* self) {
  g::LocaleStatus status = 0;
  return gn::takeLocaleName(self,
                            self->state ? g::copyDateFormatterLocale(self->state, 2, &status) : nullptr);
}

korvex::String* DateTimeFormatter_get_actualLocaleIDName(DateTimeFormatterObject* self) {
  g::LocaleStatus status = 0;
  return gn::takeLocaleName(self,
                            self->state ? g::copyDateFormatterLocale(self->state, 1, &status) : nullptr);
}

}  // namespace scripts_platform::natives
