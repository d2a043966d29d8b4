// The PCRE2 wrapper on its own: the fixed compile options, the output vector, the name table, and the
// step and depth budgets that turn runaway matches into failures.
#include "vm/lib/regexp_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex {
namespace {

constexpr int32_t kMatchLimitReached = -47;  // the library's codes for the two budgets
constexpr int32_t kDepthLimitReached = -52;
constexpr int32_t kHeapLimitReached = -53;  // the library's own backtracking-memory budget
constexpr int32_t kNoMatch = -1;

bool compile(CompiledPattern& p, const std::string& source, uint32_t options = kRegexUtf) {
  return p.compile(nullptr, reinterpret_cast<const uint8_t*>(source.data()), source.size(), options);
}

int32_t match(const CompiledPattern& p, const std::string& subject, RegexMatch& m, size_t start = 0) {
  return p.match(reinterpret_cast<const uint8_t*>(subject.data()), subject.size(), start, kRegexNoUtfCheck,
                 m);
}

TEST(RegexPatternTest, GroupsAndOffsets) {
  CompiledPattern p;
  ASSERT_TRUE(compile(p, "(x)?(b+)"));
  RegexMatch m;
  EXPECT_EQ(match(p, "abbc", m), 3);
  size_t s, e;
  ASSERT_TRUE(m.group(0, &s, &e));
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(e, 3u);
  EXPECT_FALSE(m.group(1, &s, &e));  // did not take part
  EXPECT_TRUE(m.group(2, &s, &e));
  EXPECT_FALSE(m.group(3, &s, &e));
  EXPECT_EQ(match(p, "abbc", m, 3), kNoMatch);
  EXPECT_LT(match(p, "abbc", m, 9), 0);  // a start beyond the subject
}

TEST(RegexPatternTest, WrapperOptionsAndRefusals) {
  CompiledPattern p;
  EXPECT_TRUE(compile(p, "[]"));       // an empty class is allowed (and never matches)
  EXPECT_TRUE(compile(p, "\\u00e9"));  // the alternative \u form
  RegexMatch m;
  EXPECT_EQ(match(p, "\xc3\xa9", m), 1);
  EXPECT_TRUE(compile(p, "\\w", kRegexUtf));  // Unicode properties for \w
  RegexMatch w;
  EXPECT_EQ(match(p, "\xc3\xa9", w), 1);
  EXPECT_FALSE(compile(p, "a)"));
  EXPECT_FALSE(p.compiled());
  RegexMatch none;
  EXPECT_EQ(match(p, "a)", none), kNoMatch);
}

TEST(RegexPatternTest, NameTable) {
  CompiledPattern p;
  ASSERT_TRUE(compile(p, "(?P<first>a)(b)(?P<third>c)"));
  ASSERT_EQ(p.nameCount(), 2u);
  const uint8_t* t = p.nameTable();
  std::string names;
  for (uint32_t i = 0; i < 2; i++) {
    const uint8_t* entry = t + i * p.nameEntrySize();
    names += std::to_string(entry[0] << 8 | entry[1]) + ":" + reinterpret_cast<const char*>(entry + 2) + " ";
  }
  EXPECT_EQ(names, "1:first 3:third ");
}

TEST(RegexPatternTest, BudgetsEndRunawayMatches) {
  CompiledPattern steps;
  ASSERT_TRUE(compile(steps, "(a|aa)+(b|bb)+$"));
  RegexMatch m;
  EXPECT_EQ(match(steps, std::string(40, 'a') + std::string(30, 'b') + "c", m), kMatchLimitReached);
  EXPECT_EQ(match(steps, "aab", m), 1 + 2);

  CompiledPattern deep;
  ASSERT_TRUE(compile(deep, "(?:(a)|b)*c"));
  RegexMatch d;
  int32_t rc = match(deep, std::string(kRegexDepthLimit + 10, 'a') + "c", d);
  EXPECT_TRUE(rc == kDepthLimitReached || rc == kHeapLimitReached) << rc;
  EXPECT_EQ(match(deep, "abac", d), 2);
}

}  // namespace
}  // namespace korvex
