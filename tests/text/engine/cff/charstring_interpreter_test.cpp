// The charstring interpreter on glyph programs written here: implicit ends, the width rule, every drawing
// operator's operand layout, the curve-pair operators, subroutine calls and their limits, hint masks and the
// step budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/text/engine/cff/charstring_fixture.h"

namespace fontengine {
namespace charstring_interpreter_test {

using namespace cff_fixture;

// defaultWidthX 500, nominalWidthX 100.
CffBuilder widthFont(std::vector<Bytes> glyphs, std::vector<Bytes> subrs = {},
                     std::vector<Bytes> gsubrs = {}) {
  CffBuilder b;
  append(b.privateDict, num(500)), b.privateDict.push_back(20);
  append(b.privateDict, num(100)), b.privateDict.push_back(21);
  b.charstrings = std::move(glyphs);
  b.localSubrs = std::move(subrs);
  b.globalSubrs = std::move(gsubrs);
  return b;
}

CffPoint pt(int32_t x, int32_t y) {
  return {x * kOne, y * kOne};
}

std::string kinds(const PathRecorder& r) {
  std::string s;
  for (const PathRecord& p : r.records) s.push_back("?MLQC"[p.kind]);
  return s;
}

// Runs each case's body after a move to (0, 0), as one glyph of one font, and hands the run to `check`.
template <typename Case, size_t N, typename Check>
void forEachDrawing(const Case (&cases)[N], Check check) {
  std::vector<Bytes> glyphs;
  for (const Case& c : cases) glyphs.push_back(program({op(0), op(0), {21}, c.body, {14}}));
  Opened o(widthFont(glyphs).build());
  ASSERT_TRUE(o.font) << std::hex << o.status;
  for (uint32_t g = 0; g < N; ++g) {
    SCOPED_TRACE(cases[g].what);
    GlyphRun run = runGlyph(o, g);
    EXPECT_EQ(run.status, 0u) << std::hex << run.status;
    check(cases[g], run);
  }
}

TEST(CharstringInterpreter, ProgramsEndAsIfTheyHadEndcharAndReturn) {
  // The glyph has no endchar and its subroutine no return.
  Opened o(
      widthFont({program({op(10), op(20), {21}, op(-107), {10}})}, {program({op(30), op(0), {5}})}).build());
  ASSERT_TRUE(o.font) << std::hex << o.status;
  GlyphRun run = runGlyph(o, 0);
  EXPECT_EQ(run.status, 0u) << std::hex << run.status;
  ASSERT_EQ(kinds(run.out), "MLL");
  EXPECT_EQ(run.out.end(0).x, 10 * kOne);
  EXPECT_EQ(run.out.end(1).x, 40 * kOne);
  EXPECT_EQ(run.out.end(2).x, 10 * kOne);  // the contour closed back to its start
  EXPECT_EQ(run.out.end(2).y, 20 * kOne);
  EXPECT_EQ(run.width, 500 * kOne);
}

TEST(CharstringInterpreter, TheFirstStemMaskMoveOrEndcharDecidesTheWidth) {
  struct Case {
    const char* what;
    Bytes glyph;
    int32_t width;
  };
  const Case cases[] = {
      {"hmoveto with two operands", program({op(50), op(10), {22}, {14}}), 150},
      {"hmoveto with one", program({op(10), {22}, {14}}), 500},
      {"vmoveto with two", program({op(-20), op(10), {4}, {14}}), 80},
      {"rmoveto with three", program({op(80), op(1), op(2), {21}, {14}}), 180},
      {"hstem with an odd count", program({op(60), op(0), op(20), {1}, op(10), {22}, {14}}), 160},
      {"vstemhm with an even count", program({op(0), op(20), {23}, op(7), op(10), {22}, {14}}), 500},
      {"hintmask with a width and a stem pair", program({op(95), op(0), op(10), {19}, {0x80}, {14}}), 195},
      {"endchar with one operand", program({op(70), {14}}), 170},
      {"a later move does not change it", program({op(1), op(2), {21}, op(90), op(1), {22}, {14}}), 500},
  };
  std::vector<Bytes> glyphs;
  for (const Case& c : cases) glyphs.push_back(c.glyph);
  Opened o(widthFont(glyphs).build());
  ASSERT_TRUE(o.font) << std::hex << o.status;
  for (uint32_t g = 0; g < glyphs.size(); ++g) {
    GlyphRun run = runGlyph(o, g);
    EXPECT_EQ(run.status, 0u) << cases[g].what << std::hex << " " << run.status;
    EXPECT_EQ(run.width, cases[g].width * kOne) << cases[g].what;
  }
}

TEST(CharstringInterpreter, DrawingOperatorsTakeTheirOperandLayouts) {
  struct Case {
    const char* what;
    Bytes body;  // after a move to (0, 0)
    const char* kinds;
    CffPoint end;  // the last point before the closing line
  };
  const Case cases[] = {
      {"rlineto pairs", program({op(10), op(0), op(0), op(10), {5}}), "MLLL", pt(10, 10)},
      {"operands in the three-byte form", program({op(-1500), op(2000), {5}}), "MLL", pt(-1500, 2000)},
      {"hlineto alternates from horizontal", program({op(10), op(20), op(30), {6}}), "MLLLL", pt(40, 20)},
      {"vlineto alternates from vertical", program({op(10), op(20), {7}}), "MLLL", pt(20, 10)},
      {"rrcurveto ignores an incomplete group",
       program({op(1), op(2), op(3), op(4), op(5), op(6), op(7), {8}}), "MCL", pt(9, 12)},
      {"hvcurveto with a fifth operand", program({op(10), op(10), op(10), op(10), op(5), {31}}), "MCL",
       pt(25, 20)},
      {"vhcurveto alternates",
       program({op(10), op(10), op(10), op(10), op(10), op(10), op(10), op(10), {30}}), "MCCL", pt(40, 40)},
      {"vvcurveto with a leading dx", program({op(3), op(10), op(10), op(10), op(10), {26}}), "MCL",
       pt(13, 30)},
      {"hhcurveto with a leading dy", program({op(3), op(10), op(10), op(10), op(10), {27}}), "MCL",
       pt(30, 13)},
      {"rcurveline", program({op(1), op(1), op(1), op(1), op(1), op(1), op(5), op(0), {24}}), "MCLL",
       pt(8, 3)},
      {"rlinecurve", program({op(5), op(0), op(1), op(1), op(1), op(1), op(1), op(1), {25}}), "MLCL",
       pt(8, 3)},
  };
  forEachDrawing(cases, [](const Case& c, const GlyphRun& run) {
    ASSERT_EQ(kinds(run.out), c.kinds);
    const CffPoint last = run.out.end(run.out.records.size() - 2);
    EXPECT_EQ(last.x, c.end.x);
    EXPECT_EQ(last.y, c.end.y);
    EXPECT_EQ(run.out.end(run.out.records.size() - 1).x, 0);  // closed
  });
}

TEST(CharstringInterpreter, CurvePairsFollowTheirPresencePatterns) {
  struct Case {
    const char* what;
    Bytes body;  // after a move to (0, 0)
    int32_t coords[12];
  };
  const Case cases[] = {
      {"12 34 ends at the starting y",
       program({op(10), op(20), op(30), op(10), op(10), op(10), op(10), {12, 34}}),
       {10, 0, 30, 30, 40, 30, 50, 30, 60, 0, 70, 0}},
      {"12 35 takes all twelve and ignores the depth",
       program({op(1),
                op(2),
                op(3),
                op(4),
                op(5),
                op(6),
                op(7),
                op(8),
                op(9),
                op(10),
                op(11),
                op(12),
                op(50),
                {12, 35}}),
       {1, 2, 4, 6, 9, 12, 16, 20, 25, 30, 36, 42}},
      {"12 36 ends at the starting y",
       program({op(1), op(2), op(3), op(4), op(5), op(6), op(7), op(8), op(9), {12, 36}}),
       {1, 2, 4, 6, 9, 6, 15, 6, 22, 14, 31, 0}},
      {"12 37 moving more horizontally ends at the starting y",
       program(
           {op(10), op(5), op(10), op(5), op(10), op(0), op(10), op(0), op(10), op(-5), op(15), {12, 37}}),
       {10, 5, 20, 10, 30, 10, 40, 10, 50, 5, 65, 0}},
      {"12 37 moving more vertically ends at the starting x",
       program(
           {op(5), op(10), op(5), op(10), op(0), op(10), op(0), op(10), op(-5), op(10), op(15), {12, 37}}),
       {5, 10, 10, 20, 10, 30, 10, 40, 5, 50, 0, 65}},
  };
  forEachDrawing(cases, [](const Case& c, const GlyphRun& run) {
    ASSERT_EQ(kinds(run.out).substr(0, 3), "MCC");
    const PathRecord& a = run.out.records[1];
    const PathRecord& b = run.out.records[2];
    const int32_t got[12] = {a.x1, a.y1, a.x2, a.y2, a.x3, a.y3, b.x1, b.y1, b.x2, b.y2, b.x3, b.y3};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], c.coords[i] * kOne) << "coordinate " << i;
  });
}

// A chain of `calls` nested subroutine calls: the glyph calls subroutine 0, each calls the next, the last
// returns.
CffBuilder nestedCalls(int calls) {
  std::vector<Bytes> subrs;
  for (int i = 0; i + 1 < calls; ++i) subrs.push_back(program({op(i + 1 - 107), {10}, {11}}));
  subrs.push_back({11});
  return widthFont({program({op(-107), {10}, {14}})}, subrs);
}

// A subroutine of 6 000 cheap steps (a number and an arithmetic escape, over and over), called 40 × 40 × 40
// times through three more levels: far beyond the step budget.
CffBuilder endlessCalls() {
  Bytes cheap;
  for (int k = 0; k < 3000; ++k) append(cheap, {139, 12, 10});
  cheap.push_back(11);
  std::vector<Bytes> subrs{cheap};
  for (int i = 1; i < 4; ++i) {
    Bytes body;
    for (int k = 0; k < 40; ++k) append(body, program({op(i - 1 - 107), {10}}));
    body.push_back(11);
    subrs.push_back(body);
  }
  return widthFont({program({op(3 - 107), {10}, {14}})}, subrs);
}

// `pairs` stem pairs declared by hstemhm operators of at most 24 pairs each.
Bytes manyStems(int pairs) {
  Bytes out;
  while (pairs > 0) {
    const int now = pairs < 24 ? pairs : 24;
    for (int i = 0; i < now; ++i) append(out, program({op(10), op(5)}));
    out.push_back(18);
    pairs -= now;
  }
  return out;
}

TEST(CharstringInterpreter, FailuresStopTheRunWithTheirCodes) {
  struct Case {
    const char* what;
    CffBuilder font;
    EngineError code;
  };
  const Case cases[] = {
      {"endchar in its accented form", widthFont({program({op(1), op(2), op(3), op(4), {14}})}), 0x54B2C0F},
      {"return at the top", widthFont({program({{11}})}), 0x3412C0F},
      {"a missing local subroutine", widthFont({program({op(5), {10}})}, {{11}}), 0x3382C0F},
      {"no local subroutines at all", widthFont({program({op(-107), {10}})}), 0x3382C0F},
      {"a missing global subroutine", widthFont({program({op(-108), {29}})}, {}, {{11}}), 0x3322C0F},
      {"ten nested calls", nestedCalls(10), 0},
      {"eleven nested calls", nestedCalls(11), 0x31F2C0F},
      {"96 stems", widthFont({program({manyStems(96), op(0), {22}, {14}})}), 0},
      {"97 stems", widthFont({program({manyStems(97), op(0), {22}, {14}})}), 0x742C0F},
      {"an arithmetic escape between two numbers leaves nothing",
       widthFont({program({op(1), op(2), {12, 10}, {14}})}), 0},
      {"a second hintmask with operands is skipped with its mask bytes",
       widthFont(
           {program({op(0), op(10), op(20), op(10), {18}, {19}, {0xC0}, op(1), op(2), {19}, {11}, {14}})}),
       0},
      {"a mask byte past the program's end", widthFont({program({op(0), op(10), {18}, {19}})}), 0x783207},
      {"too many operands", widthFont({Bytes(49, 139)}), 0x463302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o(c.font.build());
    ASSERT_TRUE(o.font) << std::hex << o.status;
    GlyphRun run = runGlyph(o, 0);
    EXPECT_EQ(run.status, c.code) << std::hex << run.status;
  }
}

TEST(CharstringInterpreter, TheAccentedEndcharClosesItsContourFirst) {
  Opened o(widthFont({program({op(0),
                               op(0),
                               {21},
                               op(10),
                               op(0),
                               op(0),
                               op(10),
                               {5},
                               op(1),
                               op(2),
                               op(3),
                               op(4),
                               op(5),
                               {14}})})
               .build());
  ASSERT_TRUE(o.font);
  GlyphRun run = runGlyph(o, 0);
  EXPECT_EQ(run.status, 0x54B2C0Fu) << std::hex << run.status;
  ASSERT_EQ(kinds(run.out), "MLLL");
  EXPECT_EQ(run.out.end(3).x, 0);
  EXPECT_EQ(run.out.end(3).y, 0);
  EXPECT_EQ(run.width, 500 * kOne);  // the move decided it: endchar's five operands do not
}

TEST(CharstringInterpreter, AnEndlessProgramStopsAtTheStepBudget) {
  Opened o(endlessCalls().build());
  ASSERT_TRUE(o.font) << std::hex << o.status;
  GlyphRun run = runGlyph(o, 0);
  EXPECT_EQ(run.status, 0x26A2C0Fu) << std::hex << run.status;
}

TEST(CharstringInterpreter, NothingRunsWhileTheStatusIsSet) {
  Opened o(widthFont({program({op(0), op(0), {21}, op(10), op(0), {5}, {14}})}).build());
  ASSERT_TRUE(o.font);
  GlyphRun run = runGlyph(o, 0, [](CffGlyphContext& c) { *c.status = 0x1234; });
  EXPECT_TRUE(run.out.records.empty());
  EXPECT_EQ(run.status, 0x1234u);
}

TEST(CharstringInterpreter, TheOriginAndTransformPlaceTheDevicePoints) {
  Opened o(widthFont({program({op(10), op(20), {21}, op(10), op(0), {5}, {14}})}).build());
  ASSERT_TRUE(o.font);
  // A quarter turn: device x = −y, device y = x; scale 2 on both axes; origin (100, 50).
  GlyphRun run = runGlyph(
      o, 0,
      [](CffGlyphContext& c) {
        c.sx = c.verticalScale = 2 * kFineOne;
        c.r00 = c.r11 = 0;
        c.r01 = -kOne;
        c.r10 = kOne;
      },
      pt(100, 50));
  ASSERT_EQ(kinds(run.out), "MLL");
  EXPECT_EQ(run.out.end(0).x, (100 - 40) * kOne);
  EXPECT_EQ(run.out.end(0).y, (50 + 20) * kOne);
  EXPECT_EQ(run.out.end(1).x, (100 - 40) * kOne);
  EXPECT_EQ(run.out.end(1).y, (50 + 40) * kOne);
}

}  // namespace charstring_interpreter_test
}  // namespace fontengine
