// Drawing a field on a recording device (device mode, fixed advances: a character is 10 pixels, a 12-point
// line 15): which runs, bullets, lines and boxes the draw asks for, where and in which colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

struct DrawnRun {
  std::u16string text;
  uint32_t colour;
  int32_t x, y;
};

class RecordingDevice : public FixedAdvanceDevice {
 public:
  void drawDeviceText(const uint16_t* chars, int32_t count, uint32_t colour, int32_t, int32_t x,
                      int32_t y) override {
    runs.push_back({std::u16string(chars, chars + count), colour, x, y});
  }
  void fillDeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) override {
    rects.push_back({left, right, top, bottom});
  }
  std::vector<DrawnRun> runs;
  std::vector<coreplayer::SRECT> rects;
};

class FieldDrawTest : public TextTest {
 protected:
  RichEdit* drawnField(int32_t version, uint32_t flags, const char* text,
                       coreplayer::SRECT bounds = {0, 4000, 0, 2000}) {
    auto owned = std::make_unique<RecordingDevice>();
    device = owned.get();
    RichEdit* r = RichEdit::create(env_.gc(), &host, nullptr, version, flags, std::move(owned));
    keep(r);
    r->charFormat.setSize(-240);
    r->setBounds(bounds);
    r->updateTextMatrix(kPixels);
    if (text) r->setText(text);
    return r;
  }
  std::vector<std::u16string> texts() const {
    std::vector<std::u16string> out;
    for (const DrawnRun& run : device->runs) out.push_back(run.text);
    return out;
  }
  static inline const MATRIX kPixels = MATRIX::scale(3276, 3276);
  RecordingDevice* device = nullptr;
};

constexpr uint32_t kWrap = RichEdit::kWordWrap | RichEdit::kMultiline;

TEST_F(FieldDrawTest, PasswordTabsAndJustifiedRuns) {
  // One "*" per code unit: the surrogate pair shows two.
  drawnField(10, RichEdit::kPassword, "ab\xF0\x9F\x98\x80")->draw(kPixels, nullptr, nullptr, nullptr);
  EXPECT_EQ(texts(), (std::vector<std::u16string>{u"****"}));

  // Tab runs are not drawn; the text after a tab starts at the next stop.
  drawnField(10, 0, "a\tb")->draw(kPixels, nullptr, nullptr, nullptr);
  ASSERT_EQ(texts(), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_GT(device->runs[1].x, device->runs[0].x + 10);

  // A justified paragraph is cut at its spaces from SWF 8 on, each space ending its run.
  for (int32_t version : {7, 8}) {
    RichEdit* r = drawnField(version, kWrap, nullptr);
    r->paraFormat.align = EParaFormat::kJustify;
    r->setText("ab cd ef");
    r->draw(kPixels, nullptr, nullptr, nullptr);
    EXPECT_EQ(texts(), version == 8 ? (std::vector<std::u16string>{u"ab ", u"cd ", u"ef"})
                                    : (std::vector<std::u16string>{u"ab cd ef"}))
        << version;
  }
}

TEST_F(FieldDrawTest, ABulletedParagraphDrawsOneBullet) {
  const char* text = "one two three four five six seven eight nine ten eleven twelve";
  struct Case {
    int32_t version;
    uint16_t bullet;
    uint32_t colour;
  } cases[] = {{5, 149, 0xFF000000}, {7, 0x2022, 0xFF000000}, {8, 0x2022, 0xFFFF0000}};
  for (const Case& c : cases) {
    RichEdit* r = drawnField(c.version, kWrap, nullptr);
    r->paraFormat.bullet = true;
    r->charFormat.color = 0xFFFF0000;
    r->setText(text);
    ASSERT_GE(r->lineCount(), 3);
    r->draw(kPixels, nullptr, nullptr, nullptr);
    std::vector<DrawnRun> bullets;
    for (const DrawnRun& run : device->runs)
      if (run.text.size() == 1 && run.text[0] == c.bullet) bullets.push_back(run);
    ASSERT_EQ(bullets.size(), 1u) << c.version;
    const DrawnRun& first = device->runs[0].text.size() == 1 ? device->runs[1] : device->runs[0];
    EXPECT_EQ(bullets[0].colour, c.colour) << c.version;
    EXPECT_EQ(bullets[0].x, first.x - r->toLayoutUnits(360, false)) << c.version;
    EXPECT_EQ(bullets[0].y, first.y) << c.version;
    EXPECT_EQ(first.colour, 0xFFFF0000u);
  }
}

TEST_F(FieldDrawTest, ScrolledDrawStartsAtTheScrollLineAndDrawsItEvenWhenItDoesNotFit) {
  // A view one pixel high: only the first line drawn is drawn, and it is drawn.
  RichEdit* r = drawnField(10, kWrap, "0\n1\n2\n3\n4\n5", {0, 4000, 0, 100});
  r->setScrollV(3);
  ASSERT_EQ(r->scrollV, 3);
  r->draw(kPixels, nullptr, nullptr, nullptr);
  EXPECT_EQ(texts(), (std::vector<std::u16string>{u"3"}));

  // A tall view draws from line 3 to the end, one line height apart.
  r = drawnField(10, kWrap, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9", {0, 4000, 0, 2000});
  r->setScrollV(3);
  r->draw(kPixels, nullptr, nullptr, nullptr);
  ASSERT_FALSE(device->runs.empty());
  EXPECT_EQ(device->runs[0].text, u"3");
  EXPECT_EQ(device->runs[1].y - device->runs[0].y, 15);
}

TEST_F(FieldDrawTest, BoxesAndWhatStopsTheText) {
  // An empty view rectangle with a border still draws the border, and no text.
  RichEdit* r = drawnField(10, RichEdit::kBorder, "abc", {0, 60, 0, 60});
  ASSERT_TRUE(r->viewRect.isEmpty());
  r->draw(kPixels, nullptr, nullptr, nullptr);
  EXPECT_TRUE(device->runs.empty());
  EXPECT_EQ(device->rects.size(), 4u);

  // Background and border: the box, then the text; flag 0x20000 draws the box only.
  for (bool hidden : {false, true}) {
    r = drawnField(10, RichEdit::kBorder | RichEdit::kBackground | (hidden ? RichEdit::kTextHidden : 0),
                   "abc");
    r->draw(kPixels, nullptr, nullptr, nullptr);
    EXPECT_EQ(device->rects.size(), 5u);
    EXPECT_EQ(device->rects[0], (coreplayer::SRECT{0, 200, 0, 100}));
    EXPECT_EQ(device->runs.size(), hidden ? 0u : 1u);
  }

  // A device-font field under a matrix that cannot be inverted draws nothing, box included.
  r = drawnField(10, RichEdit::kBorder | RichEdit::kBackground, "abc");
  r->draw(MATRIX::scale(0, 0), nullptr, nullptr, nullptr);
  EXPECT_TRUE(device->runs.empty());
  EXPECT_TRUE(device->rects.empty());
}

}  // namespace
}  // namespace textclassic::testing
