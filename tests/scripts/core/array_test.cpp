// The script class Array through the real builtin library: construction, the length accessor, the AS3
// methods (natives and compiled) and the class constants, each rule as a table of cases.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/array_class.h"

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

}  // namespace
}  // namespace scripts_core::testing
