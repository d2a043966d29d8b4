#include "player/core/util/hash_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "player/core/util/c_string.h"
#include "player/core/util/charset_names.h"
#include "player/core/util/code_page.h"
#include "player/core/util/scoped_lock.h"

namespace coreplayer {
namespace {

TEST(HashTable, GrowsWhenHalfFull) {
  HashTable table(15);
  for (uintptr_t k = 1; k <= 6; k++) ASSERT_TRUE(table.insert(k, k * 10));
  EXPECT_EQ(table.bucketCount(), 15);
  table.insert(7, 70);
  EXPECT_EQ(table.bucketCount(), 30);
  for (uintptr_t k = 8; k <= 14; k++) table.insert(k, k * 10);
  EXPECT_EQ(table.bucketCount(), 30);
  table.insert(15, 150);
  EXPECT_EQ(table.bucketCount(), 60);
  for (uintptr_t k = 1; k <= 15; k++) {
    uintptr_t v = 0;
    ASSERT_TRUE(table.lookup(k, &v));
    EXPECT_EQ(v, k * 10);
  }
  EXPECT_EQ(table.entryCount(), 15);
}

TEST(HashTable, ReplaceRemoveAndMissingKeys) {
  HashTable table(127);
  table.insert(5, 1);
  table.insert(5, 2);
  EXPECT_EQ(table.entryCount(), 1);
  uintptr_t v = 99;
  EXPECT_FALSE(table.lookup(6, &v));
  EXPECT_EQ(v, 99u);
  EXPECT_TRUE(table.lookup(5, &v));
  EXPECT_EQ(v, 2u);
  // Keys that share a bucket stay apart.
  table.insert(5 + 127, 3);
  EXPECT_TRUE(table.remove(5));
  EXPECT_FALSE(table.remove(5));
  EXPECT_TRUE(table.lookup(5 + 127, &v));
  EXPECT_EQ(v, 3u);
  table.removeAll();
  EXPECT_EQ(table.entryCount(), 0);
  EXPECT_FALSE(table.lookup(5 + 127, &v));
  EXPECT_TRUE(table.insert(1, 1));
}

TEST(HashTable, WithoutBucketsRefusesEverything) {
  HashTable table(0);
  uintptr_t v = 4;
  EXPECT_FALSE(table.insert(1, 2));
  EXPECT_FALSE(table.lookup(1, &v));
  EXPECT_FALSE(table.remove(1));
  EXPECT_EQ(v, 4u);
}

TEST(HashTable, WalksEveryEntryAndStopsOnFalse) {
  HashTable table(15);
  for (uintptr_t k = 0; k < 5; k++) table.insert(k, k + 100);
  uintptr_t sum = 0;
  table.forEach([](uintptr_t value, void* user) { *static_cast<uintptr_t*>(user) += value; }, &sum);
  EXPECT_EQ(sum, 510u);
  int visits = 0;
  table.forEachEntry(
      [](uintptr_t, uintptr_t, void* user) {
        ++*static_cast<int*>(user);
        return *static_cast<int*>(user) < 2;
      },
      &visits);
  EXPECT_EQ(visits, 2);
}

// A subclass whose allocators fail: insert answers false and growth is skipped.
class FailingTable : public HashTable {
 public:
  FailingTable() : HashTable(2) {}
  bool failNodes = false;

 protected:
  Bucket* allocNode() override { return failNodes ? nullptr : HashTable::allocNode(); }
  Bucket** allocBuckets(int64_t) override { return nullptr; }
};

TEST(HashTable, NullFromTheAllocatorsIsTolerated) {
  FailingTable table;
  EXPECT_TRUE(table.insert(1, 1));
  EXPECT_EQ(table.bucketCount(), 2);
  table.failNodes = true;
  EXPECT_FALSE(table.insert(2, 2));
  EXPECT_EQ(table.entryCount(), 1);
}

TEST(StringHashTable, HashFoldsCase) {
  EXPECT_EQ(hashStringNoCase("Name"), hashStringNoCase("NAME"));
  EXPECT_EQ(hashStringNoCase(""), 0u);
  EXPECT_EQ(hashStringNoCase("ab"), (('A' << 4) ^ 'B') & 0xFFFFFFFFu);
}

TEST(StringHashTable, CaseSensitivityByFlag) {
  StringHashTable folded(15, 0);
  folded.insertString("Name", 1);
  folded.insertString("NAME", 2);
  EXPECT_EQ(folded.entryCount(), 1);
  uintptr_t v = 0;
  EXPECT_TRUE(folded.lookupString("name", &v));
  EXPECT_EQ(v, 2u);

  StringHashTable exact(15, StringHashTable::kCaseSensitive);
  exact.insertString("Name", 1);
  exact.insertString("NAME", 2);
  EXPECT_EQ(exact.entryCount(), 2);
  EXPECT_FALSE(exact.lookupString("name", &v));
  EXPECT_TRUE(exact.lookupString("Name", &v));
  EXPECT_EQ(v, 1u);
}

TEST(StringHashTable, OwningTableFreesReplacedAndRemovedKeys) {
  // Under the sanitizer a double free or a leak of a key fails this test.
  EditTextTable table(15, StringHashTable::kOwnsKeys);
  char* first = duplicateString("var");
  char* second = duplicateString("VAR");
  table.insertString(first, 1);
  table.insertString(second, 2);  // frees `first`, keeps `second`
  uintptr_t v = 0;
  ASSERT_TRUE(table.lookupString("Var", &v));
  EXPECT_EQ(v, 2u);
  table.forEachEntry(
      [](uintptr_t key, uintptr_t, void* user) {
        EXPECT_EQ(reinterpret_cast<char*>(key), static_cast<char*>(user));
        return true;
      },
      second);
  table.insertString(duplicateString("other"), 3);
  EXPECT_TRUE(table.removeString("OTHER"));
  table.insertString(duplicateString("left"), 4);  // freed by the destructor
}

TEST(ScopedLock, ReleasedOnEveryWayOut) {
  TMutex mutex;
  try {
    CriticalSectionLock hold(mutex);
    EXPECT_TRUE(mutex.section.tryLock());  // recursive: the holder may enter again
    mutex.section.unlock();
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  // Another thread could take it now; on this thread a lock/unlock pair shows nothing is left held.
  std::vector<int> order;
  {
    CriticalSectionLock hold(mutex);
    order.push_back(1);
  }
  EXPECT_EQ(mutex.section.nestingCount(), 0u);
  EXPECT_EQ(order.size(), 1u);
}

// The character-set table over a string hash table: names to code pages in any letter case, and the name
// answered for a code page, which follows from the table's shape after every insert.
TEST(CharsetNamesTest, NamesGiveTheirCodePagesInAnyCase) {
  const struct {
    const char* name;
    int32_t codePage;
  } cases[] = {{"UTF-8", 65001},    {"utf-8", 65001},     {"SHIFT_JIS", 932},  {"Shift_Jis", 932},
               {"us-ascii", 20127}, {"macintosh", 10000}, {"KOI8-R", 20866},   {"iso-8859-1", 28591},
               {"gb18030", 54936},  {"utf-16be", 1201},   {"no-such-set", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(codePageOfCharsetName(c.name), c.codePage) << c.name;
  EXPECT_EQ(codePageOfCharsetName(nullptr), -1);
}

TEST(CharsetNamesTest, TheNameOfACodePageIsTheFirstMetWalkingTheFullTable) {
  EXPECT_EQ(charsetNames().bucketCount(), 960);
  EXPECT_EQ(charsetNames().nameCount(), 458);
  const struct {
    int32_t codePage;
    const char* name;
  } cases[] = {{10000, "macintosh"},     {65001, "unicode-1-1-utf-8"},
               {1252, "windows-1252"},   {1200, "utf-16le"},
               {932, "csshiftjis"},      {20127, "ascii"},
               {28591, "csisolatin1"},   {37, "csibm037"},
               {437, "cspc8codepage437"}};
  for (const auto& c : cases) {
    const char* name = charsetNameOfCodePage(c.codePage);
    ASSERT_NE(name, nullptr) << c.codePage;
    EXPECT_EQ(std::string(name), c.name) << c.codePage;
  }
  EXPECT_EQ(charsetNameOfCodePage(12345), nullptr);
}

TEST(CharsetNamesTest, TheSystemCodePageIsMacRomanWithItsName) {
  EXPECT_EQ(codePageOfSystemEncoding(kEncodingMacRoman), 10000);
  EXPECT_EQ(codePageOfSystemEncoding(77), 0) << "an encoding without a code page";
  EXPECT_EQ(systemCodePage(), 10000);
  EXPECT_EQ(std::string(charsetNameOfCodePage(systemCodePage())), "macintosh");
}

}  // namespace
}  // namespace coreplayer
