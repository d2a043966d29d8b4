// The CFF parser on small fonts built here: header and INDEX checks, DICT operands and operators, the Private
// DICT's arrays and defaults, subroutine biases and the font dicts of CID-keyed fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/text/engine/cff/cff_builder.h"
#include "tests/text/engine/cff/charstring_fixture.h"
#include "text/engine/fontengine/cff/cff_font.h"
#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace fontengine {
namespace cff_font_test {

using namespace cff_fixture;

TEST(CffFont, OpensAFontWithItsDefaultsAndLocatesCharstrings) {
  CffBuilder b;
  b.charstrings = {{14}, {139, 139, 21, 14}};
  Opened o(b.build());
  ASSERT_NE(o.font, nullptr) << std::hex << o.status;
  EXPECT_EQ(o.font->glyphCount(), 2u);
  CffRange r = o.font->charstring(1);
  ASSERT_EQ(r.length, 4u);
  EXPECT_EQ(o.bytes[r.start + 2], 21);
  EXPECT_EQ(o.font->blueScale, 2597);
  EXPECT_EQ(o.font->blueShift, 7 << 16);
  EXPECT_EQ(o.font->blueFuzz, 1 << 16);
  EXPECT_EQ(o.font->stdVW, -1);
  EXPECT_EQ(o.font->fontMatrix[0], 1073742);
  EXPECT_EQ(o.font->fontMatrix[3], 1073742);
  EXPECT_EQ(o.font->globalBias, 107);
  EXPECT_EQ(o.status, 0u);
  o.font->charstring(2);
  EXPECT_EQ(o.status, 0x20D2D07u);
}

TEST(CffFont, RefusesMalformedFonts) {
  struct Case {
    const char* what;
    CffBuilder builder;
    EngineError code;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, EngineError code, auto change) {
    CffBuilder b;
    change(b);
    cases.push_back({what, b, code});
  };
  add("two fonts in the Name INDEX", 0xD92D07, [](CffBuilder& b) { b.names = {{'A'}, {'B'}}; });
  add("major version 2", 0xD02D07, [](CffBuilder& b) { b.major = 2; });
  add("no CharStrings", 0xE62D07, [](CffBuilder& b) { b.withCharStrings = false; });
  add("an FDArray of no dicts", 0xFF2D07, [](CffBuilder& b) {
    b.fdExtra = {};
    b.fdPrivates = {};
    b.topExtra = {139, 139, 139, 12, 30};  // ROS without font dicts
  });
  add("an FDArray of 257 dicts", 0xFF2D07, [](CffBuilder& b) {
    b.fdExtra.assign(257, Bytes{});
    b.fdPrivates.assign(257, Bytes{});
  });
  add("lenIV 4", 0x3C72D07, [](CffBuilder& b) { b.privateDict = {143, 12, 16}; });
  add("SyntheticBase", 0x3C02D07, [](CffBuilder& b) { b.topExtra = {139, 12, 20}; });
  add("a reserved operator", 0x4382D07, [](CffBuilder& b) { b.topExtra = {22}; });
  add("escape 12 25", 0x3EA2D07, [](CffBuilder& b) { b.topExtra = {12, 25}; });
  add("CharstringType 1", 0x34D2D07, [](CffBuilder& b) { b.topExtra = {140, 12, 6}; });
  add("CIDFontType 1", 0x3A52D07, [](CffBuilder& b) { b.topExtra = {140, 12, 33}; });
  add("a second decimal point", 0x2DF2D07, [](CffBuilder& b) { b.privateDict = {30, 0x1A, 0x5A, 0xFF, 20}; });
  add("an operand past the DICT's end", 0x4422D07, [](CffBuilder& b) { b.privateDict = {139, 28, 1}; });
  add("a real operand for an offset", 0x703302, [](CffBuilder& b) { b.privateDict = {30, 0x1A, 0x5F, 19}; });
  // A DICT that claims more bytes than the data holds, ending in a real without its end nibble: the read
  // past the data stops the number with the source's own code, rather than reading zero nibbles up to the
  // claimed end.
  add("an unterminated real in an oversized DICT", 0x780206, [](CffBuilder& b) {
    b.privateDict = {30, 0x11};
    b.privateSize = 0x7FFFFFFF;
  });
  for (const Case& c : cases) {
    Opened o(c.builder.build());
    EXPECT_EQ(o.font, nullptr) << c.what;
    EXPECT_EQ(o.status, c.code) << c.what << ": " << std::hex << o.status;
  }
}

TEST(CffFont, ReadsIntegerOperandsAndTheBlueArrays) {
  CffBuilder b;
  // 28 encoding −1500, 247..254 forms, then BlueValues of 15 operands (deltas of 1..15) and OtherBlues of 7.
  b.privateDict = {28, 0xFA, 0x24, 21, 247, 0, 251, 0, 12, 17};
  for (int i = 1; i <= 15; ++i) b.privateDict.push_back(uint8_t(139 + i));
  b.privateDict.push_back(6);
  for (int i = 1; i <= 7; ++i) b.privateDict.push_back(uint8_t(139 - i));
  b.privateDict.push_back(7);
  Opened o(b.build());
  ASSERT_NE(o.font, nullptr) << std::hex << o.status;
  EXPECT_EQ(o.font->nominalWidthX, -1500 * 65536);
  // 247 0 is 108 and 251 0 is −108; LanguageGroup takes the top one.
  EXPECT_EQ(o.font->languageGroup, -108);
  ASSERT_EQ(o.font->blueValues.count, 14u);
  int32_t sum = 0;
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(o.font->blueValues.values[i], (sum += int32_t(i + 1)) << 16);
  ASSERT_EQ(o.font->otherBlues.count, 6u);
  EXPECT_EQ(o.font->otherBlues.values[5], -21 << 16);
}

TEST(CffFont, RealOperandsBecomeTypedEntries) {
  struct Case {
    Bytes nibbles;
    int32_t value;
    int32_t type;
  };
  const Case cases[] = {
      {{0xE2, 0xA5, 0xFF}, -163840, kOperandFixed},                  // −2.5
      {{0x0A, 0x00, 0x00, 0x15, 0xFF}, 16106, kOperandFraction},     // 0.000015
      {{0x40, 0x00, 0x0F}, 40000, kOperandInteger},                  // 40000
      {{0xE3, 0x27, 0x68, 0xA5, 0xFF}, -32768, kOperandInteger},     // −32768.5
      {{0x32, 0x76, 0x8A, 0x5F}, 32769, kOperandInteger},            // 32768.5
      {{0x1A, 0x5B, 0x3F}, 1500 << 16, kOperandFixed},               // 1.5E3
      {{0x1C, 0x20, 0xFF}, 0, kOperandFixed},                        // 1E−20
      {{0x0A, 0x03, 0x96, 0x25, 0xFF}, 42547020, kOperandFraction},  // 0.039625
      // Ten digits: nine are kept and the tenth rounds them up.
      {{0x12, 0x34, 0x56, 0x78, 0x96, 0xFF}, 1234567900, kOperandInteger},
  };
  for (const Case& c : cases) {
    EngineError status = 0;
    ByteSource* source =
        openMemoryByteSource(systemEngineAllocator(), &status, c.nibbles.data(), int64_t(c.nibbles.size()));
    FontStream stream{};
    stream.init(source, &status);
    OperandEntry e = cffReadReal(&stream, c.nibbles.size(), &status);
    EXPECT_EQ(status, 0u) << int(c.nibbles[0]);
    EXPECT_EQ(e.value, c.value) << int(c.nibbles[0]);
    EXPECT_EQ(e.type, c.type) << int(c.nibbles[0]);
    releaseByteSource(source);
  }
  const Bytes bad[] = {
      {0x1A, 0x5A, 0x1F},                    // a second point
      {0x1B, 0x2A, 0x1F},                    // a point after the exponent
      {0x1D, 0xFF},                          // nibble D
      {0x1E, 0x2F},                          // a minus sign after a digit
      {0x1B, 0x2C, 0x2F},                    // two exponent markers
      {0x1B, 0x99, 0x99, 0x99, 0x99, 0x9F},  // exponent above 214748363
      {0x12, 0x34},                          // no end nibble before the DICT ends
      {0x1B, 0x20, 0xFF},                    // 1E20 overflows
  };
  for (const Bytes& nibbles : bad) {
    EngineError status = 0;
    ByteSource* source =
        openMemoryByteSource(systemEngineAllocator(), &status, nibbles.data(), int64_t(nibbles.size()));
    FontStream stream{};
    stream.init(source, &status);
    cffReadReal(&stream, nibbles.size(), &status);
    EXPECT_EQ(status, 0x2DF2D07u) << int(nibbles[0]) << " " << int(nibbles[1]);
    releaseByteSource(source);
  }
}

TEST(CffFont, SubroutineBiasFollowsTheCount) {
  EXPECT_EQ(cffSubrBias(1239), 107);
  EXPECT_EQ(cffSubrBias(1240), 1131);
  EXPECT_EQ(cffSubrBias(33899), 1131);
  EXPECT_EQ(cffSubrBias(33900), 32768);

  CffBuilder b;
  b.globalSubrs.assign(1239, Bytes{11});
  b.globalSubrs[0] = {139, 11};
  b.localSubrs.assign(1240, Bytes{11});
  b.localSubrs[0] = {140, 141, 11};
  Opened o(b.build());
  ASSERT_NE(o.font, nullptr) << std::hex << o.status;
  EXPECT_EQ(o.font->globalBias, 107);
  EXPECT_EQ(o.font->localBias, 1131);
  EXPECT_EQ(o.font->globalSubr(-107).length, 2u);
  CffRange local = o.font->localSubr(-1131);
  ASSERT_EQ(local.length, 3u);
  EXPECT_EQ(o.bytes[local.start + 1], 141);
  EXPECT_EQ(o.status, 0u);
  o.font->localSubr(1240 - 1131);
  EXPECT_EQ(o.status, 0x20D2D07u);
}

// Two font dicts: the second has its own FontMatrix and widths.
CffBuilder cidFont(Bytes fdSelect) {
  CffBuilder b;
  b.topExtra = {30, 0x0A, 0x00, 0x2F, 139, 139, 30, 0x0A, 0x00, 0x2F, 139, 139, 12, 7};  // 0.002 em
  b.fdExtra = {{}, {30, 0x0A, 0x00, 0x4F, 139, 139, 30, 0x0A, 0x00, 0x4F, 139, 139, 12, 7}};
  b.fdPrivates = {{149, 20}, {159, 20, 139, 12, 17}};
  b.fdSelect = std::move(fdSelect);
  return b;
}

TEST(CffFont, SelectsTheFontDictOfEachGlyph) {
  Opened o(cidFont({0, 0, 1, 0}).build());  // format 0: glyph 1 is in dict 1
  ASSERT_NE(o.font, nullptr) << std::hex << o.status;
  EXPECT_TRUE(o.font->cidKeyed);
  EXPECT_EQ(o.font->fontDict, -1);
  const int32_t topScale = 2147484;  // 0.002 as a 2.30 fraction
  EXPECT_EQ(o.font->fontMatrix[0], topScale);

  EXPECT_TRUE(o.font->selectFontDict(1));
  EXPECT_EQ(o.font->defaultWidthX, 20 << 16);
  EXPECT_EQ(o.font->fontMatrix[0], 4294967);  // 0.004
  EXPECT_FALSE(o.font->selectFontDict(1));

  // Dict 0 names no FontMatrix: the Top DICT's comes back, and dict 1's values are gone.
  EXPECT_TRUE(o.font->selectFontDict(0));
  EXPECT_EQ(o.font->fontMatrix[0], topScale);
  EXPECT_EQ(o.font->defaultWidthX, 10 << 16);
  EXPECT_EQ(o.font->fontDict, 0);
  EXPECT_EQ(o.status, 0u);
}

TEST(CffFont, FdSelectRangesEndingBeforeTheGlyphGiveDictZero) {
  // Format 3, one range {0, dict 1} closed by a sentinel of 2: glyph 2 of three lies in no range.
  Opened o(cidFont({3, 0, 1, 0, 0, 1, 0, 2}).build());
  ASSERT_NE(o.font, nullptr) << std::hex << o.status;
  EXPECT_TRUE(o.font->selectFontDict(1));
  EXPECT_EQ(o.font->fontDict, 1);
  EXPECT_EQ(o.font->fdSelect(2), 0);
  EXPECT_EQ(o.status, 0x1662D07u);
  EXPECT_FALSE(o.font->selectFontDict(2));
  EXPECT_EQ(o.font->fontDict, -1);
}

// Writes the seed corpus of the CFF fuzz target when TARRO_CFF_SEEDS names a folder (skipped otherwise): each
// seed is the allocator byte 0 followed by one of the fonts above.
TEST(CffFontSeeds, Write) {
  const char* folder = std::getenv("TARRO_CFF_SEEDS");
  if (!folder) GTEST_SKIP() << "TARRO_CFF_SEEDS is not set";
  std::filesystem::path dir(folder);
  std::filesystem::create_directories(dir);
  CffBuilder subrs;
  subrs.globalSubrs.assign(3, Bytes{11});
  subrs.localSubrs.assign(3, Bytes{11});
  subrs.privateDict = {30, 0x0A, 0x03, 0x96, 0x25, 0xFF, 12, 9, 139, 149, 139, 159, 6, 139, 10, 144, 11};
  // Glyph programs for the instance half of the target: stems, masks, every curve form, flex and calls.
  CffBuilder glyphs;
  glyphs.globalSubrs = {program({op(0), op(300), op(200), op(0), op(0), op(-300), {8}, {11}})};
  glyphs.localSubrs = {program({op(50), op(0), op(0), op(50), {5}, {11}})};
  glyphs.privateDict = {30, 0x0A, 0x03, 0x96, 0x25, 0xFF, 12, 9, 124, 154, 248, 108, 149, 6};
  glyphs.charstrings = {
      program({op(0), op(40), op(500), op(40),  {1},      op(80), op(60), {3},    {19},     {0xE0}, op(100),
               op(0), {21},   op(500), op(500), op(-500), {6},    {20},   {0x80}, op(-107), {10},   {14}}),
      program({op(50), op(0),  {22},   op(-107), {29},   op(10), op(20), op(30), op(10),
               op(10), op(10), op(10), {12, 34}, op(5),  op(10), op(10), op(10), op(10),
               {31},   op(3),  op(10), op(10),   op(10), op(10), {26},   {14}}),
      program({op(0), op(-21),  op(700), op(-20), {18},  op(10),  op(10), {21},
               op(1), op(2),    op(3),   op(4),   op(5), op(6),   op(7),  op(8),
               op(9), {12, 36}, op(200), op(0),   op(0), op(200), {25},   {14}}),
  };
  // The built-in fallback font's CFF data.
  EngineError status = 0;
  FontSource* builtin = openBuiltinFontSource(systemEngineAllocator(), &status);
  ASSERT_TRUE(builtin);
  int64_t length = 0;
  const uint8_t* table = builtin->getTableData(&status, builtin, 0, fontTag('C', 'F', 'F', ' '), &length);
  ASSERT_TRUE(table) << std::hex << status;
  const Bytes builtinCff(table, table + length);
  releaseFontSource(builtin);
  const std::pair<const char*, Bytes> seeds[] = {
      {"glyphs.cff", glyphs.build()},
      {"builtin.cff", builtinCff},
      {"plain.cff", CffBuilder{}.build()},
      {"subrs.cff", subrs.build()},
      {"cid_format0.cff", cidFont({0, 0, 1, 0}).build()},
      {"cid_format3.cff", cidFont({3, 0, 2, 0, 0, 1, 0, 1, 1, 0, 3}).build()},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(dir / name, std::ios::binary);
    out.put(0);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
}

}  // namespace cff_font_test
}  // namespace fontengine
