// The script class Array through the real builtin library: construction, the length accessor, the AS3
// methods (natives and compiled) and the class constants, each rule as a table of cases.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/binding_calls.h"
#include "vm/lib/array_class.h"
#include "vm/lib/uri_coding.h"

namespace scripts_core::testing {
namespace {

using korvex::ArrayObject;

class ArrayTest : public BuiltinWorld {
 protected:
  void SetUp() override {
    BuiltinWorld::SetUp();
    keep[2] = cls(ids::kClass_Array);
  }
  korvex::ClassClosure* arrayClass() { return static_cast<korvex::ClassClosure*>(keep[2]); }
  korvex::Namespace* as3() { return packageNs("http://tarro.org/AS3/2006/builtin"); }

  // new Array(args...), kept in keep[3].
  Atom make(std::initializer_list<Atom> args = {}) {
    Atom a = construct(arrayClass(), args);
    keep[3] = object(a);
    return a;
  }
  // An Array of the given numbers.
  Atom numbers(std::initializer_list<double> values) {
    Atom a = make();
    uint32_t i = 0;
    for (double v : values) object(a)->setUintProperty(i++, num(v));
    return a;
  }
  Atom as3Call(Atom receiver, const char* method, std::initializer_list<Atom> args = {}) {
    return call(receiver, method, args, as3());
  }
  // The elements of an array as text, nested arrays in brackets, holes empty.
  std::string show(Atom a) {
    std::string out;
    ArrayObject* list = array(a);
    for (uint32_t i = 0, n = list->getLength(); i < n; i++) {
      if (i) out += ",";
      Atom v = list->getUintProperty(i);
      if (korvex::isObject(v) && object(v)->asArray())
        out += "[" + show(v) + "]";
      else if (list->hasUintProperty(i))
        out += text(v);
    }
    return out;
  }
  // join(",") of an array as UTF-8.
  std::string joined(Atom a) { return text(as3Call(a, "join")); }
  ArrayObject* array(Atom a) { return object(a)->asArray(); }
};

TEST_F(ArrayTest, TheLibraryArrayIsTheVmArrayClass) {
  ASSERT_NE(arrayClass(), nullptr);
  EXPECT_EQ(korvex::ArrayClass::of(toplevel), arrayClass());
  Atom a = make();
  ASSERT_NE(array(a), nullptr);
  EXPECT_EQ(number(get(a, "length")), 0);
  for (auto [name, value] : std::vector<std::pair<const char*, double>>{{"CASEINSENSITIVE", 1},
                                                                        {"DESCENDING", 2},
                                                                        {"UNIQUESORT", 4},
                                                                        {"RETURNINDEXEDARRAY", 8},
                                                                        {"NUMERIC", 16},
                                                                        {"length", 1}})
    EXPECT_EQ(number(get(arrayClass()->toAtom(), name)), value) << name;
}

TEST_F(ArrayTest, ConstructorForms) {
  Atom three = make({integer(3)});
  EXPECT_EQ(number(get(three, "length")), 3);
  EXPECT_FALSE(array(three)->hasUintProperty(0));
  Atom text3 = make({str("3")});
  EXPECT_EQ(number(get(text3, "length")), 1);
  EXPECT_EQ(joined(text3), "3");
  Atom list = make({integer(1), str("b"), num(2.5)});
  EXPECT_EQ(joined(list), "1,b,2.5");
  EXPECT_EQ(number(get(make({num(4294967295.0)}), "length")), 4294967295.0);
  for (double bad : {3.5, -1.0, double(NAN), 4294967296.0})
    EXPECT_EQ(errorOf([&] { make({num(bad)}); }), 1005) << bad;
}

TEST_F(ArrayTest, JoinSkipsHolesNullAndUndefined) {
  Atom a = make({integer(1), korvex::kNullObjectAtom, korvex::kUndefinedAtom, str("x")});
  object(a)->setUintProperty(6, integer(7));  // holes at 4 and 5
  struct Case {
    Atom separator;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{korvex::kUndefinedAtom, "1,,,x,,,7"},
                                         {str("-"), "1---x---7"},
                                         {str(""), "1x7"},
                                         {korvex::kNullObjectAtom, "1nullnullnullxnullnullnull7"},
                                         {integer(0), "1000x0007"}})
    EXPECT_EQ(text(as3Call(a, "join", {c.separator})), c.expected) << text(c.separator);
  EXPECT_EQ(text(as3Call(a, "join")), "1,,,x,,,7");
  EXPECT_EQ(text(as3Call(make(), "join")), "");
  // A sparse array joins the same way.
  Atom sparse = make();
  object(sparse)->setUintProperty(0, integer(1));
  object(sparse)->setUintProperty(100, integer(2));
  ASSERT_FALSE(array(sparse)->isDense());
  EXPECT_EQ(text(as3Call(sparse, "join", {str("")})), "12");
  EXPECT_EQ(number(get(sparse, "length")), 101);
}

// An array that holds itself joins itself without end: the recursion through its toString meets the stack
// limit as a script error, never as an overflow of the native stack.
TEST_F(ArrayTest, JoiningAnArrayThatHoldsItselfIsAStackOverflowError) {
  Atom a = make();
  object(a)->setUintProperty(0, a);
  EXPECT_EQ(errorOf([&] { as3Call(a, "join"); }), 1023);
  EXPECT_EQ(errorOf([&] { call(a, "toString"); }), 1023);
}

TEST_F(ArrayTest, ConcatFlattensOneLevelAndKeepsHoles) {
  Atom inner = make({str("6")});
  keep[4] = object(inner);
  Atom tail = make({integer(4), integer(5)});
  keep[5] = object(tail);
  Atom a = make({integer(1), integer(2)});
  Atom r = as3Call(a, "concat", {integer(3), tail, make({inner})});
  EXPECT_EQ(show(r), "1,2,3,4,5,[6]");  // [[6]] gives [6], not 6
  EXPECT_EQ(joined(a), "1,2");          // the receiver is unchanged
  // Holes (a gap before the end, a length beyond the last element) stay holes.
  Atom holes = make();
  object(holes)->setUintProperty(0, integer(1));
  object(holes)->setUintProperty(2, integer(3));
  set(holes, "length", integer(4));
  Atom h = as3Call(holes, "concat", {holes});
  EXPECT_EQ(number(get(h, "length")), 8);
  EXPECT_EQ(joined(h), "1,,3,,1,,3,");
  EXPECT_FALSE(array(h)->hasUintProperty(1));
  EXPECT_FALSE(array(h)->hasUintProperty(7));
  EXPECT_EQ(joined(as3Call(make(), "concat")), "");
}

TEST_F(ArrayTest, SliceCountsNegativeBoundsFromTheEndAndClamps) {
  struct Case {
    std::vector<Atom> args;
    const char* expected;
  };
  const Atom nan = num(NAN);
  for (const Case& c : std::vector<Case>{{{}, "0,1,2,3,4"},
                                         {{integer(1), integer(3)}, "1,2"},
                                         {{integer(-2)}, "3,4"},
                                         {{integer(-10), integer(2)}, "0,1"},
                                         {{integer(3), integer(1)}, ""},
                                         {{integer(1), integer(-1)}, "1,2,3"},
                                         {{nan, integer(2)}, "0,1"},
                                         {{integer(2), integer(100)}, "2,3,4"},
                                         {{integer(5)}, ""},
                                         {{str("1"), str("3")}, "1,2"},
                                         {{num(1.9), num(3.9)}, "1,2"},
                                         {{korvex::kUndefinedAtom}, "0,1,2,3,4"},
                                         {{integer(0), nan}, ""}}) {
    Atom a = numbers({0, 1, 2, 3, 4});
    Atom r = korvex::kUndefinedAtom;
    switch (c.args.size()) {
      case 0:
        r = as3Call(a, "slice");
        break;
      case 1:
        r = as3Call(a, "slice", {c.args[0]});
        break;
      default:
        r = as3Call(a, "slice", {c.args[0], c.args[1]});
        break;
    }
    EXPECT_EQ(joined(r), c.expected) << c.args.size() << " " << (c.args.empty() ? "" : text(c.args[0]));
    EXPECT_EQ(joined(a), "0,1,2,3,4");
  }
}

TEST_F(ArrayTest, SpliceRemovesAndInsertsWithClampedArguments) {
  struct Case {
    std::vector<Atom> args;
    const char* removed;
    const char* left;
  };
  for (const Case& c : std::vector<Case>{
           {{integer(1)}, "1,2,3,4", "0"},
           {{integer(1), integer(2)}, "1,2", "0,3,4"},
           {{integer(-2), integer(1)}, "3", "0,1,2,4"},
           {{integer(-10), integer(2)}, "0,1", "2,3,4"},
           {{integer(1), integer(0), str("a"), str("b")}, "", "0,a,b,1,2,3,4"},
           {{integer(1), integer(3), str("a")}, "1,2,3", "0,a,4"},
           {{integer(10), integer(1), str("z")}, "", "0,1,2,3,4,z"},
           {{integer(1), integer(-5), str("q")}, "", "0,q,1,2,3,4"},
           {{integer(1), integer(10)}, "1,2,3,4", "0"},
           {{integer(1), num(4294967297.0)}, "1,2,3,4", "0"},
           {{integer(1), num(2147483648.0)}, "1,2,3,4", "0"},
           {{num(NAN), integer(1)}, "0", "1,2,3,4"},
           {{num(2.7), num(1.5)}, "2", "0,1,3,4"},
       }) {
    Atom a = numbers({0, 1, 2, 3, 4});
    std::vector<Atom> argv{a};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Atom r = toplevel->callProperty(a, qname("splice", as3()), int32_t(c.args.size()), argv.data());
    EXPECT_EQ(joined(r), c.removed) << text(c.args[0]);
    EXPECT_EQ(joined(a), c.left) << text(c.args[0]);
  }
  // No arguments: undefined, nothing touched.
  Atom a = numbers({0, 1});
  EXPECT_EQ(as3Call(a, "splice"), korvex::kUndefinedAtom);
  EXPECT_EQ(joined(a), "0,1");
  // A sparse receiver takes the element-by-element way.
  Atom sparse = numbers({0, 1, 2});
  object(sparse)->setUintProperty(200, integer(9));
  ASSERT_FALSE(array(sparse)->isDense());
  EXPECT_EQ(joined(as3Call(sparse, "splice", {integer(1), integer(1), str("x"), str("y")})), "1");
  EXPECT_EQ(number(get(sparse, "length")), 202);
  EXPECT_EQ(text(array(sparse)->getUintProperty(201)), "9");
  EXPECT_EQ(text(array(sparse)->getUintProperty(2)), "y");
}

TEST_F(ArrayTest, IndexOfAndLastIndexOfUseStrictEquality) {
  // [1, NaN, 0, "1", -0, 1]
  Atom a = make({integer(1), num(NAN), integer(0), str("1"), num(-0.0), integer(1)});
  struct Case {
    const char* method;
    Atom value;
    std::vector<Atom> from;
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {"indexOf", num(NAN), {}, -1},
           {"lastIndexOf", num(NAN), {}, -1},
           {"indexOf", num(-0.0), {}, 2},
           {"lastIndexOf", integer(0), {}, 4},
           {"indexOf", str("1"), {}, 3},
           {"indexOf", integer(1), {integer(1)}, 5},
           {"indexOf", integer(1), {integer(-1)}, 5},
           {"indexOf", integer(1), {integer(-100)}, 0},
           {"indexOf", integer(1), {integer(6)}, -1},
           {"indexOf", integer(1), {num(1.5)}, 5},
           {"lastIndexOf", integer(1), {}, 5},
           {"lastIndexOf", integer(1), {integer(4)}, 0},
           {"lastIndexOf", integer(1), {integer(-2)}, 0},
           {"lastIndexOf", integer(1), {integer(100)}, 5},
           {"lastIndexOf", integer(1), {integer(-100)}, 0},
           {"lastIndexOf", str("1"), {integer(2)}, -1},
           {"indexOf", korvex::kUndefinedAtom, {}, -1},
       }) {
    Atom r = c.from.empty() ? as3Call(a, c.method, {c.value}) : as3Call(a, c.method, {c.value, c.from[0]});
    EXPECT_EQ(number(r), c.expected) << c.method << "(" << text(c.value) << ")";
  }
  // Holes read as undefined.
  Atom holes = make({integer(3)});
  EXPECT_EQ(number(as3Call(holes, "indexOf", {korvex::kUndefinedAtom})), 0);
}

TEST_F(ArrayTest, GenericIndexOfReadsLengthsOfTwoToThe31AndMore) {
  Atom o = construct(global("Object"), {});
  set(o, "length", num(2147483649.0));
  set(o, "5", integer(7));
  Atom proto = get(global("Array"), "prototype");
  EXPECT_EQ(number(apply(get(proto, "indexOf"), o, {integer(7)})), 5);
  EXPECT_EQ(number(apply(get(proto, "lastIndexOf"), o, {integer(7), integer(10)})), 5);
}

TEST_F(ArrayTest, LengthTruncatesAndGrows) {
  Atom a = numbers({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  set(a, "length", integer(3));
  EXPECT_EQ(joined(a), "0,1,2");
  set(a, "length", integer(6));
  EXPECT_EQ(number(get(a, "length")), 6);
  EXPECT_FALSE(array(a)->hasUintProperty(4));
  EXPECT_TRUE(array(a)->isDense());
  // Beyond the density rule the array goes sparse, and the elements stay.
  set(a, "length", integer(1000));
  EXPECT_FALSE(array(a)->isDense());
  EXPECT_EQ(number(get(a, "length")), 1000);
  EXPECT_EQ(text(array(a)->getUintProperty(2)), "2");
  // Truncating a sparse array removes exactly the indexes at or above the length.
  object(a)->setUintProperty(500, integer(5));
  set(a, "name", str("kept"));
  set(a, "length", integer(2));
  EXPECT_EQ(joined(a), "0,1");
  EXPECT_FALSE(array(a)->hasUintProperty(500));
  EXPECT_EQ(text(get(a, "name")), "kept");
  // The setter takes a uint: -1 is 4294967295.
  Atom b = make();
  set(b, "length", integer(-1));
  EXPECT_EQ(number(get(b, "length")), 4294967295.0);
  // Writing index 4294967295 does not change the length.
  Atom c = make();
  object(c)->setUintProperty(0xFFFFFFFFu, integer(1));
  EXPECT_EQ(number(get(c, "length")), 0);
  EXPECT_EQ(text(get(c, "4294967295")), "1");
}

TEST_F(ArrayTest, PushPopShiftUnshiftReverse) {
  Atom a = make();
  EXPECT_EQ(number(as3Call(a, "push", {integer(1), integer(2), integer(3)})), 3);
  EXPECT_EQ(number(as3Call(a, "push")), 3);
  EXPECT_EQ(number(as3Call(a, "pop")), 3);
  EXPECT_EQ(number(as3Call(a, "unshift", {str("a"), str("b")})), 4);
  EXPECT_EQ(joined(a), "a,b,1,2");
  EXPECT_EQ(text(as3Call(a, "shift")), "a");
  EXPECT_EQ(joined(a), "b,1,2");
  EXPECT_EQ(as3Call(a, "reverse"), a);
  EXPECT_EQ(joined(a), "2,1,b");
  Atom empty = make();
  EXPECT_EQ(as3Call(empty, "pop"), korvex::kUndefinedAtom);
  EXPECT_EQ(as3Call(empty, "shift"), korvex::kUndefinedAtom);
  EXPECT_EQ(number(get(empty, "length")), 0);
  // Holes: reverse keeps them, pop of a hole gives undefined and still shortens.
  Atom holes = make();
  object(holes)->setUintProperty(0, integer(1));
  object(holes)->setUintProperty(3, integer(4));
  as3Call(holes, "reverse");
  EXPECT_EQ(joined(holes), "4,,,1");
  EXPECT_FALSE(array(holes)->hasUintProperty(1));
  as3Call(holes, "shift");
  EXPECT_EQ(as3Call(holes, "shift"), korvex::kUndefinedAtom);
  EXPECT_EQ(number(get(holes, "length")), 2);
  // After pop empties the dense part of an array whose element sat at 2, push restores the gap.
  Atom gap = make();
  object(gap)->setUintProperty(2, str("x"));
  EXPECT_EQ(text(as3Call(gap, "pop")), "x");
  EXPECT_EQ(number(as3Call(gap, "push", {str("y")})), 3);
  EXPECT_EQ(joined(gap), ",,y");
  // Unshift onto a sparse array moves every element up.
  Atom sparse = numbers({1, 2});
  object(sparse)->setUintProperty(300, integer(3));
  EXPECT_EQ(number(as3Call(sparse, "unshift", {integer(0)})), 302);
  EXPECT_EQ(text(array(sparse)->getUintProperty(301)), "3");
  EXPECT_EQ(text(array(sparse)->getUintProperty(0)), "0");
}

TEST_F(ArrayTest, InsertAtAndRemoveAt) {
  Atom a = make({str("a"), str("b")});
  as3Call(a, "insertAt", {integer(-1), str("v")});
  EXPECT_EQ(joined(a), "a,v,b");
  as3Call(a, "insertAt", {integer(10), str("e")});
  EXPECT_EQ(joined(a), "a,v,b,e");
  as3Call(a, "insertAt", {integer(-10), str("s")});
  EXPECT_EQ(joined(a), "s,a,v,b,e");
  EXPECT_EQ(text(as3Call(a, "removeAt", {integer(-1)})), "e");
  EXPECT_EQ(text(as3Call(a, "removeAt", {integer(1)})), "a");
  EXPECT_EQ(as3Call(a, "removeAt", {integer(5)}), korvex::kUndefinedAtom);
  EXPECT_EQ(joined(a), "s,v,b");
}

TEST_F(ArrayTest, DenseUntilTheDensityRuleFails) {
  // On the indexes 0 to 9, a store at 40 keeps the array dense with holes; one at 100 makes it sparse.
  Atom a = numbers({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  object(a)->setUintProperty(40, integer(40));
  EXPECT_TRUE(array(a)->isDense());
  object(a)->setUintProperty(100, integer(100));
  EXPECT_FALSE(array(a)->isDense());
  EXPECT_EQ(number(get(a, "length")), 101);
  // An empty array's first store starts its dense part there.
  Atom b = make();
  object(b)->setUintProperty(100, integer(1));
  EXPECT_EQ(array(b)->denseOffset(), 100);
  object(b)->setUintProperty(99, integer(2));
  EXPECT_TRUE(array(b)->isDense());
  // Deleting from 100 dense entries goes sparse once 4 filled + 4 < 100.
  Atom c = make();
  for (uint32_t i = 0; i < 100; i++) object(c)->setUintProperty(i, integer(int32_t(i)));
  uint32_t i = 0;
  while (array(c)->isDense()) object(c)->delUintProperty(i++);
  EXPECT_EQ(100 - i, 23u);
  EXPECT_EQ(text(array(c)->getUintProperty(99)), "99");
}

TEST_F(ArrayTest, SortByOptions) {
  struct Case {
    std::vector<Atom> values;
    std::vector<Atom> args;
    const char* sorted;
  };
  const Atom u = korvex::kUndefinedAtom;
  for (const Case& c : std::vector<Case>{
           {{integer(10), integer(9), integer(1), integer(100)}, {}, "1,10,100,9"},
           {{integer(10), integer(9), integer(1), integer(100)}, {integer(16)}, "1,9,10,100"},
           {{integer(10), integer(9), integer(1), integer(100)}, {integer(16 | 2)}, "100,10,9,1"},
           {{num(2.5), num(NAN), integer(-1)}, {integer(16)}, "-1,2.5,NaN"},
           {{str("b"), str("C"), str("a")}, {}, "C,a,b"},
           {{str("b"), str("C"), str("a")}, {integer(1)}, "a,b,C"},
           {{str("b"), str("C"), str("a")}, {integer(1 | 2)}, "C,b,a"},
           {{u, str("b"), str("a")}, {}, "a,b,"},
       }) {
    Atom a = make();
    for (uint32_t i = 0; i < c.values.size(); i++) object(a)->setUintProperty(i, c.values[i]);
    Atom r = c.args.empty() ? as3Call(a, "sort") : as3Call(a, "sort", {c.args[0]});
    EXPECT_EQ(r, a);
    EXPECT_EQ(joined(a), c.sorted);
  }
  // UNIQUESORT with equal neighbours answers 0 and changes nothing; RETURNINDEXEDARRAY leaves the array.
  Atom dup = numbers({3, 1, 3});
  EXPECT_EQ(number(as3Call(dup, "sort", {integer(4 | 16)})), 0);
  EXPECT_EQ(joined(dup), "3,1,3");
  Atom idx = numbers({30, 10, 20});
  EXPECT_EQ(joined(as3Call(idx, "sort", {integer(8 | 16)})), "1,2,0");
  EXPECT_EQ(joined(idx), "30,10,20");
  // Options that are no number, and NUMERIC over a value whose number is NaN: TypeError 1034.
  EXPECT_EQ(errorOf([&] { as3Call(numbers({1, 2}), "sort", {str("x")}); }), 1034);
  Atom words = make({str("a"), integer(1)});
  EXPECT_EQ(errorOf([&] { as3Call(words, "sort", {integer(16)}); }), 1034);
}

TEST_F(ArrayTest, SortOnFieldsAndOptions) {
  struct Person {
    const char* name;
    double age;
  };
  const std::vector<Person> people{{"bob", 30}, {"Al", 4}, {"carl", 100}, {"dee", 30}};
  auto build = [&] {
    Atom a = make();
    for (const Person& p : people) {
      Atom o = construct(cls(ids::kClass_Object));
      set(o, "name", str(p.name));
      set(o, "age", num(p.age));
      as3Call(a, "push", {o});
    }
    return a;
  };
  auto names = [&](Atom a) {
    std::string out;
    ArrayObject* list = array(a);
    for (uint32_t i = 0; i < list->getLength(); i++) {
      Atom v = list->getUintProperty(i);
      out += (i ? "," : "") + (korvex::isObject(v) ? text(get(v, "name")) : text(v));
    }
    return out;
  };
  auto pair = [&](Atom x, Atom y) {
    Atom l = make();
    as3Call(l, "push", {x, y});
    keep[6] = object(l);
    return l;
  };
  struct Case {
    std::function<Atom()> names;
    std::function<Atom()> options;
    const char* sorted;
  };
  for (const Case& c : std::vector<Case>{
           {[&] { return str("name"); }, [] { return integer(0); }, "Al,bob,carl,dee"},
           {[&] { return pair(str("age"), str("name")); }, [&] { return pair(integer(16), integer(0)); },
            "Al,bob,dee,carl"},
           {[&] { return str("age"); }, [] { return integer(0); }, "carl,bob,dee,Al"},
           {[&] { return pair(str("age"), str("name")); }, [&] { return pair(integer(16 | 2), integer(2)); },
            "carl,dee,bob,Al"},
           // Options of another length than the names count as 0.
           {[&] { return pair(str("name"), str("age")); }, [&] { return make({integer(1)}); },
            "Al,bob,carl,dee"},
       }) {
    Atom a = build();
    keep[7] = object(a);
    Atom n = c.names();
    keep[8] = korvex::isObject(n) ? object(n) : nullptr;
    Atom o = c.options();
    EXPECT_EQ(as3Call(a, "sortOn", {n, o}), a);
    EXPECT_EQ(names(a), c.sorted);
  }
  // Case folding per field; positions only; elements that are no objects go last.
  Atom a = build();
  keep[7] = object(a);
  as3Call(a, "push", {integer(5)});
  as3Call(a, "sortOn", {str("name"), integer(1 | 2)});
  EXPECT_EQ(names(a), "dee,carl,bob,Al,5");
  Atom b = build();
  keep[7] = object(b);
  Atom fields = pair(str("age"), str("name"));
  EXPECT_EQ(joined(as3Call(b, "sortOn", {fields, make({integer(16 | 8), integer(0)})})), "1,0,3,2");
  EXPECT_EQ(names(b), "bob,Al,carl,dee");
}

TEST_F(ArrayTest, PrivateSetLengthTakesUintsAndTheFallbackOrRefuses) {
  auto setLength = [&](Atom a, Atom value, uint32_t fallback) {
    korvex::MethodEnv* env =
        korvex::methodEnvAt(toplevel, object(a)->vtable(), ids::kDisp_Array_private_set_length);
    Atom argv[3] = {a, value, korvex::AvmCore::uintToAtom(fallback)};
    return env->coerceEnter(2, argv);
  };
  Atom a = numbers({1, 2, 3});
  EXPECT_EQ(setLength(a, integer(1), 9), korvex::kUndefinedAtom);
  EXPECT_EQ(joined(a), "1");
  EXPECT_EQ(setLength(a, num(2.0), 9), korvex::kUndefinedAtom);
  EXPECT_EQ(number(get(a, "length")), 2);
  // Not a uint: RangeError 2108 where the content asks for it, else the fallback.
  for (Atom bad : {integer(-1), num(1.5), str("3")}) {
    if (korvex::globalBugzilla(toplevel, 661330)) {
      EXPECT_EQ(errorOf([&] { setLength(a, bad, 7); }), 2108);
      EXPECT_EQ(number(get(a, "length")), 2);
    } else {
      setLength(a, bad, 7);
      EXPECT_EQ(number(get(a, "length")), 7);
    }
  }
}

// ---- the prototype functions

class ArrayPrototypeTest : public ArrayTest {
 protected:
  Atom proto() { return arrayClass()->getPrototype(); }
  Atom fn(const char* name) { return get(proto(), name); }
  // A plain object with the given indexed values and length.
  Atom plain(std::initializer_list<std::pair<uint32_t, const char*>> values, double length) {
    Atom o = construct(cls(ids::kClass_Object));
    keep[9] = object(o);
    for (auto [i, v] : values) object(o)->setUintProperty(i, str(v));
    set(o, "length", num(length));
    return o;
  }
  // Indexes 0 .. n-1 of o as text, "-" for a missing one.
  std::string indexes(Atom o, uint32_t n) {
    std::string out;
    for (uint32_t i = 0; i < n; i++) {
      if (i) out += ",";
      out += object(o)->hasUintProperty(i) ? text(object(o)->getUintProperty(i)) : "-";
    }
    return out;
  }
};

TEST_F(ArrayPrototypeTest, TheTwentyFunctionsAreInstalledAndHidden) {
  for (const char* name : {"join",        "pop",   "toString", "toLocaleString", "push", "reverse", "concat",
                           "shift",       "slice", "unshift",  "splice",         "sort", "sortOn",  "indexOf",
                           "lastIndexOf", "every", "filter",   "forEach",        "map",  "some"}) {
    Atom f = fn(name);
    ASSERT_TRUE(korvex::isObject(f)) << name;
    EXPECT_EQ(call(proto(), "propertyIsEnumerable", {str(name)}), korvex::kFalseAtom) << name;
  }
  // Nothing of the prototype shows in an enumeration.
  EXPECT_EQ(object(proto())->nextNameIndex(0), 0);
}

TEST_F(ArrayPrototypeTest, ToStringAndJoinSeparateWithCommas) {
  Atom inner = make({integer(1), integer(2)});
  keep[4] = object(inner);
  Atom a = make({inner, korvex::kNullObjectAtom, str("x")});
  EXPECT_EQ(text(apply(fn("toString"), a)), "1,2,,x");
  EXPECT_EQ(text(apply(fn("join"), a)), "1,2,,x");
  EXPECT_EQ(text(apply(fn("join"), a, {str("+")})), "1,2++x");
  EXPECT_EQ(text(a), "1,2,,x");  // the conversion to text is toString
  // toLocaleString calls each element's own toLocaleString.
  Atom local = plain({{0, "p"}, {1, "q"}}, 2);
  set(local, "toLocaleString", fn("join"));
  Atom l = make({local, korvex::kUndefinedAtom, local});
  EXPECT_EQ(text(apply(fn("toLocaleString"), l)), "p,q,,p,q");
  // toString and toLocaleString take Arrays only; join takes any object with a length.
  Atom o = plain({{0, "a"}, {1, "b"}}, 2);
  EXPECT_EQ(errorOf([&] { apply(fn("toString"), o); }), 1034);
  EXPECT_EQ(errorOf([&] { apply(fn("toLocaleString"), o); }), 1034);
  EXPECT_EQ(text(apply(fn("join"), o, {str("-")})), "a-b");
}

TEST_F(ArrayPrototypeTest, PushAndUnshiftOnPlainObjects) {
  Atom o = plain({{0, "a"}, {1, "b"}}, 2);
  EXPECT_EQ(number(apply(fn("push"), o, {str("c"), str("d")})), 4);
  EXPECT_EQ(indexes(o, 4), "a,b,c,d");
  EXPECT_EQ(number(get(o, "length")), 4);
  // unshift moves the present elements up and deletes the targets of missing ones.
  Atom u = plain({{0, "a"}, {2, "c"}}, 3);
  EXPECT_EQ(number(apply(fn("unshift"), u, {str("x")})), 4);
  EXPECT_EQ(indexes(u, 4), "x,a,-,c");
  EXPECT_EQ(number(get(u, "length")), 4);
  // On an Array, unshift is the Array's own.
  Atom a = make({str("b")});
  EXPECT_EQ(number(apply(fn("unshift"), a, {str("a")})), 2);
  EXPECT_EQ(joined(a), "a,b");
}

TEST_F(ArrayPrototypeTest, GenericFunctionsWorkOnArrayLikeObjects) {
  Atom o = plain({{0, "a"}, {1, "b"}, {2, "c"}}, 3);
  EXPECT_EQ(joined(apply(fn("slice"), o, {integer(1)})), "b,c");
  EXPECT_EQ(number(apply(fn("indexOf"), o, {str("c")})), 2);
  EXPECT_EQ(number(apply(fn("lastIndexOf"), o, {str("a")})), 0);
  EXPECT_EQ(apply(fn("reverse"), o), o);
  EXPECT_EQ(indexes(o, 3), "c,b,a");
  EXPECT_EQ(joined(apply(fn("splice"), o, {integer(0), integer(1)})), "c");
  EXPECT_EQ(indexes(o, 3), "b,a,-");
  EXPECT_EQ(apply(fn("splice"), o), korvex::kUndefinedAtom);
  EXPECT_EQ(text(apply(fn("shift"), o)), "b");
  EXPECT_EQ(text(apply(fn("pop"), o)), "a");
  EXPECT_EQ(number(get(o, "length")), 0);
  // concat of an object that is no Array starts empty; sort sorts any object in place.
  EXPECT_EQ(joined(apply(fn("concat"), o, {str("z")})), "z");
  Atom s = plain({{0, "b"}, {1, "a"}}, 2);
  EXPECT_EQ(apply(fn("sort"), s), s);
  EXPECT_EQ(indexes(s, 2), "a,b");
}

}  // namespace
}  // namespace scripts_core::testing
