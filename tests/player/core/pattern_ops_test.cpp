#include "player/core/net/pattern_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/util/vexil_string.h"

using namespace coreplayer;

namespace {

int32_t match(const std::string& subject, const char* format, const char* flags, PatternMatch* record,
              const char* argument = "") {
  korvex::CompiledPattern pattern;
  return patternMatch(subject.data(), subject.size(), format, flags, &pattern, record, argument);
}

std::string quote(const std::string& text) {
  VexilString out;
  EXPECT_EQ(quotePattern(text.data(), text.size(), &out), 1);
  return out.c_str();
}

}  // namespace

TEST(PatternOps, MatchAnswersThePairCountOrMinusOneOnErrors) {
  PatternMatch record;
  EXPECT_EQ(match("Key = Value", " ( key ) \\s* = \\s* ( \\w+ ) ", "ix", &record), 3);
  EXPECT_EQ(record.pairs(), 3);
  size_t s = 0, e = 0;
  ASSERT_TRUE(record.group(2, &s, &e));
  EXPECT_EQ(std::string("Key = Value").substr(s, e - s), "Value");

  struct Case {
    const char* subject;
    const char* format;
    const char* flags;
    int32_t result;
  } cases[] = {
      {"abc", "B", "ix", 1},   {"abc", "B", "ir", -1},  // an unknown flag letter
      {"abc", "B", "", 0},                              // case matters without "i"
      {"abc", "(", "", -1},                             // does not compile
      {"abc", "", "", -1},                              // an empty pattern
      {"", "a*", "", 0},                                // a zero length never matches
      {"a\nb", "a.b", "", 0},                           // the dot stops at line ends ...
      {"a\nb", "a.b", "s", 1},                          // ... unless "s"
      {"x\nab", "^ab", "", 0}, {"x\nab", "^ab", "m", 1},
      {"a b", "a b", "x", 0},  // "x" ignores white space in the pattern
      {"ab", "a b", "x", 1},
  };
  for (const Case& c : cases) {
    PatternMatch r;
    EXPECT_EQ(match(c.subject, c.format, c.flags, &r), c.result) << c.format << " /" << c.flags;
  }

  // A subject that makes the engine backtrack without end is an engine error, not "no match".
  PatternMatch r;
  EXPECT_EQ(match(std::string(40, 'a') + "b", "^(a+)+$", "", &r), -1);
  korvex::CompiledPattern pattern;
  EXPECT_EQ(patternMatch(nullptr, 3, "a", "", &pattern, &r), -1);
  EXPECT_EQ(patternMatch("abc", 3, "a", "", &pattern, nullptr), -1);
}

TEST(PatternOps, TheFormatTakesItsArgumentsAndTheMatchSeesEveryByte) {
  PatternMatch record;
  std::string body("x\0--b.1\0y", 9);
  EXPECT_EQ(match(body, "\\x00 -- %s \\x00", "x", &record, quote("b.1").c_str()), 1);
  // Quoted, the '.' matches only itself.
  EXPECT_EQ(match(std::string("--bx1", 5), "-- %s", "x", &record, quote("b.1").c_str()), 0);
}

TEST(PatternOps, CaptureCopiesAGroupOfTheLastMatch) {
  const std::string subject = "name=\"a\"; filename=\"f.txt\"";
  korvex::CompiledPattern pattern;
  PatternMatch record;
  ASSERT_EQ(
      patternMatch(subject.data(), subject.size(), "filename=\"([^\"]*)\"|(nomatch)", "", &pattern, &record),
      2);
  TextPiece out = "old";
  EXPECT_EQ(patternCapture(subject.data(), &record, 1, &out), 5);
  EXPECT_EQ(out, "f.txt");
  EXPECT_EQ(patternCapture(subject.data(), &record, 2, &out), -1);  // not set
  EXPECT_EQ(patternCapture(subject.data(), &record, 7, &out), -1);
  EXPECT_EQ(patternCapture(nullptr, &record, 1, &out), -1);
  PatternMatch empty;
  EXPECT_EQ(patternCapture(subject.data(), &empty, 0, &out), -1);
  // A failed match leaves no match in the record.
  ASSERT_EQ(patternMatch(subject.data(), subject.size(), "zzz", "", &pattern, &record), 0);
  EXPECT_EQ(patternCapture(subject.data(), &record, 0, &out), -1);
}

TEST(PatternOps, SplitAndReplaceAll) {
  struct Case {
    std::string subject;
    const char* format;
    TextPieceList pieces;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {",a,", ",", {"", "a", ""}},
      {"abc", ",", {"abc"}},
      {"", ",", {""}},
      {std::string("a\0b", 3), "\\x00", {"a", "b"}},
  };
  for (const Case& c : cases) {
    TextPieceList list;
    int32_t n = patternSplit(c.subject.data(), c.subject.size(), c.format, "", &list);
    EXPECT_EQ(n, static_cast<int32_t>(c.pieces.size())) << c.subject;
    EXPECT_EQ(list, c.pieces) << c.subject;
  }
  // The pieces are appended to what the list holds.
  TextPieceList list = {"kept"};
  EXPECT_EQ(patternSplit("x;y", 3, ";", "", &list), 3);
  EXPECT_EQ(patternSplit("x;y", 3, "(", "", &list), -1);
  // A pattern that matches empty text still ends.
  list.clear();
  EXPECT_GT(patternSplit("ab", 2, "x*", "", &list), 0);

  TextPiece out;
  EXPECT_EQ(patternReplaceAll("a\r\n b\r\n\tc", 9, "\\r\\n [\\ \\t]+", "x", " ", 1, &out), 2);
  EXPECT_EQ(out, "a b c");
  EXPECT_EQ(patternReplaceAll("plain", 5, "\\d", "", "#", 1, &out), 0);
  EXPECT_EQ(out, "plain");
  EXPECT_EQ(patternReplaceAll("", 0, "\\d", "", "#", 1, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(patternReplaceAll("a1", 2, "\\d", "q", "#", 1, &out), -1);
}

TEST(PatternOps, QuoteMakesAnyTextLiteral) {
  EXPECT_EQ(quote("a.b"), "a\\.b");
  EXPECT_EQ(quote("\n"), "\\x0A");
  EXPECT_EQ(quote("a_9 -.\x01\xff"), "a_9\\ \\-\\.\\x01\\xFF");
  // Every byte, quoted, matches exactly itself, in extended mode too.
  std::string all;
  for (int c = 0; c < 256; c++) all += static_cast<char>(c);
  PatternMatch record;
  EXPECT_EQ(match(all, "^%s$", "x", &record, quote(all).c_str()), 1);
  VexilString out("old");
  EXPECT_EQ(quotePattern("", 0, &out), 1);
  EXPECT_EQ(out.length(), 0);
  EXPECT_EQ(quotePattern(nullptr, 1, &out), -1);
}

namespace coreplayer {
namespace {

// The needle must start and end inside the first `limit` bytes; the text is never read past them.
TEST(PatternOps, ContainsWithinTheLimitOnly) {
  struct Case {
    const char* text;
    int64_t limit;
    const char* needle;
    bool found;
  } cases[] = {
      {"xxonPlayStatus", 14, "onPlayStatus", true},
      {"xxonPlayStatus", 13, "onPlayStatus", false},  // ends one byte past the limit
      {"onPlayStatus", 11, "onPlayStatus", false},    // the limit is shorter than the needle
      {"onPlayStatus", 0, "onPlayStatus", false},
      {"onPlayStatus", -5, "onPlayStatus", false},
      {"abc", 3, "", false},
      {nullptr, 3, "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(containsWithin(c.text, c.limit, c.needle), c.found)
        << (c.text ? c.text : "(null)") << " " << c.limit << " " << c.needle;
  // A limit at the end of a buffer that holds no terminator: nothing beyond it is read (ASan sees it).
  const std::vector<char> bytes = {'N', 'e', 't', 'S'};
  EXPECT_TRUE(containsWithin(bytes.data(), 4, "NetS"));
  EXPECT_FALSE(containsWithin(bytes.data(), 4, "NetSt"));
}

}  // namespace
}  // namespace coreplayer
