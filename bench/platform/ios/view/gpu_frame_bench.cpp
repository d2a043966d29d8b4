// Whole frames through the shell's render engines, the GPU engine (the display list drawn by the GPU renderer
// into the GPU display context) against the software engine (the software renderer into the software stage
// surface), at a phone's stage (320 x 693) and a large phone's (1242 x 2208), in three scenes: the 500-node
// movie of the software frame benchmark, a 1000-edge star and a full-screen linear gradient. Both are the
// platform player's own road: the movie fed through the load road, played on the virtual clock, the whole
// stage repainted every tick, and each frame timed to the end of its present, the read-back into the layer's
// frame sink included. The ratio is GPU time / software time, measured in the same run. The GL here is
// Mesa's llvmpipe, a rasteriser that runs on the CPU: the ratio measures what the GPU road costs on this
// machine, not what a GPU would.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/render/soft/node_grid_movie.h"
#include "natives/events/view/view.h"
#include "platform/host/clock.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/gfx/frame_sink.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/player_faces.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/stage_view_client.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/stream/load_state.h"
#include "render/soft/window.h"
#include "tests/support/font_writer.h"

namespace {

namespace grid = tarro::bench::node_grid;
using Clock = std::chrono::steady_clock;

// The stage view of the bench: a layer of the stage's size, nothing else.
class BenchStageView : public ios::ClientStageView, public ios::PlayerStageView {
 public:
  BenchStageView(int32_t width, int32_t height) : width_(width), height_(height) {
    layer_->setBounds(width, height);
  }
  void didLoad() override {}
  void setContentSize(int32_t, int32_t) override {}
  void boundsSize(double* width, double* height) const override {
    *width = width_;
    *height = height_;
  }
  void contentSize(double* width, double* height) const override { boundsSize(width, height); }
  bool isFullScreen() const override { return false; }
  std::shared_ptr<host::gfx::EAGLLayer> glLayer() const override { return layer_; }
  void setDisplayContext(coreplayer::DisplayContext*) override {}
  void setPlayer(ios::CTPlayer*) override {}
  host::ui::Window* window() const override { return nullptr; }
  const std::shared_ptr<host::gfx::EAGLLayer>& layer() const { return layer_; }

 private:
  int32_t width_, height_;
  std::shared_ptr<host::gfx::EAGLLayer> layer_ = std::make_shared<host::gfx::EAGLLayer>();
};

// Keeps the last frame's pixel at one point, so that the bench can tell the stage was drawn.
class ProbeSink : public host::gfx::FrameSink {
 public:
  ProbeSink(int32_t x, int32_t y) : x_(x), y_(y) {}
  uint32_t probed = 0;

 protected:
  bool deliver(const host::gfx::Frame& frame, uint64_t) override {
    if (x_ < frame.width && y_ < frame.height)
      probed =
          *reinterpret_cast<const uint32_t*>(frame.pixels + size_t(y_) * frame.rowBytes + size_t(x_) * 4);
    return true;
  }

 private:
  int32_t x_, y_;
};

// The platform player showing the movie through the stage view client, on the engine asked for.
class EngineStage {
 public:
  EngineStage(const grid::Layout& l) : stage_(l.width, l.height) {}
  ~EngineStage() {
    view_.reset();
    load_.reset();
    if (host_) ios::SWFPlayer::destroyInstance();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }

  bool start(const grid::Layout& l, const std::vector<uint8_t>& file) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!host::gfx::eglAvailable()) return false;
    host_ = ios::SWFPlayer::instance(false);
    if (!host_ || !host_->player()) return false;
    player_ = host_->player();
    list_ = dynamic_cast<coreplayer::PlayerDisplayList*>(player_->mainDisplayList.get());
    if (!list_) return false;
    player_->setStageView(&stage_);
    view_ = std::make_unique<coreplayer::View>(player_, list_);
    view_->setClient(std::make_unique<ios::StageView>(view_.get(), &stage_));
    // The stage's middle, drawn in every scene.
    sink_ = std::make_shared<ProbeSink>(l.width / 2, l.height / 2);
    stage_.layer()->setFrameSink(sink_);
    load_ = std::make_unique<coreplayer::MovieLoad>(player_->rootMovie(), player_->loadHost());
    player_->enter([&] {
      load_->responseStarted();
      load_->setContentLength(int32_t(file.size()));
      load_->receiveData(file.data(), int32_t(file.size()));
      load_->endOfContent();
      load_->streamDone(true, uint32_t(player_->contentVersion()));
    });
    return true;
  }

  // The engine's main context and render mode; the display context is made at the next frame.
  bool use(int32_t engine) {
    view_->dropDisplayContext();
    if (!player_->createRenderContext(engine) || player_->renderEngine != engine) return false;
    view_->setRenderMode(engine == ios::CTPlayer::kEngineES2 ? coreplayer::kRenderGpu
                                                             : coreplayer::kRenderCpu);
    for (int i = 0; i < 3; i++)
      if (!frame()) return false;
    return sink_->probed != 0 && (sink_->probed & 0xFFFFFF) != 0xFFFFFF;
  }

  // One frame: the whole stage invalidated, play steps until it was presented. False when none came.
  bool frame() {
    const uint64_t before = stage_.layer()->presentCount();
    player_->enter([&] { list_->window()->invalidateWholeStage(); });
    for (int step = 0; step < 8 && stage_.layer()->presentCount() == before; step++) {
      host::VirtualClock::advanceBy(17 * host::kNanosPerMilli);
      player_->timerGlue->doPlay();
    }
    return stage_.layer()->presentCount() > before;
  }

 private:
  host::ScopedVirtualClock clock_{host::kNanosPerSecond};
  BenchStageView stage_;
  ios::SWFPlayer* host_ = nullptr;
  ios::CTPlayer* player_ = nullptr;
  coreplayer::PlayerDisplayList* list_ = nullptr;
  std::unique_ptr<coreplayer::View> view_;
  std::unique_ptr<coreplayer::MovieLoad> load_;
  std::shared_ptr<ProbeSink> sink_;
};

enum Scene { kNodeGrid, kStar, kGradient };
constexpr const char* kSceneNames[] = {"500 nodes", "1000-edge star", "full-screen gradient"};

// A 1000-edge star (500 points, every other one on the inner circle) filling the stage's middle.
std::vector<uint8_t> starMovie(int32_t width, int32_t height) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  const int32_t cx = width * 10, cy = height * 10, outer = std::min(width, height) * 10, inner = outer / 2;
  tarro::testing::ShapeRecords records;
  constexpr int kPoints = 1000;
  for (int k = 0; k <= kPoints; k++) {
    const double angle = 2 * M_PI * (k % kPoints) / kPoints;
    const int32_t r = k % 2 ? inner : outer;
    const int32_t x = cx + int32_t(std::lround(r * std::cos(angle))),
                  y = cy + int32_t(std::lround(r * std::sin(angle)));
    if (k == 0)
      records.moveTo(x, y);
    else
      records.lineTo(x, y);
  }
  const std::vector<uint8_t> shape = records.finish();
  w.beginTag(32, true);
  w.writeU16(1);
  w.writeRect(cx - outer, cx + outer, cy - outer, cy + outer);
  w.writeByte(1);
  w.writeByte(0);
  grid::rgba(w, 0xFF3060A0);
  w.writeByte(0);
  w.writeBytes(shape.data(), int64_t(shape.size()));
  w.endTag();
  grid::placeAt(w, 1, 1, 0, 0);
  grid::showFrame(w);
  return grid::finish(w);
}

// One rectangle over the whole stage filled with a three-stop linear gradient.
std::vector<uint8_t> gradientMovie(int32_t width, int32_t height) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  const int32_t tw = width * 20, th = height * 20;
  w.beginTag(32, true);
  w.writeU16(1);
  w.writeRect(0, tw, 0, th);
  w.writeByte(1);
  w.writeByte(0x10);
  grid::scaledMatrix(w, tw * 2, th * 2, tw / 2, th / 2);
  w.writeByte(3);
  const uint8_t ratios[] = {0, 128, 255};
  for (int s = 0; s < 3; s++) {
    w.writeByte(ratios[s]);
    grid::rgba(w, grid::kStops[1][s]);
  }
  grid::rectangleRecords(w, tw, th);
  w.endTag();
  grid::placeAt(w, 1, 1, 0, 0);
  grid::showFrame(w);
  return grid::finish(w);
}

std::vector<uint8_t> sceneMovie(Scene scene, const grid::Layout& l) {
  switch (scene) {
    case kStar:
      return starMovie(l.width, l.height);
    case kGradient:
      return gradientMovie(l.width, l.height);
    default:
      return grid::movieFile(l);
  }
}

constexpr int kFramesPerBatch = 5;

// Batches of GPU frames are the benchmark's time; as many software frames follow in the same run, and the
// ratio is GPU / software.
void BM_GpuEngineFrame(benchmark::State& state) {
  const grid::Layout l{int32_t(state.range(0)), int32_t(state.range(1))};
  const Scene scene = Scene(state.range(2));
  EngineStage stage(l);
  if (!stage.start(l, sceneMovie(scene, l))) {
    state.SkipWithError("no EGL here: the GL contexts cannot be made");
    return;
  }
  auto batch = [&] {
    const auto t0 = Clock::now();
    for (int f = 0; f < kFramesPerBatch; f++) stage.frame();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  if (!stage.use(ios::CTPlayer::kEngineES2)) {
    state.SkipWithError(
        "the GPU engine shows no scene (no OpenGL ES 2 context, or the renderer leaves the stage blank)");
    return;
  }
  double gpu = 0;
  int64_t batches = 0;
  for (auto _ : state) {
    const double t = batch();
    gpu += t;
    batches++;
    state.SetIterationTime(t);
  }
  if (!stage.use(ios::CTPlayer::kEngineES1)) {
    state.SkipWithError("the software engine draws no frame");
    return;
  }
  double software = 0;
  for (int64_t b = 0; b < batches; b++) software += batch();
  const double frames = double(batches) * kFramesPerBatch;
  state.counters["gpu_frame_ms"] = frames > 0 ? gpu * 1e3 / frames : 0;
  state.counters["software_frame_ms"] = frames > 0 ? software * 1e3 / frames : 0;
  state.counters["ratio"] = software > 0 ? gpu / software : 0;
  state.SetLabel(std::string(kSceneNames[scene]) + ": GPU / software frame; llvmpipe rasterises on the CPU");
}
BENCHMARK(BM_GpuEngineFrame)
    ->ArgsProduct({{320}, {693}, {kNodeGrid, kStar, kGradient}})
    ->ArgsProduct({{1242}, {2208}, {kNodeGrid, kStar, kGradient}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
