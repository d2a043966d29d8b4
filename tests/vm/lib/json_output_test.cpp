// The JSON writer's output chain: writes fill each node to its text size and continue in the next one,
// flattening gives back every unit in order, and the chain knows whether its units fit 8 or 7 bits.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "vm/gc/enter_frame.h"
#include "vm/gc/large_alloc.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/platform.h"
#include "vm/lib/json_stringify.h"

namespace korvex {
namespace {

// The chain's units, flattened both ways (the 8-bit form must agree when every unit fits).
std::u16string flat(const JsonOutputChain& chain) {
  std::u16string out(chain.length(), u'\0');
  chain.flatten(out.data());
  if (chain.fitsLatin1()) {
    std::vector<uint8_t> narrow(chain.length());
    chain.flatten(narrow.data());
    EXPECT_EQ(std::u16string(narrow.begin(), narrow.end()), out);
  }
  return out;
}

TEST(JsonOutputChainTest, WritesSplitAcrossNodesFlattenIntact) {
  struct Case {
    std::vector<size_t> writes;
    uint32_t nodes;
  } cases[] = {
      {{}, 1},
      {{JsonOutputChain::kNodeText}, 1},
      {{JsonOutputChain::kNodeText, 1}, 2},
      {{JsonOutputChain::kNodeText - 1, 3}, 2},
      {{3 * JsonOutputChain::kNodeText + 7}, 4},
      {{1, 2 * JsonOutputChain::kNodeText, 2500, 9}, 4},
  };
  for (const Case& c : cases) {
    JsonOutputChain chain;
    std::u16string expected;
    for (size_t n : c.writes) {
      std::string part;
      for (size_t i = 0; i < n; i++) part += char('a' + (expected.size() + i) % 26);
      chain.write(reinterpret_cast<const uint8_t*>(part.data()), part.size());
      expected.append(part.begin(), part.end());
    }
    EXPECT_EQ(chain.length(), expected.size());
    EXPECT_EQ(chain.nodeCount(), c.nodes) << expected.size();
    EXPECT_EQ(flat(chain), expected);
    EXPECT_TRUE(chain.sevenBit());
  }
}

// Each kind of write (8-bit, 16-bit, units of known bits, ASCII, either from arrays read in blocks, units
// written up to an escape of either width, one character, one 16-bit unit, an integer's text of 1 to 20
// characters, negative ones among them) that fits the node at the cursor with room to spare (block and
// integer writes take a shortcut there) or just so, ends at its end or crosses it, after a first node
// filled to each offset near its end.
TEST(JsonOutputChainTest, EveryKindOfWriteCrossesANodeEndIntact) {
  enum Kind {
    kLatin1,
    kWide,
    kKnown,
    kAscii,
    kKnownBlocks,
    kAsciiBlocks,
    kPlain,
    kPlainWide,
    kChar,
    kUnit,
    kInteger
  };
  for (Kind kind : {kLatin1, kWide, kKnown, kAscii, kKnownBlocks, kAsciiBlocks, kPlain, kPlainWide, kChar,
                    kUnit, kInteger}) {
    for (uint32_t offset = JsonOutputChain::kNodeText - 25; offset <= JsonOutputChain::kNodeText; offset++) {
      for (size_t n = 1; n <= (kind == kChar || kind == kUnit ? 1 : 20); n++) {
        JsonOutputChain chain;
        std::u16string expected;
        std::string fill(offset, 'f');
        chain.writeAscii(fill.data(), fill.size());
        expected.append(fill.begin(), fill.end());
        std::u16string units;
        bool wide = kind == kWide || kind == kPlainWide || kind == kUnit;
        bool latin1 = kind == kLatin1 || kind == kPlain;
        for (size_t i = 0; i < n; i++) units += char16_t(wide ? 0x4E00 + i : latin1 ? 0xC0 + i : 'a' + i);
        // n characters of an integer's text: INT64_MIN's twenty, or digits after a minus sign every other n.
        std::string integer = n == 20
                                  ? "-9223372036854775808"
                                  : (n % 2 ? "" : "-") + std::string("9087654321123456789", n - 1 + n % 2);
        if (kind == kInteger) units.assign(integer.begin(), integer.end());
        std::string bytes(units.begin(), units.end());
        char16_t unitArray[24] = {};
        char byteArray[24] = {};
        std::copy(units.begin(), units.end(), unitArray);
        std::copy(bytes.begin(), bytes.end(), byteArray);
        switch (kind) {
          case kLatin1:
            chain.write(reinterpret_cast<const uint8_t*>(bytes.data()), n);
            break;
          case kWide:
            chain.write(units.data(), n);
            break;
          case kKnown:
            chain.writeKnown(units.data(), n, 0x7F);
            break;
          case kAscii:
            chain.writeAscii(bytes.data(), n);
            break;
          case kKnownBlocks:
            chain.writeKnownBlocks(unitArray, n, 0x7F);
            break;
          case kAsciiBlocks:
            chain.writeAsciiBlocks(byteArray, n);
            break;
          case kPlain:
            ASSERT_EQ(chain.writePlain(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(n)), n);
            break;
          case kPlainWide:
            ASSERT_EQ(chain.writePlain(units.data(), uint32_t(n)), n);
            break;
          case kChar:
            chain.write(bytes[0]);
            break;
          case kUnit:
            chain.writeUnit(units[0]);
            break;
          case kInteger:
            chain.writeInteger(std::stoll(integer));
            break;
        }
        expected += units;
        chain.write(',');
        expected += u',';
        ASSERT_EQ(chain.length(), expected.size()) << kind << " " << offset << " " << n;
        EXPECT_EQ(chain.nodeCount(), expected.size() > JsonOutputChain::kNodeText ? 2u : 1u);
        EXPECT_EQ(chain.fitsLatin1(), !wide);
        EXPECT_EQ(chain.sevenBit(), !wide && !latin1);
        ASSERT_EQ(flat(chain), expected) << kind << " " << offset << " " << n;
      }
    }
  }
}

// Units written up to the first one to escape: at every position of strings of either width, where they fit
// the node (copied as they are checked, sixteen bytes at a time) and where they cross its end.
TEST(JsonOutputChainTest, WritePlainStopsBeforeTheFirstUnitToEscape) {
  for (bool wide : {false, true}) {
    std::vector<char16_t> specials = {u'"', u'\\', 0x1F, 0x01, 0x00};
    if (wide) specials.insert(specials.end(), {0xD800, 0xDBFF, 0xDC00, 0xDFFF});
    for (char16_t special : specials) {
      for (uint32_t offset : {0u, JsonOutputChain::kNodeText - 20}) {
        for (uint32_t n = 1; n <= 40; n++) {
          for (uint32_t at = 0; at < n; at++) {
            std::u16string units(n, wide ? u'\x4E2D' : u'a');
            units[at] = special;
            JsonOutputChain chain;
            std::string fill(offset, 'f');
            chain.writeAscii(fill.data(), fill.size());
            std::string bytes(units.begin(), units.end());
            uint32_t written = wide ? chain.writePlain(units.data(), n)
                                    : chain.writePlain(reinterpret_cast<const uint8_t*>(bytes.data()), n);
            ASSERT_EQ(written, at) << wide << " " << int(special) << " " << offset << " " << n;
            ASSERT_EQ(flat(chain), std::u16string(fill.begin(), fill.end()) + units.substr(0, at));
          }
        }
      }
    }
  }
}

TEST(JsonOutputChainTest, KnowsTheWidthItsUnitsNeed) {
  JsonOutputChain chain;
  chain.write('a');
  const uint8_t latin1[] = {0xE9, 'b'};
  chain.write(latin1, 2);
  EXPECT_FALSE(chain.sevenBit());
  EXPECT_TRUE(chain.fitsLatin1());
  EXPECT_EQ(flat(chain),
            u"a\xE9"
            u"b");
  std::u16string wide(JsonOutputChain::kNodeText, u'x');
  wide.back() = u'\x4E2D';
  chain.write(wide.data(), wide.size());
  EXPECT_FALSE(chain.fitsLatin1());
  EXPECT_EQ(chain.nodeCount(), 2u);
  EXPECT_EQ(flat(chain),
            u"a\xE9"
            u"b" +
                wide);
}

// Past its nodes the chain writes into its tail, which grows as it fills. However long, the units come back
// in order from flatten and from moveInto: copied into any memory, or, laid out as a large collected
// buffer's units are, with the tail's whole pages moved there and the partial pages at either end copied,
// nothing outside the units touched.
TEST(JsonOutputChainTest, TheTailGrowsAndMovesIntoTheResultIntact) {
  constexpr size_t kNodesUnits = size_t{JsonOutputChain::kTailNodes} * JsonOutputChain::kNodeText;
  constexpr size_t kMoveUnits = JsonOutputChain::kMoveFromBytes / 2;
  constexpr size_t kFirstTailUnits = JsonOutputChain::kTailFirstBytes / 2;
  struct Case {
    size_t length;
    bool tail;
    bool moves;  // into memory laid out as a large buffer's
  } cases[] = {
      {kNodesUnits, false, false},
      {kNodesUnits + 1, true, false},
      {kNodesUnits + kMoveUnits - 1, true, false},
      {kNodesUnits + kMoveUnits, true, true},
      {kNodesUnits + kFirstTailUnits - 2100, true, true},  // near the first mapping's end
      {kNodesUnits + kFirstTailUnits + 5, true, true},     // past it: the tail grew
      {kNodesUnits + 5 * kFirstTailUnits + 3, true, true},
  };
  enum Into { kCopy, kUnaligned, kLaidOut };
  for (const Case& c : cases) {
    std::u16string expected(c.length, u'\0');
    for (size_t i = 0; i < c.length; i++)
      expected[i] = i % 97 == 0 ? char16_t(0x4E00 + i % 256) : u'a' + i % 26;
    for (Into into : {kCopy, kUnaligned, kLaidOut}) {
      SCOPED_TRACE(::testing::Message() << c.length << " into " << into);
      JsonOutputChain chain;
      // Writes of 1 to 40 units, so that every storage end is crossed by a write part way through it.
      for (size_t at = 0, n = 1; at < c.length; at += n, n = n % 40 + 1) {
        n = std::min(n, c.length - at);
        chain.write(expected.data() + at, n);
      }
      ASSERT_EQ(chain.length(), c.length);
      EXPECT_EQ(chain.hasTail(), c.tail);
      EXPECT_EQ(chain.nodeCount(), JsonOutputChain::kTailNodes);
      EXPECT_FALSE(chain.fitsLatin1());
      if (into == kCopy) {
        EXPECT_EQ(flat(chain), expected);
        std::u16string out(c.length, u'\0');
        EXPECT_FALSE(chain.moveInto(out.data(), false));
        EXPECT_EQ(out, expected);
        continue;
      }
      // A mapping laid out as a large block: its header, then the units, then a few more of the block.
      size_t bytes = QZgc::kLargeHeaderSize + 2 * c.length + 64;
      bytes = (bytes + QZgc::kPageSize - 1) / QZgc::kPageSize * QZgc::kPageSize + QZgc::kPageSize;
      auto* map = static_cast<char*>(QZgc::mapPages(bytes));
      ASSERT_NE(map, nullptr);
      std::memset(map, 0x5A, bytes);
      char* at = map + QZgc::kLargeHeaderSize + (into == kUnaligned ? 2 : 0);
      EXPECT_EQ(chain.moveInto(reinterpret_cast<char16_t*>(at), true), into == kLaidOut && c.moves);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(at), c.length), expected);
      for (char* p = map; p < at; p++) ASSERT_EQ(*p, 0x5A) << p - map;
      for (char* p = at + 2 * c.length; p < map + bytes; p++) ASSERT_EQ(*p, 0x5A) << p - map;
      QZgc::releaseAddressSpace(map, bytes);
    }
  }
}

// A refused page move may already have let go of the buffer's pages, as the system can: moveInto commits
// them again and copies, and the units still come back whole.
TEST(JsonOutputChainTest, ARefusedPageMoveCopiesIntoPagesCommittedAgain) {
  static std::atomic<int> refusals{0};
  constexpr size_t kLength =
      size_t{JsonOutputChain::kTailNodes} * JsonOutputChain::kNodeText + JsonOutputChain::kMoveFromBytes;
  std::u16string expected(kLength, u'\0');
  for (size_t i = 0; i < kLength; i++) expected[i] = i % 89 == 0 ? char16_t(0x4E00 + i % 256) : u'a' + i % 26;
  JsonOutputChain chain;
  chain.write(expected.data(), expected.size());
  size_t bytes =
      (QZgc::kLargeHeaderSize + 2 * kLength + QZgc::kPageSize - 1) / QZgc::kPageSize * QZgc::kPageSize;
  auto* map = static_cast<char*>(QZgc::mapPages(bytes));
  ASSERT_NE(map, nullptr);
  // The first commit asked for (the move's) takes the pages away and refuses; later ones go to the system.
  refusals = 1;
  QZgc::setCommitFailureHookForTesting([](bool commit, void* base, size_t size) {
    if (!commit || refusals.fetch_sub(1) <= 0) return false;
    munmap(base, size);
    return true;
  });
  auto* at = reinterpret_cast<char16_t*>(map + QZgc::kLargeHeaderSize);
  bool moved = chain.moveInto(at, true);
  QZgc::setCommitFailureHookForTesting(nullptr);
  EXPECT_FALSE(moved);
  EXPECT_LT(refusals.load(), 1);
  EXPECT_EQ(std::u16string(at, kLength), expected);
  QZgc::releaseAddressSpace(map, bytes);
}

// A tail that cannot grow, its pages refused, is the heap's out-of-memory abort: the writes stop there and
// the entry unwinds, as for any memory the system refuses.
TEST(JsonOutputChainTest, ATailThatCannotGrowIsTheOutOfMemoryAbort) {
  QZgc::initEntryLock();
  QZgc::GCHeap::create(QZgc::HeapConfig{});
  QZgc::setCommitFailureHookForTesting([](bool commit, void*, size_t) { return commit; });
  const std::u16string units(JsonOutputChain::kNodeText, u'a');
  constexpr size_t kNodesUnits = size_t{JsonOutputChain::kTailNodes} * JsonOutputChain::kNodeText;
  bool tailed = false, pastGrowth = false;
  bool completed = QZgc::runEntry([&] {
    JsonOutputChain chain;
    for (size_t at = 0; at <= kNodesUnits; at += units.size()) chain.write(units.data(), units.size());
    tailed = chain.hasTail();
    // The first mapping holds fewer than its bytes' worth of units.
    while (chain.length() <= kNodesUnits + JsonOutputChain::kTailFirstBytes / 2)
      chain.write(units.data(), units.size());
    pastGrowth = true;
  });
  QZgc::setCommitFailureHookForTesting(nullptr);
  EXPECT_TRUE(tailed);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(pastGrowth);
  // The last entry leaving the aborted heap destroyed it.
  EXPECT_EQ(QZgc::GCHeap::instance(), nullptr);
}

}  // namespace
}  // namespace korvex
