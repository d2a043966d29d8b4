// Script key codes of special keys, keypad characters and characters by their US key.
#include <gtest/gtest.h>

#include "player/core/player/key_codes.h"

namespace coreplayer {
namespace {

TEST(KeyCodesTest, KeysMapToTheCodesOfTheirKeys) {
  struct Case {
    int32_t key;
    bool special;
    bool keypad;
    int32_t code;
  };
  const Case cases[] = {
      {'?', false, false, 191},     {'/', false, false, 191}, {'a', false, false, 65},
      {'Z', false, false, 90},      {'7', false, false, 55},  {'!', false, false, 49},
      {')', false, false, 48},      {'"', false, false, 222}, {'~', false, false, 192},
      {'|', false, false, 220},     {' ', false, false, 32},  {0xE9, false, false, 0xE9},
      {'5', false, true, 101},      {'/', false, true, 111},  {'*', false, true, 106},
      {'=', false, true, 0},        {41, true, false, 112},   {55, true, false, 126},
      {60, true, false, 0x1000001}, {1, true, false, 37},     {18, true, false, 9},
      {104, true, false, 18},       {99, true, false, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(keyCodeOf(c.key, c.special, c.keypad), c.code) << c.key;
}

TEST(KeyCodesTest, TheRecordCachesItsCodeAndSplitsTheExtraValue) {
  VexilKey key;
  key.init('=', false, false, false, false, false, true, 0x1234567800000201ull);
  EXPECT_EQ(key.cachedKeyCode, -1);
  EXPECT_EQ(key.keyCode(), 0);
  EXPECT_EQ(key.cachedKeyCode, 0);  // a keypad character without a code caches 0
  EXPECT_EQ(key.extra0, 1);
  EXPECT_EQ(key.extra1, 2);
  EXPECT_EQ(key.extra2, 0x12345678);
  key.init(kKeyTab, true, true, false, false, false, false, 256);
  EXPECT_EQ(key.keyCode(), 9);
  EXPECT_TRUE(key.shift);
  EXPECT_EQ(key.extra1, 1);
}

}  // namespace
}  // namespace coreplayer
