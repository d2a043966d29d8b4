// A renderer run's codes as 16-bit text (a zero unit after them; a negative count ends the process with the
// implementation-limit message) and the ASCII test (true for a null run, false at a code of 128).
#include "text/classic/device/glyph_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

TEST(GlyphCodes, TheCodesBecomeZeroTerminatedText) {
  const uint16_t records[] = {'H', 10, 1, 0x263A, 12, 2, 'i', 8, 3};
  struct Case {
    int32_t count;
    std::vector<uint16_t> text;
  };
  for (const Case& c : {Case{0, {0}}, Case{2, {'H', 0x263A, 0}}, Case{3, {'H', 0x263A, 'i', 0}}}) {
    uint16_t* text = glyphCodesToString16(records, c.count);
    EXPECT_EQ(std::vector<uint16_t>(text, text + c.count + 1), c.text) << c.count;
    QZgc::systemFree(text);
  }
}

TEST(GlyphCodesDeathTest, ANegativeCountEndsTheProcessAtTheImplementationLimit) {
  const uint16_t records[] = {'a', 0, 0};
  EXPECT_DEATH(glyphCodesToString16(records, -1), "Implementation limit exceeded");
}

TEST(GlyphCodes, OnlyCodesBelow128AreAscii) {
  const uint16_t ascii[] = {'a', 0, 0, 127, 0, 0};
  const uint16_t last128[] = {'a', 0, 0, 128, 0, 0};
  EXPECT_TRUE(glyphCodesAreAscii(nullptr, 5));
  EXPECT_TRUE(glyphCodesAreAscii(ascii, 2));
  EXPECT_FALSE(glyphCodesAreAscii(last128, 2));
  EXPECT_TRUE(glyphCodesAreAscii(last128, 1)) << "only the first count records";
}

}  // namespace
}  // namespace coreplayer
