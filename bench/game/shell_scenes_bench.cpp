// The game's three scenes through the main program on the real game bundle — the level list gliding after a
// fling, level 1 with its first piece dragged, the burst after level 1 is solved — each played twice in the
// same run by `tarro --headless` (the virtual clock, the demo's input script, the script random generator
// seeded), once in "cpu" mode (the software renderer into the software stage surface) and once in "gpu" mode
// (the GPU renderer over surfaceless EGL). Every presented frame's hash line comes through a pipe as the
// frame is shown, after its present and its read-back: the time between two lines is a whole frame (its
// scripts, its drawing, its present and read-back, and the line's hash, the same for both modes). Each
// scene reports the median over its frames for both modes and their ratio, GPU / software. The GL here is
// Mesa's llvmpipe, a rasteriser that runs on the CPU: the ratio measures what the GPU road costs on this
// machine, not what a GPU would. The short check (TARRO_BENCH_SMOKE) plays the list's scene alone, for a
// few frames.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The demo's view (the "iphone" profile's 375 x 667 points): show-all scales the 320 x 692.8 stage by the
// view's height and centres it, as tools/swfgen/input_script.py writes the demo.
constexpr double kViewWidth = 375, kViewHeight = 667, kStageWidth = 320, kStageHeight = 692.8;

struct ScriptLine {
  int64_t frame = 0;
  std::string text;
};

// A scene: the input script up to it, the first frame measured and how many.
struct Scene {
  std::vector<ScriptLine> script;
  int64_t first = 0;
  int64_t count = 0;
};

bool smoke() {
  return std::getenv("TARRO_BENCH_SMOKE") != nullptr;
}

std::vector<ScriptLine> readDemo(const fs::path& path) {
  std::vector<ScriptLine> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line[0] != '@') continue;
    lines.push_back({std::strtoll(line.c_str() + 1, nullptr, 10), line});
  }
  return lines;
}

std::string verbOf(const ScriptLine& l) {
  std::istringstream words(l.text);
  std::string at, verb;
  words >> at >> verb;
  return verb;
}

ScriptLine touch(int64_t frame, const char* verb, double stageX, double stageY) {
  const double scale = kViewHeight / kStageHeight;
  const double x = (kViewWidth - kStageWidth * scale) / 2 + stageX * scale, y = stageY * scale;
  char text[96];
  std::snprintf(text, sizeof text, "@%lld %s 1 %.3f %.3f", static_cast<long long>(frame), verb, x, y);
  return {frame, text};
}

// The menu is up when the demo taps its first level: in place of that tap a finger flings the list from
// (200, 344) to (80, 344) in four frames, as the in-process benchmark's drag does, and the glide after it
// is measured.
bool listScene(const std::vector<ScriptLine>& demo, Scene* scene) {
  if (demo.empty()) return false;
  const int64_t at = demo.front().frame;
  scene->script = {touch(at, "down", 200, 344)};
  for (int i = 1; i <= 4; i++) scene->script.push_back(touch(at + i, "move", 200 - 30 * i, 344));
  scene->script.push_back(touch(at + 5, "up", 80, 344));
  scene->first = at + 6;
  scene->count = smoke() ? 5 : 60;
  return true;
}

// The demo up to the end of its first piece's drag (after the tap that opens level 1): the frames in which
// the finger moves.
bool dragScene(const std::vector<ScriptLine>& demo, Scene* scene) {
  int downs = 0;
  int64_t firstMove = -1;
  for (const ScriptLine& l : demo) {
    scene->script.push_back(l);
    const std::string verb = verbOf(l);
    if (verb == "down") downs++;
    if (downs == 2 && verb == "move" && firstMove < 0) firstMove = l.frame;
    if (downs == 2 && verb == "up") {
      scene->first = firstMove + 1;
      scene->count = l.frame - scene->first;
      return firstMove >= 0 && scene->count > 0;
    }
  }
  return false;
}

// The demo up to the last piece's drop (all but its closing tap on the quit button), then 60 frames from
// 0.3 s after it: the figure is complete, and its cells burst from the board.
bool burstScene(const std::vector<ScriptLine>& demo, Scene* scene) {
  if (demo.size() < 3) return false;
  const size_t upToDrop = demo.size() - 2;
  if (verbOf(demo[upToDrop - 1]) != "up") return false;
  scene->script.assign(demo.begin(), demo.begin() + std::ptrdiff_t(upToDrop));
  scene->first = demo[upToDrop - 1].frame + 18;
  scene->count = 60;
  return true;
}

struct Played {
  std::vector<double> frameNs;  // the measured frames
  int64_t changed = 0;          // of which the picture differs from the frame before
  std::string error;
};

// One run of the main program on the scene in `mode`; the arrival time of each hash line is taken as it
// comes through the pipe.
Played play(const Scene& scene, const char* mode, const fs::path& work) {
  Played out;
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path script = work / "input.txt", pipe = work / "hashes", trace = work / "trace.txt";
  {
    std::ofstream s(script);
    for (const ScriptLine& l : scene.script) s << l.text << "\n";
  }
  if (mkfifo(pipe.c_str(), 0600) != 0) {
    out.error = "cannot make the pipe";
    return out;
  }
  const int64_t frames = scene.first + scene.count;
  std::vector<std::string> words{TARRO_EXE,
                                 "--headless",
                                 "--render-mode",
                                 mode,
                                 "--frames",
                                 std::to_string(frames),
                                 "--input",
                                 script.string(),
                                 "--data-dir",
                                 (work / "data").string(),
                                 "--random-seed",
                                 "1",
                                 "--audio",
                                 "none",
                                 "--trace",
                                 trace.string(),
                                 "--frame-hashes",
                                 pipe.string(),
                                 std::string(TARRO_GAME_BUNDLE_DIR) + "/Ketto.app"};
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) {
    out.error = "cannot start the main program";
    return out;
  }
  // Held open for reading and writing, the pipe opens at once whether or not the program gets as far as
  // opening it; lines are read as they come until the program has ended.
  std::vector<Clock::time_point> shown;
  std::vector<std::string> hashes(1);
  const int fd = open(pipe.c_str(), O_RDWR);
  int status = 0;
  bool ended = false;
  while (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      char chunk[4096];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      const Clock::time_point now = Clock::now();
      for (ssize_t i = 0; i < n; i++) {
        if (chunk[i] != '\n') {
          hashes.back() += chunk[i];
          continue;
        }
        shown.push_back(now);
        hashes.emplace_back();
      }
      continue;
    }
    if (ended) break;
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  if (fd >= 0) close(fd);
  if (!ended) waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.error = std::string("the ") + mode + " run failed";
    return out;
  }
  std::ifstream in(trace);
  const std::string traced((std::istreambuf_iterator<char>(in)), {});
  if (std::string(mode) == "gpu" &&
      traced.find("display.create kind=2 engine=3 gl=surfaceless") == std::string::npos) {
    out.error = "no GPU display context here (no EGL, or it fell back to software)";
    return out;
  }
  if (int64_t(shown.size()) < frames) {
    out.error = std::string("the ") + mode + " run showed too few frames";
    return out;
  }
  for (int64_t i = scene.first; i < frames; i++) {
    out.frameNs.push_back(
        std::chrono::duration<double, std::nano>(shown[size_t(i)] - shown[size_t(i - 1)]).count());
    out.changed += hashes[size_t(i)] != hashes[size_t(i - 1)];
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void runScene(benchmark::State& state, bool (*make)(const std::vector<ScriptLine>&, Scene*)) {
  Scene scene;
  if (!make(readDemo(fs::path(TARRO_GAME_BUNDLE_DIR) / "demo-input.txt"), &scene)) {
    state.SkipWithError("the demo's input script has not the expected shape");
    return;
  }
  const fs::path work = fs::temp_directory_path() / ("tarro_scenes_" + std::to_string(getpid()));
  double cpu = 0, gpu = 0, changed = 0;
  for (auto _ : state) {
    const Played soft = play(scene, "cpu", work / "cpu");
    const Played hard = soft.error.empty() ? play(scene, "gpu", work / "gpu") : Played{};
    fs::remove_all(work);
    const std::string& error = !soft.error.empty() ? soft.error : hard.error;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    cpu = median(soft.frameNs);
    gpu = median(hard.frameNs);
    changed = double(std::min(soft.changed, hard.changed));
    state.SetIterationTime(gpu * 1e-9);
  }
  state.counters["cpu_frame_ms"] = cpu * 1e-6;
  state.counters["gpu_frame_ms"] = gpu * 1e-6;
  state.counters["gpu_over_cpu"] = cpu > 0 ? gpu / cpu : 0;
  state.counters["frames"] = double(scene.count);
  // The scene moves: frames whose picture differs from the one before, in both modes.
  state.counters["changed_frames"] = changed;
  state.SetLabel("llvmpipe: a CPU rasteriser; the ratio is the GPU road's cost on this machine");
}

void BM_ListGlidingAfterAFling(benchmark::State& state) {
  runScene(state, listScene);
}

void BM_LevelOneWithAPieceDragged(benchmark::State& state) {
  if (smoke()) {
    state.SkipWithError("the short check plays the list's scene alone");
    return;
  }
  runScene(state, dragScene);
}

void BM_TheWinBurst(benchmark::State& state) {
  if (smoke()) {
    state.SkipWithError("the short check plays the list's scene alone");
    return;
  }
  runScene(state, burstScene);
}

BENCHMARK(BM_ListGlidingAfterAFling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelOneWithAPieceDragged)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TheWinBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
