// The generic Array operations over Array receivers (dense fast paths and element by element) and over
// plain objects with a length, and the callback operations with their receiver rule.
#include <cmath>
#include <string>
#include <vector>

#include "array_world_fixture.h"
#include "vm/core/method_closure.h"

namespace korvex::testing {
namespace {

// A bound method whose call runs a C++ body (no method environment behind it).
class TestClosure : public MethodClosure {
 public:
  TestClosure(VTable* vtable, ScriptObject* prototype, TestFunction::Body* body)
      : MethodClosure(vtable, prototype, nullptr, kUndefinedAtom), body_(body) {}
  Atom call(int32_t argc, Atom* argv) override {
    std::vector<Atom> args(argv + 1, argv + 1 + argc);
    return (*body_)(argv[0], args);
  }

 private:
  TestFunction::Body* body_;
};

using ArrayGenericTest = ArrayWorldTest;

// Each case runs one operation on a receiver made from text ("[...]" an Array, "{...}" a plain object with
// a length) and compares the answer and the receiver's elements afterwards.
struct ElementCase {
  const char* receiver;
  std::function<std::string(Atom)> op;
  const char* answer;
  const char* after;
};

TEST_F(ArrayGenericTest, ElementOperationsOverArraysAndObjects) {
  auto pop = [this](Atom o) { return show(arrayClass->genericPop(o)); };
  auto shift = [this](Atom o) { return show(arrayClass->genericShift(o)); };
  auto reverse = [this](Atom o) {
    return arrayClass->genericReverse(o) == o ? std::string("o") : std::string("?");
  };
  auto slice = [this](double a, double b) {
    return [this, a, b](Atom o) {
      ArrayObject* r = arrayClass->genericSlice(o, a, b);
      return r ? show(r->toAtom()) : std::string("null");
    };
  };
  auto splice = [this](const char* spec) {
    return [this, spec](Atom o) {
      ArrayObject* r = arrayClass->genericSplice(o, args(values(spec)));
      return r ? show(r->toAtom()) : std::string("null");
    };
  };
  auto unshift = [this](const char* spec) {
    return [this, spec](Atom o) { return std::to_string(arrayClass->genericUnshift(o, args(values(spec)))); };
  };
  auto concat = [this](const std::vector<std::string>& items) {
    return [this, items](Atom o) {
      std::vector<Atom> v;
      for (const std::string& a : items)
        v.push_back(a[0] == '[' ? array(a.substr(1, a.size() - 2))->toAtom() : parse(a));
      return show(arrayClass->genericConcat(o, args(v))->toAtom());
    };
  };
  const ElementCase cases[] = {
      {"[1,2,3]", pop, "3", "1,2"},
      {"{1,2,3}", pop, "3", "1,2"},
      {"[]", pop, "u", ""},
      {"{}", pop, "u", ""},
      {"[1,2,3]", shift, "1", "2,3"},
      {"{1,_,3}", shift, "1", "u,3"},
      {"[1,2,3]", reverse, "o", "3,2,1"},
      {"{1,_,3}", reverse, "o", "3,_,1"},
      {"[a,b,c,d]", slice(1, 3), "[b,c]", "a,b,c,d"},
      {"[a,b,c,d]", slice(-0.5, 4), "[d]", "a,b,c,d"},
      {"[a,b,c,d]", slice(NAN, 2), "[a,b]", "a,b,c,d"},
      {"[a,b,c,d]", slice(3, 1), "[]", "a,b,c,d"},
      {"{a,b,c}", slice(-2, 1e9), "[b,c]", "a,b,c"},
      {"[1,2,3,4]", splice(""), "null", "1,2,3,4"},
      {"[1,2,3,4]", splice("1,2"), "[2,3]", "1,4"},
      {"[1,2,3,4]", splice("-1"), "[4]", "1,2,3"},
      {"[1,2,3,4]", splice("1,0,a,b"), "[]", "1,a,b,2,3,4"},
      {"[1,2,3,4]", splice("10,1,z"), "[]", "1,2,3,4,z"},
      {"[1,2,3,4]", splice("-9,-5"), "[]", "1,2,3,4"},
      {"[1,2,3,4]", splice("1.7,1.2"), "[2]", "1,3,4"},
      {"{1,2,3}", splice("1,1,x,y"), "[2]", "1,x,y,3"},
      {"{1,2,3,4}", splice("0,3"), "[1,2,3]", "4"},
      {"[3,4]", unshift("1,2"), "4", "1,2,3,4"},
      {"{3,_}", unshift("1"), "3", "1,3,_"},
      {"[1,2]", concat({"3", "[4,5]"}), "[1,2,3,4,5]", "1,2"},
      {"{7,8}", concat({"a", "[b]"}), "[a,b]", "7,8"},
      {"[1,_,3]", concat({"[_,5]"}), "[1,_,3,_,5]", "1,_,3"},
  };
  for (const ElementCase& c : cases) {
    std::string spec(c.receiver);
    std::string inner = spec.substr(1, spec.size() - 2);
    ScriptObject* o = spec[0] == '[' ? static_cast<ScriptObject*>(array(inner)) : object(inner);
    EXPECT_EQ(c.op(o->toAtom()), c.answer) << c.receiver;
    EXPECT_EQ(elements(o), c.after) << c.receiver;
  }
}

TEST_F(ArrayGenericTest, ValuesThatAreNoObjects) {
  for (Atom v : {kUndefinedAtom, kNullObjectAtom, str("abc"), intToAtom(3)}) {
    EXPECT_EQ(arrayClass->genericPop(v), kUndefinedAtom);
    EXPECT_EQ(arrayClass->genericShift(v), kUndefinedAtom);
    EXPECT_EQ(arrayClass->genericReverse(v), v);
    EXPECT_EQ(arrayClass->genericSlice(v, 0, 1), nullptr);
    EXPECT_EQ(arrayClass->genericSplice(v, args({intToAtom(0)})), nullptr);
    EXPECT_EQ(arrayClass->genericIndexOf(v, intToAtom(3), 0), -1);
    EXPECT_EQ(arrayClass->genericLastIndexOf(v, intToAtom(3), 0), -1);
    EXPECT_EQ(arrayClass->genericSort(v, args({})), kUndefinedAtom);
    EXPECT_EQ(arrayClass->genericSortOn(v, str("x"), intToAtom(0)), kUndefinedAtom);
    EXPECT_EQ(show(arrayClass->genericConcat(v, args({intToAtom(1)}))->toAtom()), "[1]");
  }
}

TEST_F(ArrayGenericTest, IndexOfAndLastIndexOfStartPositions) {
  struct Case {
    bool last;
    const char* search;
    int32_t from;
    int32_t found;
  } cases[] = {
      {false, "1", 0, 0},   {false, "1", 1, 2},   {false, "1", 5, -1},        {false, "1", -1, 2},
      {false, "1", -10, 0}, {false, "b", 0, -1},  {true, "1", 0x7FFFFFFF, 2}, {true, "1", 1, 0},
      {true, "1", -10, 0},  {true, "2", -10, -1}, {true, "2", 3, 1},
  };
  ScriptObject* o = array("1,2,1");
  for (const Case& c : cases) {
    Atom search = parse(c.search);
    int32_t got = c.last ? arrayClass->genericLastIndexOf(o->toAtom(), search, c.from)
                         : arrayClass->genericIndexOf(o->toAtom(), search, c.from);
    EXPECT_EQ(got, c.found) << (c.last ? "last " : "") << c.search << " from " << c.from;
  }
  // Strict equality: NaN is never found, -0 finds 0.
  ArrayObject* nan = array("");
  nan->push(pinAtom(core->doubleToAtom(NAN)));
  nan->push(intToAtom(0));
  EXPECT_EQ(arrayClass->genericIndexOf(nan->toAtom(), pinAtom(core->doubleToAtom(NAN)), 0), -1);
  EXPECT_EQ(arrayClass->genericIndexOf(nan->toAtom(), pinAtom(core->doubleToAtom(-0.0)), 0), 1);
  // A start past the end reads nothing: a getter-free object with a huge length answers at once.
  ScriptObject* big = object("");
  big->setAtomProperty(str("length"), intToAtom(3));
  EXPECT_EQ(arrayClass->genericIndexOf(big->toAtom(), intToAtom(1), 5), -1);
}

TEST_F(ArrayGenericTest, CallbackOperations) {
  std::vector<std::string> seen;
  TestFunction::Body isEven = [&](Atom self, const std::vector<Atom>& a) {
    seen.push_back(show(self) + ":" + show(a[0]) + "@" + show(a[1]));
    EXPECT_EQ(a.size(), 3u);
    return booleanAtom(atomInteger(a[0]) % 2 == 0);
  };
  TestFunction::Body twice = [&](Atom, const std::vector<Atom>& a) {
    return intToAtom(int32_t(atomInteger(a[0]) * 2));
  };
  TestFunction::Body truthy = [&](Atom, const std::vector<Atom>&) { return intToAtom(1); };
  Atom even = function(&isEven), dbl = function(&twice), one = function(&truthy);
  Atom o = array("2,4,5,6")->toAtom();

  EXPECT_FALSE(arrayClass->genericEvery(o, asObject(even), kNullObjectAtom));
  EXPECT_EQ(seen.size(), 3u);  // stops at 5
  EXPECT_EQ(seen[2], "n:5@2");
  seen.clear();
  EXPECT_TRUE(arrayClass->genericSome(o, asObject(even), str("t")));
  EXPECT_EQ(seen, std::vector<std::string>{"t:2@0"});
  EXPECT_EQ(show(arrayClass->genericFilter(o, asObject(even), kNullObjectAtom)->toAtom()), "[2,4,6]");
  EXPECT_EQ(show(arrayClass->genericMap(o, asObject(dbl), kNullObjectAtom)->toAtom()), "[4,8,10,12]");
  seen.clear();
  arrayClass->genericForEach(o, asObject(even), kUndefinedAtom);
  EXPECT_EQ(seen.size(), 4u);
  // Only the true atom counts: 1 is not true.
  EXPECT_FALSE(arrayClass->genericEvery(o, asObject(one), kNullObjectAtom));
  EXPECT_FALSE(arrayClass->genericSome(o, asObject(one), kNullObjectAtom));
  EXPECT_EQ(show(arrayClass->genericFilter(o, asObject(one), kNullObjectAtom)->toAtom()), "[]");
  // No callback, or no object: the starting answer.
  EXPECT_TRUE(arrayClass->genericEvery(o, nullptr, kNullObjectAtom));
  EXPECT_FALSE(arrayClass->genericSome(kUndefinedAtom, asObject(even), kNullObjectAtom));
  EXPECT_EQ(show(arrayClass->genericMap(kNullObjectAtom, asObject(dbl), kNullObjectAtom)->toAtom()), "[]");
  // Plain objects with a length are walked alike.
  EXPECT_EQ(show(arrayClass->genericMap(object("1,2")->toAtom(), asObject(dbl), kNullObjectAtom)->toAtom()),
            "[2,4]");

  // A bound method with a receiver beside it: 1510, except for map.
  auto* closure = pin(ScriptObject::createOf<TestClosure>(functionVTable, nullptr, &twice));
  for (auto run :
       std::vector<std::function<void()>>{[&] { arrayClass->genericEvery(o, closure, kUndefinedAtom); },
                                          [&] { arrayClass->genericSome(o, closure, str("t")); },
                                          [&] { arrayClass->genericFilter(o, closure, kUndefinedAtom); },
                                          [&] { arrayClass->genericForEach(o, closure, kUndefinedAtom); }})
    EXPECT_EQ(errorId(run), 1510);
  EXPECT_EQ(show(arrayClass->genericMap(o, closure, kUndefinedAtom)->toAtom()), "[4,8,10,12]");
  EXPECT_EQ(show(arrayClass->genericFilter(o, closure, kNullObjectAtom)->toAtom()), "[]");
}

}  // namespace
}  // namespace korvex::testing
