// Class 113 as content reaches it: the constructor's binding, CSS text read into selector objects (the
// legacy reading: names as written, comments from version 8), font-family lists and colours.
#include <gtest/gtest.h>

#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

class StyleSheetNativesTest : public NativesWorld {
 protected:
  static constexpr uint32_t kClass = 113;
  // The property of an object of the world at the version last asked for.
  ScriptAtom read(ScriptAtom o, const char* name) {
    ScriptAtom value = coreplayer::kUndefinedValue;
    if (coreplayer::atomKind(o) == coreplayer::kKindObject)
      at(version_).bridge().getPropertyByName(coreplayer::atomObject(o), name, &value, 0, nullptr);
    return value;
  }
  int32_t version_ = 8;
  static std::string shown(ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindNull        ? "(null)"
           : kind == coreplayer::kKindUndefined ? "(undefined)"
                                                : text(value);
  }
  static ScriptAtom sheet() { return coreplayer::objectAtom(object()); }
};

TEST_F(StyleSheetNativesTest, TheConstructorBindsAPlainObject) {
  LegacyPlayer& w = w8();
  w.run([&] {
    const ScriptAtom s = sheet();
    native(kClass, 0, s, {});
    EXPECT_EQ(coreplayer::atomObject(s)->kind, 23);
  });
}

TEST_F(StyleSheetNativesTest, CssTextGivesSelectorObjectsOfStrings) {
  LegacyPlayer& w = w8();
  w.run([&] {
    const ScriptAtom s = sheet();
    const ScriptAtom p = native(kClass, 101, s, {str("p{color:red}")});
    EXPECT_EQ(shown(read(read(p, "p"), "color")), "red");
    const ScriptAtom h = native(kClass, 101, s, {str("h1,h2{font-size:12px}")});
    EXPECT_EQ(shown(read(read(h, "h1"), "fontSize")), "12px");
    EXPECT_EQ(shown(read(read(h, "h2"), "fontSize")), "12px");
    const ScriptAtom blank = native(kClass, 101, s, {str("p{color :red}")});
    EXPECT_EQ(shown(read(read(blank, "p"), "color ")), "red");
    EXPECT_EQ(shown(read(read(blank, "p"), "color")), "(undefined)");
    EXPECT_EQ(shown(native(kClass, 101, s, {str("p{color:red")})), "(null)");
    EXPECT_EQ(shown(native(kClass, 101, s, {})), "(null)");
    const ScriptAtom commented = native(kClass, 101, s, {str("/* head */ p{color:blue}")});
    EXPECT_EQ(shown(read(read(commented, "p"), "color")), "blue");
  });
  LegacyPlayer& w7 = at(7);
  w7.run(
      [&] { EXPECT_EQ(shown(native(kClass, 101, sheet(), {str("/* head */ p{color:blue}")})), "(null)"); });
}

TEST_F(StyleSheetNativesTest, FontFamiliesAndColours) {
  LegacyPlayer& w = w8();
  w.run([&] {
    const ScriptAtom s = sheet();
    const struct {
      const char* in;
      const char* out;
    } families[] = {
        {"Verdana, sans-serif", "Verdana,_sans"},
        {"\"Times New Roman\", serif", "Times New Roman,_serif"},
        {"\"\"", ""},
    };
    for (const auto& f : families) EXPECT_EQ(shown(native(kClass, 102, s, {str(f.in)})), f.out) << f.in;
    EXPECT_EQ(shown(native(kClass, 102, s, {})), "(null)");
    const struct {
      const char* in;
      const char* out;
    } colours[] = {
        {"#ff0000", "16711680"}, {"#fff", "(null)"}, {"ff0000", "(null)"}, {"#FF00aa", "16711850"}};
    for (const auto& c : colours) EXPECT_EQ(shown(native(kClass, 103, s, {str(c.in)})), c.out) << c.in;
  });
}

}  // namespace
}  // namespace tarro::testing
