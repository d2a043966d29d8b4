// The fallback font table and its iterator: the platform rows walked by locale chain, script before class,
// and the table's own lifetime rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/engine/fontengine/platform/fallback_fonts.h"

namespace fontengine {
namespace {

// An owner whose fonts are the entries themselves, counting the calls.
struct EchoOwner {
  FallbackFontOwner base;
  int calls;
};

void* echoFont(FallbackFontOwner* owner, EngineAllocator*, EngineError*, const void* entry, void*) {
  ++reinterpret_cast<EchoOwner*>(owner)->calls;
  return const_cast<void*>(entry);
}

std::string ascii(const FallbackFontName* name) {
  std::string s;
  for (uint32_t i = 0; i < name->length; ++i) s += static_cast<char>(name->name[i]);
  return s;
}

struct FallbackTest : ::testing::Test {
  EngineError status = 0;
  EchoOwner owner{{echoFont}, 0};
  FallbackFontTable* table = FallbackFontTable::create(systemEngineAllocator(), &status, &owner.base);

  void SetUp() override {
    ASSERT_NE(table, nullptr);
    fillFallbackFonts(table, &status);
    ASSERT_EQ(status, 0u);
  }
  ~FallbackTest() override { FallbackFontTable::destroy(table, nullptr); }

  std::vector<std::string> offer(int32_t script, int32_t characterClass, const char* locale) {
    const LocaleRecord* record = localeForTag(locale, std::strlen(locale));
    FallbackFontIterator* it =
        FallbackFontIterator::createForClass(table, script, characterClass, record, nullptr, &status);
    std::vector<std::string> names;
    while (FallbackFontIterator::hasMore(it)) {
      names.push_back(ascii(static_cast<const FallbackFontName*>(FallbackFontIterator::next(it))));
    }
    FallbackFontIterator::destroy(it);
    return names;
  }
};

using Names = std::vector<std::string>;
const Names kRoot44 = {"Times New Roman", "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN",
                       "Arial Unicode MS"};

TEST_F(FallbackTest, ALocaleOffersItsOwnNamesThenTheRootList) {
  Names ja = {"Hiragino Kaku Gothic ProN", "Heiti J"};
  ja.insert(ja.end(), kRoot44.begin(), kRoot44.end());
  EXPECT_EQ(offer(0, 44, "ja"), ja);
  EXPECT_EQ(offer(0, 96, "zh_HK"),
            (Names{"Heiti TC", "Times New Roman", "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN"}));
  EXPECT_EQ(offer(0, 46, "ko").size(), 8u);
  EXPECT_EQ(offer(0, 57, "zh_CN"), (Names{"Heiti SC", "Heiti TC"}));
}

TEST_F(FallbackTest, ALocaleWithoutNodesFallsThroughToItsLanguageAndTheRoot) {
  // zh-SG finds the zh row, which has no nodes of its own; fr has none either.
  EXPECT_EQ(offer(0, 44, "zh-SG"), kRoot44);
  EXPECT_EQ(offer(0, 44, "fr"), kRoot44);
  EXPECT_EQ(offer(0, 20, "th"), (Names{"Thonburi", "Arial Unicode MS"}));
}

TEST_F(FallbackTest, ScriptListsComeFirstAndHighScriptsSkipThem) {
  for (const char* locale : {"", "ja", "zh_TW", "ko"}) {
    const Names names = offer(23, 44, locale);
    ASSERT_GE(names.size(), 2u) << locale;
    EXPECT_EQ(names[0], "AppleSDGothicNeo-Regular") << locale;
    EXPECT_EQ(names[1], "Times New Roman") << locale;
    EXPECT_EQ(names.size(), 2 + offer(255, 44, locale).size()) << locale;
  }
  EXPECT_EQ(offer(255, 44, ""), kRoot44);
  EXPECT_EQ(offer(126, 10, ""), (Names{"Devanagari Sangam MN"}));
  EXPECT_EQ(offer(60, 0, ""), (Names{"Thonburi", "Arial Unicode MS", "Times New Roman"}));
  EXPECT_TRUE(offer(0, 95, "").empty());
  EXPECT_TRUE(offer(0, 500, "").empty());
}

TEST_F(FallbackTest, TheCharacterGivesTheClass) {
  FallbackFontIterator* it =
      FallbackFontIterator::create(table, 255, 0x0D15, localeForTag("", 0), nullptr, &status);
  ASSERT_TRUE(FallbackFontIterator::hasMore(it));
  EXPECT_EQ(ascii(static_cast<const FallbackFontName*>(FallbackFontIterator::next(it))),
            "Malayalam Sangam MN");
  EXPECT_FALSE(FallbackFontIterator::hasMore(it));
  EXPECT_EQ(FallbackFontIterator::next(it), nullptr);
  FallbackFontIterator::destroy(it);
}

// An allocator counting live blocks.
struct CountingAllocator {
  EngineAllocator base;
  int live;
};

void* countingAlloc(EngineAllocator* self, size_t size) {
  ++reinterpret_cast<CountingAllocator*>(self)->live;
  return std::malloc(size);
}
void* countingResize(EngineAllocator*, void* block, size_t size) {
  return std::realloc(block, size);
}
void countingRelease(EngineAllocator* self, void* block) {
  --reinterpret_cast<CountingAllocator*>(self)->live;
  std::free(block);
}

int releasedEntries = 0;
void countRelease(EngineAllocator*, const void*) {
  ++releasedEntries;
}

TEST(FallbackTable, EmptyTablesAndDestruction) {
  CountingAllocator allocator{{countingAlloc, countingResize, countingRelease, nullptr}, 0};
  EngineError status = 0;
  FallbackFontTable* table = FallbackFontTable::create(&allocator.base, &status, nullptr);
  ASSERT_NE(table, nullptr);
  FallbackFontIterator* it =
      FallbackFontIterator::create(table, 0, 'A', localeForTag("ja", 2), nullptr, &status);
  EXPECT_FALSE(FallbackFontIterator::hasMore(it));
  FallbackFontIterator::destroy(it);

  static const int entries[3] = {1, 2, 3};
  FallbackFontTable::addByScript(table, 5, localeForTag("ja", 2), &entries[0]);
  FallbackFontTable::addByScript(table, 126, localeForTag("ja", 2), &entries[1]);  // ignored
  FallbackFontTable::addByClass(table, 96, localeForTag("", 0), &entries[1]);
  FallbackFontTable::addByClass(table, 97, localeForTag("", 0), &entries[2]);  // ignored
  EXPECT_EQ(allocator.live, 5);  // the table, two locale nodes and two entry nodes

  // Without an owner the iterator still walks, and hands out no fonts.
  it = FallbackFontIterator::createForClass(table, 5, 96, localeForTag("ja", 2), nullptr, &status);
  EXPECT_EQ(FallbackFontIterator::nextEntry(it), &entries[0]);
  EXPECT_EQ(FallbackFontIterator::next(it), nullptr);
  EXPECT_FALSE(FallbackFontIterator::hasMore(it));
  FallbackFontIterator::destroy(it);

  releasedEntries = 0;
  FallbackFontTable::destroy(table, nullptr);
  EXPECT_EQ(allocator.live, 0);
  EXPECT_EQ(releasedEntries, 0);

  table = FallbackFontTable::create(&allocator.base, &status, nullptr);
  FallbackFontTable::addByClass(table, 3, localeForTag("", 0), &entries[0]);
  FallbackFontTable::addByClass(table, 3, localeForTag("", 0), &entries[1]);
  FallbackFontTable::destroy(table, countRelease);
  EXPECT_EQ(releasedEntries, 2);
  EXPECT_EQ(allocator.live, 0);
  EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace fontengine
