// Screen in the launched runtime: script code of the application sandbox reads the main screen (bounds,
// visible bounds without the status bar, depth) and the list of screens; a rectangle outside the key window
// meets no screen; code of another sandbox gets the SecurityError "screen", each time it asks.
#include <gtest/gtest.h>

#include <string>

#include "natives/events/event_hooks.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/geometry.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/natives/screen_object.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/runtime/screen_query.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/url_access.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "shelltest_movie/shelltest_movie_natives.h"
#include "tests/platform/ios/runtime/sandbox_seam.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"

namespace ios {
namespace {

TEST(ScreenQueryEdges, APointRectangleIsScaledAndFlippedAgainstTheKeyWindowBottom) {
  // A 375 x 667-point screen at scale 2 with a 20-point status bar.
  int32_t edges[4];
  ScreenQuery::toScreenEdges(host::ui::CGRect::make(0, 0, 375, 667), 2, 1334, edges);
  EXPECT_EQ(std::vector<int32_t>(edges, edges + 4), (std::vector<int32_t>{0, 750, 0, 1334}));
  ScreenQuery::toScreenEdges(host::ui::CGRect::make(0, 20, 375, 647), 2, 1334, edges);
  EXPECT_EQ(std::vector<int32_t>(edges, edges + 4), (std::vector<int32_t>{0, 750, 0, 1294}))
      << "the application frame: the status bar's rows are off the bottom once flipped";
  ScreenQuery::toScreenEdges(host::ui::CGRect::make(0.4, 0, 10.3, 10), 1, 10, edges);
  EXPECT_EQ(std::vector<int32_t>(edges, edges + 4), (std::vector<int32_t>{0, 10, 0, 10})) << "truncated";
}

class ScreenNatives : public ::testing::Test, public tarro::support::ScriptAccess<ScreenNatives> {
 public:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    host::ui::DeviceProfile profile;
    profile.name = "test";
    profile.screenSize = {375, 667};
    profile.scale = 2;
    profile.statusBarHeight = 20;
    host::ui::DeviceProfile::setCurrent(profile);
    CTUtilities::resetCaches();
    QZgc::initEntryLock();
    if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
    setRuntimeEnvironment(RuntimeEnvironment{});
    runtime = getApplicationRuntime();
    runtime->launch("/apps/Game.app", "/apps/Game.app", false, false, std::nullopt, 0);
    player = runtime->player();
    ASSERT_NE(player, nullptr);
    core = runtime->avmCore();
    ASSERT_NE(core, nullptr);
    toplevel = core->toplevel();
  }
  void TearDown() override {
    runShutdownHookOnce();
    setRuntimeEnvironment({});
    korvex::setCompiledLibraryList(nullptr, 0);
    host::ui::DeviceProfile::reset();
    CTUtilities::resetCaches();
  }

  Atom probe() {
    if (!loaded) {
      tarro::support::loadMovieBlock(core, player->rootMovie(), shelltest_movie::record);
      loaded = true;
    }
    return toplevel->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "shelltest.ScreenProbe")
        ->toAtom();
  }
  // x, y, width, height of a Rectangle.
  std::string rect(Atom r) {
    return text(get(r, "x")) + "," + text(get(r, "y")) + "," + text(get(r, "width")) + "," +
           text(get(r, "height"));
  }
  // The script's call, with the calling code in the sandbox.
  template <class F>
  void inSandbox(int32_t sandbox, F f) {
    testing::SandboxScope scope(core, sandbox);
    f();
  }

  TARRORuntime* runtime = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
  bool loaded = false;
};

TEST_F(ScreenNatives, TheApplicationSandboxReadsTheMainScreen) {
  player->enter([&] {
    Atom cls = probe();
    const double s = CTUtilities::scale();
    const std::string width = std::to_string(int(375 * s)), height = std::to_string(int(667 * s));
    inSandbox(coreplayer::kSandboxApplication, [&] {
      Atom screen = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] { screen = call(cls, "mainScreen"); }), -1) << text(thrown);
      EXPECT_EQ(rect(get(screen, "bounds")), "0,0," + width + "," + height);
      EXPECT_EQ(rect(get(screen, "visibleBounds")), "0,0," + width + "," + std::to_string(int(647 * s)));
      EXPECT_EQ(number(get(screen, "colorDepth")), 32);
      EXPECT_EQ(get(screen, "modes"), korvex::kNullObjectAtom);

      Atom screens = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] { screens = call(cls, "screens"); }), -1) << text(thrown);
      EXPECT_EQ(number(get(screens, "length")), 1);

      korvex::ClassClosure* rectangle = toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
      Atom inside = construct(rectangle, {num(10), num(10), num(20), num(20)});
      Atom outside = construct(rectangle, {num(5000), num(5000), num(10), num(10)});
      Atom found = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] { found = call(cls, "screensFor", {inside}); }), -1) << text(thrown);
      EXPECT_EQ(number(get(found, "length")), 1);
      ASSERT_EQ(errorOf([&] { found = call(cls, "screensFor", {outside}); }), -1) << text(thrown);
      EXPECT_EQ(number(get(found, "length")), 0) << "outside the key window: []";
    });
  });
}

// No screen of this platform has modes, and scripts cannot make one: a mode only natives make answers its
// four members as they stand.
TEST_F(ScreenNatives, AScreenModeAnswersItsFieldsAndCannotBeConstructed) {
  player->enter([&] {
    korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_ScreenMode);
    EXPECT_EQ(errorOf([&] { construct(cls); }), 2012);
    auto* mode =
        korvex::ScriptObject::createOf<coreplayer::ScreenModeObject>(cls->ivtable(), cls->prototypePtr());
    keep[0] = mode;
    mode->width = 1334;
    mode->height = 750;
    mode->refreshRate = 60;
    mode->colorDepth = 32;
    EXPECT_EQ(number(get(mode->toAtom(), "width")), 1334);
    EXPECT_EQ(number(get(mode->toAtom(), "height")), 750);
    EXPECT_EQ(number(get(mode->toAtom(), "refreshRate")), 60);
    EXPECT_EQ(number(get(mode->toAtom(), "colorDepth")), 32);
  });
}

// A description's edges become Rectangles as they stand (left, top, right - left, bottom - top, no
// normalisation); a rectangle that meets no screen answers an empty list.
TEST_F(ScreenNatives, ADescriptionReadsBackAsRectanglesOfItsEdges) {
  player->enter([&] {
    const ScreenDescription phone{{0, 320, 0, 480}, {0, 320, 0, 460}, 32};
    coreplayer::ScreenObject* screen = coreplayer::newScreenObject(toplevel, phone);
    keep[0] = screen;
    EXPECT_EQ(rect(get(screen->toAtom(), "bounds")), "0,0,320,480");
    EXPECT_EQ(rect(get(screen->toAtom(), "visibleBounds")), "0,0,320,460");
    EXPECT_EQ(number(get(screen->toAtom(), "colorDepth")), 32);

    const ScreenDescription inverted{{30, 10, 50, 20}, {0, 0, 0, 0}, 16};
    screen = coreplayer::newScreenObject(toplevel, inverted);
    keep[0] = screen;
    EXPECT_EQ(rect(get(screen->toAtom(), "bounds")), "30,50,-20,-30");
    EXPECT_EQ(rect(get(screen->toAtom(), "visibleBounds")), "0,0,0,0");
    EXPECT_EQ(number(get(screen->toAtom(), "colorDepth")), 16);

    EXPECT_TRUE(ScreenQuery::instance().screensForRectangle(100000, 100010, 100000, 100010).empty());
  });
}

TEST_F(ScreenNatives, OtherSandboxesGetTheSecurityErrorEachTime) {
  player->enter([&] {
    Atom cls = probe();
    korvex::ClassClosure* securityError = toplevel->builtinClass(korvex::kSecurityErrorClassIndex);
    inSandbox(coreplayer::kSandboxRemote, [&] {
      for (const char* member : {"mainScreen", "screens", "mainScreen"}) {
        EXPECT_EQ(errorOf([&] { call(cls, member); }), 0) << member;
        EXPECT_TRUE(securityError->isType(thrown)) << member << ": " << text(thrown);
        EXPECT_EQ(text(get(thrown, "message")), "screen");
      }
    });
    // The check is made on each call: the same code, now in the application sandbox, passes.
    inSandbox(coreplayer::kSandboxApplication,
              [&] { EXPECT_EQ(errorOf([&] { call(cls, "mainScreen"); }), -1) << text(thrown); });
  });
}

}  // namespace
}  // namespace ios
