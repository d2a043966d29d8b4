// Date (class 103) on the real player with the time zone pinned: the constructor's forms, UTC, the
// getters and setters in local time and in UTC (the version-gated setMonth), the clip, the text form, the
// offset at the instant across a daylight-saving change, and the clock of the constructor.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/host/time_base.h"
#include "tests/legacy/natives/natives_world.h"
#include "tests/vm/lib/date_zone.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using tarro_testing::ScopedTimeZone;

using DateNatives = NativesWorld;

constexpr double kY2k = 946684800000;  // 2000-01-01 00:00 UTC

ScriptAtom newDate(const std::vector<double>& args) {
  std::vector<ScriptAtom> atoms;
  for (double d : args) atoms.push_back(NativesWorld::num(d));
  return NativesWorld::construct("Date", atoms);
}

std::string call(ScriptAtom date, const char* name, const std::vector<double>& args = {}) {
  std::vector<ScriptAtom> atoms;
  for (double d : args) atoms.push_back(NativesWorld::num(d));
  return NativesWorld::text(NativesWorld::method(date, name, atoms));
}

// "year-month-date hours:minutes" of the local getters.
std::string local(ScriptAtom d) {
  return call(d, "getFullYear") + "-" + call(d, "getMonth") + "-" + call(d, "getDate") + " " +
         call(d, "getHours") + ":" + call(d, "getMinutes");
}

TEST_F(DateNatives, ConstructorFormsUtcAndTheClip) {
  ScopedTimeZone zone("UTC-1");
  LegacyPlayer& w = w8();
  w.run([&] {
    const ScriptAtom y2k = newDate({2000, 0});
    EXPECT_EQ(atomObject(y2k)->kind, kObjectDate);
    EXPECT_EQ(local(y2k), "2000-0-1 0:0");
    EXPECT_EQ(call(y2k, "getTime"), "946681200000") << "local midnight is 23:00 UTC";
    EXPECT_EQ(call(newDate({99, 11, 31}), "getFullYear"), "1999");
    EXPECT_EQ(call(newDate({-5, 0}), "getFullYear"), "1895");
    EXPECT_EQ(local(newDate({2001, 13, 1, 25, 61})), "2002-1-2 2:1") << "parts carry over";
    EXPECT_EQ(call(newDate({NAN}), "getTime"), "NaN");
    EXPECT_EQ(number(method(newDate({8.64e15 + 2}), "getTime", {})), 8.64e15 + 2)
        << "one argument is not clipped";
    EXPECT_EQ(call(newDate({kY2k, NAN}), "getTime"), "NaN") << "two arguments are components";

    const ScriptAtom d = newDate({kY2k});
    EXPECT_EQ(call(d, "setTime", {8.64e15 + 1}), "NaN");
    EXPECT_EQ(call(d, "getTime"), "NaN");
    EXPECT_EQ(call(d, "getFullYear"), "NaN");
    EXPECT_EQ(call(d, "toString"), "Invalid Date");
    EXPECT_EQ(call(d, "setTime", {-1.5}), "-1") << "truncated";

    ScriptObject* dateClass = w.globalObjectNamed("Date");
    EXPECT_EQ(text(method(objectAtom(dateClass), "UTC", {num(2000)})), "undefined");
    EXPECT_EQ(text(method(objectAtom(dateClass), "UTC", {num(2000), num(0)})), "946684800000");
    EXPECT_EQ(text(method(objectAtom(dateClass), "UTC", {num(99), num(0), num(1), num(1)})), "915152400000");
    EXPECT_EQ(text(method(objectAtom(dateClass), "UTC", {num(2000), num(0), kUndefinedValue, num(5)})),
              "946684800000")
        << "the arguments end at the first undefined one";
  });
}

TEST_F(DateNatives, GettersSettersAndTheirUtcForms) {
  ScopedTimeZone zone("UTC-1");
  w8().run([&] {
    const ScriptAtom d = newDate({kY2k + 3723004});  // 01:02:03.004 UTC, a Saturday
    EXPECT_EQ(local(d), "2000-0-1 2:2");
    EXPECT_EQ(call(d, "getDay"), "6");
    EXPECT_EQ(call(d, "getSeconds") + "." + call(d, "getMilliseconds"), "3.4");
    EXPECT_EQ(call(d, "getYear"), "100");
    EXPECT_EQ(call(d, "getUTCHours"), "1");
    EXPECT_EQ(call(d, "getTimezoneOffset"), "-60");
    EXPECT_EQ(call(d, "toString"), "Sat Jan 1 02:02:03 GMT+0100 2000");

    EXPECT_EQ(call(d, "setHours", {23}), std::to_string(int64_t(kY2k + 3723004 + 21 * 3600000.0)));
    EXPECT_EQ(call(d, "setUTCHours", {5, 0}), std::to_string(int64_t(kY2k + 5 * 3600000.0 + 3004)));
    EXPECT_EQ(local(d), "2000-0-1 6:0");
    call(d, "setMinutes", {90});
    EXPECT_EQ(local(d), "2000-0-1 7:30");
    call(d, "setSeconds", {-1});
    EXPECT_EQ(call(d, "getMinutes") + ":" + call(d, "getSeconds"), "29:59");
    call(d, "setMilliseconds", {1500});
    EXPECT_EQ(call(d, "getMinutes") + ":" + call(d, "getSeconds") + "." + call(d, "getMilliseconds"),
              "30:0.500");
    call(d, "setDate", {0});
    EXPECT_EQ(local(d), "1999-11-31 7:30");
    call(d, "setFullYear", {2004, 1});
    EXPECT_EQ(local(d), "2004-2-2 7:30") << "31 February is 2 March";
    call(d, "setYear", {98});
    EXPECT_EQ(call(d, "getFullYear"), "1998");
    call(d, "setUTCFullYear", {2010, 5, 15});
    EXPECT_EQ(local(d), "2010-5-15 7:30");
    EXPECT_EQ(call(d, "setHours"), "NaN") << "a missing first part is NaN";
  });
}

TEST_F(DateNatives, SetMonthLimitsTheDateFromVersion7) {
  ScopedTimeZone zone("UTC");
  for (int32_t version : {7, 6}) {
    at(version).run([&] {
      const ScriptAtom d = newDate({2000, 0, 31});
      call(d, "setMonth", {1});
      EXPECT_EQ(local(d), version >= 7 ? "2000-1-29 0:0" : "2000-2-2 0:0") << "version " << version;
      const ScriptAtom e = newDate({2000, 0, 31});
      call(e, "setMonth", {1, 31});
      EXPECT_EQ(local(e), "2000-2-2 0:0") << "a given date is not limited";
    });
  }
}

TEST_F(DateNatives, TextFormAndOffsetsAtTheInstant) {
  {
    ScopedTimeZone zone("UTC-2");
    w8().run([&] {
      const ScriptAtom d = newDate({kY2k});
      EXPECT_EQ(call(d, "toString"), "Sat Jan 1 02:00:00 GMT+0200 2000");
      EXPECT_EQ(call(d, "getTimezoneOffset"), "-120");
    });
  }
  {
    ScopedTimeZone zone("EST5");
    w8().run([&] { EXPECT_EQ(call(newDate({kY2k}), "toString"), "Fri Dec 31 19:00:00 GMT-0500 1999"); });
  }
  ScopedTimeZone zone("America/New_York");
  w8().run([&] {
    const double winter = 1578830400000;  // 2020-01-12 12:00 UTC
    const double summer = 1594555200000;  // 2020-07-12 12:00 UTC
    EXPECT_EQ(call(newDate({winter}), "getTimezoneOffset"), "300");
    EXPECT_EQ(call(newDate({summer}), "getTimezoneOffset"), "240");
    EXPECT_EQ(call(newDate({winter}), "getHours"), "7");
    EXPECT_EQ(call(newDate({summer}), "getHours"), "8");
    EXPECT_EQ(call(newDate({summer}), "toString"), "Sun Jul 12 08:00:00 GMT-0400 2020");
    // 8 March 2020: 01:30 is standard time; set to 03:30 on the same day it is daylight time.
    const ScriptAtom d = newDate({2020, 2, 8, 1, 30});
    EXPECT_EQ(call(d, "getTime"), "1583649000000");
    call(d, "setHours", {3});
    EXPECT_EQ(local(d), "2020-2-8 3:30");
    EXPECT_EQ(call(d, "getTime"), "1583652600000") << "one hour of the clock, one of real time less";
    EXPECT_EQ(call(d, "getTimezoneOffset"), "240");
  });
}

TEST_F(DateNatives, TheClockOfTheConstructorAndOfTheFunction) {
  ScopedTimeZone zone("UTC");
  w8().run([&] {
    const double before = std::floor(::host::getUtcMilliseconds());
    const double t = number(method(construct("Date", {}), "getTime", {}));
    EXPECT_EQ(t, std::floor(t)) << "whole milliseconds from version 8";
    EXPECT_GE(t, before);
    EXPECT_LE(t, ::host::getUtcMilliseconds() + 1);
    const std::string now = text(native(103, 256, kUndefinedValue, {}));
    EXPECT_NE(now.find(" GMT+0000 "), std::string::npos) << now;
  });
}

// A Date in a local shared object's data: written as 0B, the time and the zone field of the local-time
// rule; read back by a second player as what its global "Date" constructor makes, with that time.
TEST_F(DateNatives, AnAmf0DateGoesThroughTheGlobalConstructor) {
  ScopedTimeZone zone("Europe/Berlin");
  TestHome home("legacy-date-data");
  {
    LegacyPlayer p(home.path, 8);
    ASSERT_TRUE(p.started());
    p.installCoreClass("Object");
    p.installCoreClass("Date");
    ScriptObject* so = p.sharedObject("dates");
    ASSERT_NE(so, nullptr);
    p.run([&] {
      const ScriptAtom d =
          p.construct(objectAtom(p.globalObjectNamed("Date")), {p.bridge().numberToAtom(kY2k)});
      p.objectNamed(so, "data")->setSlot(p.name16("when"), d, 0);
    });
    ASSERT_EQ(p.call(2106, 2, objectAtom(so), {}), kTrueValue);
  }
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path)) {
    if (entry.path().extension() != ".sol") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string expected("\x00\x04when\x0B\x42\x6B\x8D\x59\xF5\x80\x00\x00\xFF\xC4", 18);
  EXPECT_NE(bytes.find(expected), std::string::npos) << "the time and the zone field -60";

  LegacyPlayer p(home.path, 8);
  ASSERT_TRUE(p.started());
  p.installCoreClass("Object");
  p.installCoreClass("Date");
  ScriptObject* so = p.sharedObject("dates");
  ASSERT_NE(so, nullptr);
  p.run([&] {
    ScriptAtom when = kUndefinedValue;
    p.bridge().getPropertyByName(p.objectNamed(so, "data"), "when", &when, 0, nullptr);
    ScriptObject* d = atomObject(when);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, kObjectDate);
    EXPECT_EQ(d->getPrototype(), p.objectNamed(p.globalObjectNamed("Date"), "prototype"));
    EXPECT_EQ(p.bridge().toNumber(p.callValue(p.native(103, 16), when, {}, false), true), kY2k);
  });
}

}  // namespace
}  // namespace tarro::testing
