// The one-line natives without a native object of their own: the inert automation members and
// FileReference's root-player check, as a movie's code calls them; the primary-player rule of PrintJob and
// of the general clipboard; ProductManager, which installs, launches and downloads nothing.
#include "natives/events/print_job_object.h"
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

// PrintJob's construction and the general clipboard have the same rule: the primary player only.
TEST_F(OneLineNativesTest, APrintJobAndTheGeneralClipboardExistOnTheRootPlayerOnly) {
  asMovie([&] {
    korvex::ClassClosure* printJob = classNamed("vexil.printing.PrintJob");
    korvex::ClassClosure* clipboard = classNamed("vexil.desktop.Clipboard");
    ASSERT_NE(printJob, nullptr);
    coreplayer::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = nullptr;
    EXPECT_EQ(errorOf([&] { printJob->createInstanceProc()(printJob); }), 3731);
    EXPECT_EQ(scripts_platform::natives::Clipboard_static_get_generalClipboard(clipboard), nullptr);
    player->rootPlayer = player;
    EXPECT_EQ(errorOf([&] { keep[10] = printJob->createInstanceProc()(printJob); }), -1);
    EXPECT_NE(dynamic_cast<coreplayer::PrintJobObject*>(static_cast<korvex::ScriptObject*>(keep[10])),
              nullptr);
    EXPECT_NE(scripts_platform::natives::Clipboard_static_get_generalClipboard(clipboard), nullptr);
    player->rootPlayer = root;
  });
}

TEST_F(OneLineNativesTest, AProductManagerAnswersNoForEveryProduct) {
  asMovie([&] {
    korvex::ClassClosure* managers = classNamed("quarnel.utils.ProductManager");
    ASSERT_NE(managers, nullptr);
    EXPECT_EQ(get(managers->toAtom(), "isAllowed"), korvex::kTrueAtom) << "management is never switched off";
    for (const char* name : {"", "p", "companion-1", "tarro"}) {
      korvex::ScriptObject* made = object(construct(managers, {str(name), korvex::kTrueAtom}));
      keep[11] = made;
      const Atom manager = made->toAtom();
      EXPECT_EQ(get(manager, "installed"), korvex::kFalseAtom) << name;
      EXPECT_EQ(get(manager, "running"), korvex::kFalseAtom) << name;
      EXPECT_TRUE(korvex::isNull(get(manager, "installedVersion"))) << name;
      EXPECT_EQ(call(manager, "launch", {str("-x")}), korvex::kFalseAtom) << name;
      EXPECT_EQ(call(manager, "download", {str(name), str("path"), korvex::kNullObjectAtom}),
                korvex::kFalseAtom)
          << name;
      EXPECT_EQ(call(manager, "doSelfUpgrade", {str("linux")}), korvex::kFalseAtom) << name;
    }
  });
}

}  // namespace
}  // namespace natives_testing
