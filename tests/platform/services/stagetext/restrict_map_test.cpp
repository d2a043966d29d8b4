// The restrict pattern's walk and the change filter that stage text and classic fields ask before storing
// an edit.
#include "platform/services/stagetext/restrict_map.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/services/stagetext/text_change_filter.h"

namespace stagetext {
namespace {

using namespace std::literals;

RestrictMap mapOf(std::u16string_view pattern, bool enabled = true) {
  return RestrictMap(pattern.data(), static_cast<uint32_t>(pattern.size()), enabled);
}

struct PatternCase {
  std::u16string_view pattern;
  std::u16string allowed;
  std::u16string refused;
};

TEST(RestrictPattern, AllowsExactlyTheUnitsItNames) {
  const PatternCase cases[] = {
      {u"a-z"sv, u"aqz", u"Q@{0"},
      {u"^0-9"sv, u"aZ -\u4e00", u"0459"},
      // A range after a completed range starts at code 0.
      {u"a-c-e"sv, std::u16string(u"\x01") + u"ABde", u"fz"},
      {u"\\-\\^\\\\"sv, u"-^\\", u"a"},
      // Later carets switch between removing and adding.
      {u"^a-z^m"sv, u"mA", u"az"},
      {u"a-"sv, u"a", u"b-"},
      {u"z-a"sv, u"z", u"am"},
      // The walk stops at the first zero unit.
      {u"a\0b"sv, u"a", u"b"},
  };
  for (const auto& c : cases) {
    RestrictMap map = mapOf(c.pattern);
    for (char16_t u : c.allowed) EXPECT_TRUE(map.isCharAvailable(u, false)) << "unit " << int(u);
    for (char16_t u : c.refused) EXPECT_FALSE(map.isCharAvailable(u, false)) << "unit " << int(u);
  }
}

TEST(RestrictPattern, IgnoreCaseRetriesOnlyAsciiLetters) {
  RestrictMap map = mapOf(u"a-z\u00e9");
  EXPECT_FALSE(map.isCharAvailable(u'Q', false));
  EXPECT_TRUE(map.isCharAvailable(u'Q', true));
  EXPECT_FALSE(map.isCharAvailable(u'\u00c9', true));
}

TEST(RestrictPattern, EmptyOrFailedMapRefusesUntilDisabled) {
  RestrictMap empty = mapOf(u"");
  EXPECT_FALSE(empty.hasMap());
  EXPECT_FALSE(empty.isCharAvailable(u'a', true));
  {
    RestrictMap::FailAllocationsForTesting failing;
    RestrictMap failed = mapOf(u"^");
    EXPECT_FALSE(failed.isCharAvailable(u'a', false));
    failed.setEnabled(false);
    EXPECT_TRUE(failed.isCharAvailable(u'a', false));
  }
  EXPECT_TRUE(mapOf(u"^").isCharAvailable(u'a', false));
}

struct ChangeCase {
  const char* rule;
  uint32_t currentLength, rangeLength;
  std::u16string replacement;
  int32_t maxChars;
  bool strict;
  bool allowed;
};

TEST(TextChangeFilter, MaximumLength) {
  const ChangeCase cases[] = {
      {"pasting two into 4 of 5 is refused whole", 4, 0, u"xy", 5, false, false},
      {"typing one into 4 of 5", 4, 0, u"x", 5, false, true},
      {"deleting one of 7 over 5, lenient", 7, 1, u"", 5, false, true},
      {"deleting one of 7 over 5, strict", 7, 1, u"", 5, true, false},
      {"deleting two of 7 over 5, strict", 7, 2, u"", 5, true, true},
      {"replacing one by one over the limit, lenient", 7, 1, u"x", 5, false, true},
      {"no limit", 100, 0, u"abc", 0, true, true},
      {"a negative limit never refuses", 100, 0, u"abc", -1, true, true},
      {"a range past the end", 2, 5, u"", 5, true, false},
  };
  for (const auto& c : cases) {
    TextChange change{c.currentLength, c.rangeLength, c.replacement};
    EXPECT_EQ(textChangeAllowed(change, c.maxChars, c.strict, nullptr), c.allowed) << c.rule;
  }
}

TEST(TextChangeFilter, RestrictRefusesAWholePasteForOneUnit) {
  RestrictMap letters = mapOf(u"a-z");
  EXPECT_FALSE(textChangeAllowed({0, 0, u"ab1"}, 0, false, &letters));
  EXPECT_TRUE(textChangeAllowed({0, 0, u"ab"}, 0, false, &letters));
  // Deleting always passes the pattern, even an empty one.
  RestrictMap nothing = mapOf(u"");
  EXPECT_TRUE(textChangeAllowed({3, 1, u""}, 0, false, &nothing));
  EXPECT_FALSE(textChangeAllowed({3, 0, u"a"}, 0, false, &nothing));
  EXPECT_TRUE(textChangeAllowed({3, 0, u"Q"}, 0, false, nullptr));
}

}  // namespace
}  // namespace stagetext
