// The native package functions as scripts call them: trace's line, the multi-byte escapes, watson, the
// random bytes and their limits, the alias and definition lookups, getTimer on the virtual clock and the
// authoring-tool commands.
#include <string>

#include "player/core/player/player_display_list.h"
#include "render/soft/window.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/display_world.h"
#include "tests/natives/events/utils/utils_world.h"
#include "vm/core/class_alias.h"
#include "vm/core/toplevel.h"

namespace natives_testing {
namespace {

using PackageFunctionsTest = UtilsWorld;

TEST_F(PackageFunctionsTest, TraceWritesItsValuesOnOneLine) {
  asMovie([&] {
    core->lines.clear();
    package("", "trace", {});
    package("", "trace", {integer(1), str("a"), korvex::kNullObjectAtom});
    EXPECT_EQ(core->lines, (std::vector<std::string>{"", "1 a null"}));
  });
}

TEST_F(PackageFunctionsTest, MultiByteEscapes) {
  asMovie([&] {
    EXPECT_EQ(text(utils("escapeMultiByte", {str("a b9\xC3\xA9")})), "a%20b9%C3%A9");
    EXPECT_EQ(text(utils("escapeMultiByte", {korvex::kNullObjectAtom})), "null");
    struct Case {
      const char* escaped;
      const char* text;
    };
    for (const Case& c : {Case{"%41%4", "A"}, Case{"%zz", "z"}, Case{"%4g", ""},
                          Case{"x%C3%A9y", "x\xC3\xA9y"}, Case{"%", ""}, Case{"a%2", "a"}}) {
      EXPECT_EQ(text(utils("unescapeMultiByte", {str(c.escaped)})), c.text) << c.escaped;
    }
  });
}

TEST_F(PackageFunctionsTest, WatsonIsFalseForAnyOtherNumber) {
  asMovie([&] {
    for (int32_t n : {0, 1, -1, 3109404, 3109406})
      EXPECT_EQ(package("", "watson", {integer(n)}), korvex::kFalseAtom) << n;
  });
}

TEST_F(PackageFunctionsTest, RandomBytesUpTo1024) {
  asMovie([&] {
    EXPECT_EQ(package("vexil.crypto", "generateRandomBytes", {integer(0)}), korvex::kNullObjectAtom);
    Atom bytes = package("vexil.crypto", "generateRandomBytes", {integer(1024)});
    EXPECT_EQ(number(get(bytes, "length")), 1024);
    EXPECT_EQ(errorOf([&] { package("vexil.crypto", "generateRandomBytes", {integer(1025)}); }), 2004);
  });
}

TEST_F(PackageFunctionsTest, AliasNameOfARegisteredClassAndOfItsInstances) {
  asMovie([&] {
    korvex::ClassClosure* cls = movieClass("nativestest.Listener");
    toplevel->classAliases()->registerClassAlias(toplevel, core->internConstantString("probe.Alias"), cls,
                                                 nullptr);
    auto* global = object(get(cls->toAtom(), "prototype"));  // any receiver reaches the toplevel
    Atom instance = newListener("x");
    keep[10] = object(instance);
    EXPECT_EQ(text(scripts_platform::natives::global_internal_getAliasName(global, instance)->toAtom()),
              "probe.Alias");
    EXPECT_EQ(text(scripts_platform::natives::global_internal_getAliasName(global, cls->toAtom())->toAtom()),
              "probe.Alias");
    EXPECT_EQ(scripts_platform::natives::global_internal_getAliasName(global, korvex::kNullObjectAtom),
              nullptr);
    EXPECT_EQ(scripts_platform::natives::global_internal_getAliasName(global, str("plain")), nullptr);
  });
}

TEST_F(PackageFunctionsTest, DefinitionByNameNeedsRunningCode) {
  asMovie([&] {
    EXPECT_EQ(utils("getDefinitionByName", {str("vexil.utils.Timer")}),
              classNamed("vexil.utils.Timer")->toAtom());
  });
  run([&] {
    auto* global = object(get(movieClass("nativestest.Listener")->toAtom(), "prototype"));
    EXPECT_EQ(scripts_platform::natives::global_getDefinitionByName(
                  global, core->newStringLatin1("vexil.utils.Timer")),
              korvex::kNullObjectAtom);
  });
}

TEST_F(PackageFunctionsTest, GetTimerCountsVirtualMilliseconds) {
  asMovie([&] {
    const double before = number(utils("getTimer"));
    host::VirtualClock::advanceBy(250 * host::kNanosPerMilli);
    EXPECT_EQ(number(utils("getTimer")) - before, 250);
  });
}

TEST_F(PackageFunctionsTest, AuthoringToolCommandsAreRefused) {
  asMovie([&] {
    EXPECT_EQ(errorOf([&] { package("quarnel.utils", "QZExecute", {str("x")}); }), 2013);
    EXPECT_EQ(errorOf([&] {
                package("quarnel.utils", "QZEndCommand", {korvex::kTrueAtom, str("x")});
              }),
              2013);
  });
}

// showRedrawRegions needs the player's windows: the display natives' world, whose player has its own display
// list over the real parts. The switch goes to the player and the colour, made opaque, to every window.
class RedrawRegionsTest : public DisplayWorld {};

TEST_F(RedrawRegionsTest, TheSwitchGoesToThePlayerAndTheOpaqueColourToEveryWindow) {
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->window(), nullptr);
  withCode([&] {
    scripts_platform::natives::global_showRedrawRegions(stage, true, 0x00FF00);
    EXPECT_TRUE(player->showRedrawRegions);
    EXPECT_EQ(list->window()->redrawRegionColor, 0xFF00FF00u);
    scripts_platform::natives::global_showRedrawRegions(stage, false, 0x12345678);
    EXPECT_FALSE(player->showRedrawRegions);
    EXPECT_EQ(list->window()->redrawRegionColor, 0xFF345678u);
  });
}

}  // namespace
}  // namespace natives_testing
