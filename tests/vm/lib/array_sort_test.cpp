// Sorting: the comparison and option choice of sort, the gathering of undefined and missing elements, the
// order the middle-pivot quicksort gives equal elements, the uniqueness and indexed answers, the
// compatibility-bit forms, sortOn's fields and options, and the failures that leave the subject unchanged.
// Expected orders of equal elements were worked out by hand-running the partition steps.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "array_world_fixture.h"
#include "vm/lib/array_sort.h"

namespace korvex::testing {
namespace {

using ArraySortTest = ArrayWorldTest;

struct SortCase {
  const char* elements;
  const char* args;    // sort's arguments (numbers are options)
  const char* answer;  // "o" for the subject itself, else the answer's text
  const char* after;
};

TEST_F(ArraySortTest, SortByOptions) {
  const SortCase cases[] = {
      {"3,u,1", "", "o", "1,3,u"},
      {"3,1,_,2", "", "o", "1,2,3,_"},
      {"b,a,b", "4", "0", "b,a,b"},
      {"b,c,a", "8", "[2,0,1]", "b,c,a"},
      {"b,c,a", "12", "[2,0,1]", "b,c,a"},
      {"10,9,1", "", "o", "1,10,9"},
      {"10,9,1", "16", "o", "1,9,10"},
      {"10,9,1", "18", "o", "10,9,1"},
      {"c,B,a", "", "o", "B,a,c"},
      {"c,B,a", "1", "o", "a,B,c"},
      {"c,B,a", "3", "o", "c,B,a"},
      {"b,a", "0.9", "o", "a,b"},
      {"", "8", "o", ""},
      {"x", "4", "o", "x"},
      // Equal elements come out in the order the partitions leave them.
      {"b,B,a,A,c,C,b", "1", "o", "A,a,b,b,B,C,c"},
      {"5,3,9,1,7,2,8,6,4,0,11,10", "16", "o", "0,1,2,3,4,5,6,7,8,9,10,11"},
      // Only the last elements are missing or undefined, in gathering order.
      {"u,2,_,1,u", "", "o", "1,2,u,u,_"},
      {"u,2,_,1,u", "8", "[3,1,0,4,2]", "u,2,_,1,u"},
  };
  for (const SortCase& c : cases) {
    ArrayObject* a = array(c.elements);
    Atom r = arrayClass->genericSort(a->toAtom(), args(values(c.args)));
    EXPECT_EQ(r == a->toAtom() ? std::string("o") : show(r), c.answer) << c.elements << " / " << c.args;
    EXPECT_EQ(elements(a), c.after) << c.elements << " / " << c.args;
    EXPECT_EQ(a->getLength(), values(c.elements).size());
  }
}

TEST_F(ArraySortTest, SparseElementsSortToTheFrontAndTheRestIsDeleted) {
  ArrayObject* a = array("3,1,_,2");
  arrayClass->genericSort(a->toAtom(), args({}));
  EXPECT_EQ(elements(a), "1,2,3,_");
  EXPECT_FALSE(a->hasUintProperty(3));
  EXPECT_EQ(a->getLength(), 4u);

  // A plain object with a length sorts alike.
  ScriptObject* o = object("b,_,a");
  EXPECT_EQ(arrayClass->genericSort(o->toAtom(), args({})), o->toAtom());
  EXPECT_EQ(elements(o), "a,b,_");

  // An empty or huge length answers the subject itself, whatever the options.
  ScriptObject* huge = object("b,a");
  huge->setAtomProperty(str("length"), pinAtom(core->doubleToAtom(268435456.0)));
  EXPECT_EQ(arrayClass->genericSort(huge->toAtom(), args({intToAtom(kSortReturnIndexedArray)})),
            huge->toAtom());
  EXPECT_EQ(huge->getUintProperty(0), str("b"));
  ScriptObject* empty = object("");
  EXPECT_EQ(arrayClass->genericSort(empty->toAtom(), args({intToAtom(kSortReturnIndexedArray)})),
            empty->toAtom());
}

TEST_F(ArraySortTest, NumericNaNLastAndCoercionFailures) {
  ArrayObject* a = array("2.5,1,0.5");
  a->setUintProperty(1, pinAtom(core->doubleToAtom(NAN)));
  arrayClass->genericSort(a->toAtom(), args({intToAtom(kSortNumeric)}));
  EXPECT_EQ(elements(a), "0.5,2.5,NaN");

  TestFunction::Body any = [](Atom, const std::vector<Atom>&) { return intToAtom(0); };
  Atom fn = function(&any);
  Atom plain = object("")->toAtom();
  struct Failure {
    const char* elements;
    std::vector<Atom> args;
  } failures[] = {
      {"3,u,1", {intToAtom(kSortNumeric)}},
      {"3,_,1", {intToAtom(kSortNumeric)}},
      {"3,x,1", {intToAtom(kSortNumeric | kSortDescending)}},
      {"3,1", {str("by")}},
      {"3,1", {kNullObjectAtom}},
      {"3,1", {kUndefinedAtom}},
      {"3,1", {kTrueAtom}},
      {"3,1", {plain}},
      {"3,1", {fn, str("2")}},
  };
  for (const Failure& f : failures) {
    ArrayObject* subject = array(f.elements);
    std::string before = elements(subject);
    EXPECT_EQ(errorId([&] { arrayClass->genericSort(subject->toAtom(), args(f.args)); }), 1034) << f.elements;
    EXPECT_EQ(elements(subject), before);
  }
  // "3" converts to a number, so NUMERIC accepts it.
  ArrayObject* text = array("3,1");
  text->setUintProperty(0, str("3"));
  arrayClass->genericSort(text->toAtom(), args({intToAtom(kSortNumeric)}));
  EXPECT_EQ(elements(text), "1,3");
}

// Integers sorted NUMERIC come out ascending with every duplicate (however the sort orders equal ones), a
// duplicate still fails UNIQUESORT, and one fraction among them (the quicksort's path) sorts alike.
TEST_F(ArraySortTest, NumericSortOfIntegers) {
  std::vector<double> numbers;
  uint32_t x = 7;
  for (int i = 0; i < 500; i++) {
    x = x * 1103515245 + 12345;
    numbers.push_back(i % 5 == 0 ? int32_t(x >> 4) - (1 << 27) : int32_t(x >> 24) % 41 - 20);
  }
  for (bool withFraction : {false, true}) {
    std::vector<double> sorted = numbers;
    if (withFraction) sorted[3] += 0.5;
    ArrayObject* a = arrayClass->newArray(0);
    pinAtom(a->toAtom());
    for (double v : sorted) a->push(pinAtom(core->doubleToAtom(v)));
    EXPECT_EQ(isInteger(a->getUintProperty(3)), !withFraction);
    std::sort(sorted.begin(), sorted.end());
    std::string expected;
    for (double v : sorted) expected += (expected.empty() ? "" : ",") + show(pinAtom(core->doubleToAtom(v)));
    EXPECT_EQ(arrayClass->genericSort(a->toAtom(), args({intToAtom(kSortNumeric)})), a->toAtom());
    EXPECT_EQ(elements(a), expected) << withFraction;
  }
  ArrayObject* twice = array("3,1,3");
  EXPECT_EQ(arrayClass->genericSort(twice->toAtom(), args({intToAtom(kSortNumeric | kSortUniqueSort)})),
            intToAtom(0));
  EXPECT_EQ(elements(twice), "3,1,3");
  ArrayObject* once = array("3,-1,2");
  arrayClass->genericSort(once->toAtom(), args({intToAtom(kSortNumeric | kSortUniqueSort)}));
  EXPECT_EQ(elements(once), "-1,2,3");
}

// Long runs of integers are sorted by digits of their value: one, two and three digit passes, negative
// values, duplicates, ranges too wide for the passes, and runs on both sides of the length where digits
// start.
TEST_F(ArraySortTest, NumericSortOfLongIntegerRuns) {
  struct Case {
    const char* what;
    uint32_t count;
    int64_t lo, span;
  };
  const Case cases[] = {
      {"short run", 1023, -50, 100},
      {"one digit, duplicates", 1024, -50, 100},
      {"two digits", 3000, -1000000, 2000000},
      {"three digits", 3000, -(int64_t(1) << 31), int64_t(1) << 32},
      {"too wide for three", 3000, -(int64_t(1) << 40), int64_t(1) << 41},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> numbers;
    uint64_t x = 7;
    for (uint32_t i = 0; i < c.count; i++) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      numbers.push_back(c.lo + int64_t((x >> 11) % uint64_t(c.span)));
    }
    numbers[5] = c.lo;
    numbers[9] = c.lo + c.span - 1;
    ArrayObject* a = arrayClass->newArray(0);
    pinAtom(a->toAtom());
    for (int64_t v : numbers) a->push(integerAtom(v));
    EXPECT_EQ(arrayClass->genericSort(a->toAtom(), args({intToAtom(kSortNumeric)})), a->toAtom());
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(a->getLength(), c.count);
    for (uint32_t i = 0; i < c.count; i++)
      ASSERT_EQ(atomInteger(a->getUintProperty(i)), numbers[i]) << c.what << " at " << i;
  }
}

TEST_F(ArraySortTest, CompareFunctions) {
  std::vector<std::string> receivers;
  TestFunction::Body ascending = [&](Atom self, const std::vector<Atom>& v) {
    receivers.push_back(show(self));
    return pinAtom(core->doubleToAtom(AvmCore::toNumber(v[0]) - AvmCore::toNumber(v[1])));
  };
  Atom fn = function(&ascending);
  ArrayObject* a = array("3,1,2");
  EXPECT_EQ(arrayClass->genericSort(a->toAtom(), args({fn})), a->toAtom());
  EXPECT_EQ(elements(a), "1,2,3");
  ASSERT_FALSE(receivers.empty());
  EXPECT_EQ(receivers[0], "[3,1,2]");  // the subject itself, unchanged until the write-back
  arrayClass->genericSort(a->toAtom(), args({fn, intToAtom(kSortDescending)}));
  EXPECT_EQ(elements(a), "3,2,1");
  Atom positions = arrayClass->genericSort(a->toAtom(), args({fn, pinAtom(core->doubleToAtom(8.0))}));
  EXPECT_EQ(show(positions), "[2,1,0]");

  // An exception from the compare function leaves the subject as it was.
  TestFunction::Body throwing = [&](Atom, const std::vector<Atom>&) -> Atom {
    toplevel->throwRangeError(1125);
  };
  ArrayObject* b = array("3,1,2");
  EXPECT_EQ(errorId([&] { arrayClass->genericSort(b->toAtom(), args({function(&throwing)})); }), 1125);
  EXPECT_EQ(elements(b), "3,1,2");
}

// The forms that content versions choose between, run through the sorter directly.
TEST_F(ArraySortTest, CompatibilityBitForms) {
  auto sortWith = [&](ArrayObject* a, ArraySorter::Compare compare, Atom fn = kUndefinedAtom) {
    ArraySorter sorter(arrayClass, a, 0, compare, nullptr, fn);
    sorter.sort();
    return elements(a);
  };
  // Bit 0x40 clear: integer atoms compare by the difference of their words, which wraps here.
  EXPECT_EQ(sortWith(array("268435456,0"), ArraySorter::numericComparison(0)), "268435456,0");
  EXPECT_EQ(sortWith(array("268435456,0"), ArraySorter::numericComparison(0x40)), "0,268435456");
  EXPECT_EQ(sortWith(array("5,-3,2"), ArraySorter::numericComparison(0)), "-3,2,5");

  // Bit 0x100 set: a result of 0.5 makes the first value greater; clear: it truncates to equal.
  TestFunction::Body half = [&](Atom, const std::vector<Atom>&) { return pinAtom(core->doubleToAtom(0.5)); };
  Atom fn = function(&half);
  EXPECT_EQ(sortWith(array("1,2"), ArraySorter::functionComparison(0x100), fn), "2,1");
  EXPECT_EQ(sortWith(array("1,2"), ArraySorter::functionComparison(0), fn), "1,2");
  // The content's bits choose the form in sort itself (the newest content has both).
  EXPECT_EQ(ArraySorter::numericComparison(toplevel->compatibilityBits()), &ArraySorter::compareNumbers);
  EXPECT_EQ(ArraySorter::functionComparison(toplevel->compatibilityBits()), &ArraySorter::compareByFunction);
}

TEST_F(ArraySortTest, SortOnFields) {
  auto objects = [&](std::vector<std::pair<Atom, Atom>> xy) {
    ArrayObject* a = array("");
    for (auto [x, y] : xy) a->push(x == kUndefinedAtom && y == kUndefinedAtom ? intToAtom(5) : record(x, y));
    return a;
  };
  Atom none = kEmptyAtom, u = kUndefinedAtom;
  auto i = [](int v) { return intToAtom(v); };

  ArrayObject* a = objects({{i(2), none}, {u, u}, {i(1), none}});
  arrayClass->genericSortOn(a->toAtom(), str("x"), i(0));
  EXPECT_EQ(elements(a), "{1},{2},5");

  // One field: an undefined value compares as the text "undefined"; two fields: it sorts last.
  ArrayObject* b = objects({{str("v"), none}, {none, i(1)}, {str("a"), none}});
  arrayClass->genericSortOn(b->toAtom(), str("x"), i(0));
  EXPECT_EQ(elements(b), "{a},{undefined},{v}");
  ArrayObject* c = objects({{str("v"), none}, {none, i(1)}, {str("a"), none}});
  arrayClass->genericSortOn(c->toAtom(), args({str("x"), str("y")})->toAtom(), i(0));
  EXPECT_EQ(elements(c), "{a},{v},{undefined}");

  struct Case {
    std::vector<std::pair<int, int>> xy;
    Atom names;
    Atom options;
    const char* answer;
    const char* after;  // the x values, then the y values
  };
  Atom xy = args({str("x"), str("y")})->toAtom();
  const Case cases[] = {
      {{{10, 0}, {9, 0}}, str("x"), i(0), "o", "10,9/0,0"},
      {{{10, 0}, {9, 0}}, str("x"), i(kSortNumeric), "o", "9,10/0,0"},
      {{{9, 0}, {10, 0}}, str("x"), i(kSortNumeric | kSortDescending), "o", "10,9/0,0"},
      {{{1, 1}, {1, 2}}, xy, args({i(0), i(kSortDescending)})->toAtom(), "o", "1,1/2,1"},
      {{{1, 2}, {1, 1}}, xy, args({i(0)})->toAtom(), "o", "1,1/1,2"},
      {{{1, 2}, {1, 1}}, xy, i(kSortDescending), "o", "1,1/2,1"},
      {{{1, 5}, {1, 5}}, str("x"), i(kSortUniqueSort), "0", "1,1/5,5"},
      {{{3, 0}, {1, 0}, {2, 0}}, str("x"), i(kSortReturnIndexedArray), "[1,2,0]", "3,1,2/0,0,0"},
      {{{3, 0}, {1, 0}}, intToAtom(7), i(0), "o", "3,1/0,0"},
  };
  for (const Case& k : cases) {
    ArrayObject* subject = array("");
    for (auto [x, y] : k.xy) subject->push(record(i(x), i(y)));
    Atom r = arrayClass->genericSortOn(subject->toAtom(), k.names, k.options);
    EXPECT_EQ(r == subject->toAtom() ? std::string("o") : show(r), k.answer);
    std::string xs, ys;
    for (uint32_t j = 0; j < subject->getLength(); j++) {
      ScriptObject* e = asObject(subject->getUintProperty(j));
      xs += (j ? "," : "") + show(e->getAtomProperty(str("x")));
      ys += (j ? "," : "") + show(e->getAtomProperty(str("y")));
    }
    EXPECT_EQ(xs + "/" + ys, k.after) << show(k.names) << " " << show(k.options);
  }

  // Global DESCENDING with two fields: elements that are no objects come first.
  ArrayObject* mixed = objects({{i(1), none}, {u, u}});
  arrayClass->genericSortOn(mixed->toAtom(), xy, i(kSortDescending));
  EXPECT_EQ(elements(mixed), "5,{1}");

  // Field tables beyond the stack's share come from temporary memory.
  std::vector<Atom> many;
  for (int k = 0; k < 300; k++) many.push_back(k == 299 ? str("x") : str("none"));
  ArrayObject* d = objects({{i(2), none}, {i(1), none}});
  arrayClass->genericSortOn(d->toAtom(), args(many)->toAtom(), i(kSortNumeric));
  EXPECT_EQ(elements(d), "{1},{2}");
}

TEST_F(ArraySortTest, LargeSortsUseTemporaryMemory) {
  ArrayObject* a = array("");
  const int n = 5000;
  for (int k = 0; k < n; k++) a->push(intToAtom((k * 7919) % n));
  void* top = gc->allocaTop();
  arrayClass->genericSort(a->toAtom(), args({intToAtom(kSortNumeric)}));
  EXPECT_EQ(gc->allocaTop(), top);
  for (int k = 0; k < n; k++) ASSERT_EQ(a->getUintProperty(uint32_t(k)), intToAtom(k));
  // An already sorted input is split evenly; a reversed one too.
  arrayClass->genericSort(a->toAtom(), args({intToAtom(kSortNumeric | kSortDescending)}));
  EXPECT_EQ(a->getUintProperty(0), intToAtom(n - 1));
  EXPECT_EQ(a->getUintProperty(n - 1), intToAtom(0));
}

}  // namespace
}  // namespace korvex::testing
