// The platform library's periphery and locale classes end to end: the probe program (which links the
// platform classes' movie block, tests/platform/ios/e2e/platform_classes_movie/) runs a bare movie headless
// on the virtual clock and its script traces what the classes answer. Without a host, ExternalInterface's
// call ends in Error 2067, and an fscommand reaches the shell's host through the URL queue; the input classes
// (GameInput, RemoteNotifier, CustomActions) answer as this platform does; no member may end in the
// not-implemented error (1001). A key press and the paste key of the input script reach the general
// clipboard, and the camera UI reports that there is no camera. The locale answers are ICU's own for the same
// locale and settings.
#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platformclasses_movie/platformclasses_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tests/support/xvfb_display.h"

namespace tarro::e2e {
namespace {

std::string utf8(const std::u16string& units) {
  UErrorCode e = U_ZERO_ERROR;
  char out[256];
  int32_t n = 0;
  u_strToUTF8(out, sizeof out, &n, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()), &e);
  EXPECT_TRUE(U_SUCCESS(e)) << u_errorName(e);
  return std::string(out, size_t(n));
}

std::string icuSorted(std::vector<std::u16string> words) {
  UErrorCode e = U_ZERO_ERROR;
  UCollator* collator = ucol_open("en_US", &e);
  std::sort(words.begin(), words.end(), [&](const std::u16string& a, const std::u16string& b) {
    return ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                        reinterpret_cast<const UChar*>(b.data()), int32_t(b.size())) == UCOL_LESS;
  });
  ucol_close(collator);
  std::string joined;
  for (const std::u16string& w : words) joined += (joined.empty() ? "" : ",") + utf8(w);
  return joined;
}

std::string icuDecimal(const char* locale, double value) {
  UErrorCode e = U_ZERO_ERROR;
  UNumberFormat* f = unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &e);
  UChar out[128];
  const int32_t n = unum_formatDouble(f, value, out, 128, nullptr, &e);
  unum_close(f);
  return utf8(std::u16string(reinterpret_cast<const char16_t*>(out), size_t(n)));
}

std::string icuUpper(const char* locale, const std::u16string& text) {
  UErrorCode e = U_ZERO_ERROR;
  UChar out[16];
  const int32_t n =
      u_strToUpper(out, 16, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), locale, &e);
  return utf8(std::u16string(reinterpret_cast<const char16_t*>(out), size_t(n)));
}

// The clipboard's text on the X display `name`, as another program there reads it (xclip, the clipboard
// selection the window's SDL owns).
std::string clipboardOf(const std::string& name) {
  const std::string command = "xclip -o -selection clipboard -display '" + name + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "(xclip did not start)";
  std::string text;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

class PlatformClassesE2E : public ScratchTest {
 protected:
  PlatformClassesE2E() { program = TARRO_PROBE_EXE; }

  // The run's output lines of the movie whose document class is `documentClass`.
  std::vector<std::string> play(const std::string& documentClass, const char* frames = "4",
                                const std::string& input = "") {
    const std::vector<uint8_t> movie = support::documentMovie(platformclasses_movie::record, documentClass);
    std::ofstream(dir / "classes.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    std::vector<std::string> words{"--headless", "--frames", frames};
    if (!input.empty()) {
      std::ofstream(dir / "input.txt") << input;
      words.insert(words.end(), {"--input", (dir / "input.txt").string()});
    }
    words.push_back((dir / "classes.swf").string());
    TarroRun r = run(words, {{"LANG", "en_US.UTF-8"}});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("1001"), std::string::npos) << r.out << r.err;
    return lines(r.out + r.err);
  }
};

TEST_F(PlatformClassesE2E, PeripheryClassesAnswerThroughTheRealPlayer) {
  EXPECT_TRUE(linesInOrder(play("platformclasses.PeripheryMovie"),
                           {"frame null()", "mouse mouseWheel 10 20 -3", "png true", "accessibility [] false",
                            "available false", "call 2067"}));
}

// The host command travels the player's URL request queue: the scale mode changes only once the frame has
// run the queue, and the host treats "allowscale" as the display setting it is.
TEST_F(PlatformClassesE2E, AnFscommandReachesTheHostThroughTheUrlQueue) {
  EXPECT_TRUE(linesInOrder(play("platformclasses.FscommandMovie", "8"),
                           {"scaleMode showAll", "asked scaleMode showAll", "frame scaleMode showAll",
                            "frame scaleMode noScale"}));
}

// The desktop has no native text inputs: a StageText keeps its text, hears no focus, key or keyboard event
// even when asked to take the focus, and draws nothing into a bitmap (its opaque pixels stay 0x223344).
TEST_F(PlatformClassesE2E, AStageTextOnTheDesktopKeepsItsTextAndDrawsNothing) {
  const std::vector<std::string> got = play("platformclasses.StageTextMovie");
  EXPECT_TRUE(linesInOrder(got, {"text kept", "pixel ff223344"}));
  for (const std::string& line : got) EXPECT_EQ(line.find("event "), std::string::npos) << line;
}

// The desktop has no web engine: StageWebView says it is unsupported, is made all the same, and each of its
// usable members refuses with ArgumentError 2004; no load, focus or error event ever comes.
TEST_F(PlatformClassesE2E, AStageWebViewWithoutAnEngineIsMadeButUnusable) {
  const std::vector<std::string> got = play("platformclasses.WebViewMovie");
  EXPECT_TRUE(linesInOrder(got, {"supported false", "made", "loadURL 2004", "location 2004", "viewPort 2004",
                                 "stage 2004", "dispose 2004"}));
  for (const std::string& line : got) EXPECT_EQ(line.find("event "), std::string::npos) << line;
}

// A key press puts the script's text on the general clipboard, and the paste key (HID usage 0x7d) raises
// "paste", inside which the script reads the text back; the camera UI, without a camera, answers "error"
// 2014 "unavailable" from its timer about 20 ms after the launch. Two runs trace the same.
TEST_F(PlatformClassesE2E, TheClipboardTheCameraUiAndProcessesThroughTheShell) {
  const std::string input = "@1 key down 4\n@1 key up 4\n@2 key down 125\n@2 key up 125\n";
  const std::vector<std::string> first = play("platformclasses.CaptureMovie", "6", input);
  EXPECT_TRUE(linesInOrder(first, {"process false", "focused true", "put true", "pasted typed on key 65"}));
  int errors = 0;
  for (const std::string& line : first) {
    if (line.rfind("camera error ", 0) != 0) continue;
    errors++;
    EXPECT_EQ(line.rfind("camera error 2014 unavailable after ", 0), 0u) << line;
    const int elapsed = std::atoi(line.c_str() + std::string("camera error 2014 unavailable after ").size());
    EXPECT_GE(elapsed, 20) << line;
    EXPECT_LT(elapsed, 100) << "the next frame or two of the virtual clock: " << line;
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(play("platformclasses.CaptureMovie", "6", input), first) << "the same on a second run";
}

// In a window on a virtual X display, the text the movie puts on the general clipboard at a key press is the
// desktop's clipboard text, as another program there reads it while the run goes on.
TEST_F(PlatformClassesE2E, TheMoviesClipboardTextReachesTheDesktopsClipboard) {
  fs::create_directories(dir / "screen");
  support::XvfbDisplay display(dir / "screen", 640, 800);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::vector<uint8_t> movie =
      support::documentMovie(platformclasses_movie::record, "platformclasses.CaptureMovie");
  std::ofstream(dir / "classes.swf", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
  std::ofstream(dir / "keys.txt") << "@2 key down 4\n@2 key up 4\n";
  // Once the application is active, the desktop's clipboard is read until the movie's text is there (the
  // key comes at the second frame; the bound only ends a failing run).
  std::string desktop = "(unread)";
  auto readUntilPut = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      desktop = clipboardOf(display.name());
      if (desktop == "typed on key 65") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
  };
  SignalWhen when{SIGTERM, dir / "trace.txt", "activate", readUntilPut};
  TarroRun r = run({"--trace", "trace.txt", (dir / "classes.swf").string()},
                   {{"DISPLAY", display.name()},
                    {"SDL_VIDEODRIVER", "x11"},
                    {"LANG", "en_US.UTF-8"},
                    {"TARRO_TEST_SDL_INPUT", (dir / "keys.txt").string()}},
                   when);
  EXPECT_TRUE(r.exited) << r.out << r.err;
  EXPECT_EQ(desktop, "typed on key 65");
}

TEST_F(PlatformClassesE2E, LocaleClassesAnswerAsIcuDoes) {
  const std::vector<std::string> got = play("platformclasses.LocaleMovie");
  EXPECT_TRUE(linesInOrder(got, {"sorted " + icuSorted({u"b", u"A", u"a"}) + " noError",
                                 "number " + icuDecimal("de_DE", 1234.5) + " noError",
                                 "upper " + icuUpper("tr_TR", u"i") + " noError"}));
}

// The input classes: no game devices on a machine whose controllers a headless run never reads, the
// platform's three notification styles, a subscription that goes through, and CustomActions refusing as an
// authoring-only feature.
TEST_F(PlatformClassesE2E, InputClassesAnswerThroughTheRealPlayer) {
  EXPECT_TRUE(linesInOrder(play("platformclasses.InputMovie"),
                           {"devices 0", "styles alert,sound,badge", "subscribed", "actions 2013"}));
}

// The input script's network change reaches the application's network closure, which calls the script half
// inside the entry guard: the movie's "networkChange" listener runs once, at the first movie frame 2 s of
// virtual time after the change (the script's frame 10 of the 60-per-second display link), and two runs print
// the same. Without a change there is no event.
TEST_F(PlatformClassesE2E, ANetworkChangeReachesTheApplicationsListenerTwoSecondsLater) {
  const std::string input = "@10 network-change\n";
  const std::vector<std::string> got = play("platformclasses.NetworkChangeMovie", "300", input);
  std::vector<long> frames;
  std::vector<long> changes;
  for (const std::string& line : got) {
    if (line.rfind("frame at ", 0) == 0) frames.push_back(std::stol(line.substr(9)));
    if (line.rfind("networkChange at ", 0) == 0) changes.push_back(std::stol(line.substr(17)));
  }
  ASSERT_EQ(changes.size(), 1u) << "one event for the change";
  const double due = 10 * 1000.0 / 60 + 2000;
  const auto first = std::find_if(frames.begin(), frames.end(), [&](long t) { return t >= due; });
  ASSERT_NE(first, frames.end());
  EXPECT_EQ(changes[0], *first);
  EXPECT_EQ(play("platformclasses.NetworkChangeMovie", "300", input), got);
  const std::vector<std::string> quiet = play("platformclasses.NetworkChangeMovie", "300");
  EXPECT_TRUE(std::none_of(quiet.begin(), quiet.end(), [](const std::string& line) {
    return line.rfind("networkChange at ", 0) == 0;
  })) << "no change, no event";
}

}  // namespace
}  // namespace tarro::e2e
