// The main program end to end, each case a run of `tarro` of its own: the launch's milestones in order, the
// application's arguments reaching the invoke event, the start without a packaged descriptor, the ends of a
// run (frame limit, the script's terminate, signals), a bare movie rendered to PNG files and one that does
// not load, a scripted tap on a button, the determinism of headless runs, the render mode and the device of
// the command line, the command lines that are refused, and a windowed run under SDL's dummy video driver.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/host/gfx/cg_font.h"
#include "platform/host/gfx/hash_frame_sink.h"
#include "platform/host/settings/descriptor_namespaces.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/player/core/playing_movie.h"
#include "tests/render/gl/frame_tolerance.h"
#include "tests/render/soft/golden_image.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/font_writer.h"
#include "tests/support/tone_movie.h"
#include "tests/support/xvfb_display.h"
#include "text/classic/player_text_fields.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/movie_tags.h"
#include "tools/bundle/sample_movies.h"

namespace tarro::e2e {
namespace {

using bundle::BundleSpec;
using bundle::DescriptorForm;

// Golden frames; regenerate with TARRO_UPDATE_GOLDEN=1 build/debug/bin/test_platform_ios
// --gtest_filter='TarroE2E.*' (and look at them before committing).
const fs::path kGoldenDir = fs::path(TARRO_TEST_DATA) / "e2e" / "golden";

std::vector<fs::path> pngFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class TarroE2E : public ScratchTest {
 protected:
  std::string fixture(BundleSpec spec) {
    std::string path, error;
    EXPECT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &path, &error)) << error;
    return path;
  }
  std::string fixture() {
    BundleSpec spec;
    spec.name = "Fixture";
    spec.movie = samples::sampleMovie();
    return fixture(spec);
  }
  std::string buttonFixture() {
    BundleSpec spec;
    spec.name = "Button";
    spec.movie = samples::stageButtonMovie();
    return fixture(spec);
  }
  std::string writeText(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  std::vector<std::string> trace(const std::string& name = "trace.txt") {
    return lines(readFile(dir / name));
  }

  static std::string explain(const TarroRun& r) {
    return "exit " + std::to_string(r.exitCode) + " signal " + std::to_string(r.signal) + "\nstdout:\n" +
           r.out + "\nstderr:\n" + r.err;
  }
};

// ---- the launch

TEST_F(TarroE2E, AHeadlessRunTracesTheLaunchInOrder) {
  const std::string app = fixture();
  TarroRun r = run({"--headless", "--frames", "3", "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> t = trace();
  // "window.key" is the launch's last step: the descriptor is read by the second step, on a later turn.
  EXPECT_TRUE(linesInOrder(
      t, {"heap initialSize=256", "runtime.launch", "enterAVM.posted", "window.key", "descriptor.read",
          "window.initial type=normal chrome=standard", "root.load app:/Fixture.swf", "activate",
          "root.loaded", "event resize", "event status code=primary", "event invoke reason=standard args=[]",
          "run.end reason=frame limit"}))
      << explain(r);
  EXPECT_EQ(
      std::count_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("run.end", 0) == 0; }), 1);
}

// The launch image the device's screen calls for (a 375 x 667 point phone at scale 2 takes the
// "-375w-667h" image at "@2x" before the plain "Default") is named before the root content has loaded.
TEST_F(TarroE2E, AHeadlessRunNamesTheLaunchImageItChose) {
  const std::string app = fixture();
  coreplayer::PngImage image;
  image.width = 2;
  image.height = 2;
  image.argb.assign(4, 0xFF00FF00u);
  ASSERT_TRUE(coreplayer::writePng((fs::path(app) / "Default.png").string(), image));
  ASSERT_TRUE(coreplayer::writePng((fs::path(app) / "Default-375w-667h@2x.png").string(), image));
  TarroRun r = run({"--headless", "--device", "iphone", "--frames", "3", "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> t = trace();
  EXPECT_TRUE(linesInOrder(t, {"launch image Default-375w-667h@2x.png", "root.loaded"})) << explain(r);
  EXPECT_EQ(
      std::count_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("launch image", 0) == 0; }),
      1);
}

TEST_F(TarroE2E, TheWordsAfterTheBundleAreTheApplicationsArguments) {
  struct Case {
    std::vector<std::string> words;
    const char* invoke;
  };
  const Case cases[] = {
      {{"--", "a", "b"}, "event invoke reason=standard args=[\"a\",\"b\"]"},
      {{"a"}, "event invoke reason=standard args=[]"},
      {{"x", "--", "--frames", ""}, "event invoke reason=standard args=[\"--frames\",\"\"]"},
      // The system's flag is dropped only as the first of the application's words (the second argument).
      {{"-RegisterForSystemEvents", "--", "a"}, "event invoke reason=standard args=[\"a\"]"},
      {{"--", "-RegisterForSystemEvents"},
       "event invoke reason=standard args=[\"-RegisterForSystemEvents\"]"},
  };
  const std::string app = fixture();
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "trace" + std::to_string(n++) + ".txt";
    std::vector<std::string> words{"--headless", "--frames", "3", "--trace", name, app};
    words.insert(words.end(), c.words.begin(), c.words.end());
    TarroRun r = run(words);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    const std::vector<std::string> t = trace(name);
    EXPECT_EQ(std::count_if(t.begin(), t.end(),
                            [](const std::string& l) { return l.rfind("event invoke", 0) == 0; }),
              1);
    EXPECT_TRUE(linesInOrder(t, {c.invoke})) << c.invoke;
  }
}

// Without a packaged descriptor (or with a broken one) nothing is loaded and nothing is shown, with one log
// line; the run's own frame clock still ends it at the frame limit.
TEST_F(TarroE2E, WithoutAPackagedDescriptorNothingIsLoaded) {
  for (DescriptorForm form : {DescriptorForm::kAbsent, DescriptorForm::kMalformed}) {
    BundleSpec spec;
    spec.name = "NoDescriptor";
    spec.movie = samples::sampleMovie();
    spec.descriptor = form;
    const std::string app = fixture(spec);
    TarroRun r = run({"--headless", "--frames", "3", "--trace", "trace.txt", "--frame-dir", "frames", app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    const std::vector<std::string> t = trace();
    EXPECT_TRUE(linesInOrder(t, {"runtime.launch", "activate", "run.end reason=frame limit"}));
    EXPECT_EQ(std::count(t.begin(), t.end(), "descriptor.missing"), form == DescriptorForm::kAbsent ? 1 : 0);
    for (const std::string& line : t) EXPECT_EQ(line.find("root.load"), std::string::npos) << line;
    EXPECT_EQ(lines(r.err).size(), 1u) << "one log line: " << r.err;
    EXPECT_TRUE(pngFiles(dir / "frames").empty());
  }
}

// SIGINT and SIGTERM end a run that nothing else would end, as every other end does: with 0.
TEST_F(TarroE2E, SignalsEndTheRun) {
  const std::string app = fixture();
  for (int signal : {SIGTERM, SIGINT}) {
    const std::string name = "trace" + std::to_string(signal) + ".txt";
    TarroRun r =
        run({"--headless", "--trace", name, app}, {}, SignalWhen{signal, dir / name, "event invoke", {}});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    EXPECT_TRUE(linesInOrder(trace(name), {"event invoke", "run.end reason=signal"}));
  }
}

// SIGUSR1 is the system's memory warning: it is logged, and the run goes on to its frame limit.
TEST_F(TarroE2E, SigusrOneIsAMemoryWarning) {
  const std::string app = fixture();
  TarroRun r = run({"--headless", "--frames", "40", "--trace", "trace.txt", app}, {},
                   SignalWhen{SIGUSR1, dir / "trace.txt", "event invoke", {}});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  EXPECT_NE(r.err.find("Application received a memory warning from the system."), std::string::npos) << r.err;
  EXPECT_TRUE(linesInOrder(trace(), {"event invoke", "run.end reason=frame limit"}));
}

// ---- frames

// The dark square's box in a frame: its left, top, width and height (width 0 when there is none).
struct Box {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

Box darkBox(const coreplayer::PngImage& image) {
  int32_t x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < image.height; y++) {
    for (int32_t x = 0; x < image.width; x++) {
      uint32_t c = image.argb[size_t(y) * image.width + x];
      if (((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST_F(TarroE2E, ABareMovieIsRenderedFrameByFrame) {
  const std::vector<uint8_t> movie = samples::movingSquareMovie();
  const std::string file = writeText("moving.swf", std::string(movie.begin(), movie.end()));
  TarroRun r = run({"--headless", "--frames", "5", "--frame-dir", "frames", file});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<fs::path> files = pngFiles(dir / "frames");
  ASSERT_EQ(files.size(), 5u) << explain(r);
  std::vector<Box> boxes;
  double scale = 0;
  for (const fs::path& f : files) {
    coreplayer::PngImage image;
    ASSERT_TRUE(coreplayer::readPng(f.string(), &image)) << f;
    // The stage is shown whole in the view (its default scale mode).
    scale =
        std::min(double(image.width) / samples::kMovingWidth, double(image.height) / samples::kMovingHeight);
    boxes.push_back(darkBox(image));
    ASSERT_GT(boxes.back().width, 0) << f << ": the square is drawn";
  }
  // Each picture is the next of the movie's frames (one a display refresh): the square keeps its size, up to
  // the pixel its edges share, and moves right by one step of the movie each time.
  const double size = samples::kMovingSize * scale, step = samples::kMovingStep * scale;
  for (size_t i = 0; i < boxes.size(); i++) {
    EXPECT_NEAR(boxes[i].width, size, 1.0) << "frame " << i + 1;
    EXPECT_NEAR(boxes[i].height, size, 1.0) << "frame " << i + 1;
    EXPECT_EQ(boxes[i].top, boxes[0].top) << "frame " << i + 1;
    if (i > 0) {
      EXPECT_NEAR(boxes[i].left - boxes[i - 1].left, step, 1.5) << "frame " << i + 1;
    }
  }

  // Every second frame only: the files of frames 2 and 4, the same pictures.
  TarroRun every = run({"--headless", "--frames", "5", "--frame-every", "2", "--frame-dir", "every", file});
  ASSERT_TRUE(every.exited && every.exitCode == 0) << explain(every);
  const std::vector<fs::path> kept = pngFiles(dir / "every");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].filename(), "frame-000002.png");
  EXPECT_EQ(kept[1].filename(), "frame-000004.png");
  EXPECT_EQ(readFile(kept[1]), readFile(files[3]));
}

// Legacy action code is queued and never run, from the shell too: a bare version-6 movie whose frames carry
// DoAction blocks (bytes that would stop it, were they run) shows the frames of the same movie without them.
TEST_F(TarroE2E, ABareMoviesDoActionsChangeNoFrame) {
  auto movie = [](bool actions) {
    namespace tags = tarro::movie_tags;
    coreplayer::SwfWriter w = tags::header(6, 200 * 20, 150 * 20, 30, 3);
    tags::square(w, 1, 40 * 20, 0x223388);
    for (int32_t frame = 0; frame < 3; frame++) {
      if (frame) tags::remove(w, 1);
      tags::place(w, 1, 1, (20 + 50 * frame) * 20, 40 * 20);
      if (actions) tags::doAction(w, {0x07});
      tags::showFrame(w);
    }
    const std::vector<uint8_t> bytes = tags::finish(w);
    return std::string(bytes.begin(), bytes.end());
  };
  std::vector<std::string> hashes[2];
  for (int with = 0; with < 2; with++) {
    const std::string name = with ? "actions" : "plain";
    const std::string file = writeText(name + ".swf", movie(with == 1));
    TarroRun r = run({"--headless", "--frames", "6", "--frame-hashes", name + ".txt", file});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    hashes[with] = lines(readFile(dir / (name + ".txt")));
  }
  ASSERT_EQ(hashes[1].size(), 6u);
  EXPECT_EQ(hashes[1], hashes[0]);
  EXPECT_NE(hashes[1][0], hashes[1][1]) << "the movie moves on past its first DoAction";
}

// A movie file whose header is right and whose body is noise loads nothing and shows nothing; the run's own
// frame clock still counts its frames, so --frames and the script's terminate end it.
TEST_F(TarroE2E, AMovieThatDoesNotLoadStillEndsTheRun) {
  std::mt19937 random(7);
  std::string movie = "FWS\x0a";
  for (int i = 0; i < 3000; i++) movie += char(random());
  const std::string file = writeText("broken.swf", movie);
  const std::string script = writeText("end.txt", "@2 terminate\n");
  struct Case {
    std::vector<std::string> words;
    const char* end;
  };
  const Case cases[] = {
      {{"--frames", "5"}, "run.end reason=frame limit"},
      {{"--input", script}, "run.end reason=terminate"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{"--headless", "--frame-dir", "frames", "--trace", "trace.txt"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(file);
    TarroRun r = run(words);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    EXPECT_TRUE(linesInOrder(trace(), {"root.load app:/broken.swf", c.end}));
    EXPECT_TRUE(pngFiles(dir / "frames").empty());
  }
}

TEST_F(TarroE2E, ATappedButtonShowsItsDownStateUntilTheFingerLifts) {
  const std::string app = buttonFixture();
  const std::string script = writeText("tap.txt", "@3 down 1 187 333\n@8 up 1 187 333\n");
  TarroRun r = run({"--headless", "--frames", "12", "--input", script, "--frame-hashes", "hashes.txt",
                    "--frame-dir", "frames", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> hashes = lines(readFile(dir / "hashes.txt"));
  ASSERT_EQ(hashes.size(), 12u);
  // Frame K + 1 (1-based K + 2) is the first to see the events of frame K.
  const std::string up = hashes[0], down = hashes[4];
  EXPECT_NE(up, down) << "the press changes the picture";
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(hashes[i], up) << "frame " << i + 1 << " before the press";
  for (size_t i = 4; i < 9; i++) EXPECT_EQ(hashes[i], down) << "frame " << i + 1 << " while pressed";
  for (size_t i = 9; i < 12; i++) EXPECT_NE(hashes[i], down) << "frame " << i + 1 << " after the lift";
  coreplayer::PngImage pressed;
  ASSERT_TRUE(coreplayer::readPng((dir / "frames" / "frame-000005.png").string(), &pressed));
  coreplayer::expectMatchesGolden((kGoldenDir / "button_down.png").string(), pressed);
}

TEST_F(TarroE2E, ATapBesideTheStagePressesNothing) {
  // The stage sits in the middle of the portrait screen: a finger on the bar above it is on no object.
  const std::string app = buttonFixture();
  const std::string script = writeText("tap.txt", "@3 down 1 160 20\n@8 up 1 160 20\n");
  TarroRun r = run({"--headless", "--frames", "12", "--input", script, "--frame-hashes", "hashes.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> hashes = lines(readFile(dir / "hashes.txt"));
  ASSERT_EQ(hashes.size(), 12u);
  for (size_t i = 1; i < hashes.size(); i++) EXPECT_EQ(hashes[i], hashes[0]) << "frame " << i + 1;
}

TEST_F(TarroE2E, TwoRunsOfOneBundleAndScriptGiveTheSameHashes) {
  const std::string app = fixture();
  const std::string script =
      writeText("input.txt",
                "@2 down 1 187 333\n@4 move 1 200 340\n@6 up 1 200 340\n"
                "@7 down 1 150 300\n@7 down 2 220 360\n@9 up 1 150 300\n@9 up 2 220 360\n");
  for (const char* name : {"first", "second"}) {
    TarroRun r = run({"--headless", "--frames", "20", "--input", script, "--frame-hashes",
                      name + std::string(".txt"), "--trace", name + std::string("-trace.txt"), app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  }
  const std::string first = readFile(dir / "first.txt");
  EXPECT_EQ(lines(first).size(), 20u);
  EXPECT_EQ(first, readFile(dir / "second.txt"));
  EXPECT_EQ(readFile(dir / "first-trace.txt"), readFile(dir / "second-trace.txt"));
  const std::vector<std::string> frames = lines(first);
  EXPECT_GT(std::set<std::string>(frames.begin(), frames.end()).size(), 1u) << "the sample moves";
  // The drag is one finger's touches; the second pair lifts within half a second: a two-finger tap at the
  // midpoint of the two down points.
  EXPECT_TRUE(
      linesInOrder(trace("first-trace.txt"),
                   {"touch phase=3 id=0 x=187 y=333", "touch phase=1 id=0 x=200 y=340",
                    "touch phase=4 id=0 x=200 y=340", "touch phase=3 id=1 x=150 y=300",
                    "touch phase=3 id=2 x=220 y=360", "gesture gestureTwoFingerTap phase=8 x=185 y=330"}));
}

TEST_F(TarroE2E, TheScriptsTerminateEndsTheRun) {
  const std::string app = fixture();
  const std::string script = writeText("end.txt", "@4 terminate\n");
  TarroRun r =
      run({"--headless", "--input", script, "--frame-hashes", "hashes.txt", "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  EXPECT_EQ(lines(readFile(dir / "hashes.txt")).size(), 5u);
  EXPECT_TRUE(linesInOrder(trace(), {"event invoke", "run.end reason=terminate"}));
}

// ---- the application's lifecycle

// The script's system events reach the player as the system sends them: a resignation deactivates once,
// the background suspends and pauses the player (background tasks are off), and coming back resumes it,
// activates and invokes without arguments. The first activation after the launch does none of that.
TEST_F(TarroE2E, ResignationBackgroundAndReturnReachThePlayer) {
  const std::string app = fixture();
  const std::string script = writeText(
      "life.txt",
      "@3 resign\n@4 resign\n@5 background\n@6 foreground\n@7 active\n@8 memory-warning\n@9 terminate\n");
  TarroRun r = run({"--headless", "--input", script, "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> t = trace();
  EXPECT_TRUE(
      linesInOrder(t, {"event invoke reason=standard args=[]", "event deactivate", "platform.event 7",
                       "event suspend", "player.pause", "platform.event 8", "player.resume", "event activate",
                       "event invoke reason=standard args=[]", "memory.warning", "run.end reason=terminate"}))
      << r.err;
  auto count = [&](const std::string& line) { return std::count(t.begin(), t.end(), line); };
  EXPECT_EQ(count("event deactivate"), 1) << "two resignations in a row deactivate once";
  EXPECT_EQ(count("platform.event 8"), 1) << "the launch's activation neither resumes nor invokes";
  EXPECT_EQ(count("event invoke reason=standard args=[]"), 2);
  EXPECT_NE(r.err.find("Application received a memory warning from the system."), std::string::npos) << r.err;
  // The player's activity states: one line each way for the one background.
  const std::string all = r.out + r.err;
  auto occurrences = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(occurrences("Player in background ["), 1u) << all;
  EXPECT_EQ(occurrences("Player in foreground ["), 1u) << all;
}

// A machine of the "iPad3" family redraws the whole stage once, a quarter of a second after coming back from
// a resignation; another machine does not, and a resignation within the quarter second stops the redraw.
TEST_F(TarroE2E, AnIpadThreeRedrawsTheWholeStageAfterReactivation) {
  const std::string app = fixture();
  struct Case {
    const char* device;
    const char* script;
    long redraws;
  } cases[] = {
      {"ipad3", "@3 resign\n@4 active\n@30 terminate\n", 1},
      {"ipad", "@3 resign\n@4 active\n@30 terminate\n", 0},
      {"ipad3", "@3 resign\n@4 active\n@5 resign\n@30 terminate\n", 0},
  };
  for (const Case& c : cases) {
    const std::string script = writeText("life.txt", c.script);
    TarroRun r = run({"--headless", "--device", c.device, "--input", script, "--trace", "trace.txt", app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    const std::vector<std::string> t = trace();
    EXPECT_EQ(std::count(t.begin(), t.end(), std::string("stage.redraw")), c.redraws) << c.device << c.script;
    if (c.redraws)
      EXPECT_TRUE(linesInOrder(t, {"event activate", "stage.redraw", "run.end reason=terminate"})) << r.err;
  }
}

// Covering the proximity sensor sends the application to the background (once, however often it is
// reported); the play step that finds it uncovered brings it back, as the system's return would.
TEST_F(TarroE2E, TheProximitySensorSendsTheApplicationAwayAndBack) {
  const std::string app = fixture();
  const std::string script = writeText(
      "near.txt", "@3 proximity covered\n@4 proximity covered\n@6 proximity uncovered\n@12 terminate\n");
  TarroRun r = run({"--headless", "--input", script, "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> t = trace();
  EXPECT_TRUE(linesInOrder(
      t, {"proximity covered", "event deactivate", "event suspend", "player.pause", "proximity uncovered",
          "platform.event 8", "player.resume", "event activate", "run.end reason=terminate"}))
      << r.err;
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("proximity covered")), 1);
}

// suspended nor paused.
TEST_F(TarroE2E, AnApplicationThatExitsOnSuspendIsNotPaused) {
  BundleSpec spec;
  spec.name = "Exits";
  spec.movie = samples::sampleMovie();
  spec.info.set("UIApplicationExitsOnSuspend", host::PlistValue::boolean(true));
  const std::string app = fixture(spec);
  const std::string script = writeText("life.txt", "@3 background\n@4 active\n@5 terminate\n");
  TarroRun r = run({"--headless", "--input", script, "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> t = trace();
  EXPECT_TRUE(
      linesInOrder(t, {"event deactivate", "platform.event 7", "platform.event 8", "event activate"}));
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("event suspend")), 0);
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("player.pause")), 0);
}

// An application that declares the "audio" background mode and plays a sound goes to the background and
// comes back without being suspended or paused; the mixer hears both.
TEST_F(TarroE2E, ASoundingApplicationWithTheAudioModeIsNotSuspended) {
  BundleSpec spec;
  spec.name = "Music";
  spec.movie = tarro::testing::toneMovie(10, 1, 30);
  spec.info.set("UIBackgroundModes", host::PlistValue::array({host::PlistValue::string("audio")}));
  const std::string app = fixture(spec);
  const std::string script = writeText("life.txt", "@3 background\n@6 active\n@8 terminate\n");
  // Without a device ("none") the sound still plays, silently, as on a phone whose speaker is muted.
  for (const std::vector<std::string>& audio : {std::vector<std::string>{}, {"--audio", "none"}}) {
    std::vector<std::string> words{"--headless", "--input", script, "--trace", "trace.txt"};
    words.insert(words.end(), audio.begin(), audio.end());
    words.push_back(app);
    TarroRun r = run(words);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    const std::vector<std::string> t = trace();
    EXPECT_TRUE(
        linesInOrder(t, {"sound.background", "event deactivate", "background.audio", "sound.foreground",
                         "platform.event 8", "event activate", "run.end reason=terminate"}))
        << r.err;
    EXPECT_EQ(std::count(t.begin(), t.end(), std::string("event suspend")), 0);
    EXPECT_EQ(std::count(t.begin(), t.end(), std::string("player.pause")), 0);
  }
}

// A URL opened after the launch is an invoke event at once; the fixture's movie puts the player below API
// level 25, where the event is the standard one with the URL as its one argument.
TEST_F(TarroE2E, AnOpenedUrlIsInvokedAtOnce) {
  const std::string app = fixture();
  const std::string script = writeText(
      "open.txt", "@3 open-url game://level/2 com.example.other\n@4 open-url game://x\n@5 terminate\n");
  TarroRun r = run({"--headless", "--input", script, "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  EXPECT_TRUE(linesInOrder(
      trace(),
      {"event invoke reason=standard args=[]", "event invoke reason=standard args=[\"game://level/2\"]",
       "event invoke reason=standard args=[\"game://x\"]", "run.end reason=terminate"}))
      << r.err;
}

// A URL opened at launch waits for the start: the launch's invoke carries it, "openUrl" with the source and
// a null annotation from API level 25 on, the URL alone with "standard" before.
TEST_F(TarroE2E, AURLOpenedAtLaunchIsTheStartsInvoke) {
  struct Case {
    const char* name;
    const char* namespaceVersion;
    const char* line;
  } cases[] = {
      {"OpenOld", "", "event invoke reason=standard args=[\"game://level/2\"]"},
      {"OpenNew", "25.0", "event invoke reason=openUrl args=[\"game://level/2\",\"com.example.other\",null]"},
  };
  for (const Case& c : cases) {
    BundleSpec spec;
    spec.name = c.name;
    spec.movie = samples::sampleMovie(18);
    if (*c.namespaceVersion)
      spec.info.set("CTNamespaceURI",
                    host::PlistValue::string(host::descriptorNamespaceURI(c.namespaceVersion)));
    const std::string app = fixture(spec);
    TarroRun r = run({"--headless", "--frames", "10", "--open-url", "game://level/2", "--source-app",
                      "com.example.other", "--trace", "trace.txt", app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    const std::vector<std::string> t = trace();
    EXPECT_EQ(std::count_if(t.begin(), t.end(),
                            [](const std::string& l) { return l.rfind("event invoke", 0) == 0; }),
              1)
        << c.name;
    EXPECT_TRUE(linesInOrder(t, {"root.loaded", c.line})) << c.name << "\n" << r.err;
  }
}

// ---- rotation

// The script's device turns reach the stage through the root controller: an application that orients
// automatically turns with the device, and the stage is told "orientationChange" (with "orientationChanging"
// before it from API level 25 on); a face-up device turns nothing, and a portrait application refuses the
// landscape sides.
TEST_F(TarroE2E, DeviceTurnsRotateTheStageWithinTheDescriptorsRules) {
  struct Case {
    const char* name;
    uint8_t version;
    const char* aspect;  // "CTAspectRatio", empty for none
    std::vector<std::string> events;
  } cases[] = {
      {"Turns",
       10,
       "",
       {"event orientationChange default rotatedRight", "event orientationChange rotatedRight default"}},
      {"Recent",
       18,
       "",
       {"event orientationChanging default rotatedRight", "event orientationChange default rotatedRight",
        "event orientationChanging rotatedRight default", "event orientationChange rotatedRight default"}},
      {"Portrait", 10, "portrait", {}},
  };
  for (const Case& c : cases) {
    BundleSpec spec;
    spec.name = c.name;
    spec.movie = samples::sampleMovie(c.version);
    spec.info.set("CTAutoOrients", host::PlistValue::boolean(true));
    if (*c.aspect) spec.info.set("CTAspectRatio", host::PlistValue::string(c.aspect));
    // A descriptor recent enough not to lower the movie's API level.
    spec.info.set("CTNamespaceURI", host::PlistValue::string(host::descriptorNamespaceURI("25.0")));
    const std::string app = fixture(spec);
    const std::string script = writeText(
        "turns.txt", "@5 rotate landscape-left\n@10 rotate face-up\n@15 rotate portrait\n@20 terminate\n");
    TarroRun r = run({"--headless", "--input", script, "--trace", "trace.txt", app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    std::vector<std::string> seen;
    for (const std::string& line : trace()) {
      if (line.rfind("event orientation", 0) == 0) seen.push_back(line);
    }
    EXPECT_EQ(seen, c.events) << c.name << "\n" << r.err;
  }
}

// The script's terminate is the system's termination: "exiting" on the application object, the window
// closed, the runtime's shutdown hook once, and the delegate's exit code; a signal takes the same road.
TEST_F(TarroE2E, TerminationRunsTheExitSequenceOnce) {
  const std::string app = fixture();
  const std::string script = writeText("end.txt", "@50 terminate\n@51 terminate\n");
  TarroRun r = run({"--headless", "--input", script, "--trace", "trace.txt", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> t = trace();
  EXPECT_TRUE(linesInOrder(
      t, {"event invoke", "run.end reason=terminate", "app.terminate", "event exiting", "runtime.shutdown"}))
      << r.err;
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("app.terminate")), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("runtime.shutdown")), 1);

  TarroRun s = run({"--headless", "--trace", "signal.txt", app}, {},
                   SignalWhen{SIGTERM, dir / "signal.txt", "event invoke", {}});
  ASSERT_TRUE(s.exited && s.exitCode == 0) << explain(s);
  EXPECT_TRUE(linesInOrder(trace("signal.txt"),
                           {"run.end reason=signal", "app.terminate", "event exiting", "runtime.shutdown"}));
}

// The frames of a run's frame folder, read into the tolerance's pixel order.
std::vector<coreplayer::testing::RgbaFrame> framesIn(const fs::path& folder) {
  std::vector<coreplayer::testing::RgbaFrame> frames;
  for (const fs::path& f : pngFiles(folder)) {
    coreplayer::PngImage image;
    EXPECT_TRUE(coreplayer::readPng(f.string(), &image)) << f;
    coreplayer::testing::RgbaFrame frame{image.width, image.height, {}};
    for (uint32_t p : image.argb) frame.pixels.push_back(p << 8 | p >> 24);
    frames.push_back(std::move(frame));
  }
  return frames;
}

size_t linesStartingWith(const std::vector<std::string>& all, const std::string& prefix) {
  return size_t(
      std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The command line's render mode takes the place of the bundle's and of the initial window's: "direct" draws
// through the GL device's direct display context, frame for frame what the software mode draws; "gpu" draws
// the display list with the GPU renderer, its frames held to their GPU golden and repeated exactly from run
// to run. No mode falls back or logs a line. (The sample's stage is fitted into the screen at 375/480, so
// its edges fall inside pixels, and without anti-aliasing the GPU and the software rasteriser cover a
// different last column or row on some of them: the GPU-against-software check is the bare movies'.)
TEST_F(TarroE2E, TheRenderModeOfTheCommandLineIsTheApplications) {
  const std::string app = fixture();
  struct Case {
    const char* mode;
    const char* created;
  };
  for (const Case& c : {Case{"cpu", "display.create kind=0 engine=1 gl=surfaceless"},
                        Case{"gpu", "display.create kind=2 engine=3 gl=surfaceless"},
                        Case{"direct", "display.create kind=1 engine=4 gl=surfaceless"}}) {
    const std::string hashes = std::string(c.mode) + ".txt";
    const std::string traced = std::string(c.mode) + "-trace.txt";
    TarroRun r = run({"--headless", "--frames", "4", "--render-mode", c.mode, "--frame-hashes", hashes,
                      "--frame-dir", std::string(c.mode) + "-frames", "--trace", traced, app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    EXPECT_EQ(r.err, "") << c.mode;
    const std::vector<std::string> t = trace(traced);
    EXPECT_NE(std::find(t.begin(), t.end(), std::string(c.created)), t.end()) << c.mode << ": " << r.err;
    EXPECT_EQ(linesStartingWith(t, "display.fallback"), 0u) << c.mode;
    if (std::string(c.mode) != "gpu") EXPECT_EQ(readFile(dir / hashes), readFile(dir / "cpu.txt")) << c.mode;
  }
  const std::vector<coreplayer::testing::RgbaFrame> gpu = framesIn(dir / "gpu-frames");
  ASSERT_EQ(gpu.size(), 4u);
  coreplayer::testing::expectGpuGolden("sample_gpu_frame4", gpu.back(), kGoldenDir.string() + "/");
  // A second GPU run draws the same frames, hash for hash.
  TarroRun again =
      run({"--headless", "--frames", "4", "--render-mode", "gpu", "--frame-hashes", "gpu-again.txt", app});
  ASSERT_TRUE(again.exited && again.exitCode == 0) << explain(again);
  EXPECT_EQ(readFile(dir / "gpu-again.txt"), readFile(dir / "gpu.txt"));
  // On a screen of another aspect than the stage's (letterboxed), too.
  for (const char* mode : {"cpu", "direct"}) {
    const std::string hashes = std::string("ipad-") + mode + ".txt";
    TarroRun r = run({"--headless", "--frames", "3", "--device", "ipad", "--render-mode", mode,
                      "--frame-hashes", hashes, app});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  }
  EXPECT_EQ(readFile(dir / "ipad-direct.txt"), readFile(dir / "ipad-cpu.txt"));
  EXPECT_NE(readFile(dir / "ipad-cpu.txt"), readFile(dir / "cpu.txt")) << "another screen, other frames";
}

// Bare movies in render mode "gpu", at their own stage size, each played in software and twice in "gpu": the
// GPU display context draws them, a second GPU run repeats the frames hash for hash, the frames match the
// software run's within `tolerance` (none: not compared), and the last one its GPU golden `bare_<name>_gpu`
// within 2 levels (when `golden`).
class GpuBareMovie : public TarroE2E {
 protected:
  void playInBothModes(const std::string& name, const std::vector<uint8_t>& movie,
                       const coreplayer::testing::FrameTolerance* tolerance, bool golden) {
    SCOPED_TRACE(name);
    const std::string file = writeText(name + ".swf", std::string(movie.begin(), movie.end()));
    for (const char* mode : {"cpu", "gpu"}) {
      TarroRun r =
          run({"--headless", "--frames", "4", "--render-mode", mode, "--frame-dir", name + "-" + mode,
               "--frame-hashes", name + "-" + mode + ".txt", "--trace", name + "-trace.txt", file});
      ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    }
    const std::vector<std::string> t = trace(name + "-trace.txt");
    EXPECT_EQ(linesStartingWith(t, "display.create kind=2 engine=3 gl=surfaceless"), 1u);
    EXPECT_EQ(linesStartingWith(t, "display.fallback"), 0u);
    const std::vector<coreplayer::testing::RgbaFrame> soft = framesIn(dir / (name + "-cpu")),
                                                      gpu = framesIn(dir / (name + "-gpu"));
    ASSERT_EQ(gpu.size(), 4u);
    ASSERT_EQ(soft.size(), gpu.size());
    for (size_t i = 0; tolerance && i < gpu.size(); i++)
      EXPECT_TRUE(coreplayer::testing::framesMatch(gpu[i], soft[i], *tolerance)) << "frame " << i + 1;
    if (golden)
      coreplayer::testing::expectGpuGolden("bare_" + name + "_gpu", gpu.back(), kGoldenDir.string() + "/");
    TarroRun again = run(
        {"--headless", "--frames", "4", "--render-mode", "gpu", "--frame-hashes", name + "-again.txt", file});
    ASSERT_TRUE(again.exited && again.exitCode == 0) << explain(again);
    EXPECT_EQ(readFile(dir / (name + "-again.txt")), readFile(dir / (name + "-gpu.txt")));
  }
};

// Shapes (a square moving in whole pixels over a rectangle) match the software frames within the frame
// tolerance, and so does static text of real glyph outlines, whose edges are the rasteriser's, smoothed
// through the renderer's smoothing layer as the software renderer smooths them at the platform's display
// quality.
TEST_F(GpuBareMovie, ShapesAndTextAreDrawnOnTheGpu) {
  namespace tags = tarro::movie_tags;
  coreplayer::SwfWriter w = tags::header(10, 200 * 20, 150 * 20, 30, 6);
  tags::backgroundColour(w, 0xF0E8D8);
  tags::rectangle(w, 1, 120 * 20, 40 * 20, 0x2060C0);
  tags::square(w, 2, 30 * 20, 0xE04020);
  tags::place(w, 1, 1, 20 * 20, 60 * 20);
  for (int32_t frame = 0; frame < 6; frame++) {
    tags::place(w, frame == 0 ? 2 : 0, 2, (30 + 10 * frame) * 20, 50 * 20);
    tags::showFrame(w);
  }
  playInBothModes("shapes", tags::finish(w), &coreplayer::testing::kFrameTolerance, true);

  if (tarro::testing::dejavuPath().empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  coreplayer::SwfWriter t = tags::header(10, 240 * 20, 80 * 20, 30, 2);
  tags::backgroundColour(t, 0xFFFFFF);
  // DejaVu Sans outlines (em 20480) of the text's characters, in code order: a glyph's index is its place.
  const std::u16string chars = u" GPTUaor";
  const tarro::testing::FontSpec font = tarro::testing::dejavuFont(chars);
  const std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, font);
  t.writeBytes(fontTag.data(), fontTag.size());
  std::vector<tarro::testing::TextGlyph> glyphs;
  constexpr int32_t kHeight = 32 * 20;
  for (char16_t c : std::u16string(u"Tarro GPU")) {
    const size_t index = chars.find(c);
    glyphs.push_back({uint32_t(index), font.glyphs[index].advance * kHeight / 20480});
  }
  tarro::testing::glyphTextTag(t, 2, 1, glyphs, 0x203060, kHeight);
  tags::place(t, 2, 1, 10 * 20, 50 * 20);
  tags::showFrame(t);
  tags::showFrame(t);
  playInBothModes("text", tags::finish(t), &coreplayer::testing::kFrameTolerance, true);
}

// A sprite placed with a blur filter, and one cached as a bitmap: their frames match the software run's (the
// blur under the blur tolerance) and their GPU goldens.
TEST_F(GpuBareMovie, FilteredAndCachedSpritesAreDrawnOnTheGpu) {
  namespace tags = tarro::movie_tags;
  auto sprite = [](bool filtered) {
    coreplayer::SwfWriter w = tags::header(10, 200 * 20, 150 * 20, 30, 2);
    tags::backgroundColour(w, 0xFFFFFF);
    tags::rectangle(w, 1, 80 * 20, 40 * 20, 0x20A060);
    coreplayer::SwfWriter content;
    tags::place(content, 1, 1, 0, 0);
    tags::showFrame(content);
    tags::sprite(w, 2, 1, content);
    w.beginTag(70, false);
    w.writeByte(0x06);                    // character, matrix
    w.writeByte(filtered ? 0x01 : 0x04);  // filters, or cached as a bitmap
    w.writeU16(1);
    w.writeU16(2);
    tags::translation(w, 60 * 20, 50 * 20);
    if (filtered) {
      const uint8_t blur[] = {1, 1, 0, 0, 9, 0, 0, 0, 9, 0, 0x08};  // one blur of 9 x 9, quality 1
      w.writeBytes(blur, sizeof blur);
    } else {
      w.writeByte(1);
    }
    w.endTag();
    tags::showFrame(w);
    tags::showFrame(w);
    return tags::finish(w);
  };
  playInBothModes("filter", sprite(true), &coreplayer::testing::kBlurTolerance, true);
  playInBothModes("cached", sprite(false), &coreplayer::testing::kFrameTolerance, true);
}

// Which engine a run gets: the bundle's "renderMode" (or the command line's), forced to software on the
// devices "CTForceRenderModeCPUDevices" names, and the GL contexts the machine can make
// (TARRO_TEST_GL_REFUSE refuses APIs). Without its API a GPU engine falls back to the software surface with
// one log line and "display.fallback reason=context", and the frames are the software run's; every run keeps
// showing the stage.
TEST_F(TarroE2E, TheRenderEngineFollowsTheModeTheDeviceAndTheContextsTheMachineGives) {
  BundleSpec forced;
  forced.name = "Forced";
  forced.movie = samples::sampleMovie();
  forced.info.set("CTForceRenderModeCPUDevices", host::PlistValue::string("iPhone8 iPad7"));
  BundleSpec capital;
  capital.name = "Capital";
  capital.movie = samples::sampleMovie();
  capital.info.set("renderMode", host::PlistValue::string("GPU"));
  const std::string forcedApp = fixture(forced), capitalApp = fixture(capital), app = fixture();
  struct Case {
    const char* name;
    std::string app;
    std::vector<std::string> words;
    const char* refuse;
    const char* created;
    bool fallback;  // logged and traced, the frames the software run's
  };
  const Case cases[] = {
      {"forced gpu",
       forcedApp,
       {"--render-mode", "gpu", "--device", "ipad"},
       "",
       "display.create kind=0 engine=1",
       false},
      {"forced direct",
       forcedApp,
       {"--render-mode", "direct", "--device", "ipad"},
       "",
       "display.create kind=0 engine=1",
       false},
      {"forced on another device",
       forcedApp,
       {"--render-mode", "gpu", "--device", "iphone-plus"},
       "",
       "display.create kind=2 engine=3",
       false},
      {"GPU", capitalApp, {}, "", "display.create kind=0 engine=1", false},
      {"gpu without API 2", app, {"--render-mode", "gpu"}, "2", "display.create kind=0 engine=1", true},
      {"gpu without APIs 2 and 3",
       app,
       {"--render-mode", "gpu"},
       "2,3",
       "display.create kind=0 engine=1",
       true},
      {"direct without API 3",
       app,
       {"--render-mode", "direct"},
       "3",
       "display.create kind=1 engine=4",
       false},
  };
  TarroRun soft = run({"--headless", "--frames", "3", "--frame-hashes", "soft.txt", app});
  ASSERT_TRUE(soft.exited && soft.exitCode == 0) << explain(soft);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = {"--headless", "--frames",      "3", "--frame-hashes", "case.txt",
                                      "--trace",    "case-trace.txt"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(c.app);
    TarroRun r = run(words, {{"TARRO_TEST_GL_REFUSE", c.refuse}});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    const std::vector<std::string> t = trace("case-trace.txt");
    EXPECT_EQ(linesStartingWith(t, c.created + std::string(" gl=surfaceless")), 1u) << r.err;
    EXPECT_EQ(linesStartingWith(t, "display.fallback reason=context"), c.fallback ? 1u : 0u);
    EXPECT_EQ(linesStartingWith(t, "display.fallback"), c.fallback ? 1u : 0u);
    EXPECT_EQ(lines(r.err).size(), c.fallback ? 1u : 0u) << r.err;
    const std::vector<std::string> hashes = lines(readFile(dir / "case.txt"));
    EXPECT_EQ(hashes.size(), 3u) << "frames keep coming";
    if (c.fallback) EXPECT_EQ(readFile(dir / "case.txt"), readFile(dir / "soft.txt"));
  }
}

// A GL that runs out of memory (TARRO_TEST_GL_OUT_OF_MEMORY: GL_OUT_OF_MEMORY after the third present) is
// told to the player once, which closes at its next entry: the frames stop, the frames before are the run's
// own, the run ends with exit 0 (the stage view lets go of the player that the entry destroyed), and the one
// line on stderr says why.
TEST_F(TarroE2E, AGpuRunWhoseGlRunsOutOfMemoryClosesThePlayerOnce) {
  const std::string app = fixture();
  const std::vector<std::string> words = {"--headless",     "--render-mode", "gpu",     "--frames",  "12",
                                          "--frame-hashes", "hashes.txt",    "--trace", "trace.txt", app};
  TarroRun whole = run(words);
  ASSERT_TRUE(whole.exited && whole.exitCode == 0) << explain(whole);
  ASSERT_EQ(linesStartingWith(trace(), "display.create kind=2 engine=3 gl=surfaceless"), 1u);
  const std::vector<std::string> all = lines(readFile(dir / "hashes.txt"));
  ASSERT_EQ(all.size(), 12u);
  EXPECT_TRUE(whole.err.empty()) << whole.err;

  TarroRun r = run(words, {{"TARRO_TEST_GL_OUT_OF_MEMORY", "3"}});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> logged = lines(r.err);
  ASSERT_EQ(logged.size(), 1u) << r.err;
  EXPECT_NE(logged[0].find("out of memory"), std::string::npos) << logged[0];
  // The fourth frame drains the error before its present and is still shown; the close comes at the next
  // entry, and the run's frame clock ends the run after it.
  const std::vector<std::string> shown = lines(readFile(dir / "hashes.txt"));
  ASSERT_EQ(shown.size(), 4u) << "the frames stop";
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), all.begin()));
  EXPECT_EQ(linesStartingWith(trace(), "run.end"), 1u);
}

// The hash line a headless run writes for the picture a player in the test shows.
std::string frameHashOf(tarro::testing::PlayingMovie& drawn) {
  host::gfx::Frame frame;
  frame.pixels = drawn.canvas.pixels();
  frame.width = drawn.canvas.width();
  frame.height = drawn.canvas.height();
  frame.rowBytes = size_t(drawn.canvas.getRowBytes());
  frame.order = host::gfx::PixelOrder::Bgra;
  return host::gfx::HashFrameSink::frameHash(frame);
}

// The device profile is the screen the stage view fills: the frames have its size.
// A headless frame comes out of the View's present through the shell's display: it is the software
// renderer's own drawing of the same stage, hash for hash.
TEST_F(TarroE2E, AHeadlessFrameIsTheSoftwareRenderersDrawingOfTheStage) {
  namespace tags = tarro::movie_tags;
  constexpr int32_t kWidth = 375, kHeight = 667;  // the default device's screen
  coreplayer::SwfWriter w = tags::header(10, kWidth * 20, kHeight * 20, 30, 3);
  w.beginTag(9, false);  // SetBackgroundColor
  for (uint8_t c : {0xF0, 0xE0, 0xD0}) w.writeByte(c);
  w.endTag();
  tags::square(w, 1, 2000, 0x3366CC);
  tags::place(w, 1, 1, 1010, 3030);
  for (int i = 0; i < 3; i++) tags::showFrame(w);
  const std::vector<uint8_t> movie = tags::finish(w);
  const std::string file = writeText("stage.swf", std::string(movie.begin(), movie.end()));
  TarroRun r = run({"--headless", "--frames", "3", "--frame-hashes", "hashes.txt", file});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> hashes = lines(readFile(dir / "hashes.txt"));
  ASSERT_EQ(hashes.size(), 3u);

  tarro::testing::PlayingMovie drawn(kWidth, kHeight);
  ASSERT_TRUE(drawn.start());
  drawn.load(movie);
  drawn.runFor(200, 10);
  EXPECT_EQ(hashes.back(), frameHashOf(drawn));
}

// Static text in a device font, in the program itself: the shell's players draw it through the platform's
// fonts, as a player over the classic text library's parts does, hash for hash; a font the platform does not
// have falls back to the font's square outlines, another frame.
TEST_F(TarroE2E, StaticTextInADeviceFontIsDrawnByThePlatformsFonts) {
  if (!host::cg::Font::withName("DejaVu Sans")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  namespace tags = tarro::movie_tags;
  constexpr int32_t kWidth = 375, kHeight = 667;  // the default device's screen
  auto movieIn = [&](const char* font) {
    coreplayer::SwfWriter w = tags::header(10, kWidth * 20, kHeight * 20, 30, 1);
    tags::backgroundColour(w, 0xFFFFFF);
    tarro::testing::infoFontTags(w, 1, font, 0x10, "Devic tx");
    tarro::testing::staticTextTag(w, 2, 1, "Devic tx", "Device text", 0x2040C0);
    tags::place(w, 2, 1, 400, 1200);
    tags::showFrame(w);
    return tags::finish(w);
  };
  auto shownByTarro = [&](const std::vector<uint8_t>& movie, const std::string& name) {
    const std::string file = writeText(name + ".swf", std::string(movie.begin(), movie.end()));
    TarroRun r = run({"--headless", "--frames", "2", "--frame-hashes", name + ".txt", file});
    EXPECT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    const std::vector<std::string> hashes = lines(readFile(dir / (name + ".txt")));
    return hashes.empty() ? std::string() : hashes.back();
  };
  const std::vector<uint8_t> device = movieIn("DejaVu Sans");
  const std::string byTarro = shownByTarro(device, "device");
  ASSERT_FALSE(byTarro.empty());
  EXPECT_NE(byTarro, shownByTarro(movieIn("Nonexistent Face"), "outlines"));

  tarro::testing::PlayingMovie drawn(kWidth, kHeight);
  textclassic::installClassicText(drawn.ownParts);
  ASSERT_TRUE(drawn.start());
  drawn.load(device);
  drawn.runFor(200, 10);
  EXPECT_EQ(byTarro, frameHashOf(drawn));
}

// The device sizes the frames; a bare movie opens at its own stage size, one pixel a point, unless a device
// is named.
TEST_F(TarroE2E, TheDeviceSizesTheFrames) {
  const std::string app = fixture();
  namespace tags = tarro::movie_tags;
  coreplayer::SwfWriter w = tags::header(10, 200 * 20, 150 * 20, 30, 1);
  tags::square(w, 1, 2000, 0x102030);
  tags::place(w, 1, 1, 0, 0);
  tags::showFrame(w);
  const std::vector<uint8_t> movie = tags::finish(w);
  const std::string file = writeText("small.swf", std::string(movie.begin(), movie.end()));
  struct Case {
    std::string target;
    std::vector<std::string> words;
    int32_t width, height;
    int32_t square;  // the movie's 100-pixel square as drawn, 0: not looked at
  };
  const Case cases[] = {{app, {}, 375, 667, 0},
                        {app, {"--device", "ipad"}, 768, 1024, 0},
                        {file, {}, 200, 150, 100},
                        {file, {"--device", "iphone"}, 375, 667, 0},
                        {file, {"--device", "ipad"}, 768, 1024, 0}};
  for (const Case& c : cases) {
    fs::remove_all(dir / "frames");
    std::vector<std::string> words{"--headless", "--frames", "1", "--frame-dir", "frames"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(c.target);
    TarroRun r = run(words);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
    coreplayer::PngImage image;
    ASSERT_TRUE(coreplayer::readPng((dir / "frames" / "frame-000001.png").string(), &image));
    EXPECT_EQ(image.width, c.width) << c.target;
    EXPECT_EQ(image.height, c.height) << c.target;
    if (c.square) EXPECT_EQ(darkBox(image).width, c.square);
  }
}

// A contact sheet: twelve frames spread over the run, each a third of its size, four to a row, through the
// player's PNG encoder; the moving square stands elsewhere in each tile.
TEST_F(TarroE2E, AContactSheetShowsADozenFramesOfTheRun) {
  const std::vector<uint8_t> movie = samples::movingSquareMovie();
  const std::string file = writeText("moving.swf", std::string(movie.begin(), movie.end()));
  TarroRun r = run({"--headless", "--frames", "12", "--contact-sheet", "sheet.png", file});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  coreplayer::PngImage sheet;
  ASSERT_TRUE(coreplayer::readPng((dir / "sheet.png").string(), &sheet));
  const int32_t tileWidth = samples::kMovingWidth / 3, tileHeight = samples::kMovingHeight / 3;
  ASSERT_EQ(sheet.width, 4 * tileWidth);
  ASSERT_EQ(sheet.height, 3 * tileHeight);
  std::set<int32_t> lefts;
  for (int tile = 0; tile < 12; tile++) {
    coreplayer::PngImage one;
    one.width = tileWidth;
    one.height = tileHeight;
    for (int32_t y = 0; y < tileHeight; y++) {
      for (int32_t x = 0; x < tileWidth; x++) {
        one.argb.push_back(sheet.argb[size_t((tile / 4) * tileHeight + y) * size_t(sheet.width) +
                                      size_t((tile % 4) * tileWidth + x)]);
      }
    }
    const Box box = darkBox(one);
    ASSERT_GT(box.width, 0) << "tile " << tile;
    lefts.insert(box.left);
  }
  EXPECT_GE(lefts.size(), 10u);  // twelve frames of a square that moves each frame (its loop may wrap once)
  // The frames are chosen from the run's length: without --frames there is none to choose from.
  TarroRun refused = run({"--headless", "--contact-sheet", "sheet.png", file});
  EXPECT_TRUE(refused.exited && refused.exitCode == 2) << explain(refused);
}

// ---- refused command lines

TEST_F(TarroE2E, RefusedCommandLinesExitWithTwo) {
  const std::string app = fixture();
  std::mt19937 random(69);
  std::string noise(4096, '\0');
  for (char& c : noise) c = char(random());
  noise[0] = 'Q';
  const std::string noiseFile = writeText("noise.swf", noise);
  const std::string badScript = writeText("bad.txt", "@1 down 1 10 10\n\n@2 jump 1 10 10\n");
  struct Case {
    std::vector<std::string> words;
    std::string firstLine;  // the start of stderr's first line
    bool usage;             // the usage follows
  };
  const Case cases[] = {
      {{"--bogus", app}, "tarro: unknown option --bogus", true},
      {{"--headless"}, "tarro: no bundle given", true},
      {{"--frames", "x", app}, "tarro: bad value for --frames", true},
      {{(dir / "Missing.app").string()}, "tarro: no bundle or movie at ", false},
      {{"--headless", noiseFile}, "tarro: " + noiseFile + " is not a movie", false},
      {{"--headless", "--input", badScript, app}, "tarro: input script line 3: ", false},
      {{"--headless", "--input", (dir / "absent.txt").string(), app}, "tarro: input script", false},
      {{"--headless", "--device", "abacus", app}, "tarro: unknown device abacus", false},
  };
  for (const Case& c : cases) {
    TarroRun r = run(c.words);
    EXPECT_TRUE(r.exited) << c.firstLine << ": " << explain(r);
    EXPECT_EQ(r.exitCode, 2) << c.firstLine << ": " << explain(r);
    const std::vector<std::string> err = lines(r.err);
    ASSERT_FALSE(err.empty()) << c.firstLine;
    EXPECT_EQ(err[0].rfind(c.firstLine, 0), 0u) << err[0];
    if (c.usage) {
      ASSERT_GT(err.size(), 1u) << c.firstLine;
      EXPECT_EQ(err[1].rfind("usage: tarro", 0), 0u) << err[1];
    } else {
      EXPECT_EQ(err.size(), 1u) << c.firstLine << ": " << r.err;
    }
  }
}

TEST_F(TarroE2E, HelpPrintsTheUsageAndExitsWithZero) {
  TarroRun r = run({"--help"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  EXPECT_EQ(r.out.rfind("usage: tarro", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(TarroE2E, VersionPrintsTheBanner) {
  TarroRun r = run({"--version"});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  EXPECT_EQ(r.out.rfind("tarro runtime ", 0), 0u) << r.out;
}

// ---- a window

// Under SDL's dummy video driver, with the test hook that turns a script into window events: the mouse's
// press, motion and release reach the stage view as finger 1, frames reach the window's sink, and the
// window's close ends the run with 0.
TEST_F(TarroE2E, WindowEventsReachTheStageViewAndClosingEndsTheRun) {
  const std::string app = buttonFixture();
  const std::string script =
      writeText("window.txt", "@3 down 1 187 333\n@5 move 1 200 340\n@7 up 1 200 340\n@10 terminate\n");
  TarroRun r = run({"--trace", "trace.txt", "--frame-hashes", "hashes.txt", app},
                   {{"SDL_VIDEODRIVER", "dummy"}, {"TARRO_TEST_SDL_INPUT", script}});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << explain(r);
  const std::vector<std::string> t = trace();
  // Touch records of the first finger: stage 3 at the press, 1 as it moves, 4 at the release.
  EXPECT_TRUE(
      linesInOrder(t, {"event invoke", "touch phase=3 id=0 x=187 y=333", "touch phase=1 id=0 x=200 y=340",
                       "touch phase=4 id=0 x=200 y=340", "run.end reason=quit"}));
  const std::vector<std::string> hashes = lines(readFile(dir / "hashes.txt"));
  EXPECT_GE(hashes.size(), 10u) << "the frames went to the sinks";
  // The button showed its up, down and over states.
  EXPECT_GE(std::set<std::string>(hashes.begin(), hashes.end()).size(), 3u);
}

// On a virtual X display, a window whose stage has not presented yet (its movie does not load, so it never
// does) shows the launch image: the screen holds the image's colour over the window's whole area.
TEST_F(TarroE2E, AWindowShowsTheLaunchImageUntilTheStagesFirstPresent) {
  fs::create_directories(dir / "screen");
  tarro::support::XvfbDisplay display(dir / "screen", 640, 800);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::mt19937 random(11);
  BundleSpec spec;
  spec.name = "Launch";
  spec.movie = {'F', 'W', 'S', 0x0a};
  for (int i = 0; i < 3000; i++) spec.movie.push_back(uint8_t(random()));
  const std::string app = fixture(spec);
  coreplayer::PngImage image;
  image.width = 750;
  image.height = 1334;
  image.argb.assign(size_t(image.width) * size_t(image.height), 0xFFE01020u);
  ASSERT_TRUE(coreplayer::writePng((fs::path(app) / "Default-375w-667h@2x.png").string(), image));
  int width = 0, height = 0;
  std::vector<uint32_t> shown;
  SignalWhen when{SIGTERM, dir / "trace.txt", "launch image shown",
                  [&] { shown = display.screen(&width, &height); }};
  TarroRun r = run({"--device", "iphone", "--trace", "trace.txt", app},
                   {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}}, when);
  ASSERT_TRUE(r.exited) << explain(r);
  ASSERT_EQ(shown.size(), size_t(width) * size_t(height)) << "the screen was read";
  const auto red = std::count(shown.begin(), shown.end(), 0xE01020u);
  EXPECT_GE(red, 375 * 667 * 9 / 10) << "the window shows the launch image";
  const std::vector<std::string> t = trace();
  EXPECT_TRUE(linesInOrder(t, {"launch image Default-375w-667h@2x.png", "launch image shown"})) << explain(r);
}

// Render modes "gpu" and "direct" in a window (SDL's offscreen video driver, GL on the machine's Mesa, on the
// virtual clock): the display context draws in the window's own GL context and presents into the window; with
// the GPU APIs refused the run falls back to the software surface over surfaceless EGL, and the window shows
// its frames through its renderer. Either way the touches of the window events and the display's records
// are the headless run's of the same script and refusal (but for where the GL is), the frames its frames
// hash for hash (read back from the same drawable), and the window's close ends the run with 0.
TEST_F(TarroE2E, AWindowInAGpuRenderModeDrawsInTheWindowsGlOrFallsBack) {
  const std::string app = buttonFixture();
  const std::string script =
      writeText("window.txt", "@3 down 1 187 333\n@5 move 1 200 340\n@7 up 1 200 340\n@10 terminate\n");
  struct Case {
    const char* mode;
    const char* refuse;
    std::vector<std::string> windowDisplay;
  };
  const Case cases[] = {
      {"gpu", "", {"display.create kind=2 engine=3 gl=window"}},
      {"direct", "", {"display.create kind=1 engine=4 gl=window"}},
      {"gpu", "2,3", {"display.fallback reason=context", "display.create kind=0 engine=1 gl=surfaceless"}},
  };
  auto kept = [&](const std::string& file, const char* prefix) {
    std::vector<std::string> lines;
    for (const std::string& l : trace(file))
      if (l.rfind(prefix, 0) == 0) lines.push_back(l);
    return lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ", refused: " + c.refuse);
    const std::string name = std::string(c.mode) + "-refuse" + (*c.refuse ? "23" : "none");
    TarroRun windowed = run({"--clock", "virtual", "--render-mode", c.mode, "--trace", name + "-window.txt",
                             "--frame-hashes", name + "-window.hashes", app},
                            {{"SDL_VIDEODRIVER", "offscreen"},
                             {"TARRO_TEST_SDL_INPUT", script},
                             {"TARRO_TEST_GL_REFUSE", c.refuse}});
    if (windowed.exited && windowed.exitCode != 0 &&
        windowed.err.find("cannot open a window") != std::string::npos)
      GTEST_SKIP() << "SDL opens no window here: " << windowed.err;
    if (windowed.err.find("no GL window") != std::string::npos)
      GTEST_SKIP() << "SDL makes no GL window here: " << windowed.err;
    ASSERT_TRUE(windowed.exited && windowed.exitCode == 0) << explain(windowed);
    EXPECT_EQ(windowed.err.find("SDL: "), std::string::npos)
        << "the window drew every frame: " << windowed.err;
    TarroRun headless = run({"--headless", "--render-mode", c.mode, "--input", script, "--trace",
                             name + "-headless.txt", "--frame-hashes", name + "-headless.hashes", app},
                            {{"TARRO_TEST_GL_REFUSE", c.refuse}});
    ASSERT_TRUE(headless.exited && headless.exitCode == 0) << explain(headless);
    EXPECT_EQ(kept(name + "-window.txt", "display."), c.windowDisplay);
    std::vector<std::string> headlessDisplay = c.windowDisplay;
    for (std::string& l : headlessDisplay)
      if (l.size() > 10 && l.compare(l.size() - 10, 10, " gl=window") == 0)
        l.replace(l.size() - 10, 10, " gl=surfaceless");
    EXPECT_EQ(kept(name + "-headless.txt", "display."), headlessDisplay);
    const std::vector<std::string> touches = kept(name + "-window.txt", "touch ");
    EXPECT_EQ(linesStartingWith(touches, "touch phase=3 id=0 x=187 y=333"), 1u);
    EXPECT_EQ(touches, kept(name + "-headless.txt", "touch "));
    EXPECT_TRUE(linesInOrder(trace(name + "-window.txt"), {"run.end reason=quit"}));
    const std::string hashes = readFile(dir / (name + "-window.hashes"));
    EXPECT_GE(lines(hashes).size(), 10u);
    EXPECT_EQ(hashes, readFile(dir / (name + "-headless.hashes")));
  }
  // Without a file sink the window's present reads nothing back; frames are still counted, so the script's
  // events come at their frames and the run ends.
  TarroRun bare = run({"--clock", "virtual", "--render-mode", "gpu", "--trace", "bare-window.txt", app},
                      {{"SDL_VIDEODRIVER", "offscreen"}, {"TARRO_TEST_SDL_INPUT", script}});
  ASSERT_TRUE(bare.exited && bare.exitCode == 0) << explain(bare);
  EXPECT_EQ(kept("bare-window.txt", "touch "), kept("gpu-refusenone-headless.txt", "touch "));
}

}  // namespace
}  // namespace tarro::e2e
