// The DateTimeFormatter natives over the real locale library: styles and their refusals, the custom pattern
// as stored, dates formatted in the device's zone (Europe/Berlin for this program) and in UTC, and the
// month and weekday names. Formatted texts and names are ICU's own for the same locale, zone and pattern.
#include <gtest/gtest.h>

#include <unicode/udat.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "scripts_core/scripts_core_ids.h"
#include "tests/platform/services/globalization/natives/globalization_natives_world.h"

namespace natives_testing {
namespace {

using korvex::kNullObjectAtom;

// The device's zone for the whole program, set before anything reads it.
const bool kBerlin = [] {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return true;
}();

constexpr double kSummer = 1719835629123.0;  // 2024-07-01 12:07:09.123 UTC
constexpr double kWinter = 1704110400000.0;  // 2024-01-01 12:00:00 UTC

std::u16string icuFormat(UDateFormatStyle date, UDateFormatStyle time, const char16_t* pattern, double when) {
  UErrorCode e = U_ZERO_ERROR;
  UDateFormat* f = pattern ? udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US", u"UTC", 3, pattern, -1, &e)
                           : udat_open(time, date, "en_US", u"UTC", 3, nullptr, 0, &e);
  UChar out[256];
  const int32_t n = udat_format(f, when, out, 256, nullptr, &e);
  udat_close(f);
  return std::u16string(out, out + n);
}

std::vector<std::u16string> icuSymbols(UDateFormatSymbolType type, const char* locale) {
  UErrorCode e = U_ZERO_ERROR;
  UDateFormat* f = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, locale, u"UTC", 3, nullptr, 0, &e);
  std::vector<std::u16string> out;
  const int32_t count = udat_countSymbols(f, type);
  // Weekday lists begin with an empty entry.
  const bool weekdays = type != UDAT_MONTHS && type != UDAT_SHORT_MONTHS && type != UDAT_STANDALONE_MONTHS;
  for (int32_t i = weekdays ? 1 : 0; i < count; i++) {
    UChar name[64];
    const int32_t n = udat_getSymbols(f, type, i, name, 64, &e);
    if (n > 0 || !weekdays) out.emplace_back(name, name + n);
  }
  udat_close(f);
  return out;
}

class DateNatives : public GlobalizationNatives {
 protected:
  Atom date(double ms, size_t slot = 16) {
    const Atom d = construct(toplevel->builtinClass(scripts_core_ids::kClass_Date), {num(ms)});
    keep[slot] = object(d);
    return d;
  }
  std::u16string format(coreplayer::DateTimeFormatterObject* f, double ms, bool utc) {
    auto* d = reinterpret_cast<korvex::DateObject*>(object(date(ms)));
    korvex::String* t = natives::DateTimeFormatter_private_formatImplementation(f, d, utc);
    return unitsOf(t->toAtom());
  }
  std::vector<std::u16string> units(Atom vector) {
    auto* v = static_cast<korvex::ObjectVectorObject*>(object(vector));
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < v->length(); i++) out.push_back(unitsOf(v->getUintProperty(i)));
    return out;
  }
};

TEST_F(DateNatives, ConstructorAndStyleRefusals) {
  ASSERT_TRUE(kBerlin);
  run([&] {
    auto* d =
        instance<coreplayer::DateTimeFormatterObject>(scripts_platform_ids::kClass_DateTimeFormatter,
                                                      &coreplayer::createDateTimeFormatterObjectInstance, 12);
    const std::string notAccepted =
        "Error #2008: Parameter DateTimeFormatterStyle must be one of the accepted values.";
    const struct {
      korvex::String *name, *date, *time;
      int32_t error;
      std::string message;
    } refused[] = {
        {nullptr, constant("long"), constant("long"), 2007, nullMessage("requestedLocaleIDName")},
        {s("en-US"), nullptr, nullptr, 2007, nullMessage("dateStyle")},
        {s("en-US"), constant("long"), nullptr, 2007, nullMessage("timeStyle")},
        // The library refuses a custom style at creation.
        {s("en-US"), constant("custom"), constant("long"), 2007, nullMessage("Constructor Failed")},
        {s("en-US"), constant("long"), constant("brief"), 2008, notAccepted},
        // The same characters made at run time are not the constant.
        {s("en-US"), s("long"), constant("long"), 2008, notAccepted},
    };
    for (const auto& r : refused) {
      EXPECT_EQ(errorOf([&] { natives::DateTimeFormatter_private_ctor(d, r.name, r.date, r.time); }), r.error)
          << r.message;
      EXPECT_EQ(message(), r.message);
      EXPECT_EQ(d->state, nullptr);
    }

    auto* f = dates("en-US", "long", "short", 13);
    EXPECT_EQ(status(f), "noError");
    EXPECT_EQ(text(call(f->toAtom(), "getDateStyle")), "long");
    EXPECT_EQ(text(call(f->toAtom(), "getTimeStyle")), "short");
    EXPECT_EQ(text(get(f->toAtom(), "actualLocaleIDName")), "en-US");
    // "custom" is the library's refusal: the styles stay.
    call(f->toAtom(), "setDateTimeStyles", {constant("custom")->toAtom(), constant("long")->toAtom()});
    EXPECT_EQ(status(f), "illegalArgumentError");
    EXPECT_EQ(text(call(f->toAtom(), "getDateStyle")), "long");
    EXPECT_EQ(text(call(f->toAtom(), "getTimeStyle")), "short");
    EXPECT_EQ(errorOf([&] {
                call(f->toAtom(), "setDateTimeStyles", {str("none"), constant("none")->toAtom()});
              }),
              2008);
    call(f->toAtom(), "setDateTimeStyles", {constant("medium")->toAtom(), constant("none")->toAtom()});
    EXPECT_EQ(status(f), "noError");
    EXPECT_EQ(text(call(f->toAtom(), "getDateStyle")), "medium");
    EXPECT_EQ(text(call(f->toAtom(), "getTimeStyle")), "none");
    EXPECT_EQ(errorOf([&] { call(f->toAtom(), "setDateTimePattern", {kNullObjectAtom}); }), 2007);
    EXPECT_EQ(message(), nullMessage("pattern"));

    auto* unknown = dates("xx-YY", "short", "short", 14);
    EXPECT_EQ(status(unknown), "usingDefaultWarning");
    EXPECT_EQ(text(get(unknown->toAtom(), "requestedLocaleIDName")), "xx-YY");
  });
}

TEST_F(DateNatives, PatternsAreKeptAsTheLibraryStoresThem) {
  run([&] {
    auto* f = dates("en-US", "long", "long");
    const std::u16string longLiteral = u"'" + std::u16string(198, u'a') + u"'";  // beyond the first buffer
    const struct {
      std::u16string pattern, stored;
      const char* status;
    } cases[] = {
        {u"yyyy-MM-dd 'at' HH:mm", u"yyyy-MM-dd 'at' HH:mm", "noError"},
        {u"EEEEEE", u"EEEE", "usingFallbackWarning"},
        {u"'open", u"'open'", "usingFallbackWarning"},  // repaired
        {longLiteral, longLiteral, "noError"},
    };
    for (const auto& c : cases) {
      const Atom p = core->newStringUTF16(c.pattern.data(), int32_t(c.pattern.size()))->toAtom();
      call(f->toAtom(), "setDateTimePattern", {p});
      EXPECT_EQ(status(f), c.status) << text(p);
      EXPECT_EQ(unitsOf(call(f->toAtom(), "getDateTimePattern")), c.stored) << text(p);
      EXPECT_EQ(text(call(f->toAtom(), "getDateStyle")), "custom");
      EXPECT_EQ(text(call(f->toAtom(), "getTimeStyle")), "custom");
    }
    // A pattern too long for the library fails with its code.
    const std::u16string tooLong(256, u'y');
    call(f->toAtom(), "setDateTimePattern", {core->newStringUTF16(tooLong.data(), 256)->toAtom()});
    EXPECT_EQ(status(f), "patternSyntaxError");
    // Styles clear the pattern.
    call(f->toAtom(), "setDateTimeStyles", {constant("short")->toAtom(), constant("short")->toAtom()});
    EXPECT_EQ(text(call(f->toAtom(), "getDateStyle")), "short");
  });
}

TEST_F(DateNatives, DatesFormatInTheDevicesZoneAndInUtc) {
  run([&] {
    auto* styled = dates("en-US", "long", "long");
    EXPECT_EQ(format(styled, kSummer, true), icuFormat(UDAT_LONG, UDAT_LONG, nullptr, kSummer));
    EXPECT_EQ(status(styled), "noError");

    auto* f = dates("en-US", "long", "long", 13);
    natives::DateTimeFormatter_setDateTimePattern(f, s("yyyy-MM-dd HH:mm:ss.SSS"));
    // Berlin is two hours ahead in summer and one in winter; milliseconds are never formatted.
    const struct {
      double when;
      bool utc;
      std::u16string text;
    } cases[] = {
        {kSummer, true, u"2024-07-01 12:07:09.000"},
        {kSummer, false, u"2024-07-01 14:07:09.000"},
        {kWinter, true, u"2024-01-01 12:00:00.000"},
        {kWinter, false, u"2024-01-01 13:00:00.000"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(format(f, c.when, c.utc), c.text) << c.when << " " << c.utc;
      EXPECT_EQ(status(f), "noError");
    }
    EXPECT_EQ(icuFormat(UDAT_NONE, UDAT_NONE, u"yyyy-MM-dd HH:mm:ss.SSS", kSummer - 123), cases[0].text);

    // Outside the years 1601 to 30827, and an invalid date: the empty text with illegalArgumentError.
    for (const double when : {-11676096000000.0 /* 1600 */, std::nan("")}) {
      EXPECT_EQ(format(f, when, true), u"") << when;
      EXPECT_EQ(status(f), "illegalArgumentError") << when;
    }
    EXPECT_EQ(errorOf([&] { natives::DateTimeFormatter_private_formatImplementation(f, nullptr, true); }),
              2007);
    EXPECT_EQ(message(), nullMessage("dateTime"));
  });
}

TEST_F(DateNatives, MonthAndWeekdayNamesByStyleAndContext) {
  run([&] {
    auto* f = dates("en-US", "long", "long");
    const Atom defaults = call(f->toAtom(), "getMonthNames");  // ("full", "standalone") from the thunk
    keep[15] = object(defaults);
    EXPECT_EQ(units(defaults), icuSymbols(UDAT_STANDALONE_MONTHS, "en_US"));
    EXPECT_EQ(units(defaults).size(), 12u);
    const struct {
      const char* member;
      const char *style, *context;
      UDateFormatSymbolType type;
    } lists[] = {
        {"getMonthNames", "full", "format", UDAT_MONTHS},
        {"getMonthNames", "longAbbreviation", "format", UDAT_SHORT_MONTHS},
        {"getMonthNames", "shortAbbreviation", "standalone", UDAT_SHORT_MONTHS},
        {"getWeekdayNames", "full", "standalone", UDAT_WEEKDAYS},
        {"getWeekdayNames", "longAbbreviation", "format", UDAT_SHORT_WEEKDAYS},
    };
    for (const auto& l : lists) {
      const Atom v =
          call(f->toAtom(), l.member, {constant(l.style)->toAtom(), constant(l.context)->toAtom()});
      keep[15] = object(v);
      EXPECT_EQ(units(v), icuSymbols(l.type, "en_US")) << l.member << " " << l.style << " " << l.context;
      EXPECT_EQ(status(f), "noError");
    }
    const Atom veryShort = call(f->toAtom(), "getWeekdayNames", {constant("shortAbbreviation")->toAtom()});
    keep[15] = object(veryShort);
    ASSERT_EQ(units(veryShort).size(), 7u);
    EXPECT_EQ(units(veryShort)[0], icuSymbols(UDAT_STANDALONE_NARROW_WEEKDAYS, "en_US")[0]) << "Sunday first";

    for (const auto& bad : {std::pair<Atom, Atom>{constant("full")->toAtom(), constant("other")->toAtom()},
                            {constant("narrow")->toAtom(), constant("format")->toAtom()},
                            {str("full"), constant("format")->toAtom()}}) {
      EXPECT_EQ(errorOf([&] { call(f->toAtom(), "getMonthNames", {bad.first, bad.second}); }), 2008);
      EXPECT_EQ(message(),
                "Error #2008: Parameter invalid style or context must be one of the accepted values.");
    }
    EXPECT_EQ(errorOf([&] { call(f->toAtom(), "getWeekdayNames", {kNullObjectAtom}); }), 2007);
    EXPECT_EQ(message(), nullMessage("nameStyle"));

    EXPECT_EQ(number(call(f->toAtom(), "getFirstWeekday")), 0) << "Sunday in the US";
    EXPECT_EQ(number(call(dates("de-DE", "short", "short", 13)->toAtom(), "getFirstWeekday")), 1);
  });
}

}  // namespace
}  // namespace natives_testing
