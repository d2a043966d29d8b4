// The generator's layout of the builtin library against the VM's: every declared trait's slot index or
// dispatch id as the VM binds it, every class's slot and dispatch counts, and the generator's counts of how
// the library's methods are implemented (printed: they change as the library is written).
#include <cstdio>

#include "tests/scripts/core/builtin_world.h"
#include "tests/support/library_layout.h"
#include "vm/core/pool_object.h"
#include "vm/core/traits.h"

namespace scripts_core::testing {
namespace {

class LibraryLayoutTest : public BuiltinWorld {};

TEST_F(LibraryLayoutTest, MethodCountsByImplementation) {
  std::printf(
      "builtin library methods: %u native, %u compiled, %u bytecode, %u declaration only (%u in all)\n",
      ids::kNativeMethodCount, ids::kCompiledMethodCount, ids::kBytecodeMethodCount,
      ids::kDeclarationOnlyMethodCount, ids::kMethodCount);
  EXPECT_EQ(ids::kNativeMethodCount + ids::kCompiledMethodCount + ids::kBytecodeMethodCount +
                ids::kDeclarationOnlyMethodCount,
            ids::kMethodCount);
  EXPECT_EQ(core->builtinPool()->methodCount(), ids::kMethodCount);
}

TEST_F(LibraryLayoutTest, EveryTraitHasTheGeneratorsSlotOrDispatchId) {
  EXPECT_GT(tarro::support::checkTraitLayout(core->builtinPool(), toplevel, ids::kLayout), 100);
}

TEST_F(LibraryLayoutTest, EveryClassHasTheGeneratorsCounts) {
  tarro::support::checkClassLayout(core->builtinPool(), toplevel, ids::kClassLayout, ids::kClassCount);
}

}  // namespace
}  // namespace scripts_core::testing
