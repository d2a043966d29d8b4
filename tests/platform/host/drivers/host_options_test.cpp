// The main program's command line: each option with its value, the words that belong to the application, and
// the lines that end in the usage screen.
#include "platform/host/drivers/host_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace host::drivers {
namespace {

using Words = std::vector<std::string>;

struct OptionCase {
  const char* name;
  Words words;
  std::function<bool(const HostOptions&)> check;
};

TEST(HostOptions, EachOptionSetsItsField) {
  const OptionCase cases[] = {
      {"headless", {"--headless", "A.app"}, [](const HostOptions& o) { return o.headless; }},
      {"frames", {"--frames", "3", "A.app"}, [](const HostOptions& o) { return o.frames == 3; }},
      {"frameDir", {"--frame-dir", "out", "A.app"}, [](const HostOptions& o) { return o.frameDir == "out"; }},
      {"frameEvery", {"--frame-every", "4", "A.app"}, [](const HostOptions& o) { return o.frameEvery == 4; }},
      {"contactSheet",
       {"--contact-sheet", "s.png", "--frames", "9", "A.app"},
       [](const HostOptions& o) { return o.contactSheet == "s.png"; }},
      {"frameHashes",
       {"--frame-hashes", "h.txt", "A.app"},
       [](const HostOptions& o) { return o.frameHashes == "h.txt"; }},
      {"soundRecord",
       {"--sound-record", "s.rec", "A.app"},
       [](const HostOptions& o) { return o.soundRecord == "s.rec"; }},
      {"input", {"--input", "s.txt", "A.app"}, [](const HostOptions& o) { return o.inputScript == "s.txt"; }},
      {"trace", {"--trace", "t.txt", "A.app"}, [](const HostOptions& o) { return o.traceFile == "t.txt"; }},
      {"dataDir", {"--data-dir", "/d", "A.app"}, [](const HostOptions& o) { return o.dataDir == "/d"; }},
      {"device",
       {"--device", "iPad3,1", "A.app"},
       [](const HostOptions& o) { return o.device == "iPad3,1"; }},
      {"lang", {"--lang", "fr", "A.app"}, [](const HostOptions& o) { return o.lang == "fr"; }},
      {"randomSeed",
       {"--random-seed", "4294967295", "A.app"},
       [](const HostOptions& o) { return o.randomSeed == 4294967295; }},
      {"microphone",
       {"--microphone", "tone:1000", "A.app"},
       [](const HostOptions& o) { return o.microphone == "tone:1000"; }},
      {"camera",
       {"--camera", "pattern", "A.app"},
       [](const HostOptions& o) { return o.camera == "pattern"; }},
      {"backgroundTaskTime",
       {"--background-task-time", "0", "A.app"},
       [](const HostOptions& o) { return o.backgroundTaskSeconds == 0; }},
      {"clockVirtual",
       {"--clock", "virtual", "A.app"},
       [](const HostOptions& o) { return o.clock == ClockChoice::kVirtual && o.usesVirtualClock(); }},
      {"clockReal",
       {"--headless", "--clock", "real", "A.app"},
       [](const HostOptions& o) { return o.clock == ClockChoice::kReal && !o.usesVirtualClock(); }},
      {"renderCpu",
       {"--render-mode", "cpu", "A.app"},
       [](const HostOptions& o) { return std::string(o.renderModeName()) == "cpu"; }},
      {"renderGpu",
       {"--render-mode", "gpu", "A.app"},
       [](const HostOptions& o) { return o.renderMode == RenderModeChoice::kGpu; }},
      {"renderDirect",
       {"--render-mode", "direct", "A.app"},
       [](const HostOptions& o) { return o.renderMode == RenderModeChoice::kDirect; }},
  };
  for (const OptionCase& c : cases) {
    HostOptions options;
    ParseResult result = parseHostOptions(c.words, &options);
    EXPECT_EQ(result.outcome, ParseOutcome::kRun) << c.name << ": " << result.error;
    EXPECT_TRUE(c.check(options)) << c.name;
    EXPECT_EQ(options.bundlePath, "A.app") << c.name;
  }
}

TEST(HostOptions, DefaultsAndTheClockOfEachMode) {
  HostOptions windowed;
  ASSERT_EQ(parseHostOptions(Words{"A.app"}, &windowed).outcome, ParseOutcome::kRun);
  EXPECT_FALSE(windowed.headless);
  EXPECT_EQ(windowed.frames, 0);
  EXPECT_EQ(windowed.frameEvery, 1);
  EXPECT_EQ(windowed.renderMode, RenderModeChoice::kDefault);
  EXPECT_STREQ(windowed.renderModeName(), "");
  EXPECT_FALSE(windowed.usesVirtualClock());

  HostOptions headless;
  ASSERT_EQ(parseHostOptions(Words{"--headless", "A.app"}, &headless).outcome, ParseOutcome::kRun);
  EXPECT_TRUE(headless.usesVirtualClock());
}

TEST(HostOptions, WordsAfterTheBundleBelongToTheApplication) {
  struct Case {
    Words words;
    Words appArgs;
  };
  const Case cases[] = {
      {{"A.app"}, {}},
      {{"A.app", "a"}, {"a"}},
      {{"A.app", "--", "a", "b"}, {"--", "a", "b"}},
      // Option look-alikes after the bundle are the application's, unchanged.
      {{"--headless", "A.app", "--frames", "x", "--bogus"}, {"--frames", "x", "--bogus"}},
      {{"A.app", ""}, {""}},
  };
  for (const Case& c : cases) {
    HostOptions options;
    ASSERT_EQ(parseHostOptions(c.words, &options).outcome, ParseOutcome::kRun);
    EXPECT_EQ(options.bundlePath, "A.app");
    EXPECT_EQ(options.appArgs, c.appArgs);
  }
}

TEST(HostOptions, BadCommandLinesEndInTheUsage) {
  struct Case {
    Words words;
    const char* error;
  };
  const Case cases[] = {
      {{"--bogus", "A.app"}, "unknown option --bogus"},
      {{"-x", "A.app"}, "unknown option -x"},
      {{"--frames=3", "A.app"}, "unknown option --frames=3"},
      {{}, "no bundle given"},
      {{"--headless"}, "no bundle given"},
      {{"--frames"}, "--frames needs a value (N)"},
      {{"--frames", "0", "A.app"}, "bad value for --frames: \"0\" (N)"},
      {{"--frames", "-2", "A.app"}, "bad value for --frames: \"-2\" (N)"},
      {{"--frames", "3x", "A.app"}, "bad value for --frames: \"3x\" (N)"},
      {{"--frames", "99999999999999999999", "A.app"}, "bad value for --frames: \"99999999999999999999\" (N)"},
      {{"--frame-every", "0", "A.app"}, "bad value for --frame-every: \"0\" (K)"},
      {{"--random-seed", "0", "A.app"}, "bad value for --random-seed: \"0\" (N)"},
      {{"--random-seed", "4294967296", "A.app"}, "bad value for --random-seed: \"4294967296\" (N)"},
      {{"--background-task-time", "86401", "A.app"}, "bad value for --background-task-time: \"86401\" (S)"},
      {{"--clock", "fast", "A.app"}, "bad value for --clock: \"fast\" (virtual|real)"},
      {{"--microphone", "usb", "A.app"}, "bad value for --microphone: \"usb\" (none|tone[:HZ]|wav:FILE|sdl)"},
      {{"--camera", "usb", "A.app"}, "bad value for --camera: \"usb\" (none|pattern)"},
      {{"--render-mode", "auto", "A.app"}, "bad value for --render-mode: \"auto\" (cpu|gpu|direct)"},
      {{"--frame-dir", "", "A.app"}, "bad value for --frame-dir: \"\" (D)"},
  };
  for (const Case& c : cases) {
    HostOptions options;
    ParseResult result = parseHostOptions(c.words, &options);
    EXPECT_EQ(result.outcome, ParseOutcome::kUsage) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(HostOptions, HelpNeedsNoBundleAndComesBeforeEverything) {
  HostOptions options;
  EXPECT_EQ(parseHostOptions(Words{"--help"}, &options).outcome, ParseOutcome::kHelp);
  EXPECT_EQ(parseHostOptions(Words{"--version", "--help", "A.app"}, &options).outcome, ParseOutcome::kHelp);
  // A bad word before it is still the usage error.
  EXPECT_EQ(parseHostOptions(Words{"--bogus", "--help"}, &options).outcome, ParseOutcome::kUsage);
}

TEST(HostOptions, VersionNeedsNoBundle) {
  HostOptions options;
  EXPECT_EQ(parseHostOptions(Words{"--version"}, &options).outcome, ParseOutcome::kVersion);
  const char* argv[] = {"tarro", "--headless", "--version", "A.app"};
  EXPECT_EQ(parseHostOptions(4, argv, &options).outcome, ParseOutcome::kVersion);
}

TEST(HostOptions, UsageNamesEveryOption) {
  const std::string usage = hostUsage();
  for (const char* name : {"--headless",
                           "--frames N",
                           "--frame-dir D",
                           "--frame-every K",
                           "--frame-hashes F",
                           "--contact-sheet F",
                           "--help",
                           "--sound-record F",
                           "--input S",
                           "--trace F",
                           "--data-dir D",
                           "--device NAME",
                           "--lang L",
                           "--random-seed N",
                           "--clock virtual|real",
                           "--render-mode cpu|gpu|direct",
                           "--microphone none|tone[:HZ]|wav:FILE|sdl",
                           "--open-url U",
                           "--source-app A",
                           "--version"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(usage.rfind("usage: tarro [options] ", 0), 0u);
}

}  // namespace
}  // namespace host::drivers
