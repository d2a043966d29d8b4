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

// Every kind of new string enters the table once, with count byte 1 and the index of the entry just added,
// whether the entry fits the current block or takes the way through a new block or a reap; a string born
// with its maker's reference stays out of the table until the maker gives the reference back.
TEST_F(CountedBaseTest, EveryNewStringIsEnteredWithTheIndexOfItsEntry) {
  String* master = latin1("a master string long enough for every substring taken below");
  QZgc::ZeroCountTable& table = gc->zct();
  const char* const kinds[] = {"dynamic", "static", "dependent", "appended"};
  auto make = [&](int kind, int i) {
    switch (kind) {
      case 0:
        return latin1(numbered("dynamic ", i).c_str());
      case 1:
        return String::createLatin1(core.get(), "static text", -1, String::k8, true);
      case 2:
        return master->substring(i % 7, 20 + i % 11);
      default:
        return String::append(master, latin1("xy"));
    }
  };
  // Enough strings to fill several table blocks.
  for (int i = 0; i < 1500; i++) {
    const char* kind = kinds[i % 4];
    String* s = make(i % 4, i);
    const uint32_t w = s->countWord();
    ASSERT_TRUE(s->inZeroCountTable()) << kind << " " << i;
    ASSERT_EQ(w & 0xFF, 1u) << kind << " " << i;
    ASSERT_FALSE(s->isPinned() || s->isSticky()) << kind << " " << i;
    ASSERT_EQ((w >> 8) & 0xFFFFF, table.entryCount() - 1) << kind << " " << i;
    if (i % 4 == 3) master = s;  // the next appends go on in place
  }

  String* held = master->substringHeld(3, 30);
  EXPECT_FALSE(held->inZeroCountTable());
  EXPECT_EQ(held->refCount(), 1u);
  held->decrementRef();
  EXPECT_TRUE(held->inZeroCountTable());
  EXPECT_EQ((held->countWord() >> 8) & 0xFFFFF, table.entryCount() - 1);
  gc->reapZeroCountTable(false);
  EXPECT_EQ(*QZgc::bitsOf(held) & QZgc::kFreeItem, QZgc::kFreeItem);
}

}  // namespace
}  // namespace korvex
