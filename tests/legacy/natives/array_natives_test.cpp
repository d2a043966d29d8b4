// Array (class 252) on the real player: the constructor, the element methods, and the sorting engine with
// its options, fields and compare functions (the order of the comparisons too), and push and unshift on the
// data of a local shared object, which a second player over the same home reads back.
#include <filesystem>

#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

using ArrayNatives = NativesWorld;

enum : uint64_t {
  kArrayPush = 1,
  kArrayPop = 2,
  kArrayConcat = 3,
  kArrayShift = 4,
  kArrayUnshift = 5,
  kArraySlice = 6,
  kArrayJoin = 7,
  kArraySplice = 8,
  kArrayToString = 9,
  kArraySort = 10,
  kArrayReverse = 11,
  kArraySortOn = 12,
};
enum : int32_t {
  kSortCaseInsensitive = 1,
  kSortDescending = 2,
  kSortUniqueSort = 4,
  kSortIndexed = 8,
  kSortNumeric = 16
};

ScriptAtom numbers(std::initializer_list<double> values) {
  std::vector<ScriptAtom> atoms;
  for (double d : values) atoms.push_back(NativesWorld::num(d));
  return objectAtom(NativesWorld::array(atoms));
}

ScriptAtom texts(std::initializer_list<const char*> values) {
  std::vector<ScriptAtom> atoms;
  for (const char* t : values) atoms.push_back(NativesWorld::str(t));
  return objectAtom(NativesWorld::array(atoms));
}

// The elements after the length: "3:a|b|c".
std::string shape(ScriptAtom a) {
  ScriptObject* o = atomObject(a);
  if (!o) return "not an array: " + NativesWorld::text(a);
  return std::to_string(o->getLength()) + ":" + NativesWorld::elements(a);
}

TEST_F(ArrayNatives, ConstructorAndElementMethods) {
  LegacyPlayer& w = w8();
  w.run([&] {
    LegacyBridge& b = w.bridge();
    const ScriptAtom three = construct("Array", {num(3)});
    EXPECT_EQ(atomObject(three)->kind, kObjectArray);
    EXPECT_EQ(shape(three), "3:undefined|undefined|undefined");
    EXPECT_EQ(atomObject(three)->findOwn(b.intToNameAtom(0), true), nullptr) << "no elements";
    EXPECT_EQ(shape(construct("Array", {num(3), num(4)})), "2:3|4");
    EXPECT_EQ(shape(construct("Array", {str("3")})), "1:3") << "a text is an element";
    EXPECT_EQ(shape(native(252, 0, kUndefinedValue, {num(1), num(2)})), "2:1|2") << "called as a function";

    struct ArrayCase {
      const char* label;
      ScriptAtom self;  // a fresh array for each case
      uint64_t method;
      std::vector<ScriptAtom> args;
      std::string result;  // shape of an array result, else its text
      std::string after;   // shape of this afterwards
    };
    const ScriptAtom u = kUndefinedValue;
    const std::vector<ArrayCase> cases = {
        {"push", numbers({1}), kArrayPush, {num(2), num(3)}, "3", "3:1|2|3"},
        {"pop", numbers({1, 2}), kArrayPop, {}, "2", "1:1"},
        {"pop of empty", numbers({}), kArrayPop, {}, "undefined", "0:"},
        {"shift", numbers({1, 2, 3}), kArrayShift, {}, "1", "2:2|3"},
        {"unshift", numbers({3}), kArrayUnshift, {num(1), num(2)}, "3", "3:1|2|3"},
        {"concat", numbers({1}), kArrayConcat, {numbers({2, 3}), num(4)}, "4:1|2|3|4", "1:1"},
        {"slice(-2)", numbers({1, 2, 3, 4, 5}), kArraySlice, {num(-2)}, "2:4|5", "5:1|2|3|4|5"},
        {"slice(3, 1)", numbers({1, 2, 3, 4, 5}), kArraySlice, {num(3), num(1)}, "0:", "5:1|2|3|4|5"},
        {"slice(1, undefined)", numbers({1, 2, 3}), kArraySlice, {num(1), u}, "2:2|3", "3:1|2|3"},
        {"join", numbers({1, 2}), kArrayJoin, {str("-")}, "1-2", "2:1|2"},
        {"join(undefined)", numbers({1, 2}), kArrayJoin, {u}, "1undefined2", "2:1|2"},
        {"toString", numbers({1, 2}), kArrayToString, {str("-")}, "1,2", "2:1|2"},
        {"splice(1)", numbers({1, 2, 3}), kArraySplice, {num(1)}, "2:2|3", "1:1"},
        {"splice(1, -1)", numbers({1, 2, 3}), kArraySplice, {num(1), num(-1)}, "undefined", "3:1|2|3"},
        {"splice(undefined)", numbers({1, 2, 3}), kArraySplice, {u}, "undefined", "3:1|2|3"},
        {"splice(1, undefined)", numbers({1, 2, 3}), kArraySplice, {num(1), u}, "undefined", "3:1|2|3"},
        {"splice(-2, 9, x, y)",
         numbers({1, 2, 3}),
         kArraySplice,
         {num(-2), num(9), str("x"), str("y")},
         "2:2|3",
         "3:1|x|y"},
        {"splice(1, 1, x)", numbers({1, 2, 3}), kArraySplice, {num(1), num(1), str("x")}, "1:2", "3:1|x|3"},
        {"reverse", numbers({1, 2, 3, 4}), kArrayReverse, {}, "4:4|3|2|1", "4:4|3|2|1"},
    };
    for (const ArrayCase& c : cases) {
      const ScriptAtom r = native(252, c.method, c.self, c.args);
      const std::string got = atomKind(r) == kKindObject ? shape(r) : text(r);
      EXPECT_EQ(got, c.result) << c.label;
      EXPECT_EQ(shape(c.self), c.after) << c.label;
    }
  });
}

TEST_F(ArrayNatives, JoinReadsTheLengthAtEveryStep) {
  LegacyPlayer& w = w8();
  ScriptObject* list = nullptr;
  bool shrunk = false;
  const ScriptAtom toString = w.recorder("toString", w.text16("first"), [&](NativeCallInfo&) {
    ScriptAtom dropped = kUndefinedValue;
    if (!shrunk) list->popElement(&dropped);
    shrunk = true;
  });
  w.run([&] {
    ScriptObject* shrinking = object();
    shrinking->setSlot(w.name16("toString"), toString, 0);
    list = array({objectAtom(shrinking), str("b"), str("c")});
    EXPECT_EQ(text(native(252, kArrayJoin, objectAtom(list), {str(",")})), "first,b")
        << "the element removed while the first was converted is not joined";
  });
}

TEST_F(ArrayNatives, SortOptions) {
  LegacyPlayer& w = w8();
  w.run([&] {
    struct ArrayCase {
      const char* label;
      ScriptAtom self;
      std::vector<ScriptAtom> args;
      std::string result;
      std::string after;
    };
    const std::vector<ArrayCase> cases = {
        {"NUMERIC", numbers({10, 9, 1}), {num(kSortNumeric)}, "3:1|9|10", "3:1|9|10"},
        {"numbers by text", numbers({10, 9, 1}), {}, "3:1|10|9", "3:1|10|9"},
        {"texts with NUMERIC by text", texts({"10", "9", "1"}), {num(kSortNumeric)}, "3:1|10|9", "3:1|10|9"},
        {"by code units", texts({"b", "a", "B"}), {}, "3:B|a|b", "3:B|a|b"},
        {"CASEINSENSITIVE", texts({"b", "C", "a"}), {num(kSortCaseInsensitive)}, "3:a|b|C", "3:a|b|C"},
        {"DESCENDING", numbers({1, 3, 2}), {num(kSortNumeric | kSortDescending)}, "3:3|2|1", "3:3|2|1"},
        {"UNIQUESORT with a tie", numbers({2, 1, 2}), {num(kSortUniqueSort)}, "0", "3:2|1|2"},
        {"UNIQUESORT without", numbers({2, 1, 3}), {num(kSortUniqueSort)}, "3:1|2|3", "3:1|2|3"},
        {"RETURNINDEXEDARRAY", texts({"c", "a", "b"}), {num(kSortIndexed)}, "3:1|2|0", "3:c|a|b"},
        {"RETURNINDEXEDARRAY | DESCENDING",
         texts({"c", "a", "b"}),
         {num(kSortIndexed | kSortDescending)},
         "3:0|2|1",
         "3:c|a|b"},
        {"a text first argument does nothing", numbers({2, 1}), {str("x")}, "undefined", "2:2|1"},
        {"a length past the sort's bound does nothing",
         construct("Array", {num(1 << 30)}),
         {},
         "undefined",
         "1073741824:(not listed)"},
    };
    for (const ArrayCase& c : cases) {
      const ScriptAtom r = native(252, kArraySort, c.self, c.args);
      const std::string got = atomKind(r) == kKindObject ? shape(r) : text(r);
      EXPECT_EQ(got, c.result) << c.label;
      if (atomObject(c.self)->getLength() < 100) EXPECT_EQ(shape(c.self), c.after) << c.label;
    }
    EXPECT_EQ(text(native(252, kArraySortOn, construct("Array", {num(1 << 30)}), {str("a")})), "undefined");

    // sortOn: fields of objects, each with its own options.
    auto record = [&](int a, int b) {
      ScriptObject* o = object();
      o->setSlot(w.name16("a"), intAtom(a), 0);
      o->setSlot(w.name16("b"), intAtom(b), 0);
      return objectAtom(o);
    };
    auto fields = [&](ScriptAtom list) {
      std::string out;
      ScriptObject* a = atomObject(list);
      for (int32_t i = 0; i < a->getLength(); i++) {
        ScriptAtom e = kUndefinedValue;
        a->getElement(i, &e);
        ScriptAtom x = kUndefinedValue, y = kUndefinedValue;
        w.bridge().getPropertyByName(atomObject(e), "a", &x, 0, nullptr);
        w.bridge().getPropertyByName(atomObject(e), "b", &y, 0, nullptr);
        out += (i ? " " : "") + text(x) + text(y);
      }
      return out;
    };
    const ScriptAtom records = objectAtom(array({record(2, 1), record(1, 4), record(2, 3), record(1, 2)}));
    native(252, kArraySortOn, records, {texts({"a", "b"}), numbers({0, kSortDescending})});
    EXPECT_EQ(fields(records), "14 12 23 21") << "a ascending, then b descending";
    native(252, kArraySortOn, records, {str("b"), num(kSortNumeric | kSortDescending)});
    EXPECT_EQ(fields(records), "14 23 12 21") << "one field, descending at the end";
    const ScriptAtom indexes = native(252, kArraySortOn, records, {texts({"a", "b"}), num(kSortIndexed)});
    EXPECT_EQ(shape(indexes), "4:2|0|3|1");
    EXPECT_EQ(fields(records), "14 23 12 21") << "an index result leaves the array alone";
  });
}

TEST_F(ArrayNatives, ACompareFunctionDecidesInThePivotScansOrder) {
  LegacyPlayer& w = w8();
  int64_t calls = 0;
  const ScriptAtom difference = w.recorder("cmp", kUndefinedValue, [&](NativeCallInfo& call) {
    calls++;
    call.result = w.bridge().numberToAtom(w.bridge().toNumber(call.args[0], false) -
                                          w.bridge().toNumber(call.args[1], false));
  });
  w.run([&] {
    const ScriptAtom list = numbers({3, 1, 2});
    EXPECT_EQ(native(252, kArraySort, list, {difference}), list);
    EXPECT_EQ(shape(list), "3:1|2|3");
    EXPECT_EQ(w.log, (std::vector<std::string>{"cmp undefined 3 1", "cmp undefined 3 2", "cmp undefined 3 2",
                                               "cmp undefined 2 1"}))
        << "the pivot 3 against each, then the pair left of it";
    w.log.clear();

    // Sorted input: each range of m > 2 costs m comparisons against its first element, the last pair one;
    // the larger part is looped over, not recursed into.
    constexpr int32_t n = 200;
    std::vector<ScriptAtom> sorted;
    for (int32_t i = 0; i < n; i++) sorted.push_back(intAtom(i));
    ScriptObject* big = array(sorted);
    calls = 0;
    native(252, kArraySort, objectAtom(big), {difference});
    EXPECT_EQ(calls, int64_t{n} * (n + 1) / 2 - 2);
    ScriptAtom last = kUndefinedValue;
    big->getElement(n - 1, &last);
    EXPECT_EQ(text(last), std::to_string(n - 1));
    w.log.clear();

    // Without a compare function, a long sorted run stays within the machine stack.
    std::vector<ScriptAtom> many;
    for (int32_t i = 0; i < 3000; i++) many.push_back(intAtom(i));
    ScriptObject* run = array(many);
    native(252, kArraySort, objectAtom(run), {num(kSortNumeric | kSortDescending)});
    ScriptAtom first = kUndefinedValue;
    run->getElement(0, &first);
    EXPECT_EQ(text(first), "2999");
  });
}

TEST_F(ArrayNatives, PushAndUnshiftOnSharedObjectDataAreFlushed) {
  TestHome home("legacy-array-data");
  {
    LegacyPlayer p(home.path, 8);
    ASSERT_TRUE(p.started());
    p.installCoreClass("Object");
    p.installCoreClass("Array");
    ScriptObject* so = p.sharedObject("lists");
    ASSERT_NE(so, nullptr);
    ScriptObject* list = nullptr;
    p.run([&] {
      list = p.keep(atomObject(p.construct(objectAtom(p.globalObjectNamed("Array")), {p.text16("b")})));
      p.objectNamed(so, "data")->setSlot(p.name16("list"), objectAtom(list), 0);
    });
    ASSERT_EQ(p.call(2106, 2, objectAtom(so), {}), kTrueValue) << "the first flush";
    p.call(252, kArrayPush, objectAtom(list), {p.text16("c"), p.text16("d")});
    p.call(252, kArrayUnshift, objectAtom(list), {p.text16("a")});
    ASSERT_EQ(p.call(2106, 2, objectAtom(so), {}), kTrueValue) << "the changed data is flushed";
  }
  LegacyPlayer p(home.path, 8);
  ASSERT_TRUE(p.started());
  p.installCoreClass("Object");
  p.installCoreClass("Array");
  ScriptObject* so = p.sharedObject("lists");
  ASSERT_NE(so, nullptr);
  p.run([&] {
    ScriptObject* list = p.objectNamed(p.objectNamed(so, "data"), "list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, kObjectArray);
    std::string got = std::to_string(list->getLength()) + ":";
    for (int32_t i = 0; i < list->getLength(); i++) {
      ScriptAtom e = kUndefinedValue;
      list->getElement(i, &e);
      got += (i ? "|" : "") + p.text(e);
    }
    EXPECT_EQ(got, "4:a|b|c|d");
  });
}

}  // namespace
}  // namespace tarro::testing
