// The one-line natives without a native object of their own: the inert automation members and
// FileReference's root-player check, as a movie's code calls them.
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/events/utils/utils_world.h"

namespace natives_testing {
namespace {

class OneLineNativesTest : public UtilsWorld {};

TEST_F(OneLineNativesTest, EveryStageCaptureGetterIsNullOrZeroWhateverWasSet) {
  asMovie([&] {
    Atom capture = construct(classNamed("vexil.automation.StageCapture"));
    set(capture, "fileNameBase", str("shot"));
    set(capture, "captureSource", str("stage"));
    set(capture, "capturePTS", core->doubleToAtom(12.5));
    call(capture, "capture", {str("current")});
    call(capture, "cancel");
    EXPECT_TRUE(korvex::isNull(get(capture, "fileNameBase")));
    EXPECT_TRUE(korvex::isNull(get(capture, "captureSource")));
    EXPECT_TRUE(korvex::isNull(get(capture, "clipRect")));
    EXPECT_TRUE(korvex::isNull(call(capture, "captureBitmapData")));
    EXPECT_EQ(number(get(capture, "capturePTS")), 0);
  });
}

TEST_F(OneLineNativesTest, OnlyTheRootPlayerPassesFileReferencesRootCheck) {
  asMovie([&] {
    korvex::ClassClosure* files = classNamed("vexil.net.FileReference");
    ASSERT_NE(files, nullptr);
    // The check is private to FileReference's own members, so the test calls the native itself.
    auto check = [&] { scripts_platform::natives::FileReference_static_private__ensureIsRootPlayer(files); };
    coreplayer::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = player;
    EXPECT_EQ(errorOf(check), -1);
    player->rootPlayer = nullptr;
    EXPECT_EQ(errorOf(check), 3731);
    player->rootPlayer = root;
  });
}

}  // namespace
}  // namespace natives_testing
