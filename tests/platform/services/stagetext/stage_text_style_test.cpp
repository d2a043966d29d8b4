// The value rules of a stage text's platform object: the host codes of its script codes, the point size
// of its font size, and the font name it asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/gfx/cg_font.h"
#include "platform/services/stagetext/font_style_table.h"
#include "platform/services/stagetext/stage_text_codes.h"
#include "platform/services/stagetext/stage_text_font.h"

namespace stagetext {
namespace {

TEST(StageTextCodes, ScriptCodesBecomeHostValues) {
  const int keyboards[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6},
                              {5, 7}, {6, 5}, {7, 8}, {8, 0}, {-1, 0}};
  for (auto [code, type] : keyboards) EXPECT_EQ(keyboardTypeFor(code), type) << "keyboard " << code;
  const int returns[][2] = {{0, 0}, {1, 9}, {2, 1}, {3, 4}, {4, 6}, {5, 0}};
  for (auto [code, type] : returns) EXPECT_EQ(returnKeyTypeFor(code), type) << "return " << code;
  // Justify (3) and start (4) show left, end (5) right.
  const int alignments[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 2}, {9, 0}};
  for (auto [code, value] : alignments) EXPECT_EQ(textAlignmentFor(code), value) << "align " << code;
  const int capitals[][2] = {{0, 0}, {1, 1}, {3, 3}, {4, 0}};
  for (auto [code, value] : capitals) EXPECT_EQ(autocapitalizationFor(code), value) << "capitalise " << code;
  EXPECT_EQ(colorFromArgb(0x80FF0033), (host::ui::Color{1.0, 0.0, 0x33 / 255.0, 0x80 / 255.0}));
}

TEST(StageTextCodes, PointSizeCutsToScreenPointsBeforeTheStageScale) {
  EXPECT_EQ(pointSizeFor(10, 2, 1.5), 8);
  EXPECT_EQ(pointSizeFor(1, 2, 1), 0);
  EXPECT_EQ(pointSizeFor(12, 1, 1), 12);
  EXPECT_EQ(pointSizeFor(12, 2, std::nan("")), 0);
}

std::vector<std::string> fixtureMembers(const std::string& family) {
  if (family != "Fixture Sans") return {};
  return {"FixtureSans-Italic", "FixtureSans-BoldItalic", "FixtureSans-MediumOblique", "FixtureSans-Black",
          "FixtureSans-Bold"};
}

TEST(StageTextFont, NameFollowsAliasesStylesAndFamilyMembers) {
  struct Case {
    const char* family;
    bool bold, italic;
    const char* name;
  } cases[] = {
      {"_serif", false, false, "TimesNewRomanPSMT"},
      {"_serif", true, false, "TimesNewRomanPS-BoldMT"},
      {"_sans", false, true, "Helvetica-Oblique"},
      {"", false, false, "HelveticaNeue"},
      // A family the style table does not know: the first member with the weight and without a slant.
      {"Fixture Sans", true, false, "FixtureSans-Black"},
      {"Fixture Sans", true, true, "FixtureSans-BoldItalic"},
      {"Fixture Sans", false, true, "FixtureSans-Italic"},
      {"Fixture Sans", false, false, "Fixture Sans"},
      {"Unknown Face", true, false, "Unknown Face"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseStageTextFontName(c.family, c.bold, c.italic, fixtureMembers,
                                      ".HelveticaNeueInterface-Regular"),
              c.name)
        << c.family << " bold " << c.bold << " italic " << c.italic;
  }
  EXPECT_EQ(fontStyleTable("helvetica", true, false), nullptr) << "the table compares exactly";
}

// The family members of the host's fonts: DejaVu Sans is no family of the style table; its regular and
// bold faces are pinned, and the bundle adds its two oblique faces (as an application's UIAppFonts would).
TEST(StageTextFont, AFamilyOutsideTheStyleTableTakesItsInstalledStyledFace) {
  const char* dir = "/usr/share/fonts/truetype/dejavu/";
  for (const char* face : {"DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"})
    ASSERT_TRUE(host::cg::addApplicationFont(std::string(dir) + face)) << face;
  ASSERT_EQ(fontStyleTable("DejaVu Sans", true, false), nullptr);
  std::vector<std::string> members = host::cg::familyMemberNames("DejaVu Sans");
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-BoldOblique",
                                               "DejaVuSans-Oblique"}));
  EXPECT_TRUE(host::cg::familyMemberNames("No Such Family").empty());
  struct Case {
    bool bold, italic;
    const char* name;
  } cases[] = {
      {true, false, "DejaVuSans-Bold"},
      {true, true, "DejaVuSans-BoldOblique"},
      {false, true, "DejaVuSans-Oblique"},
      {false, false, "DejaVu Sans"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseStageTextFontName("DejaVu Sans", c.bold, c.italic, host::cg::familyMemberNames, ""),
              c.name)
        << "bold " << c.bold << " italic " << c.italic;
}

}  // namespace
}  // namespace stagetext
