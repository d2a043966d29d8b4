// The interpreter's budgets, limits, runs and opcode families, as tables of program, starting state and
// expected stack or error.
#include <gtest/gtest.h>

#include "tests/text/engine/truetype/tt_harness.h"

namespace {

using namespace tttest;

struct Row {
  const char* name;
  const char* fpgm;
  const char* prep;
  const char* glyph;
  TtError error;
  std::vector<int32_t> stack;  // after the glyph program; unchecked when error is set
};

class TtRows : public ::testing::TestWithParam<Row> {};

TEST_P(TtRows, EndsAsExpected) {
  const Row& row = GetParam();
  TtHarness h;
  h.init(row.fpgm, row.prep);
  const TtError error = h.runAll(row.glyph);
  EXPECT_EQ(error, row.error) << std::hex << error;
  if (row.error == kTtOk) EXPECT_EQ(h.stackNow(), row.stack);
}

const Row kLimitRows[] = {
    {"StackUnderflow", "", "", "POP", kTtStackUnderflow, {}},
    {"StorageOutOfRange", "", "", "PUSH 32 RS", kTtBadStorage, {}},
    {"StorageNegative", "", "", "PUSH -1 5 WS", kTtBadStorage, {}},
    {"CvtWriteOutOfRange", "", "", "PUSH 10 64 WCVTP", kTtBadCvt, {}},
    {"FunctionNumberOutOfRange", "", "", "PUSH 16 CALL", kTtBadFunction, {}},
    {"FunctionUndefined", "", "", "PUSH 3 CALL", kTtUndefinedFunction, {}},
    {"ZoneNumber", "", "", "PUSH 2 SZP0", kTtBadZone, {}},
    {"PointNumber", "", "", "PUSH 16 MDAP[0]", kTtBadPoint, {}},
    {"LastPointInRange", "", "", "PUSH 15 MDAP[0]", kTtOk, {}},
    {"PointNegative", "", "", "PUSH -1 MDAP[0]", kTtBadPoint, {}},
    {"ContourNumber", "", "", "PUSH 1 SHC[0]", kTtBadContour, {}},
    {"IdefTableFull",
     "PUSHB 0x91 IDEF ENDF PUSHB 0x92 IDEF ENDF PUSHB 0x93 IDEF ENDF",
     "",
     "",
     kTtIdefTableFull,
     {}},
    {"FdefWithoutEndf", "PUSHB 0 FDEF DUP", "", "", kTtMissingEndf, {}},
    {"IfWithoutEif", "", "", "PUSH 0 IF DUP", kTtMissingEif, {}},
    {"ElseWithoutEif", "", "", "PUSH 1 1 IF DUP ELSE POP", kTtMissingEif, {}},
    {"PushPastEnd", "", "", "BYTES b9 00 01 00", kTtPushPastEnd, {}},
    {"CountBytePastEnd", "", "", "BYTES 40", kTtPushPastEnd, {}},
    {"JumpBeforeStart", "", "", "PUSH -5 JMPR", kTtJumpBeforeStart, {}},
    {"JumpPastEndEnds", "", "", "PUSH 7 9 SWAP JMPR DUP", kTtOk, {9}},
    {"FontTopLevel", "SVTCA[x]", "", "", kTtNotAtFontTopLevel, {}},
    {"AdvanceOutsideGlyph", "", "ADVANCE", "", kTtAdvanceOutsideGlyph, {}},
    {"FdefInGlyph", "", "", "PUSH 0 FDEF ENDF", kTtFdefInGlyph, {}},
    {"IdefInGlyph", "", "", "PUSH 145 IDEF ENDF", kTtIdefInGlyph, {}},
    {"IdefOpcodeTooLarge", "PUSH 256 IDEF ENDF", "", "", kTtBadIdefOpcode, {}},
    {"IupOnGlyphZoneInPrep", "", "IUP[x]", "", kTtZoneNotAllowed, {}},
    {"ShcOnGlyphZoneInPrep", "", "PUSH 0 SHC[0]", "", kTtZoneNotAllowed, {}},
    {"ShzOfGlyphZoneInPrep", "", "PUSH 1 SHZ[0]", "", kTtZoneNotAllowed, {}},
    {"ShzOfTwilightInPrepAllowed", "", "PUSH 0 SHZ[0]", "", kTtOk, {}},
};
INSTANTIATE_TEST_SUITE_P(Limits, TtRows, ::testing::ValuesIn(kLimitRows),
                         [](const auto& info) { return std::string(info.param.name); });

const Row kFamilyRows[] = {
    {"RejectedEvenWithIdef", "PUSHB 0x6c IDEF ENDF", "", "NROUND[0]", kTtBadOpcode, {}},
    {"DebugRejected", "", "", "PUSH 1 DEBUG", kTtBadOpcode, {}},
    {"SangwRejected", "", "", "PUSH 1 SANGW", kTtBadOpcode, {}},
    {"AaRejected", "", "", "PUSH 1 AA", kTtBadOpcode, {}},
    {"FliprgoffRejected", "PUSHB 0x82 IDEF ENDF", "", "PUSH 1 2 FLIPRGOFF", kTtBadOpcode, {}},
    {"EndfOutsideCall", "", "", "ENDF", kTtBadOpcode, {}},
    {"IdefMakesOpcodeCallable", "PUSHB 0x91 IDEF PUSH 42 ENDF", "", "BYTES 91", kTtOk, {42}},
    {"UndefinedOpcode", "", "", "BYTES 91", kTtBadOpcode, {}},
    {"GetinfoVersion", "", "", "PUSH 1 GETINFO", kTtOk, {37}},
    {"JrotFalseNoBudget", "", "", "PUSH 5 0 JROT DEPTH", kTtOk, {0}},
    {"MindexOneRemovesK", "", "", "PUSH 1 2 3 1 MINDEX", kTtOk, {1, 2, 3}},
    {"MindexTwoSwaps", "", "", "PUSH 1 2 3 2 MINDEX", kTtOk, {1, 3, 2}},
    {"MindexThree", "", "", "PUSH 1 2 3 3 MINDEX", kTtOk, {2, 3, 1}},
    {"CindexTwo", "", "", "PUSH 1 2 3 2 CINDEX", kTtOk, {1, 2, 3, 2}},
    {"CindexOutsideStack", "", "", "PUSH 1 2 3 CINDEX", kTtBadStackIndex, {}},
    {"MindexOutsideStack", "", "", "PUSH 1 9 MINDEX", kTtBadStackIndex, {}},
    {"DivByZero", "", "", "PUSH 1 0 DIV", kTtDivideByZero, {}},
    {"DivSaturates",
     "",
     "",
     "PUSH 32767 1 DIV PUSH 1 DIV PUSH 1 DIV DUP PUSH 1 DIV PUSH -1 DIV",
     kTtOk,
     {0x7FFFFFFF, -0x7FFFFFFF}},
    {"Div", "", "", "PUSH 64 128 DIV", kTtOk, {32}},
    {"MulDotSix", "", "", "PUSH 128 96 MUL", kTtOk, {192}},
    {"Roll", "", "", "PUSH 1 2 3 ROLL", kTtOk, {2, 3, 1}},
    {"FloorCeiling", "", "", "PUSH 100 FLOOR PUSH 100 CEILING PUSH -100 FLOOR", kTtOk, {64, 128, -128}},
    {"OddEven", "", "", "PUSH 64 ODD PUSH 64 EVEN PUSH 100 ODD", kTtOk, {1, 0, 0}},
    {"Logic",
     "",
     "",
     "PUSH 1 2 LT PUSH 2 2 LTEQ PUSH 1 0 AND PUSH 1 0 OR PUSH 0 NOT",
     kTtOk,
     {1, 1, 0, 1, 1}},
    {"IfElse", "", "", "PUSH 0 IF PUSH 1 ELSE PUSH 2 EIF PUSH 1 IF PUSH 3 ELSE PUSH 4 EIF", kTtOk, {2, 3}},
    {"IfSkipsPointOpcodesWithoutData", "", "", "PUSH 0 IF MDRP[01000] MIRP[00000] EIF PUSH 3", kTtOk, {3}},
    {"IfSkipsNestedAndPushData", "", "", "PUSH 0 IF PUSH 1 IF BYTES b0 59 EIF ELSE PUSH 9 EIF", kTtOk, {9}},
    {"FontFunctionFromGlyph", "PUSH 0 FDEF PUSH 5 ENDF", "", "PUSH 0 CALL", kTtOk, {5}},
    {"PrepFunctionFromGlyph", "", "PUSH 1 FDEF PUSH 6 ENDF", "PUSH 1 CALL", kTtOk, {6}},
    {"LoopCall", "PUSH 0 FDEF PUSH 1 ADD ENDF", "", "PUSH 0 3 0 LOOPCALL", kTtOk, {3}},
    {"LoopCallZero", "PUSH 0 FDEF PUSH 1 ADD ENDF", "", "PUSH 0 0 0 LOOPCALL", kTtOk, {0}},
    {"AdvanceWidth", "", "", "ADVANCE", kTtOk, {704}},
    {"Mppem", "", "", "MPPEM MPS", kTtOk, {12, 12}},
    {"RcvtInsideUnwrittenRange", "", "", "PUSH 200 RCVT PUSH 3 RCVT", kTtOk, {0, 192}},
    {"RcvtOutside", "", "", "PUSH 300 RCVT", kTtBadCvt, {}},
    {"WcvtfScales", "", "", "PUSH 1 2048 WCVTF PUSH 1 RCVT", kTtOk, {768}},
    {"GpvGfv", "", "", "SVTCA[y] GPV SFVTCA[x] GFV", kTtOk, {0, 0x4000, 0x4000, 0}},
    {"SpvfsUnnormalised", "", "", "PUSH 1 1 SPVFS GPV", kTtOk, {1, 1}},
    {"StorageRoundTrip", "", "", "PUSH 3 77 WS PUSH 3 RS", kTtOk, {77}},
    {"RoundWithCompensation", "", "", "PUSH 90 ROUND[1]", kTtOk, {64}},
};
INSTANTIATE_TEST_SUITE_P(Families, TtRows, ::testing::ValuesIn(kFamilyRows),
                         [](const auto& info) { return std::string(info.param.name); });

const Row kGeometryRows[] = {
    {"RthgSignFlip", "", "", "RTHG PUSH 10 ROUND[2]", kTtOk, {32}},
    {"RtgOfSmall", "", "", "RTG PUSH 10 ROUND[0]", kTtOk, {0}},
    {"RtgUp", "", "", "RTG PUSH 96 ROUND[0]", kTtOk, {128}},
    {"RtdgHalf", "", "", "RTDG PUSH 40 ROUND[0]", kTtOk, {32}},
    {"RutgRdtg", "", "", "RUTG PUSH 65 ROUND[0] RDTG PUSH 127 ROUND[0]", kTtOk, {128, 64}},
    {"RoffKeeps", "", "", "ROFF PUSH -70 ROUND[0]", kTtOk, {-70}},
    // Period 999 as given, threshold 500, mask −999: (500 + 1000) AND −999.
    {"SroundPeriod999", "", "", "PUSHB 0xc8 SROUND PUSH 1000 ROUND[0]", kTtOk, {1048}},
    {"SroundHalfPhase", "", "", "PUSHB 0x68 SROUND PUSH 70 ROUND[0]", kTtOk, {96}},
    {"SfvtpvAfterSpvtlDotExact",
     "",
     "",
     "PUSH 1 2 SPVTL[0] SFVTPV PUSH 0 MDAP[0] PUSH 0 64 SCFS PUSH 0 GC[0]",
     kTtOk,
     {64}},
    {"RightAnglesDoNotBlowUp", "", "", "SPVTCA[x] SFVTCA[y] PUSH 1 100 SCFS PUSH 1 GC[0]", kTtOk, {640}},
    {"MdapRounds", "", "", "PUSH 0 0 SCFS SVTCA[x] PUSH 1 MDAP[1] PUSH 1 GC[0]", kTtOk, {640}},
};
INSTANTIATE_TEST_SUITE_P(Geometry, TtRows, ::testing::ValuesIn(kGeometryRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TtBudgets, JumpBudgetSpentAtTheTenThousandthJump) {
  TtHarness h;
  h.init();
  // PUSHW −3, JMPR: each jump lands on the push again.
  EXPECT_EQ(h.runAll("PUSH -3 JMPR"), kTtJumpBudgetSpent);
  // A loop that counts its passes in storage 0 and jumps back while the count is below a limit: 9999 jumps
  // succeed, the 10,000th fails (and its pass was counted).
  TtHarness c;
  c.init();
  const TtError e = c.runAll("PUSH 0 0 RS PUSH 1 ADD WS PUSH 0 RS PUSH 10000 LT PUSH -23 SWAP JROT");
  EXPECT_EQ(e, kTtOk) << std::hex << e;
  EXPECT_EQ(c.storage[0], 10000);
  TtHarness d;
  d.init();
  EXPECT_EQ(d.runAll("PUSH 0 0 RS PUSH 1 ADD WS PUSH 0 RS PUSH 10001 LT PUSH -23 SWAP JROT"),
            kTtJumpBudgetSpent);
  EXPECT_EQ(d.storage[0], 10000);
}

TEST(TtBudgets, InstructionBudgetStopsLoopCall) {
  TtHarness h;
  h.init("PUSH 0 FDEF PUSH 1 POP PUSH 1 POP ENDF");
  // Each call fetches 4 opcodes and the glyph program 8 of its own: 2,500,000 calls (19531 · 64 + 16,
  // doubled) would fetch 10,000,008 in all, 2,499,990 calls 9,999,968.
  EXPECT_EQ(h.runAll("PUSH 19531 1 DIV PUSH 16 ADD DUP ADD PUSH 0 LOOPCALL"), kTtInstructionBudgetSpent);
  EXPECT_TRUE(h.options.resultFlags & kTtFlagGlyphProgramError);
  TtHarness ok;
  ok.init("PUSH 0 FDEF PUSH 1 POP PUSH 1 POP ENDF");
  EXPECT_EQ(ok.runAll("PUSH 19531 1 DIV PUSH 11 ADD DUP ADD PUSH 0 LOOPCALL"), kTtOk);
}

TEST(TtBudgets, CallNestingFailsAtTheHundredthCall) {
  // Function 0 calls itself while storage 0 counts down.
  const char* fpgm = "PUSH 0 FDEF PUSH 0 0 RS PUSH 1 SUB WS PUSH 0 RS IF PUSH 0 CALL EIF ENDF";
  TtHarness h;
  h.init(fpgm);
  EXPECT_EQ(h.runAll("PUSH 0 100 WS PUSH 0 CALL"), kTtCallBudgetSpent);
  TtHarness ok;
  ok.init(fpgm);
  EXPECT_EQ(ok.runAll("PUSH 0 99 WS PUSH 0 CALL"), kTtOk);
}

TEST(TtRuns, ErrorKeepsStateAndSetsTheRunFlag) {
  TtHarness h;
  h.init("PUSH 0 FDEF PUSH 4 9 WS POP POP ENDF");
  EXPECT_EQ(h.runAll("PUSH 0 CALL PUSH 5 5 WS"), kTtStackUnderflow);
  EXPECT_EQ(h.storage[4], 9);
  EXPECT_EQ(h.storage[5], 0);  // the caller stopped too
  EXPECT_EQ(h.options.resultFlags & (kTtFlagGlyphProgramError | kTtFlagSetupProgramError),
            kTtFlagGlyphProgramError);
  TtHarness p;
  p.init("", "POP");
  EXPECT_EQ(p.runPrep(), kTtStackUnderflow);
  EXPECT_EQ(p.options.resultFlags & kTtFlagSetupProgramError, kTtFlagSetupProgramError);
}

TEST(TtRuns, PpemOneRunsNeitherPrepNorGlyph) {
  TtHarness h;
  h.setSize(1 << 16, 1 << 16);
  h.init("", "PUSH 1 5 WS");
  EXPECT_EQ(h.runPrep(), kTtOk);
  EXPECT_EQ(h.storage[1], 0);
  EXPECT_EQ(h.runGlyph("POP"), kTtOk);
}

TEST(TtRuns, EmptyGlyphProgramLeavesTheOutline) {
  TtHarness h;
  h.init();
  const auto before = h.glyphStore.cx;
  EXPECT_EQ(h.runAll(""), kTtOk);
  EXPECT_EQ(h.glyphStore.cx, before);
}

TEST(TtRuns, FontFunctionRunsWithTheGlyphKind) {
  TtHarness h;
  h.init("PUSH 0 FDEF ADVANCE ENDF");  // 0x28 is refused outside glyph programs
  EXPECT_EQ(h.runAll("PUSH 0 CALL"), kTtOk);
  EXPECT_EQ(h.stackNow(), std::vector<int32_t>{704});
}

TEST(TtRuns, InstructControlBits) {
  TtHarness keep;
  keep.init("", "PUSH 2 2 INSTCTRL PUSH 100 SCVTCI");
  EXPECT_EQ(keep.runPrep(), kTtOk);
  EXPECT_EQ(keep.global.defaults.controlValueCutIn, 68);
  TtHarness off;
  off.init("", "PUSH 1 1 INSTCTRL");
  EXPECT_EQ(off.runPrep(), kTtOk);
  EXPECT_TRUE(off.options.resultFlags & kTtFlagHintingOff);
  EXPECT_EQ(off.runGlyph("POP"), kTtOk);  // not run
  TtHarness carry;
  carry.init("", "PUSH 100 SCVTCI");
  EXPECT_EQ(carry.runAll("PUSH 1 1 INSTCTRL"), kTtOk);  // no change from a glyph program
  EXPECT_EQ(carry.global.defaults.controlValueCutIn, 100);
  EXPECT_EQ(carry.global.active.instructControl, 0u);
}

TEST(TtRuns, OversampledClearsStorageEight) {
  TtHarness h;
  h.init("", "PUSH 8 5 WS");
  h.options.hintingMode = kTtOversampledHinting;
  EXPECT_EQ(h.runAll("PUSH 8 RS"), kTtOk);
  EXPECT_EQ(h.stackNow(), std::vector<int32_t>{0});
  h.options.hintingMode = 0;
  h.storage[8] = 5;
  EXPECT_EQ(h.runGlyph("PUSH 8 RS"), kTtOk);
  EXPECT_EQ(h.stackNow(), std::vector<int32_t>{5});
}

TEST(TtRuns, EngineCompensation) {
  TtHarness h;
  h.init("", "", 93194 - 20 * 1024);
  EXPECT_EQ(h.global.engineCompensation[0], 0);
  EXPECT_EQ(h.global.engineCompensation[1], 20);
  EXPECT_EQ(h.global.engineCompensation[2], -20);
  EXPECT_EQ(h.global.engineCompensation[3], 0);
}

TEST(TtRuns, ScanWord) {
  TtHarness h;
  h.init("", "PUSH 0x1ff SCANCTRL");
  TtScanResult scan;
  EXPECT_EQ(h.runAll("PUSH 5 SCANTYPE", &scan), kTtOk);
  EXPECT_TRUE(scan.scanChanged);
  EXPECT_EQ(scan.scanControl, 0x1ff);
  EXPECT_EQ(scan.scanType, 5);
  EXPECT_EQ(h.runGlyph("", &scan), kTtOk);
  EXPECT_FALSE(scan.scanChanged);
}

TEST(TtRuns, NegativeLoopNeverPopsBelowTheBase) {
  TtHarness h;
  h.init();
  EXPECT_EQ(h.runAll("PUSH 0 SLOOP PUSH 1 SHP[0] DEPTH"), kTtOk);
  EXPECT_EQ(h.stackNow(), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(h.runGlyph("PUSH -5 SLOOP PUSH 1 IP DEPTH"), kTtOk);
  EXPECT_EQ(h.stackNow(), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(h.runGlyph("PUSH 3 SLOOP PUSH 1 ALIGNRP"), kTtStackUnderflow);
}

TEST(TtRuns, StackOverflow) {
  TtHarness h(10, 4);
  h.init();
  EXPECT_EQ(h.runAll("PUSH 1 2 3 4 DUP"), kTtStackOverflow);
  EXPECT_EQ(h.runGlyph("PUSH 1 2 3 4 5"), kTtStackOverflow);
}

}  // namespace
