// The line walker and the draw list over hand-made lines of glyph slots: visual order (RTL paragraphs, the
// part beyond the line end, embedded runs), atoms (clusters, ligature components, tracking, hidden joiners),
// the encoding, replay against the walk itself, and growth failures at every step.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/engine/layout_fixture_tables.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/layout/draw_list.h"

namespace fontengine {
namespace draw_list_tests {
namespace {

// Every call as a line of text.
struct Recorder {
  LineReceiver base;
  std::vector<std::string> calls;

  static Recorder* self(LineReceiver* r) { return reinterpret_cast<Recorder*>(r); }
  static void glyph(LineReceiver* r, FontFace* font, uint32_t g, int32_t size, const uint8_t* style,
                    int32_t x, int32_t y, uint32_t rotation) {
    std::ostringstream s;
    s << "glyph " << g << " x" << x << " y" << y << " size" << size << " rot" << rotation << " font"
      << (font ? 1 : 0) << " style" << (style ? static_cast<int>(style[0]) : -1);
    self(r)->calls.push_back(s.str());
  }
  static void graphic(LineReceiver* r, int32_t value, const uint8_t*, int32_t x, int32_t y,
                      uint32_t rotation) {
    self(r)->calls.push_back("graphic " + std::to_string(value) + " x" + std::to_string(x) + " y" +
                             std::to_string(y) + " rot" + std::to_string(rotation));
  }
  static uint64_t begin(LineReceiver* r, int32_t first, int32_t x, int32_t y, uint32_t rotation, int32_t b7,
                        int32_t b8) {
    self(r)->calls.push_back("begin " + std::to_string(first) + " x" + std::to_string(x) + " y" +
                             std::to_string(y) + " rot" + std::to_string(rotation) + " " +
                             std::to_string(b7) + " " + std::to_string(b8));
    return 77;
  }
  static void end(LineReceiver* r, uint64_t value) {
    self(r)->calls.push_back("end " + std::to_string(value));
  }
  static void boundary(LineReceiver* r, int32_t inside) {
    self(r)->calls.push_back("boundary " + std::to_string(inside));
  }
  static void atom(LineReceiver* r, int32_t left, int32_t centre, int32_t right, uint32_t begin, uint32_t end,
                   uint32_t beginWord, uint32_t endWord, uint32_t level) {
    std::ostringstream s;
    s << "atom " << left << " " << centre << " " << right << " [" << begin << "," << end << ") w" << beginWord
      << endWord << " l" << level;
    self(r)->calls.push_back(s.str());
  }
  Recorder() : base{glyph, graphic, begin, end, boundary, atom} {}

  std::vector<std::string> only(const char* prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
};

struct DrawLists : fonttest::LayoutTest {
  // One glyph slot per advance (glyph = index + 1 unless given), every slot its own cluster.
  GlyphBuffer* line(const std::vector<int32_t>& advances, const std::vector<uint32_t>& levels = {},
                    uint32_t paragraphLevel = 0) {
    GlyphBuffer* b = make(std::u16string(advances.size(), u'x'));
    fonttest::markAtoms(b);
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
      GlyphBuffer::setGlyph(b, i, i + 1);
      GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
      GlyphBuffer::setPositioning(b, i, 0, 0, advances[i], 0);
      GlyphBuffer::setAdvanceExtents(b, i, 0, advances[i]);
      GlyphBuffer::setParagraphLevel(b, i, paragraphLevel);
      GlyphBuffer::setBidiLevel(b, i, levels.empty() ? paragraphLevel : levels[i]);
    }
    return b;
  }
  std::vector<std::string> walk(GlyphBuffer* b, int32_t trailingStart = -1) {
    Recorder r;
    const int32_t n = GlyphBuffer::count(b);
    walkLine(b, 0, trailingStart < 0 ? n : trailingStart, n, &r.base);
    return r.calls;
  }
  std::vector<std::string> replayed(GlyphBuffer* b, int32_t trailingStart = -1) {
    const int32_t n = GlyphBuffer::count(b);
    DrawList* list = buildDrawList(b, 0, trailingStart < 0 ? n : trailingStart, n, 9);
    EXPECT_NE(list, nullptr);
    Recorder r;
    replayDrawList(list, &r.base);
    freeDrawList(a, list);
    return r.calls;
  }
  static std::vector<std::string> onlyOf(const std::vector<std::string>& calls, const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(0, c.find(" size")));
    }
    return out;
  }
};

TEST_F(DrawLists, LeftToRightAndRightToLeftLinesWithATrailingSpace) {
  GlyphBuffer* ltr = line({100, 200, 300, 50});
  const std::vector<std::string> calls = walk(ltr, 3);
  EXPECT_EQ(onlyOf(calls, "glyph"), (std::vector<std::string>{"glyph 1 x0 y0", "glyph 2 x100 y0",
                                                              "glyph 3 x300 y0", "glyph 4 x600 y0"}));
  EXPECT_EQ(onlyOf(calls, "atom"),
            (std::vector<std::string>{"atom 0 50 100 [0,1) w00 l0", "atom 100 200 300 [1,2) w00 l0",
                                      "atom 300 450 600 [2,3) w00 l0", "atom 600 625 650 [3,4) w00 l0"}));
  EXPECT_EQ(calls.front(), "boundary 0");
  EXPECT_EQ(replayed(ltr, 3), calls);

  // The same in a right-to-left paragraph: the trailing space first, left of the origin, then c, b, a.
  GlyphBuffer* rtl = line({100, 200, 300, 50}, {1, 1, 1, 0}, 1);
  const std::vector<std::string> rtlCalls = walk(rtl, 3);
  EXPECT_EQ(onlyOf(rtlCalls, "glyph"), (std::vector<std::string>{"glyph 4 x-50 y0", "glyph 3 x0 y0",
                                                                 "glyph 2 x300 y0", "glyph 1 x500 y0"}));
  EXPECT_EQ(onlyOf(rtlCalls, "atom").size(), 4u);
  EXPECT_EQ(replayed(rtl, 3), rtlCalls);
}

TEST_F(DrawLists, AnEmbeddedRightToLeftWordIsDrawnRightToLeft) {
  GlyphBuffer* b = line({10, 10, 10, 10, 10, 10}, {0, 0, 1, 1, 1, 0});
  EXPECT_EQ(onlyOf(walk(b), "glyph"),
            (std::vector<std::string>{"glyph 1 x0 y0", "glyph 2 x10 y0", "glyph 5 x20 y0", "glyph 4 x30 y0",
                                      "glyph 3 x40 y0", "glyph 6 x50 y0"}));
  // A number at level 2 inside the word keeps its own order.
  GlyphBuffer* nested = line({10, 10, 10, 10}, {1, 2, 2, 1}, 1);
  EXPECT_EQ(onlyOf(walk(nested), "glyph"), (std::vector<std::string>{"glyph 4 x0 y0", "glyph 2 x10 y0",
                                                                     "glyph 3 x20 y0", "glyph 1 x30 y0"}));
}

TEST_F(DrawLists, LigatureComponentsTrackingAndHiddenJoiners) {
  // f + i ligated into one glyph of 600: two visible parts, no carets (no font): halves of 300.
  GlyphBuffer* fi = line({600, 0, 100});
  GlyphBuffer::ligateRange(fi, 0, 2, 50);
  ASSERT_EQ(GlyphBuffer::componentCount(fi, 0), 1);
  std::vector<std::string> calls = walk(fi);
  EXPECT_EQ(onlyOf(calls, "atom"),
            (std::vector<std::string>{"atom 0 150 300 [0,1) w00 l0", "atom 300 450 600 [1,2) w00 l0",
                                      "atom 600 650 700 [2,3) w00 l0"}));
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"boundary 0", "glyph 50 x0 y0 size2048 rot0 font0 style0", "boundary 1",
                                      "atom 0 150 300 [0,1) w00 l0"}));
  EXPECT_EQ(replayed(fi), calls);

  // Tracking widens the advance but not the glyph's extent: the two atoms meet halfway across the gap.
  GlyphBuffer* tracked = line({120, 100});
  GlyphBuffer::setAdvanceExtents(tracked, 0, 0, 100);
  EXPECT_EQ(onlyOf(walk(tracked), "atom"),
            (std::vector<std::string>{"atom 0 50 110 [0,1) w00 l0", "atom 110 170 220 [1,2) w00 l0"}));

  // A hidden joiner between two letters: a zero-width atom at the second letter's left edge.
  GlyphBuffer* joiner = line({100, 0, 100});
  GlyphBuffer::setIgnorable(joiner, 1, 1);
  EXPECT_EQ(onlyOf(walk(joiner), "atom"),
            (std::vector<std::string>{"atom 0 50 100 [0,1) w00 l0", "atom 100 100 100 [1,2) w00 l0",
                                      "atom 100 150 200 [2,3) w00 l0"}));
}

TEST_F(DrawLists, LigatureCaretsFromTheFont) {
  // Glyph 50 has one caret at 200 of 1000 units, glyph 51 two (more than its two parts need).
  auto caret = [](int32_t at) {
    fonttest::OffsetTable c;
    c.u16(1).s16(at);
    return c;
  };
  fonttest::OffsetTable one, two, list;
  one.u16(1).offset(caret(200));
  two.u16(2).offset(caret(100)).offset(caret(900));
  list.offset(fonttest::coverage1({50, 51})).u16(2).offset(one).offset(two);
  fonttest::GdefParts parts;
  parts.ligatureCarets = list;
  fonttest::Tables tables = fonttest::minimalFont(1000);
  tables["GDEF"] = fonttest::gdefTable(parts);
  const fonttest::ByteVector bytes = fonttest::sfnt(tables);
  FontSource* source =
      createMemoryFontSource(a, &status, bytes.data(), static_cast<int64_t>(bytes.size()), 0, nullptr);
  FontFace* face = FontFace::open(a, &status, source, 0, nullptr);
  ASSERT_NE(face, nullptr);
  for (int32_t glyph : {50, 51}) {
    GlyphBuffer* b = line({600, 0});
    GlyphBuffer::ligateRange(b, 0, 2, glyph);
    GlyphBuffer::setFont(b, 0, face);
    GlyphBuffer::setPointSize(b, 0, 2 * 2048);
    // 200 units at 2 px of a 1000-unit em: 819 layout units; without a usable list, halves of the advance.
    const std::string first = glyph == 50 ? "atom 0 409 819 [0,1) w00 l0" : "atom 0 150 300 [0,1) w00 l0";
    EXPECT_EQ(onlyOf(walk(b), "atom")[0], first) << glyph;
  }
  FontFace::close(face);
  releaseFontSource(source);
}

TEST_F(DrawLists, GlyphOpcodesAndAReplayWithOnlyDrawGlyph) {
  GlyphBuffer* b = line({10, 10, 10});
  GlyphBuffer::setGlyph(b, 0, 300);
  GlyphBuffer::setGlyph(b, 1, 236);
  GlyphBuffer::setGlyph(b, 2, 0);
  DrawList* list = buildDrawList(b, 0, 3, 3, 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->callerValue, 5u);
  std::vector<int> opcodes(list->opcodes, list->opcodes + list->opcodeCount);
  // Point size and style at the first glyph, then 18 with glyph and x; 255; 19.
  std::vector<int> glyphOps;
  for (int op : opcodes) {
    if (op >= kDrawWideGlyph) glyphOps.push_back(op);
  }
  EXPECT_EQ(glyphOps, (std::vector<int>{18, 255, 19}));
  EXPECT_EQ(opcodes.back(), 0);

  Recorder glyphsOnly;
  glyphsOnly.base = {Recorder::glyph, nullptr, nullptr, nullptr, nullptr, nullptr};
  replayDrawList(list, &glyphsOnly.base);
  EXPECT_EQ(onlyOf(glyphsOnly.calls, "glyph"),
            (std::vector<std::string>{"glyph 300 x0 y0", "glyph 236 x10 y0", "glyph 0 x20 y0"}));
  EXPECT_EQ(glyphsOnly.calls.size(), 3u);
  freeDrawList(a, list);
  EXPECT_EQ(status, 0u);
}

TEST_F(DrawLists, PositionsClipAtTheIntegerRange) {
  GlyphBuffer* b = line({INT32_MAX, INT32_MAX, 10});
  GlyphBuffer::setAdvanceExtents(b, 1, 0, 10);
  const std::vector<std::string> calls = onlyOf(walk(b), "glyph");
  EXPECT_EQ(calls,
            (std::vector<std::string>{"glyph 1 x0 y0", "glyph 2 x2147483647 y0", "glyph 3 x2147483647 y0"}));
  EXPECT_EQ(replayed(b), walk(b));
}

// Random lines: levels, trailing parts, spacing, styles, sizes, y offsets, glyph ids on both sides of 236.
GlyphBuffer* randomLine(DrawLists& t, std::mt19937& random) {
  const int n = 1 + static_cast<int>(random() % 12);
  std::vector<int32_t> advances;
  std::vector<uint32_t> levels;
  const uint32_t paragraph = random() % 2;
  for (int i = 0; i < n; ++i) {
    advances.push_back(static_cast<int32_t>(random() % 400));
    levels.push_back(paragraph + random() % 3);
  }
  GlyphBuffer* b = t.line(advances, levels, paragraph);
  for (int i = 0; i < n; ++i) {
    GlyphBuffer::setGlyph(b, i, static_cast<int32_t>(random() % 600));
    GlyphBuffer::setPointSize(b, i, 2048 * static_cast<int32_t>(1 + random() % 3));
    GlyphBuffer::clientData(b, i)[0] = static_cast<uint8_t>(random() % 3);
    GlyphBuffer::setBaselineOffset(b, i, static_cast<int32_t>(random() % 3) * 100);
    if (random() % 4 == 0) GlyphBuffer::setSpaceAfter(b, i, static_cast<int32_t>(random() % 50));
    if (random() % 5 == 0) GlyphBuffer::setSourceMark(b, i, 0);  // joins the cluster before it
    if (random() % 3 == 0)
      GlyphBuffer::setSourceMark(b, i, SourceMark::withWordStart(GlyphBuffer::sourceMark(b, i)));
  }
  GlyphBuffer::setSourceMark(b, 0, SourceMark::withAtomStart(GlyphBuffer::sourceMark(b, 0)));
  return b;
}

TEST_F(DrawLists, ReplayEqualsTheWalkForRandomLines) {
  std::mt19937 random(163);
  for (int round = 0; round < 200; ++round) {
    GlyphBuffer* b = randomLine(*this, random);
    const int32_t n = GlyphBuffer::count(b);
    const int32_t trailing = static_cast<int32_t>(random() % (n + 1));
    EXPECT_EQ(replayed(b, trailing), walk(b, trailing)) << round;
  }
  EXPECT_EQ(status, 0u);
}

TEST_F(DrawLists, AFailedGrowthKeepsWholeEventsAndTheEndOpcode) {
  // Ten glyphs with changing sizes, styles, offsets and levels; no zero-width atoms, so every allocation of
  // the build is the header, a growth or a style copy.
  auto make = [&] {
    GlyphBuffer* b = line({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {0, 0, 1, 1, 0, 2, 2, 0, 0, 0});
    for (int32_t i = 0; i < 10; ++i) {
      GlyphBuffer::setGlyph(b, i, 100 * i);
      GlyphBuffer::setPointSize(b, i, 2048 * (1 + i % 3));
      GlyphBuffer::clientData(b, i)[0] = static_cast<uint8_t>(i % 4);
      GlyphBuffer::setBaselineOffset(b, i, (i % 2) * 50);
    }
    return b;
  };
  const std::vector<std::string> whole = walk(make(), 8);
  for (int k = 0;; ++k) {
    GlyphBuffer* b = make();
    const int live = allocator.live;
    allocator.requests = 0;
    allocator.failAt = k;
    DrawList* list = buildDrawList(b, 0, 8, 10, 0);
    allocator.failAt = -1;
    const bool refused = GlyphBuffer::status(b) != 0;
    if (!list) {
      EXPECT_EQ(k, 0);
      EXPECT_TRUE(refused);
      continue;
    }
    ASSERT_GT(list->opcodeCount, 0u) << k;
    EXPECT_EQ(list->opcodes[list->opcodeCount - 1], kDrawEnd) << k;
    Recorder r;
    replayDrawList(list, &r.base);
    // What was recorded is the walk up to the refusal, event for event.
    ASSERT_LE(r.calls.size(), whole.size()) << k;
    EXPECT_EQ(r.calls,
              std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(r.calls.size())))
        << k;
    freeDrawList(a, list);
    EXPECT_EQ(allocator.live, live) << k;  // every style copy, the arrays and the header
    if (!refused) {
      EXPECT_EQ(r.calls, whole);
      EXPECT_GT(k, 3);
      break;
    }
    EXPECT_EQ(engineErrorKind(GlyphBuffer::status(b)), kKindOutOfMemory) << k;
    EXPECT_LT(r.calls.size(), whole.size()) << k;
  }
}

}  // namespace
}  // namespace draw_list_tests
}  // namespace fontengine
