// The generator's layout of a script library against the VM's own bindings: every declared trait's slot
// index or dispatch id (the ids header's kLayout) and every class's slot and dispatch counts (kClassLayout).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"

namespace tarro::support {

// Checks each entry up to the terminator (owner -1); answers how many were checked.
template <class LayoutEntry>
int checkTraitLayout(korvex::PoolObject* pool, korvex::Toplevel* toplevel, const LayoutEntry* entries) {
  int checked = 0;
  for (const LayoutEntry* e = entries; e->owner >= 0; e++, checked++) {
    korvex::Traits* traits = e->side == 2   ? pool->getScriptTraits(uint32_t(e->owner))
                             : e->side == 1 ? pool->getClassTraits(uint32_t(e->owner))
                                            : pool->getClassTraits(uint32_t(e->owner))->instanceTraits();
    EXPECT_NE(traits, nullptr);
    if (!traits) continue;
    korvex::Multiname name;
    pool->parseMultinameAt(e->name, name);
    korvex::StringUtf8Buffer label(name.name());
    SCOPED_TRACE(std::string(label.c_str()) + " of owner " + std::to_string(e->owner) + " side " +
                 std::to_string(e->side));
    korvex::Binding b = toplevel->getBinding(traits, name);
    EXPECT_NE(b, korvex::kBindingAmbiguous);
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
  return checked;
}

// Checks the instance and class slot and dispatch counts of the pool's classes 0 to count - 1.
template <class ClassLayout>
void checkClassLayout(korvex::PoolObject* pool, korvex::Toplevel* toplevel, const ClassLayout* layouts,
                      uint32_t count) {
  ASSERT_EQ(pool->classCount(), count);
  for (uint32_t i = 0; i < count; i++) {
    korvex::Traits* ctraits = pool->getClassTraits(i);
    korvex::TraitsBindings* instance = ctraits->instanceTraits()->getTraitsBindings(toplevel);
    korvex::TraitsBindings* statics = ctraits->getTraitsBindings(toplevel);
    EXPECT_EQ(instance->slotCount(), layouts[i].slots) << i;
    EXPECT_EQ(instance->methodCount(), layouts[i].methods) << i;
    EXPECT_EQ(statics->slotCount(), layouts[i].staticSlots) << i;
    EXPECT_EQ(statics->methodCount(), layouts[i].staticMethods) << i;
  }
}

}  // namespace tarro::support
