#include "vm/core/script_rc_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"

namespace korvex {
namespace {

using CountedBaseTest = testing::CoreTest;

struct TypeRecorder : QZgc::AllocationObserver {
  void allocation(const void*, size_t) override {}
  void deallocation(const void*, size_t) override {}
  void type(const void* address, uintptr_t typeWord) override { types.push_back({address, typeWord}); }
  std::vector<std::pair<const void*, uintptr_t>> types;
};

TEST_F(CountedBaseTest, NewStringsReportTheirTypeToTheObserver) {
  TypeRecorder recorder;
  gc->allocationObserver = &recorder;
  String* s = latin1("observed text");
  gc->allocationObserver = nullptr;
  ASSERT_EQ(recorder.types.size(), 1u);
  EXPECT_EQ(recorder.types[0].first, s);
  EXPECT_EQ(recorder.types[0].second, ScriptRCObject::kStringType);
}

TEST_F(CountedBaseTest, AnUnstoredStringIsReapedFromTheZeroCountTable) {
  String* s = latin1("never stored anywhere");
  EXPECT_TRUE(s->inZeroCountTable());
  EXPECT_EQ(s->countWord() & 0xFF, 1u);
  EXPECT_EQ(s->refCount(), 0u);
  gc->reapZeroCountTable(false);
  EXPECT_EQ(*QZgc::bitsOf(s) & QZgc::kFreeItem, QZgc::kFreeItem);

  // A counted reference (here the intern table's) keeps it out of the table.
  String* kept = core->internString(latin1("kept by the table"));
  EXPECT_FALSE(kept->inZeroCountTable());
  gc->reapZeroCountTable(false);
  EXPECT_TRUE(kept->equalsLatin1("kept by the table"));
}

}  // namespace
}  // namespace korvex
