// Geometry, rounding, control values, oversampled hinting and FUnit scaling of the interpreter.
#include <gtest/gtest.h>

#include "tests/text/engine/truetype/tt_harness.h"
#include "text/engine/fontengine/truetype/tt_internal.h"

namespace {

using namespace tttest;

// A run over the harness's areas for the vector bookkeeping that only the run itself records.
TtExecState openRun(TtHarness& h) {
  TtExecState run;
  run.zones[0] = h.twilight;
  run.zones[1] = h.glyph;
  run.global = &h.global;
  run.sp = h.global.stackBase;
  tt::setBothToAxis(run, false);
  return run;
}

void execute(TtExecState& run, const std::string& program, std::vector<uint8_t>& bytes) {
  bytes = assemble(program);
  run.instructionBudget = 1000;
  run.callBudget = 100;
  run.jumpBudget = 100;
  tt::runInstructions(run, bytes.data(), bytes.data() + bytes.size());
}

TEST(TtVectors, DotProductGuards) {
  TtHarness h;
  h.init();
  h.global.programKind = kTtGlyphProgram;
  std::vector<uint8_t> bytes;
  TtExecState diagonal = openRun(h);
  execute(diagonal, "PUSH 2 0 SPVTL[0] SFVTPV", bytes);
  EXPECT_EQ(diagonal.error, kTtOk);
  EXPECT_EQ(diagonal.projX, 11585);
  EXPECT_EQ(diagonal.projFreeDot, 0x4000);
  TtExecState right = openRun(h);
  execute(right, "SPVTCA[x] SFVTCA[y]", bytes);
  EXPECT_EQ(right.projFreeDot, 0x4000);
  TtExecState tiny = openRun(h);
  execute(tiny, "PUSH 1 1 SPVFS SFVTCA[x]", bytes);
  EXPECT_EQ(tiny.projX, 1);
  EXPECT_EQ(tiny.projY, 1);
  EXPECT_EQ(tiny.projFreeDot, 0x4000);  // the x component 1 is below 0x400
  TtExecState negative = openRun(h);
  execute(negative, "PUSH -16384 100 SPVFS SFVTCA[x]", bytes);
  EXPECT_EQ(negative.projFreeDot, -0x4000);
}

// On a slanted projection vector each of the two products is rounded to a 26.6 unit before they are added:
// point 0 minus point 1, (-44, -72), on (-15557, -5139)/0x4000 is 42 + 23 = 65, where the exact 64.36 would
// round to 64 (the diagonals of real fonts' glyphs land one unit from a peer that rounds the sum once).
TEST(TtVectors, SlantedProjectionRoundsEachProduct) {
  TtHarness h;
  h.glyphStore.cx[1] = 44;
  h.glyphStore.cy[1] = 72;
  h.init();
  EXPECT_EQ(h.runAll("PUSH -15557 -5139 SPVFS PUSH 0 1 MD[0]"), kTtOk);
  EXPECT_EQ(h.stackNow(), std::vector<int32_t>{65});
}

TEST(TtVectors, MoveAlongAGuardedDotStaysSmall) {
  TtHarness h;
  h.init();
  EXPECT_EQ(h.runAll("PUSH 1 1 SPVFS SFVTCA[x] PUSH 1 64 SCFS"), kTtOk);
  EXPECT_EQ(h.glyphStore.cx[1], 640 + 64);
  EXPECT_EQ(h.glyphStore.touch[1], kTtTouchX);
}

TEST(TtPoints, MdrpCompensation) {
  struct Case {
    const char* program;
    int32_t start;
    int32_t expected;
  };
  const Case cases[] = {
      {"PUSH 0 SRP0 PUSH 1 MDRP[00001]", 640, 660},    // black: away from zero
      {"PUSH 0 SRP0 PUSH 1 MDRP[00001]", -640, -660},  // negative distance
      {"PUSH 0 SRP0 PUSH 1 MDRP[00010]", 640, 620},    // white
      {"PUSH 0 SRP0 PUSH 1 MDRP[00010]", 10, 0},       // white below the compensation: 0, no sign change
      {"PUSH 0 SRP0 PUSH 1 MDRP[00101]", 680, 704},    // rounded with the compensation
      {"PUSH 0 SRP0 PUSH 1 MDRP[01010]", 10, 64},      // minimum distance
  };
  for (const Case& c : cases) {
    TtHarness h;
    h.glyphStore.cx[1] = h.glyphStore.ox[1] = c.start;
    h.glyphStore.ux[1] = c.start * 2048 / 768;
    h.init("", "", 93194 - 20 * 1024);
    EXPECT_EQ(h.runAll(c.program), kTtOk) << c.program;
    EXPECT_EQ(h.glyphStore.cx[1], c.expected) << c.program << " from " << c.start;
  }
}

TEST(TtPoints, IupSharedReferenceTakesTheLaterShift) {
  TtHarness h;
  h.init();
  EXPECT_EQ(h.runAll("SVTCA[x] PUSH 0 64 SCFS PUSH 3 128 SCFS IUP[x]"), kTtOk);
  EXPECT_EQ(h.glyphStore.cx[1], 768);
  EXPECT_EQ(h.glyphStore.cx[2], 768);
  EXPECT_EQ(h.glyphStore.cy[1], 0);  // y untouched by IUP[x]
}

TEST(TtPoints, IupInterpolatesBetweenTouchedPoints) {
  TtHarness h;
  // Contour 0..3 with point 1 halfway along x between 0 and 2.
  h.glyphStore.cx[1] = h.glyphStore.ox[1] = 320;
  h.glyphStore.ux[1] = 320 * 2048 / 768;
  h.init();
  EXPECT_EQ(h.runAll("SVTCA[x] PUSH 0 0 SCFS PUSH 2 704 SCFS IUP[x]"), kTtOk);
  EXPECT_EQ(h.glyphStore.cx[1], 352);
  EXPECT_EQ(h.glyphStore.cx[3], 0);
}

TEST(TtPoints, Isect) {
  TtHarness parallel;
  parallel.init();
  EXPECT_EQ(parallel.runAll("PUSH 4 0 1 3 2 ISECT"), kTtOk);
  EXPECT_EQ(parallel.glyphStore.cx[4], 320);
  EXPECT_EQ(parallel.glyphStore.cy[4], 320);
  TtHarness crossing;
  crossing.init();
  EXPECT_EQ(crossing.runAll("PUSH 4 0 2 1 3 ISECT"), kTtOk);
  EXPECT_EQ(crossing.glyphStore.cx[4], 320);
  EXPECT_EQ(crossing.glyphStore.cy[4], 320);
  EXPECT_EQ(crossing.glyphStore.touch[4], kTtTouchX | kTtTouchY);
}

TEST(TtPoints, DeltaOrderAndSteps) {
  struct Case {
    const char* program;
    int mode;
    int32_t expected;
  };
  // ppem 12 with delta base 9: nibble 3 applies; 0x3F is +1 pixel, 0x38 +1/8 pixel.
  const Case cases[] = {
      {"SVTCA[x] PUSH 0x3F 1 1 DELTAP1", 0, 704},
      {"SVTCA[x] PUSH 0x3F 1 0x4F 1 2 DELTAP1", 0, 704},  // ascending: applied
      {"SVTCA[x] PUSH 0x4F 1 0x3F 1 2 DELTAP1", 0, 640},  // descending: stops at nibble 4
      {"SVTCA[x] PUSH 0x38 1 1 DELTAP1", 0, 648},
      {"SVTCA[x] PUSH 0x38 1 1 DELTAP1", kTtOversampledHinting, 640},  // fine deltas skipped in mode 7
      {"SVTCA[x] PUSH 0x30 1 1 DELTAP1", kTtOversampledHinting,
       576},                                       // −1 pixel still applies on a plain axis
      {"SVTCA[x] PUSH 0x3F 1 1 DELTAP2", 0, 640},  // base 25
  };
  for (const Case& c : cases) {
    TtHarness h;
    h.options.hintingMode = c.mode;
    h.init();
    EXPECT_EQ(h.runAll(c.program), kTtOk) << c.program;
    EXPECT_EQ(h.glyphStore.cx[1], c.expected) << c.program;
  }
  TtHarness cvt;
  cvt.init();
  EXPECT_EQ(cvt.runAll("PUSH 0x3F 2 1 DELTAC1 PUSH 2 RCVT"), kTtOk);
  EXPECT_EQ(cvt.stackNow(), std::vector<int32_t>{128 + 64});
  EXPECT_EQ(cvt.runGlyph("PUSH 0x3F 10 1 DELTAC1"), kTtBadCvt);
}

TEST(TtOversampled, GridStepFollowsTheAxis) {
  TtHarness h;
  h.options = {kTtOversampledHinting, 0, 8, 1, 32};
  h.init();
  EXPECT_EQ(h.runAll("SVTCA[x] PUSH 70 ROUND[0] SVTCA[y] PUSH 70 ROUND[0]"), kTtOk);
  EXPECT_EQ(h.stackNow(), (std::vector<int32_t>{72, 64}));
  // Outside glyph programs the grid stays 64.
  TtHarness p;
  p.options = {kTtOversampledHinting, 0, 8, 1, 32};
  p.init("", "SVTCA[x] PUSH 70 ROUND[0]");
  EXPECT_EQ(p.runPrep(), kTtOk);
  EXPECT_EQ(p.stackNow(), std::vector<int32_t>{64});
}

TEST(TtOversampled, PhantomReport) {
  TtHarness plain;
  plain.init();
  EXPECT_EQ(plain.runAll("SVTCA[x] PUSH 1 MDAP[0]"), kTtOk);
  EXPECT_TRUE(plain.options.resultFlags & kTtFlagPhantomReport);
  TtHarness oversampledX;
  oversampledX.options = {kTtOversampledHinting, 0, 8, 1, 32};
  oversampledX.init();
  EXPECT_EQ(oversampledX.runAll("SVTCA[x] PUSH 1 MDAP[0]"), kTtOk);
  EXPECT_FALSE(oversampledX.options.resultFlags & kTtFlagPhantomReport);
  // MDRP from the first phantom point (contour end 3 + 1).
  TtHarness phantom;
  phantom.options = {kTtOversampledHinting, 0, 8, 1, 32};
  phantom.init();
  EXPECT_EQ(phantom.runAll("SVTCA[y] PUSH 4 SRP0 PUSH 1 MDRP[00000]"), kTtOk);
  EXPECT_TRUE(phantom.options.resultFlags & kTtFlagPhantomReport);
}

// A function body from the known-sequence table, called from a glyph program (or from prep).
struct Sequence {
  const char* name;
  const char* body;       // the function body, in hex
  const char* changed;    // the same body with one byte changed (same meaning)
  const char* setup;      // pushed before CALL
  int32_t point;          // the point watched
  int32_t expectedPlain;  // its x after a plain call
  int32_t expectedFired;  // and when the exception fires
};

TEST(TtOversampled, KnownSequencesFireOnTheirExactBytes) {
  const Sequence sequences[] = {
      // MPPEM EQ IF SHPIX ELSE POP POP EIF
      {"ShpixOnPpem", "4b 54 58 38 1b 21 21 59", "4b 54 58 20 21 38 1b 21 21 59", "SVTCA[x] PUSH 1 64 12", 1,
       704, 640},
      // MPPEM GTEQ SWAP MPPEM LTEQ AND IF SHPIX ELSE POP POP EIF
      {"ShpixPpemRange", "4b 53 23 4b 51 5a 58 38 1b 21 21 59", "4b 53 23 4b 51 5a 58 20 21 38 1b 21 21 59",
       "SVTCA[x] PUSH 1 64 12 12", 1, 704, 640},
      // PUSHB 22 RS IF ... : RS reads 0
      {"Rs22", "b0 16 43 58 b0 01 b0 40 38 59", "b8 00 16 43 58 b0 01 b0 40 38 59", "SVTCA[x] PUSH 22 1 WS",
       1, 704, 640},
      // SVTCA[x] RTG PUSHB 24 RS IF ...
      {"Rs24Rounded", "01 18 b0 18 43 58 b0 01 b0 40 38 59", "01 18 b8 00 18 43 58 b0 01 b0 40 38 59",
       "PUSH 24 1 WS", 1, 704, 640},
      // SVTCA[x] PUSHB 24 RS IF ...
      {"Rs24", "01 b0 18 43 58 b0 01 b0 40 38 59", "01 b8 00 18 43 58 b0 01 b0 40 38 59", "PUSH 24 1 WS", 1,
       704, 640},
      // IF followed by more than 17 bytes starting with PUSHW 12 -5 8 -42 2 -42, SHPIX SHPIX SHPIX EIF: the
      // condition is taken as false
      {"IfShifts", "58 bd 00 0c ff fb 00 08 ff d6 00 02 ff d6 38 38 38 59 4b 21",
       "58 41 06 00 0c ff fb 00 08 ff d6 00 02 ff d6 38 38 38 59 4b 21", "SVTCA[x] PUSH 1", 2, 640 - 42, 640},
  };
  for (const Sequence& s : sequences) {
    for (int variant = 0; variant < 3; ++variant) {
      // 0: mode 7 exact bytes (fires), 1: plain hinting, 2: mode 7 with the changed bytes.
      TtHarness h;
      if (variant != 1) h.options = {kTtOversampledHinting, 0, 8, 1, 32};
      const std::string fpgm =
          std::string("PUSH 0 FDEF BYTES ") + (variant == 2 ? s.changed : s.body) + " ENDF";
      h.init(fpgm);
      const TtError error = h.runAll(std::string(s.setup) + " PUSH 0 CALL");
      EXPECT_EQ(error, kTtOk) << s.name << " " << variant << std::hex << " " << error;
      EXPECT_EQ(h.glyphStore.cx[s.point], variant == 0 ? s.expectedFired : s.expectedPlain)
          << s.name << " " << variant;
    }
  }
}

// The longer known sequences, each with its own starting state: the fired result in mode 7 on the exact
// bytes, the plain-hinting result and the mode-7 result with one push re-encoded (same meaning).
TEST(TtOversampled, LongerKnownSequences) {
  struct Case {
    const char* name;
    const char* body;
    const char* changed;
    const char* setup;
    int32_t startX;   // point 1's starting x (current and original)
    int32_t xFactor;  // x oversampling in mode 7
    int32_t fired, plain, changedResult;
  };
  const Case cases[] = {
      // SWAP MPPEM EQ IF DUP DUP ADD PUSHB 1 ADD CINDEX ROLL SHPIX ELSE SWAP POP EIF PUSHW -1 ADD
      {"ShpixRolled", "23 4b 54 58 20 20 60 b0 01 60 25 8a 38 1b 23 21 59 b8 ff ff 60",
       "23 4b 54 58 20 20 60 b8 00 01 60 25 8a 38 1b 23 21 59 b8 ff ff 60", "SVTCA[x] PUSH 1 64 12 1", 640, 8,
       640, 704, 704},
      // DUP MDAP[1] PUSHB 7 CALL NOT IF (with plain axes, so that MDAP rounds to whole pixels) DUP DUP GC[1]
      // SWAP GC[0] SUB ROUND[2] DUP IF DUP ABS DIV SHPIX ...
      {"ShpixMeasured", "20 2f b0 07 2b 5c 58 20 20 47 23 46 61 6a 20 58 20 64 62 38 1b 21 21 59 1b 21 59",
       "20 2f b8 00 07 2b 5c 58 20 20 47 23 46 61 6a 20 58 20 64 62 38 1b 21 21 59 1b 21 59",
       "SVTCA[x] PUSH 1", 672, 1, 704, 640, 640},
      // SVTCA[x] DUP PUSHB 3 CINDEX SWAP MD[1] PUSHB 64 ADD PUSHB 32 MUL DUP PUSHB 0 GT IF, then a shift
      {"IfMeasured", "01 20 b0 03 25 23 4a b0 40 60 b0 20 63 20 b0 00 52 58 b0 01 b0 40 38 59",
       "01 20 b8 00 03 25 23 4a b0 40 60 b0 20 63 20 b0 00 52 58 b0 01 b0 40 38 59", "PUSH 0 1 2", 640, 8,
       640, 704, 704},
      // The MIRP body whose cut-in test is left out in mode 7 (x oversampled, round bit clear).
      {"MirpNoCutIn", "20 20 b0 01 60 46 b0 40 23 42 2f b0 01 60 20 b0 64 e0 00 b0 03 e0 01",
       "20 20 b8 00 01 60 46 b0 40 23 42 2f b0 01 60 20 b0 64 e0 00 b0 03 e0 01", "SVTCA[x] PUSH 0", 640, 8,
       100, 100, 640},
  };
  for (const Case& c : cases) {
    for (int variant = 0; variant < 3; ++variant) {
      TtHarness h(128);
      h.maxp.maxStorage = 128;
      h.storage.assign(128, 0);
      h.cvt[100] = 100;
      h.glyphStore.cx[1] = h.glyphStore.ox[1] = c.startX;
      if (variant != 1) h.options = {kTtOversampledHinting, 0, c.xFactor, 1, 128};
      const std::string fpgm = std::string("PUSH 0 FDEF BYTES ") + (variant == 2 ? c.changed : c.body) +
                               " ENDF PUSH 7 FDEF PUSH 0 ENDF";
      h.init(fpgm);
      const TtError error = h.runAll(std::string(c.setup) + " PUSH 0 CALL");
      EXPECT_EQ(error, kTtOk) << c.name << " " << variant << std::hex << " " << error;
      EXPECT_EQ(h.glyphStore.cx[1], variant == 0   ? c.fired
                                    : variant == 1 ? c.plain
                                                   : c.changedResult)
          << c.name << " " << variant;
    }
  }
}

TEST(TtOversampled, MirpAtOffset177OfA231ByteBodyAtSmallSizes) {
  std::string filler;
  for (int i = 0; i < 88; ++i) filler += " 4b 21";  // MPPEM POP
  const std::string tail = filler.substr(0, 26 * 6);
  const std::string body = filler + " 01 e4" + tail + " 01";  // 176 + 1 bytes, MIRP[00100], 52 + 1 bytes
  struct Case {
    int ppem;
    std::string body;
    int32_t expected;
  };
  const Case cases[] = {{10, body, 640}, {11, body, 576}, {10, body + " 01", 576}};
  for (const Case& c : cases) {
    TtHarness h;
    h.setSize(c.ppem << 16, c.ppem << 16);
    h.cvt[2] = 600;
    h.init("PUSH 0 FDEF BYTES" + c.body + " ENDF");
    EXPECT_EQ(h.runAll("PUSH 0 SRP0 PUSH 1 2 0 CALL"), kTtOk);
    EXPECT_EQ(h.glyphStore.cx[1], c.expected) << c.ppem << " " << c.body.size();
  }
}

TEST(TtOversampled, ShpixBodyFromPrepStillShifts) {
  TtHarness h;
  h.options = {kTtOversampledHinting, 0, 8, 1, 32};
  h.maxp.maxTwilightPoints = 4;
  h.init("PUSH 0 FDEF BYTES 4b 54 58 38 1b 21 21 59 ENDF", "SVTCA[x] PUSH 0 SZP2 PUSH 1 64 12 0 CALL");
  EXPECT_EQ(h.runFont(), kTtOk);
  EXPECT_EQ(h.runPrep(), kTtOk);
  EXPECT_EQ(h.twilightStore.cx[1], 64);
}

TEST(TtOversampled, WcvtfSequenceSwitchesHintingOffInModeSevenOnly) {
  const char* prep = "PUSH 5 0 0 WCVTF BYTES b0 00 45 b0 0a 8b 1b b0 00 59 b1 21 01 88 52 58 b0 08 63 59 42";
  TtHarness plain;
  plain.init("", prep);
  EXPECT_EQ(plain.runPrep(), kTtOk);
  EXPECT_FALSE(plain.options.resultFlags & kTtFlagHintingOff);
  TtHarness mode7;
  mode7.options = {kTtOversampledHinting, 0, 8, 1, 32};
  mode7.init("", prep);
  EXPECT_EQ(mode7.runPrep(), kTtBadCvt);
  EXPECT_TRUE(mode7.options.resultFlags & kTtFlagHintingOff);
  TtHarness changed;
  changed.options = {kTtOversampledHinting, 0, 8, 1, 32};
  changed.init("",
               "PUSH 5 0 0 WCVTF BYTES b0 00 45 b0 0a 8b 1b b0 00 59 b1 21 01 88 52 58 b0 08 63 59 42 20 21");
  EXPECT_EQ(changed.runPrep(), kTtStackUnderflow);  // runs on: DUP finds the stack empty
}

TEST(TtScaling, TwelvePointsAtSeventyTwoDpi) {
  TtGlobalState g;
  FixedTransform identity{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
  int32_t yPpem = 0;
  EXPECT_EQ(setupSize(g, false, identity, 2048, 12 << 16, 72, 72, &yPpem), 0);
  EXPECT_EQ(g.xPixelsPerEm, 12 << 16);
  EXPECT_EQ(yPpem, 12);
  EXPECT_EQ(g.ppem, 12);
  EXPECT_EQ(g.xScale.numerator, 384);
  EXPECT_EQ(g.xScale.denominator, 1024);
  EXPECT_EQ(g.xScale.shift, 10);
  EXPECT_EQ(g.xScaleFunction(g.xScale, 2048), 768);
  EXPECT_EQ(g.xScaleFunction(g.xScale, -3), -1);
  EXPECT_TRUE(g.squarePixels);
  EXPECT_EQ(g.rotatedStretched, 0);
}

TEST(TtScaling, IntegerPpemRounds) {
  struct Case {
    int32_t scale;
    int32_t expected;
  };
  const Case cases[] = {{0xC6666, 12 << 16}, {0xC8000, 13 << 16}};  // 12.4 and 12.5 pixels
  for (const Case& c : cases) {
    TtGlobalState g;
    FixedTransform identity{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
    setupSize(g, true, identity, 2048, c.scale, 72, 72, nullptr);
    EXPECT_EQ(g.xPixelsPerEm, c.expected);
    EXPECT_EQ(g.xPixelsPerEmUnrounded >> 16, 12);
  }
}

TEST(TtScaling, StretchedSize) {
  TtHarness h;
  FixedTransform m{{{0x20000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
  setupSize(h.global, false, m, 2048, 12 << 16, 72, 72, nullptr);
  EXPECT_EQ(h.global.cvtScale.numerator, h.global.xScale.numerator);
  EXPECT_EQ(h.global.yRatio, 0x8000);
  EXPECT_EQ(h.global.ppem, 24);
  EXPECT_EQ(h.global.rotatedStretched, 2);
  h.init();
  EXPECT_EQ(h.runAll("SVTCA[y] MPPEM SVTCA[x] MPPEM"), kTtOk);
  EXPECT_EQ(h.stackNow(), (std::vector<int32_t>{12, 24}));
}

TEST(TtScaling, RotatedBit) {
  TtGlobalState g;
  FixedTransform quarter{{{0, 0x10000, 0}, {-0x10000, 0, 0}, {0, 0, 0x10000}}};
  setupSize(g, false, quarter, 2048, 12 << 16, 72, 72, nullptr);
  EXPECT_EQ(g.rotatedStretched & 1, 0);
  FixedTransform eighth{{{0xB505, 0xB505, 0}, {-0xB505, 0xB505, 0}, {0, 0, 0x10000}}};
  setupSize(g, false, eighth, 2048, 12 << 16, 72, 72, nullptr);
  EXPECT_EQ(g.rotatedStretched & 1, 1);
}

TEST(TtScaling, DivideStrategyRoundsHalvesAwayFromZero) {
  ScaleRecord r;
  // 1 pixel per em over 384 units: numerator 128, denominator 768 (value / 6).
  const TtScaleFunction f = makeScaleRecord(r, 1 << 16, 384 << 16);
  EXPECT_EQ(r.numerator, 128);
  EXPECT_EQ(r.denominator, 768);
  EXPECT_EQ(f(r, 3), 1);
  EXPECT_EQ(f(r, -3), -1);
  EXPECT_EQ(f(r, -9), -2);
  EXPECT_EQ(f(r, -2), 0);
}

TEST(TtScaling, InPlaceVariantSwitchesAboveNumerator510) {
  // Both records have denominator 2^18; 10000 FUnits held as sixty-fourths.
  ScaleRecord low, high;
  const TtScaleFunction fl = makeScaleRecord(low, 3 << 13, 1 << 30);
  const TtScaleFunction fh = makeScaleRecord(high, 5 << 13, 1 << 30);
  EXPECT_EQ(low.numerator, 384);
  EXPECT_EQ(high.numerator, 640);
  int32_t v = 10000 * 64;
  scaleSixtyFourthsInPlace(low, fl, &v, 1);
  EXPECT_EQ(v, 15);  // shift strategy with shift + 6
  v = 10000 * 64;
  scaleSixtyFourthsInPlace(high, fh, &v, 1);
  EXPECT_EQ(v, 20);  // multiply by factor >> 6 (160 >> 6 = 2)
  EXPECT_EQ(fh(high, 10000), 24);
}

TEST(TtScaling, ScaleCvt) {
  TtHarness h;
  h.init();
  const int16_t fwords[] = {2048, -1024, 100};
  scaleCvt(h.global, fwords, 3);
  EXPECT_EQ(h.cvt[0], 768);
  EXPECT_EQ(h.cvt[1], -384);
  EXPECT_EQ(h.cvt[2], 38);
  EXPECT_EQ(h.cvt[3], 192);  // beyond the table's values: unchanged
}

}  // namespace

namespace {

// With non-square pixels WCVTP always divides by the CVT scale along the projection, whether or not an
// earlier instruction of the run computed that scale, so the stored value does not depend on the instructions
// before.
TEST(TtControlValues, WcvtpDividesWhetherOrNotTheScaleWasComputed) {
  int32_t stored[2] = {0, 0};
  const char* programs[2] = {"PUSH 11585 11585 SPVFS PUSH 1 100 WCVTP",
                             "PUSH 11585 11585 SPVFS PUSH 0 RCVT POP PUSH 1 100 WCVTP"};
  for (int i = 0; i < 2; ++i) {
    TtHarness h;
    FixedTransform stretched{{{0x20000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
    setupSize(h.global, false, stretched, 2048, 12 << 16, 72, 72, nullptr);
    h.init();
    EXPECT_EQ(h.runAll(programs[i]), kTtOk);
    stored[i] = h.cvt[1];
  }
  EXPECT_EQ(stored[0], stored[1]);
  EXPECT_GT(stored[0], 100);  // divided by a scale below 1.0
}

}  // namespace

namespace {

// IP measures original distances on unscaled coordinates for a simple glyph, and on the original (scaled)
// ones for a composite glyph or an element scaled through its own transform.
TEST(TtPoints, UseOriginalPicksTheCoordinatesIpMeasures) {
  struct Case {
    bool composite;
    bool element;
    int32_t expected;
  };
  const Case cases[] = {{false, true, 176}, {true, true, 352}, {false, false, 352}};
  for (const Case& c : cases) {
    TtHarness h;
    h.glyphStore.cx[1] = h.glyphStore.ox[1] = 320;
    h.glyphStore.ux[1] = 426;  // a quarter of point 2's 1706 units, where the scaled outline says a half
    h.init();
    setCompositeFlag(h.global, c.composite);
    setElementFlag(h.global, c.element);
    EXPECT_EQ(h.runAll("SVTCA[x] PUSH 2 704 SCFS PUSH 0 SRP1 PUSH 2 SRP2 PUSH 1 IP"), kTtOk);
    EXPECT_EQ(h.glyphStore.cx[1], c.expected) << c.composite << c.element;
  }
}

}  // namespace
