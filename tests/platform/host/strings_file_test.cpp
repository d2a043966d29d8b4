// Strings files: the entry grammar with its comments and escapes, the three text encodings, and the
// malformed files that must be refused whole.
#include "platform/host/plist/strings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

std::vector<uint8_t> utf16(const std::u16string& text, bool bigEndian) {
  std::vector<uint8_t> bytes =
      bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
  for (char16_t u : text) {
    const uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u);
    bytes.push_back(bigEndian ? hi : lo);
    bytes.push_back(bigEndian ? lo : hi);
  }
  return bytes;
}

PlistValue parse(const std::string& text, PlistStatus expected = PlistStatus::kOk) {
  PlistValue out;
  EXPECT_EQ(propertyListFromStringsFileFormat(text.data(), text.size(), &out), expected) << text;
  return out;
}

TEST(StringsFile, EntriesCommentsAndEscapes) {
  const PlistValue table = parse(
      "/* a block\n comment */ \"greeting\" = \"Hello, \\\"world\\\"\";\n"
      "// a line comment\n"
      "\"lines\" = \"one\\ntwo\\tthree\\\\\";\n"
      "\"euro\" = \"\\U20AC \\u00e9\";\n"
      "\"face\" = \"\\UD83D\\UDE00\";\n"
      "\"lone\" = \"\\UD800x\";\n"
      "\"alone\";\n"
      "bare_word = also.bare;\n"
      "\"greeting\" = \"again\";");
  ASSERT_TRUE(table.isDict());
  EXPECT_EQ(*table.find("greeting")->asString(), "again");  // the last value wins, in the first place
  EXPECT_EQ(table.asDict()->front().first, "greeting");
  EXPECT_EQ(*table.find("lines")->asString(), "one\ntwo\tthree\\");
  EXPECT_EQ(*table.find("euro")->asString(), "\xE2\x82\xAC \xC3\xA9");
  EXPECT_EQ(*table.find("face")->asString(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(*table.find("lone")->asString(), "\xEF\xBF\xBDx");
  EXPECT_EQ(*table.find("alone")->asString(), "alone");
  EXPECT_EQ(*table.find("bare_word")->asString(), "also.bare");
  EXPECT_EQ(table.asDict()->size(), 7u);
}

TEST(StringsFile, Utf16EitherOrderAndUtf8GiveTheSameTable) {
  const std::u16string text = u"\"k\" = \"v\u00e9\u20ac\";\n\"IDS\" = \"Abbrechen\";";
  PlistValue le, be, utf8, bom;
  const std::vector<uint8_t> l = utf16(text, false), b = utf16(text, true);
  ASSERT_EQ(propertyListFromStringsFileFormat(l.data(), l.size(), &le), PlistStatus::kOk);
  ASSERT_EQ(propertyListFromStringsFileFormat(b.data(), b.size(), &be), PlistStatus::kOk);
  const std::string u8 = "\"k\" = \"v\xC3\xA9\xE2\x82\xAC\";\n\"IDS\" = \"Abbrechen\";";
  ASSERT_EQ(propertyListFromStringsFileFormat(u8.data(), u8.size(), &utf8), PlistStatus::kOk);
  const std::string withBom = "\xEF\xBB\xBF" + u8;
  ASSERT_EQ(propertyListFromStringsFileFormat(withBom.data(), withBom.size(), &bom), PlistStatus::kOk);
  EXPECT_EQ(*le.find("k")->asString(), "v\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(le, be);
  EXPECT_EQ(le, utf8);
  EXPECT_EQ(le, bom);
}

TEST(StringsFile, EmptyAndCommentOnlyFilesAreEmptyTables) {
  for (const char* text : {"", "  \n", "/* nothing */", "// nothing"}) {
    const PlistValue table = parse(text);
    ASSERT_TRUE(table.isDict()) << text;
    EXPECT_TRUE(table.asDict()->empty());
  }
}

TEST(StringsFile, MalformedFilesAreRefusedWhole) {
  for (const char* text : {"\"k\" = \"v\"", "\"k\" = \"v", "\"k\" \"v\";", "\"k\" = ;", "= \"v\";",
                           "\"k\" = \"v\"; /* open", "\"k\" = \"v\\", "{\"k\" = \"v\";}"}) {
    const PlistValue table = parse(text, PlistStatus::kMalformed);
    EXPECT_TRUE(table.isNone()) << text;
  }
  std::string big(kMaxStringsFileBytes + 1, ' ');
  parse(big, PlistStatus::kTooLarge);
}

}  // namespace
}  // namespace host
