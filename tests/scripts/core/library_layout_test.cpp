// The generator's layout of the builtin library against the VM's: every declared trait's slot index or
// dispatch id as the VM binds it, every class's slot and dispatch counts, and the generator's counts of how
// the library's methods are implemented (printed: they change as the library is written).
#include <cstdio>

#include "tests/scripts/core/builtin_world.h"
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
  korvex::PoolObject* pool = core->builtinPool();
  int checked = 0;
  for (const ids::LayoutEntry* e = ids::kLayout; e->owner >= 0; e++, checked++) {
    korvex::Traits* traits = e->side == 2   ? pool->getScriptTraits(uint32_t(e->owner))
                             : e->side == 1 ? pool->getClassTraits(uint32_t(e->owner))
                                            : pool->getClassTraits(uint32_t(e->owner))->instanceTraits();
    ASSERT_NE(traits, nullptr);
    korvex::Multiname name;
    pool->parseMultinameAt(e->name, name);
    korvex::StringUtf8Buffer label(name.name());
    SCOPED_TRACE(std::string(label.c_str()) + " of owner " + std::to_string(e->owner) + " side " +
                 std::to_string(e->side));
    korvex::Binding b = toplevel->getBinding(traits, name);
    ASSERT_NE(b, korvex::kBindingAmbiguous);
    korvex::BindingKind kind = korvex::bindingKind(b);
    switch (e->kind) {
      case 0:
        EXPECT_EQ(kind, korvex::kBindVar);
        EXPECT_EQ(korvex::bindingId(b), e->id);
        break;
      case 1:
        EXPECT_EQ(kind, korvex::kBindConst);
        EXPECT_EQ(korvex::bindingId(b), e->id);
        break;
      case 2:
        EXPECT_EQ(kind, korvex::kBindMethod);
        EXPECT_EQ(korvex::bindingId(b), e->id);
        break;
      case 3:
        EXPECT_TRUE(kind == korvex::kBindGet || kind == korvex::kBindGetSet);
        EXPECT_EQ(korvex::bindingId(b), e->id);
        break;
      default:
        EXPECT_TRUE(kind == korvex::kBindSet || kind == korvex::kBindGetSet);
        EXPECT_EQ(korvex::bindingId(b) + 1, e->id);
    }
  }
  EXPECT_GT(checked, 100);
}

TEST_F(LibraryLayoutTest, EveryClassHasTheGeneratorsCounts) {
  korvex::PoolObject* pool = core->builtinPool();
  ASSERT_EQ(pool->classCount(), ids::kClassCount);
  for (uint32_t i = 0; i < ids::kClassCount; i++) {
    korvex::Traits* ctraits = pool->getClassTraits(i);
    korvex::TraitsBindings* instance = ctraits->instanceTraits()->getTraitsBindings(toplevel);
    korvex::TraitsBindings* statics = ctraits->getTraitsBindings(toplevel);
    const ids::ClassLayout& expected = ids::kClassLayout[i];
    EXPECT_EQ(instance->slotCount(), expected.slots) << i;
    EXPECT_EQ(instance->methodCount(), expected.methods) << i;
    EXPECT_EQ(statics->slotCount(), expected.staticSlots) << i;
    EXPECT_EQ(statics->methodCount(), expected.staticMethods) << i;
  }
}

}  // namespace
}  // namespace scripts_core::testing
