#include "player/core/util/vexil_string16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "player/core/util/utf16.h"
#include "string_heap_fixture.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

using VexilString16Test = testing::String16Test;

std::u16string units(const VexilString16& s) {
  return std::u16string(s.chars(), s.length());
}

TEST_F(VexilString16Test, LazyAppendFlattensInOnePass) {
  VexilString16 s = VexilString16::append(*table, utf8("ab"), utf8("cd"));
  s = VexilString16::append(*table, s, utf8("ef"));
  EXPECT_FALSE(s.rep()->isFlat());
  EXPECT_EQ(s.length(), 6u);
  EXPECT_EQ(units(s), u"abcdef");
  EXPECT_TRUE(s.rep()->isFlat());
  VexilString16 empty = VexilString16::initEmpty(*table);
  VexilString16 other = utf8("x");
  EXPECT_EQ(VexilString16::append(*table, empty, other).rep(), other.rep());
  EXPECT_EQ(VexilString16::append(*table, other, empty).rep(), other.rep());
  // The chain survives a collection before it is read.
  VexilString16 chain = VexilString16::append(*table, utf8("12"), utf8("34"));
  chain = VexilString16::append(*table, chain, utf8("56"));
  gc->collect();
  EXPECT_EQ(units(chain), u"123456");
}

TEST_F(VexilString16Test, CodePageAndUtf16Forms) {
  VexilString16 acuteCodePage = utf8("\xE9", 5);
  EXPECT_TRUE(acuteCodePage.isCodePage());
  VexilString16 acute = utf8("\xC3\xA9", 6);
  EXPECT_NE(VexilString16::compare(acuteCodePage, acute), 0);
  EXPECT_EQ(VexilString16::compare(utf8("abc", 5), utf8("abc", 6)), 0);
  EXPECT_NE(VexilString16::compare(utf8("abc"), utf8("abd")), 0);
  EXPECT_EQ(VexilString16::compare(VexilString16::initEmpty(*table), VexilString16()), 0);
  EXPECT_NE(VexilString16::compare(utf8("a"), VexilString16()), 0);
  EXPECT_EQ(VexilString16::compareWithUnits(utf8("abc"), u"abc", false), 0);

  VexilString16 limited = VexilString16::fromUtf16WithLength(*table, u"abcdef", 3, 8);
  EXPECT_EQ(units(limited), u"abc");
  EXPECT_FALSE(limited.isCodePage());
  VexilString16 stopped = VexilString16::fromUtf16WithLength(*table, u"ab\0cd", 5, 5);
  EXPECT_EQ(units(stopped), u"ab");
  EXPECT_TRUE(stopped.isCodePage());
  EXPECT_EQ(utf8("\xE2\x82", 6).rep(), table->emptyString16());

  EXPECT_EQ(VexilString16::charCodeAt(utf8("ab", 5), 2), 0);
  EXPECT_TRUE(std::isnan(VexilString16::charCodeAt(utf8("ab"), 2)));
  EXPECT_TRUE(std::isnan(VexilString16::charCodeAt(utf8("ab"), -1)));
  EXPECT_EQ(VexilString16::charCodeAt(utf8("ab"), 1), 'b');
}

TEST_F(VexilString16Test, SearchingAndRegions) {
  EXPECT_TRUE(VexilString16::startsWithAscii(utf8("ab"), "abc"));
  EXPECT_TRUE(VexilString16::startsWithAscii(utf8("abc"), "ab"));
  EXPECT_FALSE(VexilString16::startsWithAscii(utf8("ax"), "ab"));
  EXPECT_EQ(VexilString16::indexOf(utf8("a:b"), ':', 0), 1);
  // An occurrence at the last unit is found.
  EXPECT_EQ(VexilString16::indexOf(utf8("ab:"), ':', 0), 2);
  EXPECT_EQ(VexilString16::indexOf(utf8("ab"), ':', 0), -1);
  EXPECT_EQ(VexilString16::indexOf(utf8("a:b:"), ':', 2), 1);

  VexilString16 hello = utf8("hello");
  EXPECT_EQ(units(VexilString16::substring(*table, hello, 1, 3)), u"el");
  EXPECT_EQ(units(VexilString16::substring(*table, hello, 2, -1)), u"llo");
  EXPECT_EQ(VexilString16::substring(*table, hello, 3, 3).rep(), table->emptyString16());
  EXPECT_EQ(VexilString16::substring(*table, hello, -2, 3).rep(), table->emptyString16());
  EXPECT_TRUE(VexilString16::regionMatches(*table, hello, 1, 3, utf8("el")));
  EXPECT_FALSE(VexilString16::regionMatches(*table, hello, 1, 3, utf8("ex")));
  EXPECT_FALSE(VexilString16::regionMatches(*table, hello, 1, 9, utf8("ello....")));
  EXPECT_TRUE(VexilString16::regionMatches(*table, hello, 5, 7, VexilString16::initEmpty(*table)));
  EXPECT_TRUE(VexilString16::regionMatches(*table, utf8("hello", 5), 0, -1, utf8("hello")));
}

TEST_F(VexilString16Test, CaseMappingAndKeys) {
  EXPECT_EQ(units(VexilString16::toUpperCase(*table, utf8("abc\xC3\xA9"))), u"ABC\u00C9");
  EXPECT_EQ(units(VexilString16::toLowerCase(*table, utf8("\xC3\x89Z"))), u"\u00E9z");
  VexilString16 lower = utf8("name");
  EXPECT_EQ(VexilString16::lowercaseKey(*table, lower).rep(), lower.rep());
  VexilString16 a = utf8("Name"), b = utf8("NAME");
  VexilString16 keyA = VexilString16::lowercaseKey(*table, a);
  VexilString16 keyB = VexilString16::lowercaseKey(*table, b);
  EXPECT_EQ(keyA.rep(), keyB.rep());
  EXPECT_EQ(units(keyA), u"name");
  EXPECT_EQ(VexilString16::lowercaseKey(*table, keyA).rep(), keyA.rep());
  EXPECT_EQ(table->internedCount(), 1);
  // Interned keys are kept by the table's root.
  gc->collect();
  EXPECT_EQ(units(VexilString16::lowercaseKey(*table, utf8("NaMe"))), u"name");
  EXPECT_EQ(table->internedCount(), 1);
}

TEST_F(VexilString16Test, Utf8CopiesAndBuffers) {
  char* text = utf8("x\xE2\x82\xAC").duplicateUtf8();
  EXPECT_STREQ(text, "x\xE2\x82\xAC");
  qzFree(text);
  EXPECT_EQ(VexilString16::initEmpty(*table).duplicateUtf8(), nullptr);
  text = utf8("\xE9", 5).duplicateUtf8();
  EXPECT_STREQ(text, "\xE9");
  qzFree(text);
  VexilString16 wide = VexilString16::fromUtf16(*table, u"\x8182", 5);
  text = wide.duplicateUtf8();
  EXPECT_STREQ(text, "\x81\x82");
  qzFree(text);
  Utf16Buffer buffer(4);
  buffer.appendString16(VexilString16::append(*table, utf8("ab"), utf8("c")));
  EXPECT_EQ(std::u16string(buffer.items(), 3), u"abc");
}

}  // namespace
}  // namespace coreplayer
