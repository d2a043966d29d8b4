// The script class Date as scripts see it: construction, the class called as a function, Date.UTC and
// Date.parse, the text forms, the getters, the setters (an omitted argument keeps its field, every
// argument passed is converted), the accessors and Date.prototype's functions, under pinned time zones.
#include <cmath>
#include <iterator>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "tests/vm/lib/date_zone.h"
#include "vm/core/date_arithmetic.h"
#include "vm/gc/platform.h"
#include "vm/lib/date_object.h"

namespace scripts_core::testing {
namespace {

// ArgumentError: argument count mismatch.
constexpr int32_t kArgumentCountError = 1063;
using tarro_testing::ScopedTimeZone;

class DateTest : public BuiltinWorld {
 protected:
  Atom dateClass() { return cls(ids::kClass_Date)->toAtom(); }
  Atom make(std::initializer_list<Atom> args) {
    Atom d = construct(dateClass(), args);
    keep[2] = object(d);
    return d;
  }
  Atom makeAt(double t) { return make({num(t)}); }
  double get3(Atom d, const char* getter) { return number(call(d, getter, {}, as3())); }
  double set3(Atom d, const char* setter, std::initializer_list<Atom> args) {
    return number(call(d, setter, args, as3()));
  }
  static double utc(double y, double m, double d, double h = 0, double mi = 0, double s = 0) {
    return korvex::makeDateValue(true, y, m, d, h, mi, s, 0);
  }
};

TEST_F(DateTest, TheWorkedExampleInTheSevenTextForms) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  Atom d = makeAt(utc(2020, 0, 5, 12, 4, 9));
  const char* forms[][2] = {
      {"toString", "Sun Jan 5 13:04:09 GMT+0100 2020"},
      {"toDateString", "Sun Jan 5 2020"},
      {"toTimeString", "13:04:09 GMT+0100"},
      {"toLocaleString", "Sun Jan 5 2020 01:04:09 PM"},
      {"toLocaleDateString", "Sun Jan 5 2020"},
      {"toLocaleTimeString", "01:04:09 PM"},
      {"toUTCString", "Sun Jan 5 12:04:09 2020 UTC"},
  };
  for (auto& f : forms) EXPECT_EQ(text(call(d, f[0], {}, as3())), f[1]) << f[0];
  // What toString writes reads back to the same time value.
  EXPECT_EQ(number(call(dateClass(), "parse", {call(d, "toString", {}, as3())})), utc(2020, 0, 5, 12, 4, 9));
  EXPECT_EQ(get3(make({call(d, "toUTCString", {}, as3())}), "getTime"), utc(2020, 0, 5, 12, 4, 9));
}

TEST_F(DateTest, Getters) {
  ScopedTimeZone zone(tarro_testing::kZoneEST);
  Atom d = makeAt(utc(2020, 0, 5, 2, 4, 9) + 250);
  const std::pair<const char*, double> cases[] = {
      {"getUTCFullYear", 2020},
      {"getUTCMonth", 0},
      {"getUTCDate", 5},
      {"getUTCDay", 0},
      {"getUTCHours", 2},
      {"getUTCMinutes", 4},
      {"getUTCSeconds", 9},
      {"getUTCMilliseconds", 250},
      {"getFullYear", 2020},
      {"getMonth", 0},
      {"getDate", 4},
      {"getDay", 6},
      {"getHours", 21},
      {"getMinutes", 4},
      {"getSeconds", 9},
      {"getMilliseconds", 250},
      {"getTimezoneOffset", 300},
      {"getTime", utc(2020, 0, 5, 2, 4, 9) + 250},
  };
  for (auto& [name, expected] : cases) EXPECT_EQ(get3(d, name), expected) << name;
  EXPECT_EQ(number(get(d, "timezoneOffset")), 300);
  EXPECT_EQ(number(get(d, "day")), 6);
  EXPECT_EQ(number(get(d, "dayUTC")), 0);
  EXPECT_EQ(number(call(d, "valueOf", {}, as3())), utc(2020, 0, 5, 2, 4, 9) + 250);

  Atom invalid = makeAt(NAN);
  for (auto& [name, expected] : cases) EXPECT_TRUE(std::isnan(get3(invalid, name))) << name;
  EXPECT_EQ(text(call(invalid, "toLocaleString", {}, as3())), "Invalid Date");
  Atom prototype = get(dateClass(), "prototype");
  EXPECT_EQ(text(call(prototype, "toString", {}, as3())), "Invalid Date");
  EXPECT_TRUE(std::isnan(get3(prototype, "getTime")));
}

TEST_F(DateTest, ConstructionFromOneValueIsClipped) {
  EXPECT_EQ(get3(makeAt(8.64e15), "getTime"), 8.64e15);
  EXPECT_TRUE(std::isnan(get3(makeAt(8.64e15 + 1), "getTime")));
  EXPECT_FALSE(std::signbit(get3(makeAt(-0.0), "getTime")));
  EXPECT_EQ(get3(makeAt(1.9), "getTime"), 1);
  EXPECT_EQ(get3(make({str("Sun Jan 5 12:04:09 2020 UTC")}), "getTime"), utc(2020, 0, 5, 12, 4, 9));
  EXPECT_TRUE(std::isnan(get3(make({str("5 jan 2020")}), "getTime")));
  double before = korvex::dateNow();
  double now = get3(make({}), "getTime");
  EXPECT_GE(now, before);
  EXPECT_LE(now, korvex::dateNow());
}

TEST_F(DateTest, ConstructionFromFieldsIsLocalAndNotClipped) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  EXPECT_EQ(get3(make({integer(2020), integer(0), integer(5), integer(13)}), "getTime"), utc(2020, 0, 5, 12));
  EXPECT_EQ(get3(make({integer(99), integer(0)}), "getFullYear"), 1999);
  Atom far = make({integer(300000), integer(0)});
  EXPECT_GT(get3(far, "getTime"), 8.64e15);
  EXPECT_EQ(get3(far, "getFullYear"), 300000);
  for (int position = 0; position < 7; position++) {
    std::vector<double> f = {2020, 0, 1, 0, 0, 0, 0};
    f[size_t(position)] = NAN;
    Atom d = make({num(f[0]), num(f[1]), num(f[2]), num(f[3]), num(f[4]), num(f[5]), num(f[6])});
    EXPECT_TRUE(std::isnan(get3(d, "getTime"))) << position;
  }
}

TEST_F(DateTest, CalledAsAFunctionGivesTheCurrentTimeAsText) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  Atom s = apply(dateClass(), korvex::kUndefinedAtom, {integer(1999), integer(1)});
  ASSERT_TRUE(korvex::isString(s));
  double parsed = number(call(dateClass(), "parse", {s}));
  EXPECT_LE(std::fabs(parsed - korvex::dateNow()), 2000);
}

// A read of the current time waits out the whole jitter bound, split around the read, whether the class is
// constructed or called.
TEST_F(DateTest, ReadsOfTheCurrentTimeWaitOutTheClockJitter) {
  constexpr int32_t kJitterMicros = 2000;
  constexpr int kReads = 5;
  core->setClockJitterMicros(kJitterMicros);
  const uint64_t bound = QZgc::ticksPerSecond() * kJitterMicros / 1000000;
  auto ticksOf = [&](auto&& read) {
    const uint64_t start = QZgc::monotonicTicks();
    for (int i = 0; i < kReads; i++) read();
    return QZgc::monotonicTicks() - start;
  };
  EXPECT_GE(ticksOf([&] { make({}); }), kReads * bound);
  EXPECT_GE(ticksOf([&] { apply(dateClass(), korvex::kUndefinedAtom, {}); }), kReads * bound);
  core->setClockJitterMicros(0);
}

TEST_F(DateTest, UTCAndParse) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  Atom c = dateClass();
  EXPECT_EQ(number(call(c, "UTC", {integer(99), integer(0)})),
            number(call(c, "UTC", {integer(1999), integer(0)})));
  EXPECT_EQ(number(call(c, "UTC", {integer(-1), integer(0)})),
            number(call(c, "UTC", {integer(1899), integer(0)})));
  EXPECT_EQ(number(call(c, "UTC",
                        {integer(2020), integer(0), integer(5), integer(12), integer(4), integer(9),
                         integer(0), integer(77)})),
            utc(2020, 0, 5, 12, 4, 9));
  EXPECT_GT(number(call(c, "UTC", {integer(300000), integer(0)})), 8.64e15);  // not clipped
  EXPECT_EQ(number(get(c, "length")), 7);

  EXPECT_EQ(get3(makeAt(number(call(c, "parse", {str("1/2/05")}))), "getFullYear"), 1905);
  EXPECT_TRUE(std::isnan(number(call(c, "parse", {str("12 PM")}))));
  EXPECT_TRUE(std::isnan(number(call(c, "parse", {str("2020-12-25")}))));
  EXPECT_TRUE(std::isnan(number(call(c, "parse", {korvex::kUndefinedAtom}))));

  EXPECT_EQ(errorOf([&] { call(c, "parse"); }), kArgumentCountError);
  EXPECT_EQ(errorOf([&] { call(c, "UTC", {integer(2020)}); }), kArgumentCountError);
}

TEST_F(DateTest, SettersConvertEveryArgumentPassed) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  double start = utc(2020, 0, 5, 12, 4, 9);
  Atom d = makeAt(start);
  // An omitted argument keeps its field; one passed as undefined is NaN.
  set3(d, "setMonth", {integer(5)});
  EXPECT_EQ(get3(d, "getMonth"), 5);
  EXPECT_EQ(get3(d, "getDate"), 5);
  set3(d, "setMonth", {integer(5), korvex::kUndefinedAtom});
  EXPECT_TRUE(std::isnan(get3(d, "getTime")));

  // A third argument names no field but is converted, and NaN invalidates.
  d = makeAt(start);
  EXPECT_TRUE(std::isnan(set3(d, "setMonth", {integer(1), integer(2), num(NAN)})));
  // setHours converts four: a fifth NaN is never looked at.
  d = makeAt(start);
  EXPECT_EQ(set3(d, "setHours", {integer(1), integer(2), integer(3), integer(4), num(NAN)}),
            utc(2020, 0, 5, 0, 2, 3) + 4);

  const std::pair<const char*, double> utcCases[] = {
      {"setUTCFullYear", utc(2001, 0, 5, 12, 4, 9)},
      {"setUTCMonth", utc(2020, 3, 5, 12, 4, 9)},
      {"setUTCDate", utc(2020, 0, 3, 12, 4, 9)},
      {"setUTCHours", utc(2020, 0, 5, 3, 4, 9)},
      {"setUTCMinutes", utc(2020, 0, 5, 12, 3, 9)},
      {"setUTCSeconds", utc(2020, 0, 5, 12, 4, 3)},
      {"setUTCMilliseconds", start + 3},
  };
  const double values[] = {2001, 3, 3, 3, 3, 3, 3};
  for (size_t i = 0; i < 7; i++) {
    d = makeAt(start);
    EXPECT_EQ(set3(d, utcCases[i].first, {num(values[i])}), utcCases[i].second) << utcCases[i].first;
  }
  // The results of setters are clipped.
  d = makeAt(start);
  EXPECT_TRUE(std::isnan(set3(d, "setUTCFullYear", {integer(300000)})));
}

TEST_F(DateTest, SettersOnAnInvalidDate) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  for (const char* setter : {"setMonth", "setDate", "setHours", "setUTCMinutes", "setMilliseconds"}) {
    Atom d = makeAt(NAN);
    EXPECT_TRUE(std::isnan(set3(d, setter, {integer(1)}))) << setter;
  }
  Atom d = makeAt(NAN);
  EXPECT_EQ(set3(d, "setFullYear", {integer(2000)}), utc(2000, 0, 1) - korvex::kMsPerHour);
  d = makeAt(NAN);
  EXPECT_EQ(set3(d, "setUTCFullYear", {integer(2000), integer(1)}), utc(2000, 1, 1));
}

TEST_F(DateTest, ALocalSetterIntoTheSkippedSpringHourMovesForward) {
  ScopedTimeZone zone(tarro_testing::kZoneCET);
  Atom d = make({integer(2020), integer(2), integer(29)});  // local midnight, 29 March 2020
  set3(d, "setHours", {integer(2), integer(30)});
  EXPECT_EQ(get3(d, "getHours"), 3);
  EXPECT_EQ(get3(d, "getMinutes"), 30);
  EXPECT_EQ(get3(d, "getTimezoneOffset"), -120);
  EXPECT_EQ(get3(d, "getTime"), utc(2020, 2, 29, 1, 30));
}

TEST_F(DateTest, Accessors) {
  ScopedTimeZone zone(tarro_testing::kZoneEST);
  Atom d = makeAt(utc(2020, 0, 5, 12, 4, 9));
  set(d, "fullYear", integer(2021));
  EXPECT_EQ(number(get(d, "fullYear")), 2021);
  set(d, "hoursUTC", integer(1));
  EXPECT_EQ(number(get(d, "hoursUTC")), 1);
  EXPECT_EQ(number(get(d, "hours")), 20);  // 01:00 UTC is 20:00 the day before, five hours west
  EXPECT_EQ(number(get(d, "date")), 4);
  set(d, "time", num(1.9));
  EXPECT_EQ(number(get(d, "time")), 1);
  set(d, "time", num(8.64e15 + 1));
  EXPECT_TRUE(std::isnan(number(get(d, "time"))));
  EXPECT_TRUE(std::isnan(number(get(d, "monthUTC"))));
}

TEST_F(DateTest, NativeCodeMakesAndReadsDates) {
  auto* c = static_cast<korvex::DateClass*>(cls(ids::kClass_Date));
  korvex::DateObject* d = c->create(utc(2020, 0, 5));
  keep[3] = d;
  EXPECT_EQ(d->time(), utc(2020, 0, 5));
  EXPECT_EQ(text(call(d->toAtom(), "toUTCString", {}, as3())), "Sun Jan 5 00:00:00 2020 UTC");
  EXPECT_TRUE(c->isType(d->toAtom()));
}

// Each of Date.prototype's functions on a Date answers what the AS3 method of the same name answers on an
// equal Date (toJSON: AS3 toString); on any other object each is TypeError 1034.
TEST_F(DateTest, ThePrototypeFunctionsForwardToTheAS3Methods) {
  ScopedTimeZone zone(tarro_testing::kZoneEastOne);
  double start = utc(2020, 0, 5, 12, 4, 9) + 250;
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* as3Name;  // null: the same name with the same arguments
  };
  const Case cases[] = {
      {"setTime", {1.9}, nullptr},
      {"valueOf", {}, nullptr},
      {"toString", {}, nullptr},
      {"toDateString", {}, nullptr},
      {"toTimeString", {}, nullptr},
      {"toLocaleString", {}, nullptr},
      {"toLocaleDateString", {}, nullptr},
      {"toLocaleTimeString", {}, nullptr},
      {"toUTCString", {}, nullptr},
      {"toJSON", {0}, "toString"},
      {"getUTCFullYear", {}, nullptr},
      {"getUTCMonth", {}, nullptr},
      {"getUTCDate", {}, nullptr},
      {"getUTCDay", {}, nullptr},
      {"getUTCHours", {}, nullptr},
      {"getUTCMinutes", {}, nullptr},
      {"getUTCSeconds", {}, nullptr},
      {"getUTCMilliseconds", {}, nullptr},
      {"getFullYear", {}, nullptr},
      {"getMonth", {}, nullptr},
      {"getDate", {}, nullptr},
      {"getDay", {}, nullptr},
      {"getHours", {}, nullptr},
      {"getMinutes", {}, nullptr},
      {"getSeconds", {}, nullptr},
      {"getMilliseconds", {}, nullptr},
      {"getTimezoneOffset", {}, nullptr},
      {"getTime", {}, nullptr},
      // Setters pass every argument on: the extra NaN of setMonth invalidates, setHours's fifth is unread.
      {"setFullYear", {2001, 2, 3}, nullptr},
      {"setMonth", {1, 2, NAN}, nullptr},
      {"setDate", {7}, nullptr},
      {"setHours", {1, 2, 3, 4, NAN}, nullptr},
      {"setMinutes", {5, 6}, nullptr},
      {"setSeconds", {8}, nullptr},
      {"setMilliseconds", {9}, nullptr},
      {"setUTCFullYear", {1999}, nullptr},
      {"setUTCMonth", {11, 31}, nullptr},
      {"setUTCDate", {NAN}, nullptr},
      {"setUTCHours", {23, 59}, nullptr},
      {"setUTCMinutes", {1}, nullptr},
      {"setUTCSeconds", {2, 3}, nullptr},
      {"setUTCMilliseconds", {-1}, nullptr},
  };
  ASSERT_EQ(std::size(cases), 42u);
  Atom plain = construct(cls(ids::kClass_Object));
  keep[4] = object(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Atom> args;
    for (double a : c.args) args.push_back(num(a));
    Atom viaPrototype = makeAt(start);
    keep[3] = object(viaPrototype);
    Atom fn = get(viaPrototype, c.name);
    keep[5] = object(fn);
    std::vector<Atom> argv{viaPrototype};
    argv.insert(argv.end(), args.begin(), args.end());
    Atom got = object(fn)->call(int32_t(args.size()), argv.data());
    Atom viaAs3 = makeAt(start);
    argv[0] = viaAs3;
    korvex::Multiname m = qname(c.as3Name ? c.as3Name : c.name, as3());
    Atom want = toplevel->callProperty(viaAs3, m, c.as3Name ? 0 : int32_t(args.size()), argv.data());
    EXPECT_EQ(text(got), text(want));
    EXPECT_EQ(text(call(viaPrototype, "getTime", {}, as3())), text(call(viaAs3, "getTime", {}, as3())));
    argv[0] = plain;
    EXPECT_EQ(errorOf([&] { object(fn)->call(int32_t(args.size()), argv.data()); }), 1034);
  }
}

TEST_F(DateTest, ThePrototypeFunctionsAreHiddenFromEnumeration) {
  Atom prototype = get(dateClass(), "prototype");
  EXPECT_EQ(object(prototype)->nextNameIndex(0), 0);
  EXPECT_TRUE(korvex::isObject(get(prototype, "setUTCMilliseconds")));
  EXPECT_FALSE(korvex::AvmCore::toBoolean(call(prototype, "propertyIsEnumerable", {str("getTime")})));
}

// A Date converts to its time value through the prototype's valueOf.
TEST_F(DateTest, ConstructionFromADate) {
  Atom d = makeAt(utc(2020, 0, 5) + 7);
  keep[3] = object(d);
  Atom copy = make({d});
  EXPECT_NE(copy, d);
  EXPECT_EQ(get3(copy, "getTime"), utc(2020, 0, 5) + 7);
  EXPECT_EQ(number(d), utc(2020, 0, 5) + 7);
}

}  // namespace
}  // namespace scripts_core::testing
