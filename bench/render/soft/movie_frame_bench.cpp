// A whole frame of a 500-node movie through the real player, against the same scene drawn with cairo, at a
// phone's stage (320 x 693) and a large phone's (1242 x 2208). The movie (fed through the load road, played
// on the virtual clock, the whole stage repainted every tick) places 500 nodes on its root in a 20 x 25 grid,
// each covering 1.6 x 1.6 cells so that neighbours overlap: solid rectangles (half of them translucent),
// linear and radial gradients, a smoothed bitmap (64 x 64, lossless), one sprite with a blur filter whose
// content moves every frame (so it is drawn and filtered again each frame) and one sprite cached as a bitmap
// (drawn once, then composited from its surface). cairo draws the same rectangles, patterns and bitmap into
// an image surface of the stage's size, blurs the filtered node's group with the plain box blur every frame
// and paints the cached node from a surface made once. The ratio is the player's frame / cairo's frame; the
// player's frame includes its own part (timeline, render calculation), the peer has none.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/compare.h"
#include "bench/render/soft/node_grid_movie.h"
#include "bench/render/soft/plain_box_blur.h"
#include "tests/player/core/playing_movie.h"

namespace {

using namespace tarro::bench::node_grid;

// The same scene with cairo, in pixels.
class CairoScene {
 public:
  explicit CairoScene(const Layout& l)
      : l_(l),
        target_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, l.width, l.height)),
        texture_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBitmapSize, kBitmapSize)) {
    uint32_t* t = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(texture_));
    const int stride = cairo_image_surface_get_stride(texture_) / 4;
    for (int y = 0; y < kBitmapSize; y++)
      for (int x = 0; x < kBitmapSize; x++) t[y * stride + x] = texel(x, y);
    cairo_surface_mark_dirty(texture_);
    for (int k = 0; k < kGradientShapes; k++) {
      const double w = px(l.nodeW()), h = px(l.nodeH());
      gradients_[k] = k ? cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2)
                        : cairo_pattern_create_linear(0, 0, w, 0);
      if (k) {
        // The radial square is scaled to the rectangle's height.
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, w / 2, h / 2);
        cairo_matrix_scale(&m, 1, w / h);
        cairo_matrix_translate(&m, -w / 2, -h / 2);
        cairo_pattern_set_matrix(gradients_[k], &m);
      }
      const double ratios[] = {0, 128 / 255.0, 1};
      for (int s = 0; s < 3; s++) {
        const uint32_t c = kStops[k][s];
        cairo_pattern_add_color_stop_rgba(gradients_[k], ratios[s], ((c >> 16) & 0xFF) / 255.0,
                                          ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0);
      }
    }
    bitmap_ = cairo_pattern_create_for_surface(texture_);
    cairo_pattern_set_filter(bitmap_, CAIRO_FILTER_BILINEAR);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, kBitmapSize / px(l.nodeW()), kBitmapSize / px(l.nodeH()));
    cairo_pattern_set_matrix(bitmap_, &m);
    // The filtered node: its rectangle and a margin of the blur each way.
    const int pad = kBlur;
    fw_ = int(std::ceil(px(l.nodeW()))) + 1 + 2 * pad;
    fh_ = int(std::ceil(px(l.nodeH()))) + 1 + 2 * pad;
    filtered_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fw_, fh_);
    blurred_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fw_, fh_);
    temp_.resize(size_t(fw_) * fh_);
    // The cached node, drawn once.
    cached_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(px(l.nodeW()))),
                                         int(std::ceil(px(l.nodeH()))));
    cairo_t* cr = cairo_create(cached_);
    cairo_set_source(cr, gradients_[1]);
    cairo_rectangle(cr, 0, 0, px(l.nodeW()), px(l.nodeH()));
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  ~CairoScene() {
    for (cairo_pattern_t* p : {gradients_[0], gradients_[1], bitmap_}) cairo_pattern_destroy(p);
    for (cairo_surface_t* s : {target_, texture_, filtered_, blurred_, cached_}) cairo_surface_destroy(s);
  }

  void draw() {
    frame_++;
    cairo_t* cr = cairo_create(target_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double w = px(l_.nodeW()), h = px(l_.nodeH());
    for (int i = 0; i < kNodes; i++) {
      const double x = px(l_.x(i)), y = px(l_.y(i));
      cairo_save(cr);
      cairo_translate(cr, x, y);
      switch (kindOf(i)) {
        case 0: {
          const uint32_t c = solidColour((i / 5 * 3 + i % 5) % kSolidShapes);
          cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                (c >> 24) / 255.0);
          break;
        }
        case 1:
          cairo_set_source(cr, gradients_[i / 5 % 2]);
          break;
        case 2:
          cairo_set_source(cr, bitmap_);
          break;
        case 3:
          drawFiltered(cr);
          cairo_restore(cr);
          continue;
        default:
          cairo_set_source_surface(cr, cached_, 0, 0);
          cairo_paint(cr);
          cairo_restore(cr);
          continue;
      }
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target_);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target_));
  }

 private:
  static double px(int32_t twips) { return twips / 20.0; }

  // The moving rectangle drawn into its own surface, blurred both ways and painted at its place.
  void drawFiltered(cairo_t* target) {
    const double shift = frame_ % 2 ? 1 : 0;
    cairo_t* cr = cairo_create(filtered_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const uint32_t c = solidColour(2);
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1);
    cairo_rectangle(cr, kBlur + shift, kBlur + shift, px(l_.nodeW()), px(l_.nodeH()));
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(filtered_);
    tarro::bench::plainBoxPass(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(filtered_)),
                               temp_.data(), fw_, fh_, kBlur);
    tarro::bench::plainBoxPass(
        temp_.data(), reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(blurred_)), fh_, fw_, kBlur);
    cairo_surface_mark_dirty(blurred_);
    cairo_set_source_surface(target, blurred_, -kBlur, -kBlur);
    cairo_paint(target);
  }

  Layout l_;
  cairo_surface_t* target_;
  cairo_surface_t* texture_;
  cairo_pattern_t* gradients_[kGradientShapes] = {};
  cairo_pattern_t* bitmap_ = nullptr;
  cairo_surface_t* filtered_ = nullptr;
  cairo_surface_t* blurred_ = nullptr;
  cairo_surface_t* cached_ = nullptr;
  std::vector<uint32_t> temp_;
  int fw_ = 0, fh_ = 0;
  int frame_ = 0;
};

constexpr int kFramesPerBatch = 10;

// The movie of a stage size, loaded into a player of its own and played one frame.
std::unique_ptr<tarro::testing::PlayingMovie> startMovie(const Layout& l) {
  auto movie = std::make_unique<tarro::testing::PlayingMovie>(l.width, l.height);
  if (!movie->start()) return nullptr;
  movie->load(movieFile(l));
  movie->tick(17);
  return movie;
}

void BM_MovieFrame500Nodes(benchmark::State& state) {
  const Layout l{int32_t(state.range(0)), int32_t(state.range(1))};
  std::unique_ptr<tarro::testing::PlayingMovie> movie = startMovie(l);
  if (!movie) {
    state.SkipWithError("no player");
    return;
  }
  coreplayer::Window* window = movie->stage->window();
  CairoScene peer(l);
  // The scene is on the stage: each cell's centre shows its own node, which is not white there unless it is
  // radial (white in the middle).
  for (int i = 0; i < kNodes; i++) {
    if (kindOf(i) == 4 || (kindOf(i) == 1 && i / 5 % 2 == 1)) continue;
    const int32_t cx = ((i % kColumns) * l.cellW() + l.cellW() / 2) / 20;
    const int32_t cy = ((i / kColumns) * l.cellH() + l.cellH() / 2) / 20;
    if (movie->pixel(cx, cy) != 0xFFFFFFFFu) continue;
    state.SkipWithError("the movie's nodes are not drawn");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double ours = 0, theirs = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        const auto t0 = Clock::now();
        for (int f = 0; f < kFramesPerBatch; f++) {
          window->invalidateWholeStage();
          movie->tick(17);
        }
        ours += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      },
      [&] {
        const auto t0 = Clock::now();
        for (int f = 0; f < kFramesPerBatch; f++) peer.draw();
        theirs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      });
  const double frames = double(state.iterations()) * kFramesPerBatch;
  state.counters["frame_ms"] = frames > 0 ? ours / frames : 0;
  state.counters["peer_frame_ms"] = frames > 0 ? theirs / frames : 0;
}

BENCHMARK(BM_MovieFrame500Nodes)
    ->Args({320, 693})
    ->Args({1242, 2208})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
