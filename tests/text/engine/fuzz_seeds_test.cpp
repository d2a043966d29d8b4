// Writes the seed corpus of the font-face fuzz target when TARRO_FONT_SEEDS names a folder (skipped
// otherwise): the built-in font, a DejaVu font without its outlines and glyph names, and one small font per
// feature the face reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/text/engine/font_builder.h"
#include "tests/text/engine/layout_fixture_tables.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace fonttest {
namespace {

using fonttest::LayoutLookup;
using fonttest::MarkEntry;

void writeSeed(const std::filesystem::path& dir, const std::string& name, const ByteVector& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Tables withTable(Tables t, const std::string& tag, ByteVector table) {
  t[tag] = std::move(table);
  return t;
}

TEST(FuzzSeeds, Write) {
  const char* folder = std::getenv("TARRO_FONT_SEEDS");
  if (!folder) GTEST_SKIP() << "TARRO_FONT_SEEDS is not set";
  std::filesystem::path dir(folder);
  std::filesystem::create_directories(dir);

  writeSeed(dir, "builtin.otf",
            ByteVector(fontengine::builtinFallbackFont,
                       fontengine::builtinFallbackFont + fontengine::builtinFallbackFontLength));
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  ByteVector dejaVu{std::istreambuf_iterator<char>(in), {}};
  if (!dejaVu.empty()) {
    Tables kept;
    for (auto& [tag, table] : tablesOf(dejaVu)) {
      if (tag != "glyf" && tag != "loca" && tag != "post" && tag != "GPOS") kept[tag] = table;
    }
    writeSeed(dir, "dejavu-mono-cut.ttf", sfnt(kept));
  }

  Tables base = minimalFont();
  base["hhea"] = horizontalHeader(800, -200, 0, 2);
  base["hmtx"] = metricsTable({{500, 10}, {600, 20}}, {31, 32, 33});
  auto cmapSeed = [&](const std::string& name, uint32_t platform, uint32_t encoding, ByteVector subtable) {
    writeSeed(dir, name,
              sfnt(withTable(base, "cmap", cmapTable({{platform, encoding, std::move(subtable)}}))));
  };
  cmapSeed("cmap-format2.ttf", 3, 1, cmapFormat2());
  cmapSeed("cmap-format4.ttf", 3, 1,
           cmapFormat4({{0x41, 0x5A, -29}, {0x100, 0x103, 5, {7, 0, 9, 0xFFFF}}, {0xFFFF, 0xFFFF, 1}}));
  cmapSeed("cmap-format12.ttf", 3, 10,
           cmapFormat12({{0x20, 0x7E, 1}, {0xA0, 0x1FF, 200}, {0x1F600, 0x1F64F, 5}}));
  cmapSeed("cmap-symbol.ttf", 3, 0, cmapFormat4({{0xF041, 0xF042, 7}, {0xFFFF, 0xFFFF, 1}}));
  Bytes f6;
  f6.u16(6).u16(16).u16(0).u16(0x400).u16(3).u16(7).u16(8).u16(9);
  cmapSeed("cmap-format6.ttf", 0, 3, f6.data);
  Bytes f10;
  f10.u16(10).u16(0).u32(24).u32(0).u32(0x10000).u32(2).u16(44).u16(45);
  cmapSeed("cmap-format10.ttf", 0, 4, f10.data);
  writeSeed(dir, "cmap-format14.ttf",
            sfnt(withTable(base, "cmap",
                           cmapTable({{0, 5, variationSubtable()},
                                      {3, 1, cmapFormat4({{0x41, 0x5A, -0x40}, {0xFFFF, 0xFFFF, 1}})}}))));

  writeSeed(dir, "kern-format0.ttf", sfnt(withTable(base, "kern", kernFormat0({{1, 2, -50}, {1, 3, 20}}))));
  writeSeed(dir, "kern-format2.ttf", sfnt(withTable(base, "kern", kernFormat2())));
  writeSeed(dir, "base.ttf",
            sfnt(withTable(withTable(base, "BASE", baseTable("latn")), "OS/2", os2Table({}))));
  Bytes vorg;
  vorg.u16(1).u16(0).s16(-10).u16(2).u16(3).s16(30).u16(9).s16(90);
  Tables vertical = withTable(base, "VORG", vorg.data);
  vertical["vhea"] = horizontalHeader(500, -500, 0, 1);
  vertical["vmtx"] = metricsTable({{1000, 50}});
  writeSeed(dir, "vorg-vmtx.ttf", sfnt(vertical));
  Bytes hdmx;
  hdmx.u16(0).s16(2).u32(8);
  hdmx.u8(12).u8(9).u8(6).u8(8).u8(0).zeros(3);
  hdmx.u8(16).u8(9).u8(7).u8(9).u8(0).zeros(3);
  writeSeed(dir, "hdmx.ttf", sfnt(withTable(base, "hdmx", hdmx.data)));
  Os2Values v1;
  v1.version = 1;
  writeSeed(dir, "os2-v1.ttf", sfnt(withTable(base, "OS/2", os2Table(v1))));
  writeSeed(dir, "os2-v4.ttf", sfnt(withTable(base, "OS/2", os2Table({}))));
  writeSeed(dir, "names.ttf",
            sfnt(withTable(base, "name",
                           nameTable({{3, 1, 1031, 1, utf16(u"Schrift")},
                                      {1, 0, 0, 1, {'M', 0xBD, 'c'}},
                                      {3, 1, 1033, 1, utf16(u"Font")}}))));
  writeSeed(dir, "two-faces.ttc", collection({base, withTable(base, "OS/2", os2Table({}))}));
}

ByteVector layoutTablesOf(const char* path, std::initializer_list<const char*> keep) {
  std::ifstream in(path, std::ios::binary);
  ByteVector font{std::istreambuf_iterator<char>(in), {}};
  if (font.empty()) return {};
  Tables all = tablesOf(font), kept;
  for (const char* tag : keep) {
    if (all.count(tag)) kept[tag] = all[tag];
  }
  return sfnt(kept);
}

// The seeds of the OpenType layout fuzz target: the real fonts without outlines, and one font per kind of
// GSUB, GPOS and GDEF data the layout code reads.
TEST(FuzzSeeds, WriteLayout) {
  const char* folder = std::getenv("TARRO_LAYOUT_SEEDS");
  if (!folder) GTEST_SKIP() << "TARRO_LAYOUT_SEEDS is not set";
  std::filesystem::path dir(folder);
  std::filesystem::create_directories(dir);
  const ByteVector dejaVu = layoutTablesOf("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           {"head", "hhea", "hmtx", "maxp", "cmap", "GDEF", "GSUB", "GPOS"});
  if (!dejaVu.empty()) writeSeed(dir, "dejavu-sans-layout.ttf", dejaVu);
  const ByteVector droid = layoutTablesOf("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                                          {"head", "cmap", "name", "GDEF", "GSUB", "GPOS"});
  if (!droid.empty()) writeSeed(dir, "droid-fallback-layout.ttf", droid);

  auto layoutSeed = [&](const std::string& name, Tables layout) {
    Tables font = minimalFont();
    for (auto& [tag, table] : layout) font[tag] = std::move(table);
    writeSeed(dir, name, sfnt(font));
  };
  GdefParts parts;
  parts.glyphClasses = classDef2({{3, 3, 1}, {40, 41, 3}, {60, 62, 2}});
  parts.markAttachClasses = classDef1(40, {1, 2});
  parts.markGlyphSets = markGlyphSets({coverage1({40}), coverage1({41})});
  OffsetTable caret;
  caret.u16(1).s16(300);
  OffsetTable ligGlyph;
  ligGlyph.u16(1).offset(caret);
  OffsetTable carets;
  carets.offset(coverage1({60})).u16(1).offset(ligGlyph);
  parts.ligatureCarets = carets;
  const ByteVector gdef = gdefTable(parts);
  auto single = [](uint32_t from, uint32_t to) {
    return LayoutLookup{1, 0, {singleSubstitution2({from}, {to})}};
  };
  layoutSeed("gsub-substitutions.ttf",
             {{"GDEF", gdef},
              {"GSUB", simpleLayout({{"liga", {0, 1, 2, 3}}, {"ccmp", {4}}},
                                    {{4, 0x8, {ligatureSubstitution(5, {{61, {5, 7}}, {60, {5}}})}},
                                     {2, 0, {multipleSubstitution(7, {7, 8, 9})}},
                                     {1, 0, {singleSubstitution1({10, 11}, 0xFFFF)}},
                                     {7, 0x10, {extension(1, singleSubstitution2({20}, {21}))}, 1},
                                     single(30, 31)})}});
  layoutSeed("gsub-context.ttf",
             {{"GSUB", simpleLayout({{"calt", {0, 1}}}, {{6,
                                                          0,
                                                          {chain1({1}, {10, 20}, {30}, {{0, 2}, {1, 2}}),
                                                           chain3({{1}, {2}}, {{10}}, {{20}}, {{0, 2}})}},
                                                         {5, 0, {context3({{10}, {20}}, {{0, 0}, {1, 2}})}},
                                                         single(10, 11)})}});
  const std::vector<MarkEntry> marks{{0, anchor(50, 20)}, {0, anchor(50, 20)}};
  layoutSeed(
      "gpos-positioning.ttf",
      {{"GDEF", gdef},
       {"GPOS",
        simpleLayout({{"kern", {0, 1}}, {"mark", {2, 3}}, {"mkmk", {4}}, {"curs", {5}}},
                     {{2, 0, {pairPositioning1({1, 2}, {{{2, {-50}, {10}}}, {{1, {-30}, {0}}}}, 0x4, 0x1)}},
                      {2, 0, {pairPositioning2({1}, classDef1(1, {0}), classDef1(2, {1}), {{-20, -70}})}},
                      {4, 0, {markAttachment({40, 41}, {3}, 1, marks, {{anchor(300, 500)}})}},
                      {5,
                       0,
                       {markToLigature({40}, {60}, 1, {{0, anchor(0, 0)}},
                                       {{{anchor(100, 400)}, {anchor(700, 400, 4)}}})}},
                      {6, 0, {markAttachment({41}, {40}, 1, {{0, anchor(0, 0)}}, {{anchor(10, 90, 3)}})}},
                      {3,
                       1,
                       {cursiveAttachment(
                           {1, 2}, {{anchor(10, 5), anchor(400, 50)}, {anchor(0, 0), std::nullopt}})}}})}});
}

}  // namespace
}  // namespace fonttest
