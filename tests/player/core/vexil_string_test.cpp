#include "player/core/util/vexil_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

std::string str(const VexilString& s) {
  return std::string(s.data(), static_cast<size_t>(s.length()));
}

TEST(VexilStringStates, UnsetEmptyAndOwned) {
  VexilString unset;
  EXPECT_TRUE(unset.isUnset());
  EXPECT_EQ(unset.capacity(), 0);

  VexilString empty("");
  EXPECT_TRUE(empty.isSharedEmpty());
  EXPECT_EQ(empty.capacity(), 1);
  VexilString fromNull(nullptr);
  EXPECT_TRUE(fromNull.isSharedEmpty());
  empty.clear();
  EXPECT_TRUE(empty.isUnset());

  VexilString owned;
  owned.assign("abc\0def", 7);
  EXPECT_EQ(str(owned), "abc");
  EXPECT_EQ(owned.capacity(), 4);
  // A text that fits reuses the buffer.
  const char* buffer = owned.data();
  owned.assign("xy", -1);
  EXPECT_EQ(owned.data(), buffer);
  EXPECT_EQ(str(owned), "xy");

  VexilString copy(owned);
  EXPECT_NE(copy.data(), owned.data());
  EXPECT_TRUE(VexilString::equals(copy, owned));
  // Assigned to itself (through a second name, which the compiler does not take for a slip).
  const VexilString& same = copy;
  copy = same;
  EXPECT_EQ(str(copy), "xy");
  copy = unset;
  EXPECT_TRUE(copy.isUnset());
}

TEST(VexilStringGrowth, FlatBelow1024AndHalfAbove) {
  VexilString s("");
  s.appendChar('a');
  EXPECT_EQ(s.capacity(), 257);
  VexilString big = VexilString::constructWithCapacity(2048);
  EXPECT_EQ(big.capacity(), 2048);
  EXPECT_EQ(big.length(), 0);
  for (int i = 0; i < 2047; i++) big.appendChar('x');
  EXPECT_EQ(big.capacity(), 2048);
  // Rule B keeps room for the terminator and one more byte: 2047 bytes at once do not fit 2048.
  VexilString bulk = VexilString::constructWithCapacity(2048);
  bulk.appendBytes(std::string(2047, 'x').c_str(), 2047);
  EXPECT_EQ(bulk.capacity(), 3072);
  big.appendChar('y');
  EXPECT_EQ(big.capacity(), 3072);
  EXPECT_EQ(big.length(), 2048);
  EXPECT_EQ(big.data()[2048], 0);

  VexilString t("ab");
  t.appendBytes("cdef", 2);
  t.appendBytes("g\0h", 3);
  t.appendBytes(nullptr, 4);
  t.appendCString(nullptr);
  EXPECT_EQ(str(t), "abcdg");
  // Appending a part of itself survives the reallocation.
  VexilString self("0123456789");
  self.appendCString(self.data());
  EXPECT_EQ(str(self), "01234567890123456789");
}

TEST(VexilStringNumbers, IntegersPaddingAndNumbers) {
  const struct {
    int64_t value;
    int radix;
    const char* expected;
  } cases[] = {
      {-255, 16, "ffffffffffffff01"},         {-255, 10, "-255"}, {255, 37, ""}, {0, 2, "0"}, {35, 36, "z"},
      {INT64_MIN, 10, "-9223372036854775808"}};
  for (const auto& c : cases) {
    VexilString s;
    s.appendInteger(c.value, c.radix);
    EXPECT_EQ(std::string(s.c_str()), c.expected) << c.value << " radix " << c.radix;
  }
  VexilString p;
  p.appendZeroPadded(-5, 3);
  p.appendChar(' ');
  p.appendZeroPadded(12345, 2);
  p.appendChar(' ');
  p.appendNumber(1.0 / 3);
  p.appendChar(' ');
  p.appendHexByte(0xA5);
  EXPECT_EQ(str(p), "0-5 12345 0.333333333333333 A5");
}

TEST(VexilStringFormat, Directives) {
  VexilString s;
  s.format("%2:%2", 5, 7);
  EXPECT_EQ(str(s), "05:07");
  s.format("%d%%", 50);
  EXPECT_EQ(str(s), "50%");
  s.format("a%qb");
  EXPECT_EQ(str(s), "ab");
  s.format("%b%b", 0, 3);
  EXPECT_EQ(str(s), "ft");
  s.format("[%s|%s|%c|%3|%x|%x|%f]", "txt", static_cast<const char*>(nullptr), 'Z', "abcdef", 255, -1, 0.5);
  EXPECT_EQ(str(s), "[txt||Z|abc|ff|ffffffffffffffff|0.5]");
  s.format("%p %p", reinterpret_cast<void*>(0xbeef), nullptr);
  EXPECT_EQ(str(s), "0xbeef 0x0");
  s.format("tail%");
  EXPECT_EQ(str(s), "tail");
  s.format("%q");
  EXPECT_TRUE(s.isUnset());
  s.appendFormat("%d", -3);
  s.appendFormat("%s", "!");
  EXPECT_EQ(str(s), "-3!");
}

TEST(VexilStringOps, SubstringTruncateCharCodeAndCase) {
  VexilString hello("hello");
  EXPECT_EQ(str(hello.substring(1, -1)), "ello");
  EXPECT_TRUE(hello.substring(3, 1).isUnset());
  EXPECT_TRUE(hello.substring(-1, 2).isUnset());
  EXPECT_TRUE(hello.substring(2, 5).isUnset());
  EXPECT_EQ(str(hello.substring(0, 0)), "h");

  VexilString t("abcdef");
  t.truncate(-1);
  t.truncate(9);
  EXPECT_EQ(t.length(), 6);
  t.truncate(2);
  EXPECT_EQ(str(t), "ab");

  VexilString bytes("A\xE9");
  EXPECT_EQ(bytes.charCodeAt(0), 65);
  EXPECT_EQ(bytes.charCodeAt(1), -23);
  EXPECT_TRUE(std::isnan(bytes.charCodeAt(2)));
  EXPECT_TRUE(std::isnan(bytes.charCodeAt(-1)));

  VexilString mixed("MiXed-\xC9");
  mixed.toUpperCase();
  EXPECT_EQ(str(mixed), "MIXED-\xC9");
  mixed.toLowerCase();
  EXPECT_EQ(str(mixed), "mixed-\xC9");
  VexilString none;
  none.toUpperCase();
  EXPECT_TRUE(none.isUnset());
}

TEST(VexilStringOps, EqualityAndOrder) {
  VexilString unset, empty(""), a("a"), b("b"), a2("a");
  EXPECT_FALSE(VexilString::equals(unset, empty));
  EXPECT_TRUE(VexilString::equals(unset, VexilString()));
  EXPECT_TRUE(VexilString::equals(a, a2));
  EXPECT_FALSE(VexilString::lessThan(unset, empty));
  EXPECT_TRUE(VexilString::lessThan(unset, a));
  EXPECT_TRUE(VexilString::lessThan(a, b));
  EXPECT_FALSE(VexilString::lessThan(a, unset));
  EXPECT_FALSE(VexilString::lessThan(a, a));
  EXPECT_TRUE(VexilString::equalsCString(a, "a"));
  EXPECT_TRUE(VexilString::equalsCString(unset, nullptr));
  EXPECT_FALSE(VexilString::equalsCString(unset, ""));
}

TEST(VexilStringUrl, EncodingAndEscaping) {
  VexilString s;
  s.appendUrlEncoded("a b-c", 6, 1, false);
  EXPECT_EQ(str(s), "a+b%2Dc");
  s.clear();
  s.appendUrlEncoded("a b-c_.*", 6, 0, false);
  EXPECT_EQ(str(s), "a%20b%2Dc%5F%2E%2A");
  // Version 6 content with the code page: UTF-8 e-acute becomes the one byte E9 first.
  s.clear();
  s.appendUrlEncoded("\xC3\xA9", 6, 1, true);
  EXPECT_EQ(str(s), "%E9");
  s.clear();
  s.appendUrlEncoded("\xC3\xA9", 5, 1, true);
  EXPECT_EQ(str(s), "%C3%A9");

  const struct {
    const char* input;
    bool all;
    const char* expected;
  } cases[] = {{"a b\xC3\xA9", false, "a b%C3%A9"},
               {"a b-.\xC3\xA9", true, "a%20b-.%C3%A9"},
               {"x\xE2\x82", false, "x%E2%82"},  // the cut sequence ends the walk
               {"\xE2\x82\xAC!", true, "%E2%82%AC%21"}};
  for (const auto& c : cases) {
    char* e = escapeUtf8Text(VexilString(c.input), c.all);
    EXPECT_STREQ(e, c.expected) << c.input;
    QZgc::systemFree(e);
  }
  EXPECT_EQ(escapeUtf8Text(VexilString(""), true), nullptr);
}

}  // namespace
}  // namespace coreplayer
