// The content scale record and the UTF-16 copy of a script string.
#include "render/soft/content_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/soft/utf16_copy.h"
#include "tests/support/vm_core_env.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {
namespace {

TEST(ContentScaleTest, FactorsStoreOnlyValidChangesAndKeepTheirProduct) {
  ContentScale s;
  EXPECT_FALSE(s.setFactor(2, 3.0f));
  EXPECT_FALSE(s.setFactor(-1, 3.0f));
  EXPECT_FALSE(s.setFactor(0, 0.0f));
  EXPECT_FALSE(s.setFactor(0, -2.0f));
  EXPECT_FALSE(s.setFactor(1, std::nanf("")));
  EXPECT_FALSE(s.setFactor(0, 1.0f));  // unchanged
  EXPECT_EQ(s.factor(2), 1.0f);
  EXPECT_TRUE(s.setFactor(0, 2.0f));
  EXPECT_TRUE(s.setFactor(1, 1.5f));
  EXPECT_EQ(s.factor(0), 2.0f);
  EXPECT_EQ(s.factor(1), 1.5f);
  EXPECT_EQ(s.factor(2), 3.0f);
  EXPECT_EQ(s.factor(3), 0.0f);
  EXPECT_EQ(s.scale(7), 21);
  EXPECT_EQ(s.unscale(7), 2);
  SRECT r = s.unscaleRect({30, 60, -9, 4});
  EXPECT_EQ(r, (SRECT{10, 20, -3, 1}));

  ContentScale t;
  t.copy(s);
  EXPECT_FALSE(ContentScale::factorsDiffer(s, t));
  t.setFactor(1, 0.5f);
  EXPECT_TRUE(ContentScale::factorsDiffer(s, t));
  EXPECT_EQ(t.reset().factor(2), 1.0f);
}

TEST(ContentScaleTest, RoundingIsToNearestWithTiesToEven) {
  ContentScale s;
  s.setFactor(0, 0.5f);
  // 5 * 0.5 = 2.5 -> 2, 7 * 0.5 = 3.5 -> 4, -3 * 0.5 = -1.5 -> -2.
  EXPECT_EQ(s.scale(5), 2);
  EXPECT_EQ(s.scale(7), 4);
  EXPECT_EQ(s.scale(-3), -2);
  // Beyond 32 bits saturates rather than wrapping.
  s.setFactor(0, 1e30f);
  EXPECT_EQ(s.scale(5), INT32_MAX);
  EXPECT_EQ(s.scale(-5), INT32_MIN);
}

TEST(Utf16CopyTest, CopiesEveryKindOfStringWithAFinalZero) {
  tarro::support::VmWorld world;
  korvex::AvmCore* core = world.core.get();
  Utf16Copy copy;
  Utf16Copy::fromScriptString(copy, core->internStringLatin1(""));
  EXPECT_EQ(copy.length(), 0);
  ASSERT_NE(copy.data(), nullptr);
  EXPECT_EQ(copy.data()[0], 0);

  const char16_t wide[] = u"a\u00e9\u4e2d\U0001F600z";
  korvex::String* w = core->internStringUTF16(wide, int32_t(std::char_traits<char16_t>::length(wide)));
  for (korvex::String* s : {w, w->substring(1, 4), core->internStringLatin1("plain")}) {
    Utf16Copy::fromScriptString(copy, s);
    ASSERT_EQ(copy.length(), s->length());
    std::vector<uint16_t> units(copy.data(), copy.data() + copy.length() + 1);
    for (int32_t i = 0; i < s->length(); i++) EXPECT_EQ(units[size_t(i)], s->charAt(i)) << i;
    EXPECT_EQ(units.back(), 0);
  }
  copy.release();
  EXPECT_EQ(copy.length(), 0);
  EXPECT_EQ(copy.data(), nullptr);
}

}  // namespace
}  // namespace coreplayer
