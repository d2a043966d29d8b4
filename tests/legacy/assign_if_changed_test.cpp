// A legacy value stored into a collected slot only when it changes: indirect cells compare by their plain
// value, and a store into an object that marking has already scanned keeps the new value alive.
#include "legacy/object/script_atom.h"
#include "tests/legacy/legacy_fixture.h"
#include "vm/gc/gc_root.h"

namespace coreplayer::testing {
namespace {

class AssignIfChangedTest : public LegacyTest {
 protected:
  // A collected block of two values, scanned word by word, kept by a root.
  ScriptAtom* slots() {
    auto* block =
        static_cast<ScriptAtom*>(gc->alloc(2 * sizeof(ScriptAtom), QZgc::kZero | QZgc::kContainsPointers));
    block[0] = block[1] = kUndefinedValue;
    held = block;
    return block;
  }
  ScriptAtom* held = nullptr;
};

TEST_F(AssignIfChangedTest, StoresOnlyAChange) {
  ScriptAtom* s = slots();
  ScriptAtom seven = intAtom(7);
  auto* cell = new (gc->alloc(sizeof(IndirectCell), QZgc::kContainsPointers | QZgc::kExactlyTraced))
      IndirectCell(name("v"), seven);
  ScriptAtom indirect = reinterpret_cast<ScriptAtom>(cell) | kKindIndirect;
  const struct {
    ScriptAtom value;
    bool stores;
  } steps[] = {{kUndefinedValue, false}, {seven, true},    {seven, false}, {indirect, false},
               {intAtom(8), true},       {indirect, true}, {seven, false}, {kNullValue, true}};
  ScriptAtom expected = kUndefinedValue;
  for (const auto& step : steps) {
    EXPECT_EQ(assignIfChanged(gc.get(), &s[0], step.value), step.stores);
    if (step.stores) expected = step.value;
    EXPECT_EQ(s[0], expected);
  }
}

TEST_F(AssignIfChangedTest, StoreIntoScannedObjectKeepsTheValue) {
  gc->setModeForTesting(QZgc::GC::kModeIncremental);
  ScriptAtom* s = slots();
  QZgc::GCRoot root(gc.get(), &held, sizeof held);
  gc->collect(false, false);
  gc->finishLazySweep();
  ScriptObject* target = ScriptObject::make(gc.get());  // born unmarked, reachable from nothing
  QZgc::GCWeakRef* probe = gc->getWeakRef(target);
  QZgc::GCRoot probeRoot(gc.get(), &probe, sizeof probe);
  gc->startIncrementalMark();
  gc->drainMarkStack();
  EXPECT_TRUE(assignIfChanged(gc.get(), &s[1], objectAtom(target)));
  target = nullptr;
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  EXPECT_NE(probe->peek(), nullptr);
}

}  // namespace
}  // namespace coreplayer::testing
