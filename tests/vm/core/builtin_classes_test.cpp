// The builtin type set-up on fakes: the singleton types, builtin type numbers and script names, the class
// traits the core keeps. (The builtin class objects themselves are tested on the real library, in
// tests/scripts/core/builtin_classes_test.cpp.)
#include "vm/core/builtin_classes.h"

#include <gtest/gtest.h>

#include "class_world_fixture.h"

namespace korvex::testing {
namespace {

class BuiltinClassesTest : public ClassWorldTest {};

TEST_F(BuiltinClassesTest, BuiltinTypesGetTheirNumbersAndScriptNames) {
  Traits* voidTraits = createSingletonTraits(core.get(), builtinPool, toplevel);
  EXPECT_EQ(voidTraits->builtinType(), kBuiltinVoid);
  EXPECT_EQ(core->builtinTraits(kBuiltinVoid), voidTraits);
  Traits* null = core->builtinTraits(kBuiltinNull);
  ASSERT_NE(null, nullptr);
  EXPECT_TRUE(null->isFinal());
  EXPECT_EQ(null->posKind(), kSingletonTraits);

  Traits* list[3];
  Namespace* ns = makePool(BlockWriter())->getNamespace(1);
  const char* names[3] = {"Vector$double", "XML", "Date"};
  for (int i = 0; i < 3; i++) {
    list[i] = makeClass(builtinPool, Traits::kNoPosition, names[i], objectTraits);
    list[i]->setNames(ns, list[i]->name());
    list[i]->setFlag(kTraitsDynamic);
  }
  assignBuiltinTypes(core.get(), list, 3);
  EXPECT_EQ(list[0]->builtinType(), kBuiltinVectorDouble);
  EXPECT_EQ(text(list[0]->name()), "Vector.<Number>");
  EXPECT_EQ(list[0]->ns(), ns);
  EXPECT_FALSE(list[1]->isDynamic());
  EXPECT_EQ(core->builtinTraits(kBuiltinDate), list[2]);

  Traits* mathClass = Traits::create(builtinPool, classTraits, 48, 0, Traits::kNoPosition, kClassTraits);
  mathClass->setNames(core->publicNamespace(), core->internStringLatin1("Math$"));
  hold(mathClass);
  builtinPool->addClass(mathClass);
  assignBuiltinClassTraits(core.get(), builtinPool);
  EXPECT_EQ(core->builtinClassTraits(kMathClassTraits), mathClass);
  EXPECT_EQ(core->builtinClassTraits(kObjectClassTraits), nullptr);
}

}  // namespace
}  // namespace korvex::testing
