// The glyph buffer: appending text, the structural operations and their marks, set-aside runs, boundary
// searches, copy on write of the slot extension, and consistency under refused allocations.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/text/engine/layout_fixture.h"

namespace fontengine {
namespace {

using fonttest::glyphText;
using fonttest::markAtoms;
using fonttest::markWords;

constexpr uint32_t kChar = SourceMark::kCharStart;

struct GlyphBufferTest : fonttest::LayoutTest {};

TEST_F(GlyphBufferTest, AppendingTextGivesOneSlotPerCharacter) {
  GlyphBuffer* b = make(u"a\U0001F600b");
  ASSERT_EQ(GlyphBuffer::count(b), 3);
  EXPECT_EQ(GlyphBuffer::glyph(b, 1), 0x1F600);
  EXPECT_EQ(markWords(b), (std::vector<uint32_t>{kChar | 0, kChar | 1, kChar | 3, kChar | 4}));
  for (int32_t i = 0; i <= 3; ++i) EXPECT_EQ(b->marks[i].settings, 0x103);
  EXPECT_EQ(GlyphBuffer::pointSize(b, 0), 2048);
  EXPECT_EQ(GlyphBuffer::charClass(b, 0), 3u);
  EXPECT_EQ(GlyphBuffer::scriptIndex(b, 0), 255u);
  EXPECT_EQ(b->slots[0].extra, &defaultSlotExtra);
  // A second element continues the positions: its start is the first element's end mark.
  fonttest::appendTo(b, u"cd", 4);
  EXPECT_EQ(GlyphBuffer::count(b), 5);
  EXPECT_EQ(GlyphBuffer::sourceMark(b, 3), kChar | 4);
  EXPECT_EQ(GlyphBuffer::sourceMark(b, 5), kChar | 6);
  EXPECT_EQ(status, 0u);
}

TEST_F(GlyphBufferTest, TextThatCannotBeHeldIsRefusedWhole) {
  const struct {
    std::u16string text;
    uint32_t sourcePosition;
  } cases[] = {
      {u"ab\xD800"
       u"c",
       0},                       // unpaired high surrogate
      {u"\xDC00", 0},            // unpaired low surrogate
      {u"abc", 0x0FFFFFFF - 2},  // the end position would pass 28 bits and wrap
  };
  for (const auto& c : cases) {
    GlyphBuffer* b = make(u"x");
    const std::vector<uint32_t> before = markWords(b);
    fonttest::appendTo(b, c.text, c.sourcePosition);
    EXPECT_EQ(GlyphBuffer::count(b), 1);
    EXPECT_EQ(markWords(b), before);
    EXPECT_EQ(GlyphBuffer::status(b) & 0xFFFF, 0x1D03u);
    // Once the status is set, appending does nothing.
    fonttest::appendTo(b, u"ok", 1);
    EXPECT_EQ(GlyphBuffer::count(b), 1);
  }
  GlyphBuffer* b = make(u"abc", 0x0FFFFFFF - 3);  // ends exactly at the last position
  EXPECT_EQ(GlyphBuffer::status(b), 0u);
  EXPECT_EQ(GlyphBuffer::sourceMark(b, 3), kChar | 0x0FFFFFFF);
}

TEST_F(GlyphBufferTest, CountsPastThirtyTwoBitsAreRefusedNotWrapped) {
  GlyphBuffer* b = make(u"ab");
  const int32_t capacity = b->capacity;
  EXPECT_FALSE(GlyphBuffer::reserve(b, int64_t{GlyphBuffer::count(b)} + 0x7FFFFFFF));
  EXPECT_EQ(engineErrorKind(GlyphBuffer::status(b)), kKindOutOfMemory);
  EXPECT_EQ(b->capacity, capacity);
  EXPECT_EQ(GlyphBuffer::count(b), 2);
}

TEST_F(GlyphBufferTest, ReplacingWithGlyphs) {
  GlyphBuffer* b = make(u"abc");
  GlyphBuffer::setTrackingRight(b, 1, 300);
  GlyphBuffer* before = make(u"abc");
  const int32_t one[] = {77};
  GlyphBuffer::replaceWithGlyphs(b, 0, one, 1);
  EXPECT_EQ(GlyphBuffer::glyph(b, 0), 77);
  EXPECT_EQ(markWords(b), markWords(before));
  EXPECT_EQ(std::memcmp(&b->slots[0].flags, &before->slots[0].flags,
                        sizeof(GlyphSlot) - offsetof(GlyphSlot, flags)),
            0);

  const int32_t three[] = {10, 11, 12};
  GlyphBuffer::replaceWithGlyphs(b, 1, three, 3);
  ASSERT_EQ(GlyphBuffer::count(b), 5);
  EXPECT_EQ(glyphText(b), (std::u16string{77, 10, 11, 12, u'c'}));
  EXPECT_EQ(markWords(b), (std::vector<uint32_t>{kChar | 0, kChar | 1, 0, 0, kChar | 2, kChar | 3}));
  for (int32_t i : {2, 3}) {
    EXPECT_EQ(GlyphBuffer::breakOpportunity(b, i), 1u);
    EXPECT_EQ(GlyphBuffer::ligatureMask(b, i), 15u);
    EXPECT_EQ(GlyphBuffer::kerning(b, i), 1u);
    // Each new slot has its own copy of the private extension.
    EXPECT_EQ(GlyphBuffer::trackingRight(b, i), 300);
    EXPECT_NE(b->slots[i].extra, b->slots[1].extra);
  }
  EXPECT_EQ(GlyphBuffer::breakOpportunity(b, 4), 0u);
}

TEST_F(GlyphBufferTest, LigaturesKeepTheBoundariesTheySwallow) {
  GlyphBuffer* one = make(u"fi");
  GlyphBuffer::ligateRange(one, 0, 1, 99);
  EXPECT_EQ(glyphText(one), (std::u16string{99, u'i'}));
  EXPECT_EQ(GlyphBuffer::componentCount(one, 0), 0);

  GlyphBuffer* b = make(u"ffi x");
  markAtoms(b);
  GlyphBuffer::setSourceMark(b, 2, SourceMark::withWordStart(GlyphBuffer::sourceMark(b, 2)));
  GlyphBuffer::ligateRange(b, 0, 3, 0xFB03);
  ASSERT_EQ(GlyphBuffer::count(b), 3);
  EXPECT_EQ(GlyphBuffer::sourceMark(b, 1) & SourceMark::kIndexMask, 3u);
  ASSERT_EQ(GlyphBuffer::componentCount(b, 0), 2);
  const int32_t* list = GlyphBuffer::components(b, 0);
  EXPECT_EQ(SourceMark::sourceIndex(static_cast<uint32_t>(list[2])), 1u);
  EXPECT_EQ(SourceMark::sourceIndex(static_cast<uint32_t>(list[4])), 2u);
  EXPECT_EQ(list[1] & list[3] & list[5], 1);
  // The boundary index walks the component list: the caret still stops inside the ligature.
  EXPECT_EQ(GlyphBuffer::findNextBoundary(b, 0, false), 1);
  EXPECT_EQ(GlyphBuffer::findNextBoundary(b, 1, false), 2);
  EXPECT_EQ(GlyphBuffer::findNextBoundary(b, 0, true), 2);
  EXPECT_EQ(GlyphBuffer::findPreviousBoundary(b, 3, false), 2);
  EXPECT_EQ(GlyphBuffer::findPreviousBoundary(b, 2, true), -1);

  // Visibility: a part between two recorded boundaries made only of ignorables is not visible.
  GlyphBuffer* hidden = make(u"a\u200C\u200D");
  GlyphBuffer::setSourceMark(hidden, 1, SourceMark::withAtomStart(GlyphBuffer::sourceMark(hidden, 1)));
  GlyphBuffer::setIgnorable(hidden, 1, 1);
  GlyphBuffer::setIgnorable(hidden, 2, 1);
  GlyphBuffer::ligateRange(hidden, 0, 3, 5);
  const int32_t* h = GlyphBuffer::components(hidden, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::vector<int32_t>(h, h + 4),
            (std::vector<int32_t>{1, 1, static_cast<int32_t>(kChar | SourceMark::kAtomStart | 1), 0}));

  // Ligating a ligature merges its list in order.
  GlyphBuffer* twice = make(u"abcd");
  markAtoms(twice);
  GlyphBuffer::ligateRange(twice, 1, 3, 50);
  GlyphBuffer::ligateRange(twice, 0, 2, 51);
  const int32_t* t = GlyphBuffer::components(twice, 0);
  ASSERT_EQ(t[0], 2);
  EXPECT_EQ(SourceMark::sourceIndex(static_cast<uint32_t>(t[2])), 1u);
  EXPECT_EQ(SourceMark::sourceIndex(static_cast<uint32_t>(t[4])), 2u);
}

TEST_F(GlyphBufferTest, LigatingListedSlotsClosesUpAroundSkippedOnes) {
  GlyphBuffer* b = make(u"a'bc");
  markAtoms(b);
  const int32_t positions[] = {0, 2};
  GlyphBuffer::ligateSlots(b, positions, 2, 60);
  EXPECT_EQ(glyphText(b), (std::u16string{60, u'\'', u'c'}));
  EXPECT_EQ(GlyphBuffer::componentCount(b, 0), 2);  // the span covers the skipped mark too
  EXPECT_EQ(markWords(b)[2] & SourceMark::kIndexMask, 3u);
  EXPECT_EQ(markWords(b)[3] & SourceMark::kIndexMask, 4u);
}

TEST_F(GlyphBufferTest, RemovingSlotZeroKeepsTheTextStart) {
  GlyphBuffer* b = make(u"abc", 10);
  GlyphBuffer::setTrackingLeft(b, 0, 5);
  GlyphBuffer::removeSlot(b, 0);
  EXPECT_EQ(glyphText(b), u"bc");
  EXPECT_EQ(markWords(b), (std::vector<uint32_t>{kChar | 10, kChar | 12, kChar | 13}));
  GlyphBuffer::removeSlot(b, 1);
  EXPECT_EQ(markWords(b), (std::vector<uint32_t>{kChar | 10, kChar | 13}));
}

TEST_F(GlyphBufferTest, MovingSlots) {
  GlyphBuffer* b = make(u"ABCD");
  const std::vector<uint32_t> old = markWords(b);
  for (int32_t destination : {1, 2}) {
    GlyphBuffer::moveSlots(b, 1, 2, destination);  // destination inside [start, end]: nothing moves
    EXPECT_EQ(glyphText(b), u"ABCD");
    EXPECT_EQ(markWords(b), old);
  }
  GlyphBuffer* two = make(u"ABCD");
  GlyphBuffer::moveSlots(two, 2, 4, 0);  // a two-slot block before its base
  EXPECT_EQ(glyphText(two), u"CDAB");
  EXPECT_EQ(markWords(two), (std::vector<uint32_t>{old[0], old[3], old[2], old[1], old[4]}));
  GlyphBuffer* forward = make(u"ABCD");
  GlyphBuffer::moveSlots(forward, 0, 1, 3);
  EXPECT_EQ(glyphText(forward), u"BCAD");
  EXPECT_EQ(markWords(forward), (std::vector<uint32_t>{old[0], old[2], old[2], old[3], old[4]}));
  GlyphBuffer* pair = make(u"ABCDE");
  const std::vector<uint32_t> five = markWords(pair);
  GlyphBuffer::moveSlots(pair, 0, 2, 4);
  EXPECT_EQ(glyphText(pair), u"CDABE");
  EXPECT_EQ(markWords(pair), (std::vector<uint32_t>{five[0], five[3], five[2], five[1], five[4], five[5]}));
}

TEST_F(GlyphBufferTest, NestingHandsTheExtensionsToTheGroup) {
  GlyphBuffer* b = make(u"abcde");
  markAtoms(b);
  GlyphBuffer::setTrackingLeft(b, 1, 40);
  GlyphBuffer::setTrackingRight(b, 2, 41);
  const GlyphSlotExtra* moved = b->slots[2].extra;
  const std::vector<uint32_t> old = markWords(b);
  GlyphBuffer::nestRange(b, 1, 4);
  ASSERT_EQ(GlyphBuffer::count(b), 3);
  EXPECT_EQ(GlyphBuffer::slotKind(b, 1), kSlotGroup);
  GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, 1);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(GlyphBuffer::nestedCount(b, 1), 3);
  EXPECT_EQ(glyphText(nested), u"bcd");
  EXPECT_EQ(markWords(nested), (std::vector<uint32_t>{old[1], old[2], old[3], old[4]}));
  EXPECT_EQ(markWords(b), (std::vector<uint32_t>{old[0], old[1], old[4], old[5]}));
  EXPECT_EQ(nested->slots[1].extra, moved);
  EXPECT_EQ(GlyphBuffer::hasTracking(nested), 1u);
  // The group has its own copy of the first nested slot's extension.
  EXPECT_EQ(GlyphBuffer::trackingLeft(b, 1), 40);
  EXPECT_NE(b->slots[1].extra, nested->slots[0].extra);
  const int32_t bounds[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  GlyphBuffer::setGroupBounds(b, 1, bounds);
  int32_t out[8] = {};
  GlyphBuffer::groupBounds(b, 1, out);
  EXPECT_EQ(out[7], 8);
  // Boundaries inside the group are found through it.
  EXPECT_EQ(GlyphBuffer::findNextBoundary(b, 1, false), 2);
  EXPECT_EQ(GlyphBuffer::findNextBoundary(b, 3, false), 4);
}

TEST_F(GlyphBufferTest, RestoringNestedSubstitutionsBringsBackTheOriginal) {
  GlyphBuffer* b = make(u"abcdef");
  const std::vector<uint32_t> original = markWords(b);
  GlyphBuffer* q = make(u"Q", 100);
  GlyphBuffer* xyz = make(u"XYZ", 200);
  GlyphBuffer* pq = make(u"PQ", 300);
  EXPECT_EQ(GlyphBuffer::substituteRun(b, 0, 1, q, 0, 1), 0);
  EXPECT_EQ(b->lastSavedSlot, 0);
  EXPECT_EQ(GlyphBuffer::substituteRun(b, 1, 3, xyz, 0, 3), 1);
  EXPECT_EQ(GlyphBuffer::substituteRun(b, 1, 2, pq, 0, 2), 1);  // a substitution of the substitution
  EXPECT_EQ(glyphText(b), u"QPQYZdef");
  EXPECT_EQ(b->lastSavedSlot, 1);
  EXPECT_EQ(GlyphBuffer::restoreRunsFrom(b, 1), -2);
  EXPECT_EQ(glyphText(b), u"Qbcdef");
  EXPECT_EQ(b->lastSavedSlot, 0);
  std::vector<uint32_t> restored = markWords(b);
  EXPECT_EQ(std::vector<uint32_t>(restored.begin() + 1, restored.end()),
            std::vector<uint32_t>(original.begin() + 1, original.end()));
  // One restore without repeat undoes one level only.
  GlyphBuffer* mn = make(u"MN", 400);
  GlyphBuffer* o = make(u"O", 500);
  GlyphBuffer::substituteRun(b, 2, 4, mn, 0, 2);
  GlyphBuffer::substituteRun(b, 2, 3, o, 0, 1);
  EXPECT_EQ(glyphText(b), u"QbONef");
  EXPECT_EQ(GlyphBuffer::restoreRun(b, 2, false), 0);
  EXPECT_EQ(glyphText(b), u"QbMNef");
}

TEST_F(GlyphBufferTest, BoundarySearchesAtTheEdges) {
  GlyphBuffer* empty = make();
  EXPECT_EQ(GlyphBuffer::findNextBoundary(empty, 0, false), -1);  // one boundary only
  GlyphBuffer* b = make(u"ab cd", 4);
  markAtoms(b);
  for (int32_t i : {0, 3})
    GlyphBuffer::setSourceMark(b, i, SourceMark::withWordStart(GlyphBuffer::sourceMark(b, i)));
  const struct {
    uint32_t position;
    bool word, next;
    int32_t expected;
  } cases[] = {
      {2, false, true, -1},  // before the first boundary
      {9, false, true, -1},  // at the last
      {4, false, true, 5},  {5, true, true, 7},  {8, false, true, 9},    {4, false, false, -1},
      {9, false, false, 8}, {6, true, false, 4}, {10, false, false, -1},
  };
  for (const auto& c : cases) {
    const int32_t got = c.next ? GlyphBuffer::findNextBoundary(b, c.position, c.word)
                               : GlyphBuffer::findPreviousBoundary(b, c.position, c.word);
    EXPECT_EQ(got, c.expected) << c.position << (c.next ? " next" : " previous") << (c.word ? " word" : "");
  }
}

TEST_F(GlyphBufferTest, CollectingSettings) {
  GlyphBuffer* b = make(u"abc");
  TypographicSettingSet set{{0xFFFFFFFF, 0xFFFFFFFF}};
  GlyphBuffer::collectAttributes(b, 1, 1, &set);
  EXPECT_EQ(set.words[0], 0u);
  EXPECT_EQ(set.words[1], 0u);
  GlyphBuffer::setDigitCase(b, 2, 2);
  GlyphBuffer::setKerning(b, 0, 0);  // mark 0 is not interior: not counted
  GlyphBuffer::collectAttributes(b, 0, 3, &set);
  EXPECT_TRUE(hasSetting(&set, 3, 2));
  EXPECT_TRUE(hasSetting(&set, 3, 0));
  EXPECT_FALSE(hasSetting(&set, 3, 1));
  EXPECT_TRUE(hasSetting(&set, 6, 2));
  EXPECT_FALSE(hasSetting(&set, 6, 0));
  EXPECT_TRUE(hasSetting(&set, 8, 1));   // ligature mask 3: bit 1 set
  EXPECT_FALSE(hasSetting(&set, 9, 1));  // bit 2 clear
  EXPECT_TRUE(hasSetting(&set, 11, 0));
}

TEST_F(GlyphBufferTest, StoringDefaultsAllocatesNothing) {
  GlyphBuffer* b = make(u"ab");
  const int live = allocator.live;
  GlyphBuffer::setTrackingLeft(b, 0, 0);
  GlyphBuffer::setTrackingRight(b, 0, 0);
  GlyphBuffer::setBaselineInfo(b, 0, 0, 3, 3);
  GlyphBuffer::setBaselineOffset(b, 0, 0);
  GlyphBuffer::setLigatureComponent(b, 0, 0);
  GlyphBuffer::setLigatureComponentCount(b, 0, 1);
  GlyphBuffer::setPositioning(b, 0, 0, 0, 900, 0);
  GlyphBuffer::setAdvanceExtents(b, 0, 0, 900);
  GlyphBuffer::setSpaceBefore(b, 0, 0);
  GlyphBuffer::adjustPositioning(b, 0, 0, 0, 5, 0);
  EXPECT_EQ(allocator.live, live);
  EXPECT_EQ(b->slots[0].extra, &defaultSlotExtra);
  EXPECT_EQ(GlyphBuffer::hasTracking(b), 0u);
  EXPECT_EQ(GlyphBuffer::advance(b, 0), 905);
  GlyphBuffer::setTrackingRight(b, 1, 12);
  EXPECT_EQ(allocator.live, live + 1);
  EXPECT_EQ(GlyphBuffer::hasTracking(b), 1u);
  GlyphBuffer::adjustPositioning(b, 1, 0, 7, 0, 0);
  EXPECT_EQ(GlyphBuffer::yPlacement(b, 1), 7);
  EXPECT_EQ(allocator.live, live + 1);  // the slot's own copy is reused
  EXPECT_EQ(defaultSlotExtra.trackingRight, 0);
}

// A script of operations that exercises every allocating path; run with each request refused in turn. Like
// the engine's callers it checks the status after each phase and stops at the first failure.
void runScript(GlyphBuffer* b, GlyphBuffer* source) {
  auto consistent = [](const GlyphBuffer* g) {
    EXPECT_LE(g->count_, g->capacity);
    EXPECT_TRUE(g->capacity == 0 || (g->slots && g->marks));
    for (int32_t i = 0; i < g->count_; ++i) EXPECT_NE(g->slots[i].extra, nullptr);
  };
  fonttest::appendTo(b, u"office hours", 0);
  consistent(b);
  if (GlyphBuffer::status(b) || GlyphBuffer::count(source) < 2) return;
  markAtoms(b);
  GlyphBuffer::setTrackingLeft(b, 1, 10);
  GlyphBuffer::setTrackingRight(b, 2, 10);
  const int32_t split[] = {1, 2, 3};
  GlyphBuffer::replaceWithGlyphs(b, 1, split, 3);
  consistent(b);
  if (GlyphBuffer::status(b)) return;
  EXPECT_EQ(GlyphBuffer::count(b), 14);
  GlyphBuffer::ligateRange(b, 1, 4, 0xFB03);
  consistent(b);
  if (GlyphBuffer::status(b)) return;
  GlyphBuffer::nestRange(b, 5, 8);
  consistent(b);
  if (GlyphBuffer::status(b)) return;
  GlyphBuffer::substituteRun(b, 0, 2, source, 0, 2);
  consistent(b);
  if (GlyphBuffer::status(b)) return;
  GlyphBuffer::buildBoundaryIndex(b);
  GlyphBuffer::restoreRunsFrom(b, 0);
  consistent(b);
}

TEST_F(GlyphBufferTest, EveryRefusedRequestLeavesTheBufferWhole) {
  for (int k = 0;; ++k) {
    allocator.requests = 0;
    allocator.failAt = k;
    EngineError createStatus = 0;
    GlyphBuffer* b = GlyphBuffer::create(a, &createStatus, 1);
    GlyphBuffer* source = GlyphBuffer::create(a, &createStatus, 1);
    if (b && source) {
      fonttest::appendTo(source, u"XY", 50);
      runScript(b, source);
    }
    const bool refused = allocator.requests > k;
    const EngineError got = createStatus ? createStatus
                            : b          ? GlyphBuffer::status(b) | GlyphBuffer::status(source)
                                         : 0;
    if (refused) EXPECT_EQ(engineErrorKind(got), kKindOutOfMemory) << "request " << k;
    GlyphBuffer::destroy(b);
    GlyphBuffer::destroy(source);
    ASSERT_EQ(allocator.live, 0) << "request " << k;
    if (!refused) {
      EXPECT_EQ(got, 0u);
      break;
    }
  }
  allocator.failAt = -1;
}

}  // namespace
}  // namespace fontengine
