// Whole frames through the shell's render engines, the GPU engine (the display list drawn by the GPU renderer
// into the GPU display context) against the software engine (the software renderer into the software stage
// surface), at a phone's stage (320 x 693) and a large phone's (1242 x 2208), in the scenes of the software
// renderer's benchmarks as movies: the 500-node movie of the software frame benchmark, a 1000-edge star,
// 10,000 translucent rectangles, a full-screen ellipse, 1000 stroked polylines, a full-screen linear
// gradient, a bitmap scaled over the stage, a star in a sprite under a radius-8 blur, and that star blurred
// under an ellipse as its mask (a 200-edge star in these two: the 1000-edge one passes the GPU renderer's
// trapezoid limit, so that scene is skipped with its reason), and a page of static text drawn from its
// glyphs' outlines (the GPU smooths them through its smoothing layer). Both are the platform player's own
// road: the movie fed through the load road, played on the virtual clock, the whole stage repainted every
// tick, and each frame timed to the end of its present, the read-back into the layer's frame sink included.
// The ratio is GPU time / software time, measured in the same run. The GL here is Mesa's llvmpipe, a
// rasteriser that runs on the CPU: the ratio measures what the GPU road costs on this machine, not what a GPU
// would.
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
#include "tests/player/movie/shape_records.h"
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

enum Scene {
  kNodeGrid,
  kStar,
  kGradient,
  kRectangles,
  kEllipse,
  kPolylines,
  kScaledBitmap,
  kBlur,
  kMaskedFiltered,
  kText
};
constexpr const char* kSceneNames[] = {"500 nodes",
                                       "1000-edge star",
                                       "full-screen gradient",
                                       "10,000 translucent rectangles",
                                       "full-screen ellipse",
                                       "1000 stroked polylines",
                                       "scaled bitmap",
                                       "radius-8 blur",
                                       "masked and filtered star",
                                       "a page of outline text"};

// DefineShape3 `id` over `bounds` (twips) with its style arrays and records as written.
void defineShape(coreplayer::SwfWriter& w, uint16_t id, const int32_t bounds[4],
                 const std::vector<uint8_t>& styles, const std::vector<uint8_t>& records) {
  w.beginTag(32, true);
  w.writeU16(id);
  w.writeRect(bounds[0], bounds[1], bounds[2], bounds[3]);
  w.writeBytes(styles.data(), int64_t(styles.size()));
  w.writeBytes(records.data(), int64_t(records.size()));
  w.endTag();
}

// One solid fill style (RGBA bytes) and no line styles.
std::vector<uint8_t> solidFill(uint32_t argb) {
  return {1, 0, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24), 0};
}

// The records of an ellipse around (cx, cy) in fill 1, 16 quadratic curves.
std::vector<uint8_t> ellipseRecords(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  coreplayer::ShapeRecords r(1, 0);
  constexpr int kSegments = 16;
  const double half = M_PI / kSegments, stretch = 1 / std::cos(half);
  auto at = [&](double angle, double k, int32_t* x, int32_t* y) {
    *x = cx + int32_t(std::lround(rx * k * std::cos(angle)));
    *y = cy + int32_t(std::lround(ry * k * std::sin(angle)));
  };
  int32_t px, py;
  at(0, 1, &px, &py);
  r.style(-1, 1, -1, true, px, py);
  for (int i = 0; i < kSegments; i++) {
    int32_t qx, qy, ax, ay;
    at((2 * i + 1) * half, stretch, &qx, &qy);
    at((2 * i + 2) * half, 1, &ax, &ay);
    r.curve(qx - px, qy - py, ax - qx, ay - qy);
    px = ax;
    py = ay;
  }
  std::vector<uint8_t> out;
  r.endInto(&out);
  return out;
}

// 10,000 small rectangles in a 100 x 100 grid over the stage, each 0.6 of its cell, in one translucent fill:
// ten shapes of ten rows each (a shape of all of them passes the GPU renderer's vertex limit).
std::vector<uint8_t> rectanglesMovie(int32_t width, int32_t height) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  const int32_t cw = width * 20 / 100, ch = height * 20 / 100, rw = cw * 3 / 5, rh = ch * 3 / 5;
  const int32_t bounds[4] = {0, width * 20, 0, height * 20};
  for (uint16_t band = 0; band < 10; band++) {
    coreplayer::ShapeRecords r(1, 0);
    for (int i = 0; i < 1000; i++) {
      const int32_t x = (i % 100) * cw, y = (band * 10 + i / 100) * ch;
      if (i == 0)
        r.style(-1, 1, -1, true, x, y);
      else
        r.moveTo(x, y);
      r.line(rw, 0).line(0, rh).line(-rw, 0).line(0, -rh);
    }
    std::vector<uint8_t> records;
    r.endInto(&records);
    defineShape(w, uint16_t(1 + band), bounds, solidFill(0x80C03060), records);
    grid::placeAt(w, uint16_t(1 + band), uint16_t(1 + band), 0, 0);
  }
  grid::showFrame(w);
  return grid::finish(w);
}

// One frame of a white stage showing one shape (`defineShape`'s) at the origin.
std::vector<uint8_t> shapeMovie(int32_t width, int32_t height, const int32_t bounds[4],
                                const std::vector<uint8_t>& styles, const std::vector<uint8_t>& records) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  defineShape(w, 1, bounds, styles, records);
  grid::placeAt(w, 1, 1, 0, 0);
  grid::showFrame(w);
  return grid::finish(w);
}

// One ellipse touching the stage's sides.
std::vector<uint8_t> ellipseMovie(int32_t width, int32_t height) {
  const int32_t bounds[4] = {0, width * 20, 0, height * 20};
  return shapeMovie(width, height, bounds, solidFill(0xFF2040C0),
                    ellipseRecords(width * 10, height * 10, width * 10 - 40, height * 10 - 40));
}

// 1000 polylines of 8 segments (a fixed sequence of points over the stage), 3 pixels wide, round caps and
// joins.
std::vector<uint8_t> polylinesMovie(int32_t width, int32_t height) {
  uint32_t seed = 12345;
  auto next = [&](int32_t range) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % uint32_t(range));
  };
  const int32_t tw = width * 20, th = height * 20, step = std::min(tw, th) / 8;
  coreplayer::ShapeRecords r(0, 1);
  for (int p = 0; p < 1000; p++) {
    int32_t x = next(tw), y = next(th);
    if (p == 0)
      r.style(-1, -1, 1, true, x, y);
    else
      r.moveTo(x, y);
    for (int k = 0; k < 8; k++) {
      const int32_t nx = std::clamp(x + next(2 * step) - step, 0, tw),
                    ny = std::clamp(y + next(2 * step) - step, 0, th);
      if (nx != x || ny != y) r.line(nx - x, ny - y);
      x = nx;
      y = ny;
    }
  }
  std::vector<uint8_t> records;
  r.endInto(&records);
  const std::vector<uint8_t> styles = {0, 1, 60, 0, 0x20, 0x60, 0x30, 0xFF};
  const int32_t bounds[4] = {-40, tw + 40, -40, th + 40};
  return shapeMovie(width, height, bounds, styles, records);
}

// The 64 x 64 bitmap of the 500-node movie, smoothed and scaled over the whole stage.
std::vector<uint8_t> scaledBitmapMovie(int32_t width, int32_t height) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  grid::bitmap(w);
  const int32_t tw = width * 20, th = height * 20;
  w.beginTag(32, true);
  w.writeU16(1);
  w.writeRect(0, tw, 0, th);
  w.writeByte(1);
  w.writeByte(0x41);  // clipped, smoothed
  w.writeU16(grid::kBitmapId);
  grid::scaledMatrix(w, int32_t(int64_t{tw} * 65536 / grid::kBitmapSize),
                     int32_t(int64_t{th} * 65536 / grid::kBitmapSize), 0, 0);
  grid::rectangleRecords(w, tw, th);
  w.endTag();
  grid::placeAt(w, 1, 1, 0, 0);
  grid::showFrame(w);
  return grid::finish(w);
}

// Sprite 3 holding the star (character 1) at depth 1.
void starSprite(coreplayer::SwfWriter& w) {
  coreplayer::SwfWriter inner;
  grid::placeAt(inner, 1, 1, 0, 0);
  grid::showFrame(inner);
  grid::sprite(w, 3, 1, inner);
}

// A star of `points` edges (every other point on the inner circle) filling the stage's middle.
void starShape(coreplayer::SwfWriter& w, int32_t width, int32_t height, int points) {
  const int32_t cx = width * 10, cy = height * 10, outer = std::min(width, height) * 10, inner = outer / 2;
  tarro::testing::ShapeRecords records;
  for (int k = 0; k <= points; k++) {
    const double angle = 2 * M_PI * (k % points) / points;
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
}

std::vector<uint8_t> starMovie(int32_t width, int32_t height) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  starShape(w, width, height, 1000);
  grid::placeAt(w, 1, 1, 0, 0);
  grid::showFrame(w);
  return grid::finish(w);
}

// A 200-edge star (the 1000-edge one passes the GPU renderer's trapezoid limit) in a sprite under the
// 500-node movie's blur (8 pixels each way), without (kBlur) or with (kMaskedFiltered) an ellipse below it as
// its mask.
std::vector<uint8_t> blurredStarMovie(int32_t width, int32_t height, bool masked) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  starShape(w, width, height, 200);
  starSprite(w);
  if (masked) {
    const int32_t bounds[4] = {0, width * 20, 0, height * 20};
    defineShape(w, 2, bounds, solidFill(0xFF000000),
                ellipseRecords(width * 10, height * 10, width * 7, height * 4));
    // PlaceObject2 of the ellipse at depth 1, clipping depth 2.
    w.beginTag(26, true);
    w.writeByte(0x46);
    w.writeU16(1);
    w.writeU16(2);
    grid::translationRecord(w, 0, 0);
    w.writeU16(2);
    w.endTag();
  }
  grid::placeSprite(w, 3, 2, 0, 0, true);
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

// The contours of glyph `g` of the text scene's font, in em units (1024, baseline at 0): a ring, a bar, a
// wedge and a bowl of curves.
std::vector<uint8_t> textGlyph(int g) {
  tarro::testing::ShapeRecords records;
  auto circle = [&](int32_t cx, int32_t cy, int32_t r) {
    const double k = r / std::cos(M_PI / 8);
    records.moveTo(cx + r, cy);
    for (int i = 1; i <= 8; i++) {
      const double a = i * M_PI / 4, m = (i - 0.5) * M_PI / 4;
      records.curveTo(cx + int32_t(std::lround(k * std::cos(m))), cy + int32_t(std::lround(k * std::sin(m))),
                      cx + int32_t(std::lround(r * std::cos(a))), cy + int32_t(std::lround(r * std::sin(a))));
    }
  };
  switch (g) {
    case 0:
      circle(300, -280, 260);
      circle(300, -280, 170);
      break;
    case 1:
      records.moveTo(80, -740);
      for (auto [x, y] : {std::pair{200, -740}, {200, 0}, {80, 0}, {80, -740}}) records.lineTo(x, y);
      break;
    case 2:
      records.moveTo(20, -540);
      for (auto [x, y] :
           {std::pair{130, -540}, {270, -110}, {410, -540}, {520, -540}, {330, 0}, {210, 0}, {20, -540}})
        records.lineTo(x, y);
      break;
    default:
      records.moveTo(40, -540);
      records.curveTo(60, 0, 300, 10);
      records.curveTo(540, 0, 560, -540);
      records.lineTo(460, -540);
      records.curveTo(440, -90, 300, -90);
      records.curveTo(160, -90, 140, -540);
      records.lineTo(40, -540);
      break;
  }
  return records.finish();
}

// Lines of 14-pixel static text in a font of four outline glyphs (DefineFont and DefineText, 40 glyphs a
// line), placed down and across the stage: every glyph is drawn from its outline, smoothed.
std::vector<uint8_t> textMovie(int32_t width, int32_t height) {
  coreplayer::SwfWriter w = grid::header(10, width * 20, height * 20, 60, 1);
  grid::backgroundColour(w, 0xFFFFFF);
  std::vector<std::vector<uint8_t>> glyphs;
  for (int g = 0; g < 4; g++) glyphs.push_back(textGlyph(g));
  w.beginTag(10, true);
  w.writeU16(1);
  uint16_t offset = uint16_t(2 * glyphs.size());
  for (const auto& glyph : glyphs) {
    w.writeU16(offset);
    offset = uint16_t(offset + glyph.size());
  }
  for (const auto& glyph : glyphs) w.writeBytes(glyph.data(), int64_t(glyph.size()));
  w.endTag();
  constexpr int32_t kHeight = 14 * 20, kAdvance = 170, kGlyphs = 40, kPitch = 18 * 20;
  w.beginTag(11, true);
  w.writeU16(2);
  w.writeRect(0, kGlyphs * kAdvance, -kHeight, kHeight / 4);
  w.writeBits(0, 7);  // identity matrix
  w.flushBits();
  w.writeByte(8);                                 // glyph index bits
  w.writeByte(12);                                // advance bits
  w.writeByte(0x80 | 0x08 | 0x04 | 0x02 | 0x01);  // font, colour, y and x
  w.writeU16(1);
  for (uint8_t c : {0x20, 0x30, 0x60}) w.writeByte(c);
  w.writeU16(0);
  w.writeU16(0);
  w.writeU16(kHeight);
  w.writeByte(kGlyphs);
  for (int i = 0; i < kGlyphs; i++) {
    w.writeBits(uint32_t((i * 7 + i / 3 + 1) % 4), 8);  // the first a bar
    w.writeBits(kAdvance, 12);
  }
  w.flushBits();
  w.writeByte(0);
  w.endTag();
  uint16_t depth = 1;
  for (int32_t y = kPitch; y < height * 20; y += kPitch)
    for (int32_t x = 100 + (y / kPitch % 3) * 7; x < width * 20; x += kGlyphs * kAdvance)
      grid::placeAt(w, 2, depth++, x, y);
  // A line whose first bar covers the stage's middle, where the benchmark looks for ink.
  grid::placeAt(w, 2, depth, width * 10 - 38, height * 10 + 100);
  grid::showFrame(w);
  return grid::finish(w);
}

std::vector<uint8_t> sceneMovie(Scene scene, const grid::Layout& l) {
  switch (scene) {
    case kStar:
      return starMovie(l.width, l.height);
    case kGradient:
      return gradientMovie(l.width, l.height);
    case kRectangles:
      return rectanglesMovie(l.width, l.height);
    case kEllipse:
      return ellipseMovie(l.width, l.height);
    case kPolylines:
      return polylinesMovie(l.width, l.height);
    case kScaledBitmap:
      return scaledBitmapMovie(l.width, l.height);
    case kBlur:
    case kMaskedFiltered:
      return blurredStarMovie(l.width, l.height, scene == kMaskedFiltered);
    case kText:
      return textMovie(l.width, l.height);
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
    ->ArgsProduct({{320},
                   {693},
                   {kNodeGrid, kStar, kGradient, kRectangles, kEllipse, kPolylines, kScaledBitmap, kBlur,
                    kMaskedFiltered, kText}})
    ->ArgsProduct({{1242},
                   {2208},
                   {kNodeGrid, kStar, kGradient, kRectangles, kEllipse, kPolylines, kScaledBitmap, kBlur,
                    kMaskedFiltered, kText}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
