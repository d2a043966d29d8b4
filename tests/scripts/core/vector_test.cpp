// The vector classes as scripts see them: the index rules (append at the length, 1125 beyond, index
// names, the compatibility bit of numeric names), fixed vectors, the element conversions of the four
// specialisations, Vector.<T> made once per type, the length limit, the script half's methods, the prototype
// functions, the callback rules, the API marking of insertAt and removeAt, and the class table's lookup.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "tests/vm/core/attached_debugger.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/pool_object.h"
#include "vm/core/traits.h"
#include "vm/exec/class_table.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vector_class.h"

namespace scripts_core::testing {
namespace {

using korvex::VectorObject;

constexpr const char* kAS3 = "http://tarro.org/AS3/2006/builtin";

class VectorTest : public BuiltinWorld {
 protected:
  korvex::Namespace* as3() { return packageNs(kAS3); }
  korvex::ClassClosure* vectorClass(int32_t index) { return cls(uint32_t(index)); }
  // new C(args...) kept in keep[slot].
  Atom make(int32_t classIndex, std::initializer_list<Atom> args = {}, int slot = 2) {
    Atom v = construct(vectorClass(classIndex), args);
    keep[slot] = object(v);
    return v;
  }
  Atom ints(std::initializer_list<int32_t> values, int slot = 2) {
    Atom v = make(ids::kClass_Vector_int, {}, slot);
    for (int32_t x : values) call(v, "push", {integer(x)}, as3());
    return v;
  }
  VectorObject* vec(Atom v) { return dynamic_cast<VectorObject*>(object(v)); }
  std::string join(Atom v) { return text(call(v, "join", {str(",")}, as3())); }
  Atom at(Atom v, Atom name) { return object(v)->getAtomProperty(name); }
  Atom applyType(Atom type) {
    Atom argv[1] = {type};
    return vectorClass(ids::kClass_Vector)->applyTypeArgs(1, argv);
  }
};

TEST_F(VectorTest, WritingAtTheLengthAppendsAndBeyondItIsARangeError) {
  for (int32_t index : {ids::kClass_Vector_int, ids::kClass_Vector_uint, ids::kClass_Vector_double,
                        ids::kClass_Vector_object}) {
    SCOPED_TRACE(index);
    Atom v = make(index);
    object(v)->setUintProperty(0, integer(7));
    EXPECT_EQ(vec(v)->length(), 1u);
    EXPECT_EQ(errorOf([&] { object(v)->setUintProperty(2, integer(1)); }), 1125);
    EXPECT_EQ(errorOf([&] { object(v)->getUintProperty(1); }), 1125);
  }
}

TEST_F(VectorTest, IndexNames) {
  Atom v = ints({10, 11, 12, 13, 14, 15});
  EXPECT_EQ(number(at(v, str("05"))), 15);
  EXPECT_EQ(number(at(v, str("1e0"))), 11);
  EXPECT_EQ(number(at(v, num(2))), 12);
  // A negative name is looked up on the prototypes; a missing one is 1069 whatever the content.
  EXPECT_EQ(errorOf([&] { at(v, str("-1")); }), 1069);
  EXPECT_EQ(errorOf([&] { at(v, str("abc")); }), 1069);
  EXPECT_EQ(errorOf([&] { object(v)->setAtomProperty(str("abc"), integer(1)); }), 1056);
  EXPECT_TRUE(object(v)->hasAtomProperty(str("5")));
  EXPECT_FALSE(object(v)->hasAtomProperty(str("6")));
}

// A run read in one check gives what reading it element by element gives: the same elements, and for a run
// past the length the same RangeError (the first index outside) with the same message.
TEST_F(VectorTest, ARunReadInOneCheckMatchesReadingItElementByElement) {
  korvex::testing::AttachedDebugger debugger(core.get());  // errors with their full messages
  auto* ints = static_cast<korvex::IntVectorObject*>(vec(this->ints({10, 11, 12, 13, 14})));
  auto* empty = static_cast<korvex::IntVectorObject*>(vec(make(ids::kClass_Vector_int, {}, 3)));
  auto* numbers = static_cast<korvex::DoubleVectorObject*>(vec(make(ids::kClass_Vector_double, {}, 4)));
  for (double d : {0.5, -1.25, 1e300}) numbers->appendElement(d);
  struct Outcome {
    std::vector<double> elements;
    int32_t error = -1;
    std::string message;
  };
  // The element-by-element reference, and the run read.
  auto byElements = [&](auto* v, uint32_t start, uint32_t count) {
    Outcome o;
    o.error = errorOf([&] {
      for (uint32_t k = 0; k < count; k++) o.elements.push_back(v->getNativeElement(start + k));
    });
    if (o.error != -1) o.message = text(get(thrown, "message"));
    return o;
  };
  auto byRun = [&](auto* v, uint32_t start, uint32_t count) {
    Outcome o;
    o.error = errorOf([&] {
      for (auto e : v->elementRange(start, count)) o.elements.push_back(e);
    });
    if (o.error != -1) o.message = text(get(thrown, "message"));
    return o;
  };
  struct Case {
    const char* what;
    int vector;  // 0 ints (5), 1 empty, 2 numbers (3)
    uint32_t start, count;
    int32_t error;
  };
  const Case cases[] = {
      {"empty run of an empty vector", 1, 0, 0, -1},
      {"one element of an empty vector", 1, 0, 1, 1125},
      {"the whole vector", 0, 0, 5, -1},
      {"a run ending at the length", 0, 2, 3, -1},
      {"an empty run at the length", 0, 5, 0, -1},
      {"an empty run past the length", 0, 9, 0, -1},
      {"one past the length", 0, 0, 6, 1125},
      {"a run crossing the length", 0, 4, 2, 1125},
      {"a run starting past the length", 0, 6, 1, 1125},
      {"the last index there is", 0, 0xFFFFFFFFu, 1, 1125},
      {"a count no vector holds", 0, 1, 0xFFFFFFFFu, 1125},
      {"numbers, the whole vector", 2, 0, 3, -1},
      {"numbers, one past the length", 2, 1, 3, 1125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome want, got;
    if (c.vector == 2) {
      want = byElements(numbers, c.start, c.count);
      got = byRun(numbers, c.start, c.count);
    } else {
      korvex::IntVectorObject* v = c.vector == 0 ? ints : empty;
      want = byElements(v, c.start, c.count);
      got = byRun(v, c.start, c.count);
    }
    EXPECT_EQ(want.error, c.error);
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.message, want.message);
    // A failed run hands out nothing; a good one hands out the elements.
    if (got.error == -1) EXPECT_EQ(got.elements, want.elements);
    if (got.error != -1) EXPECT_TRUE(got.elements.empty());
  }
  EXPECT_EQ(byRun(ints, 4, 2).message, "Error #1125: The index 5 is out of range 5.");
  // The run is read in place: a store inside the length shows through it.
  std::span<const int32_t> run = ints->elementRange(1, 2);
  ints->setNativeElement(2, 99);
  EXPECT_EQ(run[1], 99);
}

TEST_F(VectorTest, NumericNamesThatAreNotIndexesFollowCompatibilityBitTwo) {
  Atom v = ints({1, 2});
  struct Case {
    const char* name;
    int32_t withBit, withoutBit;
  };
  const Case cases[] = {{"1.5", 1125, 1069}, {"1e10", 1125, 1069}, {"-1", 1069, 1069}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCompatibilityBits(korvex::CompatibilityFlags(korvex::CompatibilityFlags::kNewestVersion).bits());
    EXPECT_EQ(errorOf([&] { at(v, str(c.name)); }), c.withBit);
    EXPECT_EQ(errorOf([&] { object(v)->setAtomProperty(str(c.name), integer(1)); }), 1125);
    setCompatibilityBits(0);
    EXPECT_EQ(errorOf([&] { at(v, str(c.name)); }), c.withoutBit);
    EXPECT_EQ(errorOf([&] { object(v)->setAtomProperty(str(c.name), integer(1)); }), 1056);
  }
}

TEST_F(VectorTest, FixedVectorsRefuseEveryLengthChange) {
  Atom v = make(ids::kClass_Vector_int, {integer(0), korvex::kTrueAtom});
  EXPECT_TRUE(korvex::AvmCore::toBoolean(get(v, "fixed")));
  EXPECT_EQ(errorOf([&] { call(v, "pop", {}, as3()); }), 1126);
  EXPECT_EQ(errorOf([&] { call(v, "push", {integer(1)}, as3()); }), 1126);
  EXPECT_EQ(errorOf([&] { call(v, "shift", {}, as3()); }), 1126);
  EXPECT_EQ(errorOf([&] { call(v, "unshift", {integer(1)}, as3()); }), 1126);
  EXPECT_EQ(errorOf([&] { call(v, "insertAt", {integer(0), integer(1)}, as3()); }), 1126);
  EXPECT_EQ(errorOf([&] { call(v, "removeAt", {integer(0)}, as3()); }), 1126);
  EXPECT_EQ(errorOf([&] { set(v, "length", integer(3)); }), 1126);
  // Writing at the length of a fixed vector is an index error, not a length error.
  EXPECT_EQ(errorOf([&] { object(v)->setUintProperty(0, integer(1)); }), 1125);
  set(v, "fixed", korvex::kFalseAtom);
  EXPECT_EQ(number(call(v, "push", {integer(4)}, as3())), 1);
}

TEST_F(VectorTest, ConstructionAndElementConversions) {
  EXPECT_EQ(join(make(ids::kClass_Vector_int, {integer(3)})), "0,0,0");
  Atom any = make(ids::kClass_Vector_object, {integer(2)});
  EXPECT_EQ(object(any)->getUintProperty(1), korvex::kNullObjectAtom);
  object(any)->setUintProperty(0, korvex::kUndefinedAtom);
  EXPECT_EQ(object(any)->getUintProperty(0), korvex::kNullObjectAtom);

  struct Case {
    int32_t classIndex;
    double stored;
    const char* read;
  };
  const Case cases[] = {
      {ids::kClass_Vector_int, 3.7, "3"},          {ids::kClass_Vector_int, 4294967297.0, "1"},
      {ids::kClass_Vector_uint, -1, "4294967295"}, {ids::kClass_Vector_double, 1.5, "1.5"},
      {ids::kClass_Vector_object, 2.25, "2.25"},
  };
  for (const Case& c : cases) {
    Atom v = make(c.classIndex);
    object(v)->setUintProperty(0, num(c.stored));
    EXPECT_EQ(text(object(v)->getUintProperty(0)), c.read) << c.classIndex << " " << c.stored;
  }
  // pop and shift of an empty vector: 0 for numbers, undefined for objects.
  EXPECT_EQ(call(make(ids::kClass_Vector_double), "pop", {}, as3()), integer(0));
  EXPECT_EQ(call(make(ids::kClass_Vector_object), "shift", {}, as3()), korvex::kUndefinedAtom);

  EXPECT_EQ(errorOf([&] {
              construct(vectorClass(ids::kClass_Vector_int), {integer(1), integer(1), integer(1)});
            }),
            1063);
  EXPECT_EQ(errorOf([&] { construct(vectorClass(ids::kClass_Vector)); }), 1007);
}

TEST_F(VectorTest, IndexedStoresConvertTheValueBeforeLookingAtTheIndex) {
  // An object whose conversions to a number and to text throw (Number's valueOf on another receiver).
  Atom o = construct(cls(ids::kClass_Object));
  keep[5] = object(o);
  Atom numberValueOf = get(get(cls(ids::kClass_Number)->toAtom(), "prototype"), "valueOf");
  set(o, "valueOf", numberValueOf);
  set(o, "toString", numberValueOf);
  const int32_t conversionError = errorOf([&] { korvex::AvmCore::toNumber(o); });
  ASSERT_NE(conversionError, -1);
  ASSERT_NE(conversionError, 1125);
  Atom strings = applyType(cls(ids::kClass_String)->toAtom());
  keep[6] = object(strings);
  for (int32_t index : {ids::kClass_Vector_int, ids::kClass_Vector_uint, ids::kClass_Vector_double,
                        ids::kClass_Vector_object}) {
    SCOPED_TRACE(index);
    // Vector.<String> stands for the object vectors (Vector.<*> converts nothing).
    Atom v = index == ids::kClass_Vector_object ? construct(strings) : make(index);
    keep[2] = object(v);
    object(v)->setUintProperty(0, integer(1));
    // In range, at the length and past it: the conversion's error every time, nothing stored.
    for (uint32_t i : {0u, 1u, 5u})
      EXPECT_EQ(errorOf([&] { object(v)->setUintProperty(i, o); }), conversionError);
    EXPECT_EQ(join(v), "1");
  }
  // A number keeps its sign and its bits through the store.
  Atom d = make(ids::kClass_Vector_double);
  object(d)->setUintProperty(0, num(-0.0));
  object(d)->setUintProperty(1, num(std::nan("")));
  EXPECT_TRUE(std::signbit(number(object(d)->getUintProperty(0))));
  EXPECT_TRUE(std::isnan(number(object(d)->getUintProperty(1))));
}

TEST_F(VectorTest, VectorOfAClassIsOneClassNamedAfterIt) {
  Atom stringClass = cls(ids::kClass_String)->toAtom();
  Atom a = applyType(stringClass);
  keep[2] = object(a);
  Atom b = applyType(stringClass);
  EXPECT_EQ(a, b);
  EXPECT_EQ(
      text(
          korvex::Traits::formatName(core.get(), object(a)->asClassClosure()->ivtable()->traits())->toAtom()),
      "Vector.<String>");
  EXPECT_EQ(applyType(cls(ids::kClass_int_)->toAtom()), vectorClass(ids::kClass_Vector_int)->toAtom());
  EXPECT_EQ(applyType(korvex::kNullObjectAtom), vectorClass(ids::kClass_Vector_object)->toAtom());

  // Type names in signatures resolve to the same instance traits; a Vector.<String> is a Vector.<*>.
  korvex::Traits* itraits = object(a)->asClassClosure()->ivtable()->traits();
  korvex::Traits* stringTraits = core->builtinTraits(korvex::kBuiltinString);
  EXPECT_EQ(korvex::parameterizedVectorTraits(stringTraits), itraits);
  EXPECT_EQ(itraits->pool()->instantiateVector(core->builtinTraits(korvex::kBuiltinVector), stringTraits),
            itraits);
  EXPECT_EQ(itraits->parameterType(), stringTraits);

  Atom v = construct(a);
  keep[3] = object(v);
  EXPECT_TRUE(korvex::AvmCore::istype(v, core->builtinTraits(korvex::kBuiltinVectorObject)));
  EXPECT_FALSE(korvex::AvmCore::istype(construct(vectorClass(ids::kClass_Vector_object)), itraits));
  call(v, "push", {integer(5), korvex::kUndefinedAtom}, as3());
  EXPECT_TRUE(korvex::isString(object(v)->getUintProperty(0)));
  EXPECT_EQ(text(object(v)->getUintProperty(0)), "5");
  EXPECT_EQ(object(v)->getUintProperty(1), korvex::kNullObjectAtom);
  // Storing an object of another class is the coercion's 1034.
  Atom errors = applyType(cls(ids::kClass_Error)->toAtom());
  keep[4] = object(errors);
  Atom e = construct(errors, {integer(1)});
  keep[5] = object(e);
  EXPECT_EQ(errorOf([&] { object(e)->setUintProperty(0, a); }), 1034);
  EXPECT_EQ(errorOf([&] { object(e)->setUintProperty(0, str("x")); }), 1034);
  EXPECT_EQ(object(e)->getUintProperty(0), korvex::kNullObjectAtom);
  // The script half's results keep the specialisation.
  Atom sliced = call(v, "slice", {}, as3());
  EXPECT_EQ(object(sliced)->vtable(), object(v)->vtable());

  Atom argv2[2] = {stringClass, stringClass};
  EXPECT_EQ(errorOf([&] { vectorClass(ids::kClass_Vector)->applyTypeArgs(2, argv2); }), 1128);
  EXPECT_EQ(errorOf([&] { applyType(integer(3)); }), 1107);
}

TEST_F(VectorTest, TheCoercionCallCopiesIndexedObjects) {
  Atom source = ints({1, 2, 3});
  Atom argv[2] = {korvex::kNullObjectAtom, source};
  Atom same = vectorClass(ids::kClass_Vector_int)->call(1, argv);
  EXPECT_EQ(same, source);
  Atom copy = vectorClass(ids::kClass_Vector_double)->call(1, argv);
  keep[3] = object(copy);
  EXPECT_NE(copy, source);
  EXPECT_EQ(join(copy), "1,2,3");
  argv[1] = integer(4);
  EXPECT_EQ(errorOf([&] { vectorClass(ids::kClass_Vector_int)->call(1, argv); }), 1034);
  EXPECT_EQ(errorOf([&] { vectorClass(ids::kClass_Vector_int)->call(0, argv); }), 1112);
}

TEST_F(VectorTest, LengthsAboveTheLimitAreACatchableMemoryError) {
  Atom v = ints({1});
  EXPECT_EQ(errorOf([&] { set(v, "length", num(double(korvex::kMaxVectorLength) + 1)); }), 1000);
  EXPECT_EQ(errorOf([&] { make(ids::kClass_Vector_double, {integer(-1)}, 3); }), 1000);
  EXPECT_EQ(errorOf([&] { make(ids::kClass_Vector_object, {num(double(1u << 27))}, 3); }), 1000);
  auto* vectors = static_cast<korvex::TypedVectorClass*>(vectorClass(ids::kClass_Vector_uint));
  EXPECT_EQ(errorOf([&] { vectors->newVector(korvex::kMaxVectorLength + 1); }), 1000);
  // The vector is untouched and usable.
  EXPECT_EQ(join(v), "1");
}

TEST_F(VectorTest, InstanceNatives) {
  Atom v = ints({1, 2, 3});
  call(v, "insertAt", {integer(100), integer(4)}, as3());
  EXPECT_EQ(join(v), "1,2,3,4");
  call(v, "insertAt", {integer(-1), integer(9)}, as3());
  EXPECT_EQ(join(v), "1,2,3,9,4");
  EXPECT_EQ(number(call(v, "removeAt", {integer(-1)}, as3())), 4);
  EXPECT_EQ(errorOf([&] { call(v, "removeAt", {integer(4)}, as3()); }), 1125);
  EXPECT_EQ(number(call(v, "unshift", {integer(7), integer(8)}, as3())), 6);
  EXPECT_EQ(join(v), "7,8,1,2,3,9");
  EXPECT_EQ(number(call(v, "shift", {}, as3())), 7);
  EXPECT_EQ(number(call(v, "pop", {}, as3())), 9);
  EXPECT_EQ(call(v, "reverse", {}, as3()), v);
  EXPECT_EQ(join(v), "3,2,1,8");
  set(v, "length", integer(2));
  EXPECT_EQ(join(v), "3,2");
  set(v, "length", integer(100));
  EXPECT_EQ(vec(v)->length(), 100u);
  // Exactly the length is requested (the block may hold a little more), not a quarter beyond it.
  EXPECT_LT(static_cast<korvex::IntVectorObject*>(vec(v))->capacity(), 125u);
}

TEST_F(VectorTest, EnumerationVisitsTheIndexes) {
  Atom v = ints({5, 6});
  auto* o = object(v);
  EXPECT_EQ(o->nextNameIndex(0), 1);
  EXPECT_EQ(o->nextNameIndex(1), 2);
  EXPECT_EQ(o->nextNameIndex(2), 0);
  EXPECT_EQ(o->nextName(2), integer(1));
  EXPECT_EQ(o->nextValue(1), integer(5));
  EXPECT_EQ(o->nextValue(3), korvex::kUndefinedAtom);
}

TEST_F(VectorTest, SearchAndJoin) {
  Atom v = ints({4, 5, 4, 6});
  struct Case {
    const char* method;
    int32_t value;
    double from;
    double expected;
  };
  const Case cases[] = {
      {"indexOf", 4, 0, 0},
      {"indexOf", 4, 1, 2},
      {"indexOf", 4, 10, -1},
      {"indexOf", 6, -1, 3},
      {"indexOf", 4, -100, 0},
      {"indexOf", 4, std::nan(""), 0},
      {"lastIndexOf", 4, 2147483647, 2},
      {"lastIndexOf", 4, 1, 0},
      {"lastIndexOf", 7, 2147483647, -1},
      {"lastIndexOf", 6, -1, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(number(call(v, c.method, {integer(c.value), num(c.from)}, as3())), c.expected)
        << c.method << " " << c.value << " from " << c.from;
  EXPECT_EQ(number(call(make(ids::kClass_Vector_int, {}, 3), "lastIndexOf", {integer(1)}, as3())), -1);

  Atom d = make(ids::kClass_Vector_double, {}, 3);
  call(d, "push", {num(std::nan("")), num(-0.0), num(1.5)}, as3());
  EXPECT_EQ(number(call(d, "indexOf", {num(std::nan(""))}, as3())), -1);
  EXPECT_EQ(number(call(d, "indexOf", {num(0)}, as3())), 1);
  EXPECT_EQ(text(call(d, "join", {str("; ")}, as3())), "NaN; 0; 1.5");
  EXPECT_EQ(text(call(d, "join", {korvex::kNullObjectAtom}, as3())), "NaNnull0null1.5");
  EXPECT_EQ(text(call(make(ids::kClass_Vector_int, {}, 4), "join", {}, as3())), "");
  EXPECT_EQ(text(call(v, "toString", {}, as3())), "4,5,4,6");

  Atom o = make(ids::kClass_Vector_object, {integer(3)}, 4);
  object(o)->setUintProperty(0, str("a"));
  EXPECT_EQ(number(call(o, "indexOf", {korvex::kUndefinedAtom}, as3())), 1);
  EXPECT_EQ(text(call(o, "join", {}, as3())), "a,null,null");
  EXPECT_EQ(text(call(o, "toLocaleString", {}, as3())), "a,,");
}

TEST_F(VectorTest, SliceSpliceAndConcat) {
  Atom v = ints({1, 2, 3, 4, 5});
  struct SliceCase {
    double start, end;
    const char* expected;
  };
  const SliceCase slices[] = {{0, 2147483647, "1,2,3,4,5"}, {1, 3, "2,3"},
                              {-2, 2147483647, "4,5"},      {3, 1, ""},
                              {std::nan(""), 2, "1,2"},     {-HUGE_VAL, HUGE_VAL, "1,2,3,4,5"}};
  for (const SliceCase& c : slices)
    EXPECT_EQ(join(call(v, "slice", {num(c.start), num(c.end)}, as3())), c.expected)
        << c.start << " " << c.end;

  Atom removed = call(v, "splice", {integer(1), integer(2), integer(8), integer(9), integer(10)}, as3());
  EXPECT_EQ(join(removed), "2,3");
  EXPECT_EQ(join(v), "1,8,9,10,4,5");
  call(v, "splice", {integer(100), integer(0), integer(6)}, as3());
  EXPECT_EQ(join(v), "1,8,9,10,4,5,6");
  EXPECT_EQ(errorOf([&] { call(v, "splice", {integer(0)}, as3()); }), 1063);

  Atom one = ints({1}, 3);
  Atom two = ints({2}, 4);
  Atom base = ints({0}, 5);
  setCompatibilityBits(0);
  EXPECT_EQ(join(call(base, "concat", {one, two}, as3())), "0,2,1");
  setCompatibilityBits(korvex::CompatibilityFlags(korvex::CompatibilityFlags::kNewestVersion).bits());
  EXPECT_EQ(join(call(base, "concat", {one, two}, as3())), "0,1,2");
  EXPECT_EQ(errorOf([&] { call(base, "concat", {korvex::kNullObjectAtom}, as3()); }), 1009);
  EXPECT_EQ(errorOf([&] { call(base, "concat", {make(ids::kClass_Vector_uint, {}, 6)}, as3()); }), 1034);
  EXPECT_EQ(join(base), "0");
}

TEST_F(VectorTest, CallbacksAndSort) {
  Atom v = ints({3, 1, 2});
  // The callback appends (element, index, vector) to a sink and answers the sink's new length.
  Atom sink = make(ids::kClass_Vector_object, {}, 3);
  Atom pushInto = get(sink, "push", as3());
  keep[4] = object(pushInto);
  // map answers its vector only for content with bug 574600's fix.
  setCompatibilityBits(0);
  EXPECT_EQ(call(v, "map", {pushInto}, as3()), korvex::kUndefinedAtom);
  // The prototype's map makes no such test.
  EXPECT_EQ(join(call(v, "map", {pushInto})), "12,15,18");
  setCompatibilityBits(korvex::CompatibilityFlags(korvex::CompatibilityFlags::kNewestVersion).bits());
  EXPECT_EQ(join(call(v, "map", {pushInto}, as3())), "21,24,27");
  EXPECT_EQ(number(call(sink, "indexOf", {v}, as3())), 2);
  Atom kept = call(v, "filter", {pushInto}, as3());
  EXPECT_EQ(join(kept), "");
  EXPECT_EQ(object(kept)->vtable(), object(v)->vtable());
  EXPECT_EQ(vec(sink)->length(), 36u);

  if (!dynamic_cast<korvex::ArrayClass*>(cls(ids::kClass_Array)))
    GTEST_SKIP() << "every, some, forEach and sort run on the Array class's generic operations";
  EXPECT_EQ(call(v, "every", {pushInto}, as3()), korvex::kFalseAtom);
  EXPECT_EQ(call(v, "some", {pushInto}, as3()), korvex::kFalseAtom);
  EXPECT_EQ(errorOf([&] { call(v, "some", {integer(3)}, as3()); }), 1034);
  call(v, "forEach", {pushInto}, as3());
  EXPECT_EQ(call(v, "sort", {integer(16)}, as3()), v);
  EXPECT_EQ(join(v), "1,2,3");
  EXPECT_EQ(call(v, "sort", {integer(16 | 2)}, as3()), v);
  EXPECT_EQ(join(v), "3,2,1");
}

constexpr int32_t kSpecialisations[] = {ids::kClass_Vector_int, ids::kClass_Vector_uint,
                                        ids::kClass_Vector_double, ids::kClass_Vector_object};

// Each prototype function on a vector holding 3, 1, 2 of every specialisation: its result and what the
// vector holds afterwards. Untyped arguments take the AS3 methods' defaults when undefined or null.
TEST_F(VectorTest, ThePrototypeFunctionsOnEverySpecialisation) {
  // Stands for the callback: a bound push into a fresh sink, which answers the sink's new length (never
  // true) after each call of three values.
  const Atom callback = integer(-12345);
  const Atom u = korvex::kUndefinedAtom, n = korvex::kNullObjectAtom;
  struct Case {
    const char* name;
    std::vector<Atom> args;
    const char* result;
    const char* after;
  };
  for (int32_t index : kSpecialisations) {
    SCOPED_TRACE(index);
    bool objects = index == ids::kClass_Vector_object;
    Atom other = make(index, {}, 3);
    call(other, "push", {integer(9)}, as3());
    const Case cases[] = {
        {"push", {integer(4), num(5)}, "5", "3,1,2,4,5"},
        {"toString", {}, "3,1,2", "3,1,2"},
        {"toLocaleString", {}, "3,1,2", "3,1,2"},
        {"join", {}, "3,1,2", "3,1,2"},
        {"join", {n}, "3,1,2", "3,1,2"},
        {"join", {integer(0)}, "30102", "3,1,2"},
        {"concat", {other, other}, "3,1,2,9,9", "3,1,2"},
        {"every", {callback}, "false", "3,1,2"},
        {"some", {callback, u}, "false", "3,1,2"},
        {"forEach", {callback, n}, "undefined", "3,1,2"},
        {"filter", {callback}, "", "3,1,2"},
        {"map", {callback}, "3,6,9", "3,1,2"},
        // The searched value takes the element type; an object vector compares strictly.
        {"indexOf", {str("2")}, objects ? "-1" : "2", "3,1,2"},
        {"indexOf", {integer(3), integer(1)}, "-1", "3,1,2"},
        {"lastIndexOf", {integer(3), u}, "0", "3,1,2"},
        {"lastIndexOf", {integer(2), integer(1)}, "-1", "3,1,2"},
        {"pop", {}, "2", "3,1"},
        {"shift", {}, "3", "1,2"},
        {"reverse", {}, "2,1,3", "2,1,3"},
        {"slice", {u, n}, "3,1,2", "3,1,2"},
        {"slice", {integer(-2)}, "1,2", "3,1,2"},
        {"sort", {integer(16)}, "1,2,3", "1,2,3"},
        {"splice", {str("1"), integer(1), integer(7), integer(8)}, "1", "3,7,8,2"},
        {"unshift", {integer(0)}, "4", "0,3,1,2"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Atom v = make(index);
      call(v, "push", {integer(3), integer(1), integer(2)}, as3());
      Atom sink = make(ids::kClass_Vector_object, {}, 4);
      Atom bound = get(sink, "push", as3());
      keep[5] = object(bound);
      std::vector<Atom> argv{v};
      for (Atom a : c.args) argv.push_back(a == callback ? bound : a);
      Atom result = toplevel->callProperty(v, qname(c.name), int32_t(c.args.size()), argv.data());
      bool vectorResult = korvex::isObject(result) && vec(result);
      EXPECT_EQ(text(vectorResult ? call(result, "join", {}, as3()) : result), c.result);
      EXPECT_EQ(join(v), c.after);
      // Vector results keep the specialisation.
      if (vectorResult) {
        EXPECT_EQ(object(result)->vtable(), object(v)->vtable());
      }
    }
  }
}

// The functions belong to the prototype, hidden from enumeration; they refuse a receiver of another type
// (a plain object, or a vector of another specialisation) with TypeError 1034.
TEST_F(VectorTest, ThePrototypeFunctionsAreHiddenAndTypeChecked) {
  Atom plain = construct(cls(ids::kClass_Object));
  keep[3] = object(plain);
  Atom doubles = make(ids::kClass_Vector_double, {}, 4);
  const char* names[] = {"push",    "toString", "toLocaleString", "join",   "concat", "every",   "filter",
                         "forEach", "indexOf",  "lastIndexOf",    "map",    "pop",    "reverse", "shift",
                         "slice",   "some",     "sort",           "splice", "unshift"};
  // The count of the arguments a function needs: extra ones are refused where there are optional ones.
  auto required = [](const std::string& name) {
    if (name == "splice") return 2;
    for (const char* one : {"every", "filter", "forEach", "indexOf", "lastIndexOf", "map", "some", "sort"})
      if (name == one) return 1;
    return 0;
  };
  for (int32_t index : {ids::kClass_Vector_int, ids::kClass_Vector_uint, ids::kClass_Vector_object}) {
    SCOPED_TRACE(index);
    Atom prototype = get(vectorClass(index)->toAtom(), "prototype");
    EXPECT_EQ(object(prototype)->nextNameIndex(0), 0);
    for (const char* name : names) {
      SCOPED_TRACE(name);
      Atom fn = get(prototype, name);
      ASSERT_TRUE(korvex::isObject(fn));
      keep[5] = object(fn);
      Atom args[3] = {plain, integer(0), integer(0)};
      EXPECT_EQ(errorOf([&] { object(fn)->call(required(name), args); }), 1034);
      args[0] = doubles;
      EXPECT_EQ(errorOf([&] { object(fn)->call(required(name), args); }), 1034);
    }
  }
  // A Vector.<T> shares the prototype of Vector.<*>.
  Atom strings = applyType(cls(ids::kClass_String)->toAtom());
  keep[6] = object(strings);
  Atom v = construct(strings);
  keep[7] = object(v);
  EXPECT_EQ(number(call(v, "push", {integer(5)})), 1);
  EXPECT_TRUE(korvex::isString(object(v)->getUintProperty(0)));
  EXPECT_EQ(errorOf([&] { call(v, "sort", {}); }), 1063);
}

TEST_F(VectorTest, ThePrototypePushOnAFixedVectorStoresNothing) {
  Atom v = make(ids::kClass_Vector_int, {integer(2), korvex::kTrueAtom});
  EXPECT_EQ(errorOf([&] { call(v, "push", {integer(1)}); }), 1126);
  EXPECT_EQ(join(v), "0,0");
}

// A bound method as a callback with a this object beside it is TypeError 1510 for every, some, forEach and
// filter, from the AS3 methods and the prototype's functions alike; map runs it. Undefined beside it is no
// this object (the methods pass null on), and a callback that is no function fails its coercion (1034).
TEST_F(VectorTest, BoundMethodCallbacksRefuseAThisObject) {
  Atom v = ints({1, 2});
  Atom sink = make(ids::kClass_Vector_object, {}, 3);
  Atom bound = get(sink, "push", as3());
  keep[4] = object(bound);
  Atom thisObject = construct(cls(ids::kClass_Object));
  keep[5] = object(thisObject);
  for (const char* name : {"every", "some", "forEach", "filter", "map"}) {
    SCOPED_TRACE(name);
    bool refused = std::string(name) != "map";
    EXPECT_EQ(errorOf([&] { call(v, name, {bound, thisObject}, as3()); }), refused ? 1510 : -1);
    EXPECT_EQ(errorOf([&] { call(v, name, {bound, thisObject}); }), refused ? 1510 : -1);
    EXPECT_EQ(errorOf([&] { call(v, name, {bound, korvex::kUndefinedAtom}); }), -1);
    EXPECT_EQ(errorOf([&] { call(v, name, {str("f")}); }), 1034);
  }
  // Only the runs allowed reached the sink, three values a call: map's two runs with a this object, and
  // one run of each with undefined (every stops at its first result, which is not true).
  EXPECT_EQ(vec(sink)->length(), 3u * (2 * 2 + 1 + 2 * 4));
}

// insertAt and removeAt are visible to content of API 708 and later only; the other methods to all.
TEST_F(VectorTest, InsertAtAndRemoveAtNeedAPI708) {
  Atom v = ints({1, 2});
  auto as3At = [&](int32_t version) {
    return core->internNamespace(core->newNamespaceForVersion(name(kAS3), korvex::kPublicNamespace, version));
  };
  korvex::Namespace* before = as3At(707 - 660);
  korvex::Namespace* from = as3At(708 - 660);
  EXPECT_EQ(number(call(v, "push", {integer(3)}, before)), 3);
  // Not found under that namespace: the property lookup's ReferenceError.
  EXPECT_EQ(errorOf([&] { call(v, "insertAt", {integer(0), integer(7)}, before); }), 1069);
  EXPECT_EQ(errorOf([&] { call(v, "removeAt", {integer(0)}, before); }), 1069);
  call(v, "insertAt", {integer(0), integer(7)}, from);
  EXPECT_EQ(number(call(v, "removeAt", {integer(-1)}, from)), 3);
  EXPECT_EQ(join(v), "7,1,2");
}

// A class table finds the specialisations by class index through the names their script defines them
// under, though their types are named as scripts see them ("Vector.<int>").
TEST_F(VectorTest, AClassTableFindsTheSpecialisationsByIndex) {
  auto* shared = dynamic_cast<korvex::ClassTable*>(toplevel->builtinClasses());
  ASSERT_NE(shared, nullptr);
  korvex::ClassTable* table = korvex::ClassTable::create(shared->owner(), shared->count());
  keep[2] = table;
  for (int32_t index : kSpecialisations) {
    SCOPED_TRACE(index);
    korvex::ClassClosure* found = nullptr;
    EXPECT_EQ(errorOf([&] { found = table->lazyGetClass(index); }), -1);
    EXPECT_EQ(found, vectorClass(index));
  }
}

}  // namespace
}  // namespace scripts_core::testing
