// The font name pair of a character format's font: the slot a style chooses, the 127-byte cut, and the
// comparison that character formats use.
#include <gtest/gtest.h>

#include <string>

#include "text/classic/model/char_format.h"

namespace textclassic {
namespace {

TEST(FontNames, AStyleChoosesOneSlotAndTheNameIsCutTo127Bytes) {
  EFont font;
  const std::string longName(200, 'n');
  font.setName(longName.c_str(), 0);
  EXPECT_EQ(font.legacyName, longName.substr(0, 127));
  EXPECT_EQ(font.name, "");
  font.setName("Serif", 7);
  EXPECT_EQ(font.name, "Serif");
  EXPECT_EQ(font.legacyName, "") << "the other style's slot is emptied";
  font.setName(nullptr, -1);
  EXPECT_TRUE(EFont::namesEqual(font, EFont{})) << "a null name leaves both slots empty";
}

TEST(FontNames, FontsCompareByBothSlots) {
  EFont five, six, again;
  five.setName("Sans", 5);
  six.setName("Sans", 6);
  again.setName("Sans", 5);
  EXPECT_FALSE(EFont::namesEqual(five, six));
  EXPECT_TRUE(EFont::namesEqual(five, again));
  EXPECT_TRUE(EFont::namesEqual(EFont{}, EFont{})) << "two empty fonts";
  EFont copy;
  copy.copyNames(six);
  EXPECT_TRUE(EFont::namesEqual(copy, six));
  // Character formats compare their fonts by the pair; bit 0x4000 (metrics cached) takes no part.
  ECharFormat a, b;
  a.font.setName("Sans", 6);
  b.font.setName("sans", 6);
  EXPECT_FALSE(a.equals(b)) << "names compare byte for byte";
  b.font.setName("Sans", 6);
  b.flags |= ECharFormat::kMetricsValid;
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.color, 0xFF000000u);
  EXPECT_EQ(a.size, -1);
}

}  // namespace
}  // namespace textclassic
