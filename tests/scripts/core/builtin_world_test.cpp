// The booted builtin library as the class tests reach it: package-level definitions across scripts,
// construction of a script-bodied class and the thrown error's id.
#include "tests/scripts/core/builtin_world.h"

namespace scripts_core::testing {
namespace {

class BuiltinWorldTest : public BuiltinWorld {};

TEST_F(BuiltinWorldTest, DefinitionsOfOtherScriptsAreFoundAndInitialised) {
  Atom error = global("Error");
  ASSERT_TRUE(korvex::isObject(error));
  EXPECT_EQ(object(error), cls(ids::kClass_Error));
  Atom made = construct(error, {str("boom"), integer(7)});
  keep[2] = object(made);
  EXPECT_EQ(text(get(made, "message")), "boom");
  EXPECT_EQ(korvex::AvmCore::toInt32(get(made, "errorID")), 7);
}

TEST_F(BuiltinWorldTest, ErrorOfReadsTheThrownErrorsId) {
  EXPECT_EQ(errorOf([] {}), -1);
  // Calling a missing property of a value is TypeError 1006 (not a function).
  EXPECT_EQ(errorOf([&] { call(global("Error"), "noSuchMember"); }), 1006);
}

}  // namespace
}  // namespace scripts_core::testing
