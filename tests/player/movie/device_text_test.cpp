#include "player/movie/text/device_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_writer.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {
namespace {

struct DrawnRun {
  int32_t x, y;
  std::vector<uint8_t> codes;
  std::vector<int32_t> advances;
  double size;
  int32_t stretch;
  uint32_t color;
};

struct FakeFont : PlatformFont {
  explicit FakeFont(std::vector<DrawnRun>* runs, int* probes) : runs(runs), probes(probes) {}
  uint32_t probe(const char* name, uint8_t, int32_t size, DeviceTextTarget*, int flag, int32_t) override {
    (*probes)++;
    EXPECT_EQ(size, 24);
    EXPECT_EQ(flag, 1);
    return std::string(name) == "Missing" ? 1 : 0;
  }
  void select(const char*, uint8_t, int32_t size, DeviceTextTarget*, int, int32_t) override {
    EXPECT_EQ(size, 1024);
  }
  void draw(DeviceTextTarget*, double size, int32_t stretch, int32_t x, int32_t y, uint32_t color,
            const uint8_t* codes, int32_t bytes, const int32_t* advances, int32_t glyphs, int32_t*) override {
    runs->push_back({x, y, {codes, codes + bytes}, {advances, advances + glyphs}, size, stretch, color});
  }
  std::vector<DrawnRun>* runs;
  int* probes;
};

struct FakeHost : DeviceTextHost, PlatformFontService {
  std::vector<uint8_t> info;  // DefineFontInfo of font 1
  int32_t fontState = kDeviceFontUntested;
  std::vector<DrawnRun> runs;
  int probes = 0, quits = 0;
  bool headless = false;

  bool findFont(uint16_t id, DeviceFont* out) override {
    if (id != 1) return false;
    out->state = &fontState;
    out->info = info.data();
    out->infoLength = static_cast<int32_t>(info.size());
    return true;
  }
  void adjustToRaster(MATRIX*) override {}
  void flushRaster() override {}
  bool usesFloatMatrices() const override { return false; }
  int32_t contentVersion() const override { return 9; }
  void requestQuit() override { quits++; }
  PlatformFontService& fonts() override { return headless ? headlessFontService() : *this; }
  std::unique_ptr<PlatformFont> newFont() override { return std::make_unique<FakeFont>(&runs, &probes); }

  void setFont(const std::string& name, uint8_t flags, int codes) {
    info = {static_cast<uint8_t>(name.size())};
    info.insert(info.end(), name.begin(), name.end());
    info.push_back(flags);
    for (int i = 0; i < codes; i++) info.push_back(static_cast<uint8_t>('A' + i % 26));
  }
};

// A DefineText body after its bounds: identity text matrix, 8 glyph bits, 8 advance bits, one record with
// font 1, red, offsets (100, 200), `height` (1024 unless given), and `glyphs` glyphs of index i % 26 and
// advance 10.
std::vector<uint8_t> textBody(int glyphs, uint16_t height = 1024) {
  BitWriter w;
  w.put(0, 1).put(0, 1).put(0, 5);  // no scale, no rotation, 0 translate bits
  w.byte(8).byte(8);
  w.byte(0x80 | 0x08 | 0x04 | 0x02 | 0x01).byte(1).byte(0);
  w.byte(0xFF).byte(0).byte(0);
  w.byte(100).byte(0).byte(200).byte(0);
  w.byte(height & 0xFF).byte(height >> 8);
  w.byte(static_cast<uint8_t>(glyphs));
  for (int i = 0; i < glyphs; i++) w.put(i % 26, 8).putSigned(10, 8);
  w.byte(0);
  return w.bytes();
}

struct DeviceTextCase : ::testing::Test {
  DeviceTextCase() { text.init(nullptr, 5, kTextChar, 11); }
  bool draw(const std::vector<uint8_t>& body, const MATRIX& m = MATRIX{}) {
    return drawDeviceText(host, &text, body.data(), static_cast<int32_t>(body.size()), m, nullptr);
  }
  CharacterDef text;
  FakeHost host;
};

TEST_F(DeviceTextCase, HeadlessPlatformFallsBackToOutlinesForGood) {
  host.headless = true;
  host.setFont("Sans", 0x10, 26);
  EXPECT_FALSE(draw(textBody(3)));
  EXPECT_EQ(text.kindData.text.deviceTextState, uint32_t{kDeviceFontUnusable});
  EXPECT_EQ(host.fontState, kDeviceFontUnusable);
  EXPECT_EQ(host.quits, 0);
}

TEST_F(DeviceTextCase, FontInfoFlagsAndProbeDecide) {
  struct Case {
    const char* name;
    uint8_t flags;
    bool drawn;
  } cases[] = {{"Sans", 0x10, true}, {"Sans", 0x30, false}, {"Sans", 0x00, false}, {"Missing", 0x10, false}};
  for (const auto& c : cases) {
    FakeHost h;
    h.setFont(c.name, c.flags, 26);
    CharacterDef t;
    t.init(nullptr, 5, kTextChar, 11);
    auto body = textBody(3);
    EXPECT_EQ(drawDeviceText(h, &t, body.data(), static_cast<int32_t>(body.size()), MATRIX{}, nullptr),
              c.drawn)
        << c.name << " " << int(c.flags);
    EXPECT_EQ(h.fontState, c.drawn ? kDeviceFontUsable : kDeviceFontUnusable);
  }
}

// The advances are twips of the text, placed through the given matrix: the record's height sizes the font
// but does not scale the pen, which would crowd the glyphs of any text not 1024 twips high.
TEST_F(DeviceTextCase, AdvancesFollowTheMatrixNotTheHeight) {
  const struct {
    uint16_t height;
    int32_t scale;  // 16.16 of the given matrix
    int32_t advance, secondRunX;
    double size;
  } cases[] = {
      {512, 0x10000, 10, 100 + 1260, 512},
      {240, 0x10000, 10, 100 + 1260, 240},
      {1024, 0x20000, 20, 200 + 2520, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    FakeHost h;
    h.setFont("Sans", 0x10, 26);
    CharacterDef t;
    t.init(nullptr, 5, kTextChar, 11);
    auto body = textBody(130, c.height);
    ASSERT_TRUE(drawDeviceText(h, &t, body.data(), static_cast<int32_t>(body.size()),
                               MATRIX::scale(c.scale, c.scale), nullptr));
    ASSERT_EQ(h.runs.size(), 2u);
    EXPECT_EQ(h.runs[0].advances, std::vector<int32_t>(126, c.advance));
    EXPECT_DOUBLE_EQ(h.runs[0].size, c.size);
    EXPECT_EQ(h.runs[1].x, c.secondRunX) << "the second run starts where the first one's advances ended";
  }
}

TEST_F(DeviceTextCase, RunsOfAtMost126CodeBytes) {
  host.setFont("Sans", 0x10, 26);
  ASSERT_TRUE(draw(textBody(130)));
  ASSERT_EQ(host.runs.size(), 2u);
  const DrawnRun& first = host.runs[0];
  EXPECT_EQ(first.codes.size(), 126u);
  EXPECT_EQ(first.codes[0], 'A');
  EXPECT_EQ(first.codes[27], 'B');
  EXPECT_EQ(first.advances, std::vector<int32_t>(126, 10));
  EXPECT_EQ(first.x, 100);
  EXPECT_EQ(first.y, 200);
  EXPECT_DOUBLE_EQ(first.size, 1024.0);
  EXPECT_EQ(first.stretch, 0x10000);
  EXPECT_EQ(first.color & 0xFFFFFF, 0xFFu);  // red first in memory
  EXPECT_EQ(host.runs[1].codes.size(), 4u);
  EXPECT_EQ(host.runs[1].x, 100 + 1260);  // where the first run's advances ended

  // The verdict is remembered: a second draw asks the platform nothing.
  host.runs.clear();
  ASSERT_TRUE(draw(textBody(1)));
  EXPECT_EQ(host.probes, 1);
  EXPECT_EQ(host.runs.size(), 1u);
}

TEST_F(DeviceTextCase, OnlyUprightDefineTextTakesThePath) {
  host.setFont("Sans", 0x10, 26);
  EXPECT_FALSE(draw(textBody(3), MATRIX::rotation(30 << 16)));
  EXPECT_EQ(host.probes, 0);
  CharacterDef text2;
  text2.init(nullptr, 6, kTextChar, 33);
  auto body = textBody(3);
  EXPECT_FALSE(
      drawDeviceText(host, &text2, body.data(), static_cast<int32_t>(body.size()), MATRIX{}, nullptr));
}

TEST_F(DeviceTextCase, CorruptDataRaisesTheQuitRequest) {
  host.setFont("Sans", 0x10, 3);  // glyph indexes beyond the code table
  EXPECT_FALSE(draw(textBody(5)));
  EXPECT_EQ(host.quits, 1);
  FakeHost cut;
  cut.setFont("Sans", 0x10, 26);
  auto body = textBody(5);
  body.resize(body.size() - 4);
  CharacterDef t;
  t.init(nullptr, 5, kTextChar, 11);
  EXPECT_FALSE(drawDeviceText(cut, &t, body.data(), static_cast<int32_t>(body.size()), MATRIX{}, nullptr));
  EXPECT_EQ(cut.quits, 1);
}

}  // namespace
}  // namespace coreplayer
