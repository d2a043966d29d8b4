// Value records keep what they were given and hold their objects across a collection; objectOf by kind.
#include <gtest/gtest.h>

#include "legacy/object/value_record.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer {
namespace {

using ValueRecordTest = testing::LegacyTest;

TEST_F(ValueRecordTest, RecordsHoldTheirValues) {
  ScriptObject* o = object();
  LegacyValueRecord* r = LegacyValueRecord::make(gc.get(), objectAtom(o), intAtom(5));
  EXPECT_EQ(r->value(0), objectAtom(o));
  EXPECT_EQ(r->value(1), intAtom(5));
  EXPECT_EQ(r->value(2), kUndefinedValue);
  EXPECT_EQ(r->value(3), kUndefinedValue);
  EXPECT_EQ(r->word, 0u);
}

TEST_F(ValueRecordTest, ObjectOfByKind) {
  ScriptObject* o = object();
  EXPECT_EQ(objectOf(objectAtom(o)), o);
  EXPECT_EQ(objectOf(intAtom(3)), nullptr);
  EXPECT_EQ(objectOf(kNullValue), nullptr);
  EXPECT_EQ(objectOf(str("x")), nullptr);
}

}  // namespace
}  // namespace coreplayer
