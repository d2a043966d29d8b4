// The typed vector entries of compiled code over real vectors: the element rule (append at the length,
// RangeError 1125 beyond it and on fixed vectors, signed index text) and the guarded length they read.
#include <gtest/gtest.h>

#include <functional>

#include "aot_fixture.h"
#include "vm/lib/vector_class.h"

namespace korvex::testing {
namespace {

class AotVectorsTest : public AotTest {
 protected:
  // A class object of a vector specialisation C (instance type O) in the test's class world.
  template <class C, class O>
  C* vectorClass(const char* name) {
    Traits* t = hold(Traits::create(builtinPool, objectTraits, uint16_t(sizeof(O)), uint16_t(sizeof(O)),
                                    Traits::kNoPosition, kInstanceTraits));
    t->setNames(core->publicNamespace(), core->internStringLatin1(name));
    t->setFlag(kTraitsDynamic);
    known.push_back(t);
    t->resolve(toplevel);
    return hold(ScriptObject::createOf<C>(makeClassVTable(hold(makeVTable(t, objectVTable)), name)));
  }
  IntVectorObject* ints(uint32_t length, bool fixed) {
    return static_cast<IntVectorObject*>(
        hold(vectorClass<IntVectorClass, IntVectorObject>("Vector.<int>")->newVector(length, fixed)));
  }
};

TEST_F(AotVectorsTest, IntVectorWritesAppendAtTheLengthOnly) {
  IntVectorObject* v = ints(3, false);
  aotSetIntVectorElement(f(), 3, v, 4);
  EXPECT_EQ(v->length(), 4u);
  EXPECT_EQ(aotGetIntVectorElement(f(), 3, v), 4);
  EXPECT_EQ(aotGetIntVectorElementInt(f(), 0, v), 0);

  IntVectorObject* fixed = ints(3, true);
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  } cases[] = {
      {"length + 1", [&] { aotSetIntVectorElement(f(), 5, v, 1); }, 1125},
      {"append to fixed", [&] { aotSetIntVectorElement(f(), 3, fixed, 1); }, 1125},
      {"read at the length", [&] { aotGetIntVectorElement(f(), 4, v); }, 1125},
      {"signed read of -1", [&] { aotGetIntVectorElementInt(f(), -1, v); }, 1125},
      {"null vector", [&] { aotGetUintVectorElementInt(f(), 0, nullptr); }, 1009},
      {"write in range of fixed", [&] { aotSetIntVectorElement(f(), 2, fixed, 7); }, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.run).first, c.error) << c.what;
  EXPECT_EQ(fixed->length(), 3u);
  EXPECT_EQ(fixed->elementAt(2), 7);
}

TEST_F(AotVectorsTest, UintAndNumberVectorsKeepTheirNativeForms) {
  auto* u = static_cast<UIntVectorObject*>(
      hold(vectorClass<UIntVectorClass, UIntVectorObject>("Vector.<uint>")->newVector(0, false)));
  aotSetUintVectorElement(f(), 0, u, 4294967295u);
  EXPECT_EQ(aotGetUintVectorElement(f(), 0, u), 4294967295u);
  auto* d = static_cast<DoubleVectorObject*>(
      hold(vectorClass<DoubleVectorClass, DoubleVectorObject>("Vector.<Number>")->newVector(1, false)));
  aotSetNumberVectorElement(f(), 1, d, 2.5);
  EXPECT_EQ(aotGetNumberVectorElementInt(f(), 1, d), 2.5);
  EXPECT_EQ(thrown([&] { aotGetNumberVectorElement(f(), 2, d); }).first, 1125);
}

}  // namespace
}  // namespace korvex::testing
