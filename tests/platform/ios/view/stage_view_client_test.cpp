// The shell's view client over the platform player: its answers from the stage view (pixel size, window
// configuration, full screen), the display context and canvases it makes, and the golden frame of a movie
// played through the platform player's play steps on the virtual clock, presented by the software surface
// on llvmpipe and written as PNG files. The stage view is a stand-in of the face the client reads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/video/stream/stream_video_source.h"
#include "natives/events/view/software_video_plane.h"
#include "natives/events/view/stage_video_planes.h"
#include "natives/events/view/view.h"
#include "platform/host/clock.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/gfx/gl_call_recorder.h"
#include "platform/host/gfx/png_frame_sink.h"
#include "platform/host/log.h"
#include "platform/host/ui/device.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/software_canvas.h"
#include "platform/ios/view/software_display_context.h"
#include "platform/ios/view/stage_view_client.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/geom/path_data.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/script_player.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/device/gpu_render_interface.h"
#include "render/gl/display/gpu_display_renderer.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/vector/glyph_atlas.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "render/soft/window.h"
#include "tests/player/core/playing_movie.h"
#include "tests/player/movie/shape_records.h"
#include "tests/render/gl/frame_tolerance.h"
#include "tests/render/soft/golden_image.h"
#include "tests/support/font_writer.h"
#include "tests/text/engine/player/font_files.h"
#include "tests/text/engine/player/glyph_line.h"
#include "text/classic/advanced/glyph_run.h"
#include "text/classic/device/text_line_node.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/player_text_fields.h"
#include "text/engine/player/engine_font_manager.h"

namespace ios {
namespace {

using coreplayer::Canvas;
using coreplayer::SRECT;
using namespace tarro::testing::movie_tags;

constexpr int64_t kClientTestMs = host::kNanosPerMilli;

class FakeStageView : public ClientStageView, public PlayerStageView {
 public:
  void didLoad() override {}
  void setContentSize(int32_t, int32_t) override {}
  void boundsSize(double* width, double* height) const override {
    *width = bounds[0];
    *height = bounds[1];
  }
  void contentSize(double* width, double* height) const override {
    *width = content[0];
    *height = content[1];
  }
  bool isFullScreen() const override { return fullScreen; }
  std::shared_ptr<host::gfx::EAGLLayer> glLayer() const override { return layer; }
  void setDisplayContext(coreplayer::DisplayContext* context) override { displayContext = context; }
  void setPlayer(CTPlayer* p) override { player = p; }
  host::ui::Window* window() const override { return nullptr; }
  void setAspectRatio(int32_t ratio) override { calls.push_back("ratio " + std::to_string(ratio)); }
  void setOrientation(int32_t orientation) override {
    calls.push_back("orientation " + std::to_string(orientation));
  }
  int32_t pendingOrientation() const override { return pending; }
  void setAutoOrients(bool on) override { calls.push_back(on ? "auto-orients" : "fixed"); }
  int32_t orientation() const override { return current; }
  bool autoOrients() const override { return autoOrienting; }
  void setFullScreen(bool on) override { calls.push_back(on ? "full screen" : "windowed"); }
  void invalidateLayer() override { calls.push_back("invalidate"); }
  void endEditing(bool force) override { calls.push_back(force ? "end editing" : "end editing gently"); }

  double bounds[2] = {64, 48};
  double content[2] = {64, 48};
  bool fullScreen = false;
  std::shared_ptr<host::gfx::EAGLLayer> layer = std::make_shared<host::gfx::EAGLLayer>();
  coreplayer::DisplayContext* displayContext = nullptr;
  CTPlayer* player = nullptr;
  int32_t pending = 0;
  int32_t current = 0;
  bool autoOrienting = false;
  std::vector<std::string> calls;
};

// A 64 x 48 pixel white stage at 30 frames a second with an 8 x 8 red square at the top edge that moves
// 4 pixels right each frame.
std::vector<uint8_t> movingSquare(uint16_t frames) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  w.beginTag(9, false);  // SetBackgroundColor
  for (int i = 0; i < 3; i++) w.writeByte(0xFF);
  w.endTag();
  square(w, 1, 8 * 20, 0xFF0000);
  place(w, 1, 1, 0, 0);
  showFrame(w);
  for (int f = 1; f < frames; f++) {
    place(w, 0, 1, 4 * 20 * f, 0);
    showFrame(w);
  }
  return finish(w);
}

// A 64 x 48 pixel white stage of shapes: a red square; a blue rectangle outlined by a 4-pixel green line
// with mitred joins (DefineShape4); a linear gradient square, red to blue, with a square hole by the even-odd
// rule (DefineShape3); and a second red square under a half-alpha colour transform. Edges lie on whole
// pixels, so that the test driver's aliased edges meet the rasteriser's coverage.
std::vector<uint8_t> shapesMovie(uint16_t frames) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  square(w, 1, 12 * 20, 0xFF0000);
  // DefineShape4: the outlined rectangle, 16 x 12 pixels, with mitred joins.
  w.beginTag(83, true);
  w.writeU16(2);
  w.writeRect(-40, 360, -40, 280);
  w.writeRect(0, 320, 0, 240);
  w.writeByte(0);
  const uint8_t styles[] = {1,    0x00, 0x20, 0x40, 0xC0, 0xFF,  // fill: solid blue
                            1,    80,   0,                       // line: 4 pixels wide
                            0x20, 0x00, 0x00, 0x03,              // mitred joins, limit 3
                            0x00, 0xA0, 0x00, 0xFF};             // green
  w.writeBytes(styles, sizeof styles);
  std::vector<uint8_t> outline;
  coreplayer::ShapeRecords(1, 1)
      .style(1, -1, 1, true, 0, 0)
      .line(320, 0)
      .line(0, 240)
      .line(-320, 0)
      .line(0, -240)
      .endInto(&outline);
  w.writeBytes(outline.data(), int64_t(outline.size()));
  w.endTag();
  // The gradient square: 20 pixels, the gradient's 32768-twip square scaled onto it and centred.
  w.beginTag(32, true);
  w.writeU16(3);
  w.writeRect(0, 400, 0, 400);
  w.writeByte(1);
  w.writeByte(0x10);
  scaledMatrix(w, 400 * 65536 / 32768, 400 * 65536 / 32768, 200, 200);
  const uint8_t stops[] = {0x02, 0, 0xFF, 0, 0, 0xFF, 255, 0, 0, 0xFF, 0xFF};
  w.writeBytes(stops, sizeof stops);
  w.writeByte(0);
  std::vector<uint8_t> records;
  coreplayer::ShapeRecords(1, 0)
      .style(-1, 1, -1, true, 0, 0)
      .line(400, 0)
      .line(0, 400)
      .line(-400, 0)
      .line(0, -400)
      .moveTo(120, 120)
      .line(160, 0)
      .line(0, 160)
      .line(-160, 0)
      .line(0, -160)
      .endInto(&records);
  w.writeBytes(records.data(), int64_t(records.size()));
  w.endTag();
  place(w, 1, 1, 2 * 20, 2 * 20);
  place(w, 2, 2, 20 * 20, 3 * 20);
  place(w, 3, 3, 40 * 20, 4 * 20);
  // PlaceObject2 with a colour transform of alpha multiplier 128.
  w.beginTag(26, false);
  w.writeByte(0x02 | 0x04 | 0x08);  // character, matrix, colour transform
  w.writeU16(4);
  w.writeU16(1);
  translation(w, 4 * 20, 30 * 20);
  w.writeBits(0, 1);  // no additions
  w.writeBits(1, 1);  // multipliers
  w.writeBits(10, 4);
  for (int32_t m : {256, 256, 256, 128}) w.writeBits(uint32_t(m), 10);
  w.flushBits();
  w.endTag();
  for (int f = 0; f < frames; f++) showFrame(w);
  return finish(w);
}

// PlaceObject2 of character `id` (0: a change of what sits at `depth`) with a matrix (16.16 a, b, c, d and
// a translation in twips), a ratio when `ratio` >= 0 and a clip depth when `clipDepth` is not 0.
void placeObject(coreplayer::SwfWriter& w, uint16_t id, uint16_t depth, const int32_t m[6],
                 int32_t ratio = -1, uint16_t clipDepth = 0) {
  w.beginTag(26, false);
  w.writeByte(
      uint8_t((id ? 0x02 : 0x01) | (m ? 0x04 : 0) | (ratio >= 0 ? 0x10 : 0) | (clipDepth ? 0x40 : 0)));
  w.writeU16(depth);
  if (id) w.writeU16(id);
  if (m) {
    w.writeBits(1, 1);
    w.writeBits(31, 5);
    w.writeBits(uint32_t(m[0]), 31);
    w.writeBits(uint32_t(m[3]), 31);
    w.writeBits(1, 1);
    w.writeBits(31, 5);
    w.writeBits(uint32_t(m[1]), 31);
    w.writeBits(uint32_t(m[2]), 31);
    w.writeBits(24, 5);
    w.writeBits(uint32_t(m[4]), 24);
    w.writeBits(uint32_t(m[5]), 24);
    w.flushBits();
  }
  if (ratio >= 0) w.writeU16(uint32_t(ratio));
  if (clipDepth) w.writeU16(clipDepth);
  w.endTag();
}

// DefineBitsLossless2 `id`: 8 x 6 premultiplied ARGB, a checker of two shades, its right half at alpha 128.
void checkerBitmap(coreplayer::SwfWriter& w, uint16_t id) {
  std::vector<uint8_t> argb;
  for (int32_t y = 0; y < 6; y++)
    for (int32_t x = 0; x < 8; x++) {
      const uint32_t a = x < 4 ? 255 : 128;
      const uint32_t r = ((x + y) & 1) ? 200 : 40, g = 30 * uint32_t(y), b = 20 * uint32_t(x);
      argb.insert(argb.end(), {uint8_t(a), uint8_t(r * a / 255), uint8_t(g * a / 255), uint8_t(b * a / 255)});
    }
  uLongf packedSize = compressBound(uLong(argb.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, argb.data(), uLong(argb.size()));
  w.beginTag(36, true);
  w.writeU16(id);
  w.writeByte(5);
  w.writeU16(8);
  w.writeU16(6);
  w.writeBytes(packed.data(), int64_t(packedSize));
  w.endTag();
}

// A 64 x 48 pixel white stage of a morph tween, a clip bracket and a bitmap fill: a square morphing from 10
// to 20 pixels and from red to blue over two frames (ratio 0, then 0.5); a light green rectangle clipped by
// a square rotated by 45 degrees; a square filled with an 8 x 6 bitmap (DefineBitsLossless2, half its
// columns at alpha 128) at 2 pixels a texel, clipped and unsmoothed. The test driver draws without
// multisampling: the rotated sides run through pixel corners (never a tie at a pixel centre), and the
// clipped colour differs from the white by less than twice the edge bound, so that a half-covered pixel,
// all or nothing on the GPU, stays within it.
std::vector<uint8_t> tweenClipBitmapMovie(uint16_t frames) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  // DefineMorphShape: one fill, red to blue; the square's edges from 200 to 400 twips.
  {
    std::vector<uint8_t> body = {1, 0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0};
    coreplayer::ShapeRecords(1, 0)
        .style(-1, 1, -1, true, 0, 0)
        .line(200, 0)
        .line(0, 200)
        .line(-200, 0)
        .line(0, -200)
        .endInto(&body);
    const uint32_t offset = uint32_t(body.size());
    coreplayer::ShapeRecords(0, 0).moveTo(0, 0).line(400, 0).line(0, 400).line(-400, 0).line(0, -400).endInto(
        &body);
    w.beginTag(46, true);
    w.writeU16(1);
    w.writeRect(0, 200, 0, 200);
    w.writeRect(0, 400, 0, 400);
    w.writeU32(offset);
    w.writeBytes(body.data(), int64_t(body.size()));
    w.endTag();
  }
  rectangle(w, 2, 16 * 20, 16 * 20, 0xFF0000);  // the clip (its colour is not drawn)
  rectangle(w, 3, 20 * 20, 14 * 20, 0x60C080);
  checkerBitmap(w, 4);
  // DefineShape: a 16 x 12 pixel square of the bitmap, 40 twips a texel, clipped and unsmoothed.
  w.beginTag(2, true);
  w.writeU16(5);
  w.writeRect(0, 320, 0, 240);
  w.writeByte(1);
  w.writeByte(0x43);
  w.writeU16(4);
  scaledMatrix(w, 40 << 16, 40 << 16, 0, 0);
  rectangleRecords(w, 320, 240);
  w.endTag();

  const int32_t at[6] = {1 << 16, 0, 0, 1 << 16, 2 * 20, 2 * 20};
  placeObject(w, 1, 1, at, 0);
  const int32_t c45 = 46341;
  const int32_t rotated[6] = {c45, c45, -c45, c45, 36 * 20 + 10, 2 * 20};
  placeObject(w, 2, 2, rotated, -1, 3);
  const int32_t clipped[6] = {1 << 16, 0, 0, 1 << 16, 24 * 20, 4 * 20};
  placeObject(w, 3, 3, clipped);
  const int32_t bitmapAt[6] = {1 << 16, 0, 0, 1 << 16, 44 * 20, 30 * 20};
  placeObject(w, 5, 4, bitmapAt);
  showFrame(w);
  for (int f = 1; f < frames; f++) {
    placeObject(w, 0, 1, nullptr, 32768);
    showFrame(w);
  }
  return finish(w);
}

// A captured frame as the frame tolerance compares it.
coreplayer::testing::RgbaFrame capturedFrame(const host::gfx::CaptureFrameSink::Captured& c) {
  coreplayer::testing::RgbaFrame f{c.width, c.height, {}};
  for (int32_t y = 0; y < c.height; y++)
    for (int32_t x = 0; x < c.width; x++) f.pixels.push_back(c.pixel(x, y));
  return f;
}

// PlaceObject3 of character `id` at `depth`, moved to (tx, ty) twips, with a blend mode.
void placeBlended(coreplayer::SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty,
                  uint8_t mode) {
  w.beginTag(70, false);
  w.writeByte(0x02 | 0x04);  // character, matrix
  w.writeByte(0x02);         // blend mode
  w.writeU16(depth);
  w.writeU16(id);
  translation(w, tx, ty);
  w.writeByte(mode);
  w.endTag();
}

// A 64 x 48 pixel stage of blend modes over an opaque backdrop: a grey band across the stage, and over it
// an orange square in mode multiply, another in invert, another in layer, and one in alpha alone (which
// draws nothing: alpha needs a layer below it).
std::vector<uint8_t> blendModesMovie(uint16_t frames) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  rectangle(w, 1, 64 * 20, 24 * 20, 0x808080);
  square(w, 2, 12 * 20, 0xFF8020);
  place(w, 1, 1, 0, 12 * 20);
  placeBlended(w, 2, 2, 2 * 20, 6 * 20, 3);    // multiply
  placeBlended(w, 2, 3, 18 * 20, 6 * 20, 10);  // invert
  placeBlended(w, 2, 4, 34 * 20, 6 * 20, 2);   // layer
  placeBlended(w, 2, 5, 50 * 20, 6 * 20, 11);  // alpha
  for (int f = 0; f < frames; f++) showFrame(w);
  return finish(w);
}

class StageViewClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The golden frame is the software GL driver's, also where a GPU is there.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // It rasterises on the calling thread: its worker threads, still there at exit, make the leak checker's
    // suspension of threads fail.
    setenv("LP_NUM_THREADS", "0", 0);
    std::string why;
    if (!host::gfx::eglAvailable(&why)) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
    SWFPlayerSetup setup;
    setup.parts = playerParts();
    host_ = SWFPlayer::instance(false, setup);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->mainContext, nullptr);
    list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    stage.layer->setBounds(64, 48);
    view = std::make_unique<coreplayer::View>(player, list);
    auto c = std::make_unique<StageView>(view.get(), &stage);
    client = c.get();
    view->setClient(std::move(c));
  }
  void TearDown() override {
    view.reset();
    load.reset();
    if (host_) SWFPlayer::destroyInstance();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  // The movie through the load road, in one delivery.
  void loadMovie(const std::vector<uint8_t>& file) {
    load = std::make_unique<coreplayer::MovieLoad>(player->rootMovie(), player->loadHost());
    player->enter([&] {
      load->responseStarted();
      load->setContentLength(int32_t(file.size()));
      load->receiveData(file.data(), int32_t(file.size()));
      load->endOfContent();
      load->streamDone(true, uint32_t(player->contentVersion()));
    });
  }
  // Play steps of the platform player, one per frame interval, until `presents` frames were presented.
  void playUntilPresented(uint64_t presents) {
    for (int step = 0; step < 200 && stage.layer->presentCount() < presents; step++) {
      host::VirtualClock::advanceBy(34 * kClientTestMs);
      player->timerGlue->doPlay();
    }
    ASSERT_EQ(stage.layer->presentCount(), presents);
  }

  // The player's parts (null: the core player's own).
  virtual coreplayer::PlayerParts* playerParts() { return nullptr; }

  host::ScopedVirtualClock clock_{1000 * kClientTestMs};
  SWFPlayer* host_ = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerDisplayList* list = nullptr;
  FakeStageView stage;
  std::unique_ptr<coreplayer::View> view;
  StageView* client = nullptr;
  std::unique_ptr<coreplayer::MovieLoad> load;
};

TEST_F(StageViewClientTest, SizesComeFromTheStageViewInPixels) {
  stage.bounds[0] = 320, stage.bounds[1] = 480;
  stage.content[0] = 200.7, stage.content[1] = 150.2;
  int32_t word = 7;
  SRECT bounds;
  client->viewPixelSize(&word, &bounds);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(bounds, (SRECT{0, 320, 0, 480}));
  EXPECT_EQ(view->bounds(), (SRECT{0, 320, 0, 480}));
  SRECT configuration;
  EXPECT_FALSE(client->windowConfiguration(&configuration));
  EXPECT_EQ(configuration, (SRECT{0, 200, 0, 150})) << "truncated";
}

TEST_F(StageViewClientTest, TheDescriptorsAspectRatioAndAutoOrientationReachTheStageView) {
  // No bundle: the descriptor asks for neither portrait nor landscape and does not auto-orient.
  EXPECT_EQ(stage.calls, (std::vector<std::string>{"ratio 3", "fixed"}));
}

TEST_F(StageViewClientTest, AnAspectRatioSetsItsOrientationUnlessNewerContentIsAlreadyHeadingThere) {
  struct Case {
    const char* name;
    uint32_t swfVersion;
    int32_t pending;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"portrait", 20, 1, {"ratio 1", "orientation 1"}},
      {"portrait", 21, 1, {"ratio 1"}},
      {"portrait", 21, 0, {"ratio 1"}},
      {"portrait", 21, 3, {"ratio 1", "orientation 1"}},
      {"landscape", 10, 3, {"ratio 2", "orientation 3"}},
      {"landscape", 21, 4, {"ratio 2"}},
      {"landscape", 21, 2, {"ratio 2", "orientation 3"}},
      {"any", 21, 2, {"ratio 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.swfVersion) + " pending " +
                 std::to_string(c.pending));
    player->rootMovie()->swfVersion = c.swfVersion;
    stage.pending = c.pending;
    stage.calls.clear();
    client->setAspectRatioName(c.name);
    EXPECT_EQ(stage.calls, c.calls);
  }
}

TEST_F(StageViewClientTest, InFullScreenTheSourceRectangleIsTheConfiguration) {
  stage.fullScreen = true;
  stage.content[0] = 768, stage.content[1] = 1024;
  SRECT configuration;
  EXPECT_TRUE(client->windowConfiguration(&configuration));
  EXPECT_EQ(configuration, (SRECT{0, 768, 0, 1024})) << "no source rectangle";
  player->fullScreenSourceRect = SRECT{10, 330, 20, 260};
  EXPECT_TRUE(client->windowConfiguration(&configuration));
  EXPECT_EQ(configuration, (SRECT{0, 320, 0, 240}));
  EXPECT_TRUE(view->isFullScreen());
  EXPECT_TRUE(client->isFullScreenInteractive());
}

TEST_F(StageViewClientTest, OrientationNamesOfTheInterfaceAndTheDevice) {
  const struct {
    int32_t orientation;
    const char* interface;
    const char* device;
  } cases[] = {
      {0, "unknown", "unknown"},          {1, "default", "default"},          {2, "upsideDown", "upsideDown"},
      {3, "rotatedRight", "rotatedLeft"}, {4, "rotatedLeft", "rotatedRight"}, {5, "default", "default"},
  };
  for (const auto& c : cases) {
    stage.current = c.orientation;
    EXPECT_EQ(client->orientation(), c.interface) << c.orientation;
    host::ui::Device::currentDevice().setOrientation(c.orientation);
    EXPECT_EQ(client->deviceOrientation(), c.device) << c.orientation;
  }
  host::ui::Device::currentDevice().setOrientation(1);

  const struct {
    const char* name;
    int32_t orientation;
  } names[] = {{"default", 1}, {"rotatedLeft", 4}, {"rotatedRight", 3}, {"upsideDown", 2}, {"sideways", 0}};
  for (const auto& n : names) {
    stage.calls.clear();
    client->setOrientation(n.name);
    EXPECT_EQ(stage.calls, (std::vector<std::string>{"orientation " + std::to_string(n.orientation)}))
        << n.name;
  }
  EXPECT_EQ(client->supportedOrientations(),
            (std::vector<std::string>{"default", "rotatedLeft", "rotatedRight", "upsideDown"}));
  stage.autoOrienting = true;
  EXPECT_TRUE(client->autoOrients());
}

TEST_F(StageViewClientTest, FullScreenGoesToTheStageViewOnlyWhenItChanges) {
  stage.calls.clear();
  client->setFullScreen(false, false);
  EXPECT_TRUE(stage.calls.empty());
  client->setFullScreen(true, false);
  EXPECT_EQ(stage.calls, (std::vector<std::string>{"full screen"}));
  stage.fullScreen = true;
  EXPECT_FALSE(client->isFullScreenInteractive());
  client->setFullScreen(true, true);
  EXPECT_EQ(stage.calls.size(), 1u);
  EXPECT_TRUE(client->isFullScreenInteractive());
}

TEST_F(StageViewClientTest, TheKeyboardStandInPasswordMaskAndOnce) {
  EXPECT_FALSE(client->isSoftKeyboardActive());
  EXPECT_FALSE(client->showSoftKeyboard(true)) << "no soft keyboard on this platform";
  EXPECT_FALSE(client->isPointInSoftKeyboardArea(10, 10));
  stage.calls.clear();
  client->hideSoftKeyboard();
  EXPECT_EQ(stage.calls, (std::vector<std::string>{"end editing"}));

  std::u16string text = u"secret";
  client->maskPasswordCharacters(text.data(), 4);
  EXPECT_EQ(text, u"\u25CF\u25CF\u25CF\u25CFet");

  EXPECT_TRUE(client->once());
  EXPECT_FALSE(client->once());
  EXPECT_FALSE(client->once());
}

TEST_F(StageViewClientTest, ADisplayContextWhoseInitialiseFailsIsNotAnswered) {
  std::shared_ptr<host::gfx::EAGLContext> context = player->mainContext;
  player->mainContext = nullptr;  // a context that cannot be made current
  coreplayer::DisplayRequest request;
  request.width = 64;
  request.height = 48;
  EXPECT_EQ(client->createDisplayContext(request), nullptr);
  EXPECT_EQ(stage.displayContext, nullptr);
  player->mainContext = context;
}

TEST_F(StageViewClientTest, TheDisplayContextIsTheSoftwareOneAndReachesTheStageView) {
  ASSERT_TRUE(view->createDisplay(false));
  auto* display = dynamic_cast<SoftwareDisplayContext*>(view->displayContext());
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(stage.displayContext, display);
  EXPECT_EQ(display->eaglContext(), player->mainContext);
  EXPECT_EQ(display->canvas()->format(), 2u) << "the configured pixel format";
  EXPECT_EQ(display->canvas()->width(), 64);
  EXPECT_FALSE(client->usesGPU());
  // The View drops it (a configuration it cannot follow, its own end): the stage view lets go of it.
  view->dropDisplayContext();
  EXPECT_EQ(stage.displayContext, nullptr);
}

TEST_F(StageViewClientTest, CanvasesOfTheClientAreSoftwareCanvasesWithoutADisplay) {
  std::unique_ptr<coreplayer::Canvas> made = view->createCanvas(16, 8, 2, kCanvasSoftware);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<SoftwareCanvas*>(made.get())->displayContext(), nullptr);
  EXPECT_EQ(view->createCanvas(16, 8, 2, 0), nullptr) << "without 0x100 the client is not asked";
  EXPECT_EQ(client->createCanvas(0x7FFFFFFF, 2, 2, kCanvasSoftware), nullptr) << "its initialise failed";
}

TEST_F(StageViewClientTest, AResizeReplacesTheCanvasAndTheWindowDrawsIntoTheNewOne) {
  auto frames = std::make_shared<host::gfx::CaptureFrameSink>();
  stage.layer->setFrameSink(frames);
  loadMovie(movingSquare(100));
  playUntilPresented(3);
  ASSERT_NE(list->window()->mainList().canvas, nullptr);
  const int32_t before = list->window()->mainList().canvas->serial();
  stage.content[0] = 32, stage.content[1] = 24;
  stage.layer->setBounds(32, 24);
  playUntilPresented(4);
  Canvas* after = list->window()->mainList().canvas;
  ASSERT_NE(after->serial(), before);
  EXPECT_EQ(after, static_cast<SoftwareDisplayContext*>(view->displayContext())->canvas());
  EXPECT_EQ(after->width(), 32);
  const host::gfx::CaptureFrameSink::Captured last = frames->last();
  ASSERT_EQ(last.width, 32);
  ASSERT_EQ(last.height, 24);
  // The new canvas was drawn before it was presented: white stage, the square's red at the top.
  EXPECT_EQ(last.pixel(31, 23), 0xFFFFFFFFu);
  int red = 0;
  for (int32_t x = 0; x < 32; x++) red += last.pixel(x, 0) == 0xFF0000FFu;
  EXPECT_GT(red, 0);
}

// Golden: the tenth presented frame, as the PNG sink wrote it, pixel for pixel; the canvas's top row is the
// image's top row. Regenerate with TARRO_UPDATE_GOLDEN=1.
// A plane of the View's stage video list shows through the stage: the software surface offers one plane,
// the layout keeps it as the View's software plane, the stage's background leaves its viewport clear, and
// its frame is drawn there below the stage; without the plane the stage's background is back.
TEST_F(StageViewClientTest, AStageVideoPlaneShowsThroughTheStageInItsViewport) {
  auto frames = std::make_shared<host::gfx::CaptureFrameSink>();
  stage.layer->setFrameSink(frames);
  loadMovie(movingSquare(100));
  playUntilPresented(3);
  coreplayer::SoftwareVideoPlane plane(false, player);
  coreplayer::StageVideoPlane* record = nullptr;
  player->enter([&] {
    ASSERT_TRUE(view->updateStageVideos());
    ASSERT_EQ(view->stageVideos().size(), 1u) << "the software surface's one plane";
    coreplayer::SoftwareVideoPlane::FrameSurface* frame = plane.sizeSlot(0, 8, 6);
    ASSERT_NE(frame, nullptr);
    std::fill(frame->pixels.begin(), frame->pixels.end(), 0xFF0000FFu);
    ASSERT_TRUE(plane.selectSlot(0));
    record = view->stageVideos()[0].get();
    const double viewport[4] = {32, 24, 64, 48};
    std::copy(viewport, viewport + 4, record->viewport);
    record->plane = &plane;
    view->markStageVideoLayout();
  });
  ASSERT_NE(record, nullptr);
  playUntilPresented(5);
  EXPECT_EQ(view->softwareVideoPlane(), &plane);
  EXPECT_EQ(record->deviceViewport, (coreplayer::SRECT{32, 64, 24, 48}));
  host::gfx::CaptureFrameSink::Captured shown = frames->last();
  ASSERT_EQ(shown.width, 64);
  EXPECT_EQ(shown.pixel(40, 30), 0x0000FFFFu) << "the plane's frame in its viewport";
  EXPECT_EQ(shown.pixel(63, 47), 0x0000FFFFu);
  EXPECT_EQ(shown.pixel(31, 30), 0xFFFFFFFFu) << "the stage elsewhere";
  EXPECT_EQ(shown.pixel(40, 23), 0xFFFFFFFFu);
  player->enter([&] {
    record->plane = nullptr;
    view->markStageVideoLayout();
  });
  playUntilPresented(7);
  EXPECT_EQ(view->softwareVideoPlane(), nullptr);
  shown = frames->last();
  EXPECT_EQ(shown.pixel(40, 30), 0xFFFFFFFFu);
}

TEST_F(StageViewClientTest, TheTenthFramePresentedMatchesItsGoldenImage) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarro-surface-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto png = std::make_shared<host::gfx::PngFrameSink>(dir.string());
  stage.layer->setFrameSink(png);
  loadMovie(movingSquare(20));
  playUntilPresented(10);

  coreplayer::PngImage frame;
  ASSERT_TRUE(coreplayer::readPng(png->pathOf(10), &frame));
  ASSERT_EQ(frame.width, 64);
  ASSERT_EQ(frame.height, 48);
  // The square sits on the top rows, where the tenth play step moved it (each step plays one frame after
  // the first, which the load showed).
  EXPECT_EQ(frame.argb[0 * 64 + 40], 0xFFFF0000u);
  EXPECT_EQ(frame.argb[7 * 64 + 47], 0xFFFF0000u);
  EXPECT_EQ(frame.argb[8 * 64 + 40], 0xFFFFFFFFu);
  EXPECT_EQ(frame.argb[47 * 64 + 40], 0xFFFFFFFFu);
  EXPECT_EQ(frame.argb[0 * 64 + 39], 0xFFFFFFFFu);
  coreplayer::expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/view/golden/moving_square_frame10.png",
                                  frame);
  std::filesystem::remove_all(dir);
}

// Render mode "direct" on engine 4: the View's hardware request gets the GL device's direct display context,
// which shows what the software surface shows (the same golden frame).
TEST_F(StageViewClientTest, DirectModeDrawsTheSameFramesThroughTheDirectDisplayContext) {
  player->setStageView(&stage);
  ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES3));
  view->setRenderMode(coreplayer::kRenderDirect);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarro-direct-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto png = std::make_shared<host::gfx::PngFrameSink>(dir.string());
  stage.layer->setFrameSink(png);
  loadMovie(movingSquare(20));
  playUntilPresented(10);
  auto* direct = dynamic_cast<coreplayer::DirectDisplayContext*>(view->displayContext());
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->kind(), 1);
  EXPECT_EQ(list->window()->mainList().canvas, direct->stageSurface());
  coreplayer::PngImage frame;
  ASSERT_TRUE(coreplayer::readPng(png->pathOf(10), &frame));
  coreplayer::expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/view/golden/moving_square_frame10.png",
                                  frame);
  std::filesystem::remove_all(dir);
  player->setStageView(nullptr);
}

std::vector<uint8_t> drawingSpriteMovie(uint16_t frames, uint16_t removeFirstAt = 0);
void drawIntoList(coreplayer::SObject* node);

// Render mode "gpu" on engine 3: the View's hardware request gets the GPU display context, whose renderer
// draws the display list into its stage surface. Each movie plays on the software surface first, then on
// the same player in GPU mode; the frames presented are compared under the frame tolerance, and the GPU
// frame with its golden.
class GpuDisplayListTest : public StageViewClientTest {
 protected:
  void TearDown() override {
    if (player) player->setStageView(nullptr);
    StageViewClientTest::TearDown();
  }
  // Three frames on the software surface (the last is `soft`), then, the display context dropped, three on
  // the GPU display context (the last is `drawn`); `afterFirstFrame` runs in the player after the first.
  void playSoftwareThenGpu(const std::vector<uint8_t>& movie,
                           const std::function<void()>& afterFirstFrame = nullptr) {
    stage.layer->setFrameSink(frames);
    loadMovie(movie);
    if (afterFirstFrame) {
      playUntilPresented(1);
      player->enter(afterFirstFrame);
    }
    playUntilPresented(3);
    ASSERT_NE(dynamic_cast<SoftwareDisplayContext*>(view->displayContext()), nullptr);
    soft = capturedFrame(frames->last());
    player->setStageView(&stage);
    view->dropDisplayContext();
    ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES2));
    view->setRenderMode(coreplayer::kRenderGpu);
    playUntilPresented(6);
    gpu = dynamic_cast<coreplayer::GPUDisplayContext*>(view->displayContext());
    ASSERT_NE(gpu, nullptr);
    drawn = capturedFrame(frames->last());
  }
  // The display context dropped, the software surface's frames until `presents` were presented.
  void playInSoftwareUntilPresented(uint64_t presents) {
    view->dropDisplayContext();
    ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES1));
    view->setRenderMode(coreplayer::kRenderCpu);
    playUntilPresented(presents);
    ASSERT_NE(dynamic_cast<SoftwareDisplayContext*>(view->displayContext()), nullptr);
  }
  void expectMatchAndGolden(const char* golden) {
    EXPECT_TRUE(coreplayer::testing::framesMatch(drawn, soft, coreplayer::testing::kFrameTolerance));
    coreplayer::testing::expectGpuGolden(golden, drawn,
                                         std::string(TARRO_TEST_DATA) + "/../../render/gl/golden/");
  }

  // The shapes movie in a view of width x height pixels under the scale mode `flags`.
  void playInView(uint32_t flags, int32_t width, int32_t height) {
    stage.bounds[0] = stage.content[0] = width;
    stage.bounds[1] = stage.content[1] = height;
    stage.layer->setBounds(width, height);
    list->viewFlags = flags;
    ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(shapesMovie(100)));
    ASSERT_EQ(drawn.width, width);
    ASSERT_EQ(drawn.height, height);
  }
  // The drawing-sprite movie, `drawIntoList` drawn into its sprite at depth 1 after the first frame:
  // `drawingNode` and its `drawing` list.
  void playDrawnSprite(uint16_t frames) {
    ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(drawingSpriteMovie(frames), [&] {
      drawingNode = nodeAt(1);
      ASSERT_NE(drawingNode, nullptr);
      drawIntoList(drawingNode);
    }));
    ASSERT_NE(drawingNode, nullptr);
    drawing = dynamic_cast<coreplayer::DrawingList*>(drawingNode->drawing());
    ASSERT_NE(drawing, nullptr);
  }
  // The first node at `depth` below the display list's root (searched depth first).
  coreplayer::SObject* nodeAt(int32_t depth, coreplayer::SObject* from = nullptr) {
    for (coreplayer::SObject* c = (from ? from : list->rootNode())->firstChild(); c; c = c->nextSibling()) {
      if (c->depth == depth) return c;
      if (coreplayer::SObject* found = nodeAt(depth, c)) return found;
    }
    return nullptr;
  }
  coreplayer::GPUDisplayRenderer* gpuRenderer() const {
    return static_cast<coreplayer::GPUDisplayRenderer*>(gpu->gpuRenderer());
  }
  // The pixels of the frame that are not the white stage.
  static size_t inked(const coreplayer::testing::RgbaFrame& f) {
    return size_t(
        std::count_if(f.pixels.begin(), f.pixels.end(), [](uint32_t p) { return p != 0xFFFFFFFFu; }));
  }
  // Where the GPU draws edges other than the software renderer does at this pixel scale (glyph outlines
  // tessellated, projected textures sampled at texel centres), its frame is held to the software frame's
  // layout: every pixel the GPU inks lies within a pixel of one the software inks, and it inks at least a
  // third as many.
  static void expectInkOf(const coreplayer::testing::RgbaFrame& gpuFrame,
                          const coreplayer::testing::RgbaFrame& softFrame) {
    auto softInked = [&](int32_t x, int32_t y) {
      for (int32_t dy = -1; dy <= 1; dy++)
        for (int32_t dx = -1; dx <= 1; dx++) {
          const int32_t u = std::clamp(x + dx, 0, softFrame.width - 1),
                        v = std::clamp(y + dy, 0, softFrame.height - 1);
          if (softFrame.at(u, v) != 0xFFFFFFFFu) return true;
        }
      return false;
    };
    size_t stray = 0;
    for (int32_t y = 0; y < gpuFrame.height; y++)
      for (int32_t x = 0; x < gpuFrame.width; x++)
        stray += gpuFrame.at(x, y) != 0xFFFFFFFFu && !softInked(x, y);
    EXPECT_EQ(stray, 0u);
    EXPECT_GT(inked(gpuFrame), inked(softFrame) / 3);
  }

  std::shared_ptr<host::gfx::CaptureFrameSink> frames = std::make_shared<host::gfx::CaptureFrameSink>();
  coreplayer::GPUDisplayContext* gpu = nullptr;
  coreplayer::testing::RgbaFrame soft, drawn;
  coreplayer::SObject* drawingNode = nullptr;
  coreplayer::DrawingList* drawing = nullptr;
};

// Shapes read from their records, strokes, a gradient with a hole, a colour transform; each character is
// tessellated once, and a lost context draws the same frame again.
TEST_F(GpuDisplayListTest, ShapesDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(shapesMovie(100)));
  EXPECT_EQ(gpu->kind(), 2);
  EXPECT_EQ(list->window()->mainList().canvas, gpu->stageSurface());
  ASSERT_NE(list->gpuStageRenderer(), nullptr);
  expectMatchAndGolden("display_list_shapes");
  // The frame shows the shapes, not the bare stage.
  EXPECT_NE(drawn.at(8, 8), 0xFFFFFFFFu);

  // Each character was tessellated once (the red square's two instances share it), however many frames.
  auto* renderer = static_cast<coreplayer::GPUDisplayRenderer*>(gpu->gpuRenderer());
  EXPECT_EQ(renderer->tessellations(), 3);
  playUntilPresented(9);
  EXPECT_EQ(renderer->tessellations(), 3);

  // A cache too small for any container evicts them as they come: their callbacks clear the characters'
  // slots, and each frame builds them again with the same pixels.
  coreplayer::GPUObjectCache& cache = gpu->renderer()->objectCache();
  const int32_t budget = cache.budget();
  cache.setBudget(1);
  list->window()->invalidateWholeStage();
  playUntilPresented(10);
  EXPECT_EQ(renderer->tessellations(), 6);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 2.0}));
  cache.setBudget(budget);

  // The context is lost: shapes, ramps and programs come back on demand and draw the same frame.
  gpu->releaseResources();
  ASSERT_TRUE(gpu->initialize());
  list->window()->invalidateWholeStage();
  playUntilPresented(13);
  EXPECT_GT(renderer->tessellations(), 6);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 2.0}));
}

// Each frame that changes is drawn in one update pass of the GPU renderer, whatever it changed.
TEST_F(GpuDisplayListTest, EachFrameIsDrawnInOneUpdatePass) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(movingSquare(20)));
  const int32_t passes = gpuRenderer()->updatePasses();
  EXPECT_GT(passes, 0);
  playUntilPresented(9);
  EXPECT_EQ(gpuRenderer()->updatePasses(), passes + 3) << "three frames, three passes";
}

// A shape drawn larger keeps its GPU object: its curves are flattened again only once the scale has moved
// by more than four times since the last flattening.
TEST_F(GpuDisplayListTest, AShapeIsFlattenedAgainOnlyPastAFourfoldScaleChange) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(shapesMovie(100)));
  coreplayer::SObject* node = nodeAt(2);
  ASSERT_NE(node, nullptr);
  const coreplayer::CharacterDef* outlined = node->character();
  const int32_t tessellated = gpuRenderer()->tessellations();
  const int32_t first = gpuRenderer()->flattenings(outlined);
  EXPECT_GT(first, 0);
  uint64_t presented = 6;
  const struct {
    int32_t scale;  // 16.16
    int32_t more;   // flattenings it adds
  } steps[] = {{2 << 16, 0}, {3 << 16, 0}, {6 << 16, 1}, {7 << 16, 0}, {1 << 16, 1}};
  int32_t expected = first;
  for (const auto& step : steps) {
    player->enter([&] {
      coreplayer::MATRIX m = coreplayer::MATRIX::scale(step.scale, step.scale);
      m.tx = node->matrix().tx;
      m.ty = node->matrix().ty;
      node->setMatrix(m);
      node->setDirty(coreplayer::SObject::kSelfChange);
    });
    playUntilPresented(++presented);
    expected += step.more;
    EXPECT_EQ(gpuRenderer()->flattenings(outlined), expected) << "scale " << (step.scale >> 16);
  }
  EXPECT_EQ(gpuRenderer()->tessellations(), tessellated) << "never tessellated again";
}

// A morph tween, a clip bracket over a rotated shape and a bitmap fill.
TEST_F(GpuDisplayListTest, MorphsClipBracketsAndBitmapFillsDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(tweenClipBitmapMovie(100)));
  expectMatchAndGolden("display_list_tween_clip_bitmap");
}

// Blend modes multiply, invert and layer over an opaque backdrop, and alpha without a layer below it.
TEST_F(GpuDisplayListTest, BlendModesDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(blendModesMovie(100)));
  expectMatchAndGolden("display_list_blend_modes");
  EXPECT_EQ(drawn.at(56, 20), 0x808080FFu) << "alpha alone draws nothing";
}

// With the software-only count raised the rasteriser draws the frames into the GPU display context's stage
// surface (through its lock and upload); lowered again, the GPU draws them. Both match the software
// surface's frame.
TEST_F(GpuDisplayListTest, TheSoftwareOnlyCountDrawsTheFramesInSoftwareMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(shapesMovie(100)));
  auto* renderer = static_cast<coreplayer::GPUDisplayRenderer*>(gpu->gpuRenderer());
  const int32_t built = renderer->tessellations();
  player->suspendGpu(false);
  EXPECT_EQ(list->gpuStageRenderer(), nullptr);
  list->window()->invalidateWholeStage();
  playUntilPresented(8);
  const coreplayer::testing::RgbaFrame meanwhile = capturedFrame(frames->last());
  EXPECT_TRUE(coreplayer::testing::framesMatch(meanwhile, soft, {2, 2, 0.5})) << "the rasteriser's own frame";
  EXPECT_EQ(renderer->tessellations(), built);
  player->suspendGpu(true);
  player->suspendGpu(true);  // lowered only while positive
  EXPECT_EQ(player->softwareOnlyCount(), 0);
  list->window()->invalidateWholeStage();
  playUntilPresented(10);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 0.5}));
}

// Shapes reaching beyond ±0x7fff twips are read with wide coordinates and draw where the rasteriser draws
// them: a 3500 x 3000 pixel rectangle whose corner ends at the stage's centre, and a 2500 pixel wide one
// starting at x 40.
TEST_F(GpuDisplayListTest, ShapesBeyondSixteenBitCoordinatesDrawWhereTheSoftwareDrawsThem) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  rectangle(w, 1, 70000, 60000, 0x3060C0);
  rectangle(w, 2, 50000, 200, 0xC06030);
  const int32_t corner[6] = {1 << 16, 0, 0, 1 << 16, 32 * 20 - 70000, 24 * 20 - 60000};
  placeObject(w, 1, 1, corner);
  const int32_t band[6] = {1 << 16, 0, 0, 1 << 16, 40 * 20, 30 * 20};
  placeObject(w, 2, 2, band);
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(finish(w)));
  expectMatchAndGolden("display_list_large_coordinates");
  EXPECT_EQ(drawn.at(31, 23), 0x3060C0FFu);
  EXPECT_EQ(drawn.at(63, 31), 0xC06030FFu);
}

// Strokes of the polygonal caps and joins: an open path of three segments (right, down, right) 6 pixels
// wide with no caps and bevelled joins, and with square caps and mitred joins (DefineShape4). Round caps and
// joins are left out: the rasteriser's round cap of a 6-pixel line leaves pixels white that the circle
// covers to 58% (the GPU's is the circle), past the edge bound.
TEST_F(GpuDisplayListTest, CapsAndJoinsDrawAsOnTheSoftwareSurface) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  const uint8_t styles[2][2] = {{0x50, 0x01}, {0xA0, 0x02}};  // cap and join bits
  for (uint16_t id = 1; id <= 2; id++) {
    w.beginTag(83, true);
    w.writeU16(id);
    w.writeRect(-60, 660, -60, 260);
    w.writeRect(0, 600, 0, 200);
    w.writeByte(0);
    const uint8_t head[] = {0, 1, 120, 0, styles[id - 1][0], styles[id - 1][1]};
    w.writeBytes(head, sizeof head);
    if ((styles[id - 1][0] >> 4 & 3) == 2) w.writeU16(3 << 8);
    const uint8_t colour[] = {0x20, 0x60, 0xA0, 0xFF};
    w.writeBytes(colour, sizeof colour);
    std::vector<uint8_t> path;
    coreplayer::ShapeRecords(0, 1)
        .style(-1, -1, 1, true, 0, 0)
        .line(200, 0)
        .line(0, 200)
        .line(400, 0)
        .endInto(&path);
    w.writeBytes(path.data(), int64_t(path.size()));
    w.endTag();
    const int32_t at[6] = {1 << 16, 0, 0, 1 << 16, 20 * 20, (6 + 20 * (id - 1)) * 20};
    placeObject(w, id, id, at);
  }
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(finish(w)));
  expectMatchAndGolden("display_list_caps_joins");
}

// Placed bitmaps (PlaceImage): one at its natural size on a whole pixel, one scaled 1.5 times.
TEST_F(GpuDisplayListTest, PlacedBitmapsDrawAsOnTheSoftwareSurface) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  checkerBitmap(w, 1);
  for (uint16_t depth : {uint16_t(1), uint16_t(2)}) {
    w.beginTag(85, false);
    w.writeU16(1);
    w.writeU16(depth);
    w.writeRect(0, 8 * 20, 0, 6 * 20);
    w.endTag();
  }
  const int32_t natural[6] = {1 << 16, 0, 0, 1 << 16, 4 * 20, 4 * 20};
  placeObject(w, 0, 1, natural);
  const int32_t scaled[6] = {3 << 15, 0, 0, 3 << 15, 24 * 20, 20 * 20};
  placeObject(w, 0, 2, scaled);
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(finish(w)));
  expectMatchAndGolden("display_list_placed_bitmaps");
  EXPECT_NE(drawn.at(5, 5), 0xFFFFFFFFu);
}

// With the redraw regions outlined, the GPU pass strokes the redrawn region one pixel wide in the
// outline colour, as the rasteriser frames it (here the whole stage, redrawn after a change of outline).
TEST_F(GpuDisplayListTest, RedrawRegionsAreOutlinedAsOnTheSoftwareSurface) {
  player->setRedrawRegionOutline(true, 0x00C000);
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(shapesMovie(100)));
  expectMatchAndGolden("display_list_redraw_regions");
  EXPECT_EQ(drawn.at(0, 20), 0x00C000FFu);
  EXPECT_EQ(drawn.at(63, 47), 0x00C000FFu);
  EXPECT_EQ(drawn.at(1, 46), 0xFFFFFFFFu) << "one pixel wide";
}

// With the focus rectangle shown, the GPU pass strokes it 3 pixels wide in the focus colour inside the
// rectangle, as the rasteriser frames it (pixels 40 to 56 across, 26 to 40 down).
TEST_F(GpuDisplayListTest, TheFocusRectangleIsFramedAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(shapesMovie(100), [&] {
    coreplayer::Window* window = list->window();
    const int32_t s = window->pixelScale();
    window->focusNode = window->root();
    window->focusRect = {40 * s, 56 * s, 26 * s, 40 * s};
    window->invalidateWholeStage();
  }));
  expectMatchAndGolden("display_list_focus_rect");
  EXPECT_EQ(drawn.at(40, 30), 0xFFFF00FFu);
  EXPECT_EQ(drawn.at(42, 30), 0xFFFF00FFu);
  EXPECT_EQ(drawn.at(48, 38), 0xFFFF00FFu);
  EXPECT_EQ(drawn.at(43, 30), 0xFFFFFFFFu) << "3 pixels wide";
  EXPECT_EQ(drawn.at(39, 30), 0xFFFFFFFFu) << "inside the rectangle";
}

// The font (character 1: a square glyph with a square hole, and a bar) and static text (character 2: square,
// bar, square, in 0xC04040 at a text height of 512 twips) of the static-text movies.
void squareGlyphText(coreplayer::SwfWriter& w) {
  // Glyph units of a 1024 em; at a text height of 512 twips, 40 units are a pixel.
  std::vector<uint8_t> squareGlyph, barGlyph;
  coreplayer::ShapeRecords(1, 0)
      .style(1, -1, -1, true, 40, -360)
      .line(320, 0)
      .line(0, 320)
      .line(-320, 0)
      .line(0, -320)
      .moveTo(120, -280)
      .line(0, 160)
      .line(160, 0)
      .line(0, -160)
      .line(-160, 0)
      .endInto(&squareGlyph);
  coreplayer::ShapeRecords(1, 0)
      .style(1, -1, -1, true, 40, -360)
      .line(80, 0)
      .line(0, 320)
      .line(-80, 0)
      .line(0, -320)
      .endInto(&barGlyph);
  w.beginTag(10, true);
  w.writeU16(1);
  w.writeU16(4);
  w.writeU16(uint32_t(4 + squareGlyph.size()));
  w.writeBytes(squareGlyph.data(), int64_t(squareGlyph.size()));
  w.writeBytes(barGlyph.data(), int64_t(barGlyph.size()));
  w.endTag();
  w.beginTag(11, true);
  w.writeU16(2);
  w.writeRect(0, 1000, -400, 400);
  translation(w, 0, 0);
  w.writeByte(1);   // glyph bits
  w.writeByte(10);  // advance bits
  w.writeByte(0x80 | 0x08 | 0x04 | 0x01 | 0x02);
  w.writeU16(1);
  const uint8_t colour[] = {0xC0, 0x40, 0x40};
  w.writeBytes(colour, sizeof colour);
  w.writeU16(40);
  w.writeU16(400);
  w.writeU16(512);
  w.writeByte(3);
  for (uint32_t glyph : {0u, 1u, 0u}) {
    w.writeBits(glyph, 1);
    w.writeBits(glyph ? 100 : 200, 10);
  }
  w.flushBits();
  w.writeByte(0);
  w.endTag();
}

// Static text in an embedded font (DefineFont, DefineText): a square glyph with a square hole and a bar,
// each drawn through a GPU shape made once per font and glyph, in the text record's colour.
TEST_F(GpuDisplayListTest, StaticTextDrawsAsOnTheSoftwareSurface) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  squareGlyphText(w);
  const int32_t at[6] = {1 << 16, 0, 0, 1 << 16, 2 * 20, 10 * 20};
  placeObject(w, 2, 1, at);
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(finish(w)));
  expectMatchAndGolden("display_list_static_text");
  auto* renderer = static_cast<coreplayer::GPUDisplayRenderer*>(gpu->gpuRenderer());
  EXPECT_EQ(renderer->tessellations(), 2) << "two glyphs, one shape each";
  EXPECT_EQ(renderer->smoothingLayers(), 1) << "the three glyphs drawn through one smoothing layer";
  EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0xC04040FFu), 100) << "the glyphs' colour";
}

// Static text inside blend groups and as a mask: the content of a "layer" group, text in the "alpha" mode
// inside one (drawn on the group's layer itself: through a layer, the layer's empty pixels would take the
// group's content away around the glyphs), and text masking a square (its glyphs drawn into the mask).
TEST_F(GpuDisplayListTest, StaticTextInBlendGroupsDrawsAsOnTheSoftwareSurface) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  squareGlyphText(w);
  square(w, 3, 24 * 20, 0x4080E0);
  coreplayer::SwfWriter first, alpha;
  place(first, 2, 1, 0, 10 * 20);
  showFrame(first);
  sprite(w, 10, 1, first);
  place(alpha, 3, 1, 0, 0);
  placeBlended(alpha, 2, 2, 0, 10 * 20, 11);
  showFrame(alpha);
  sprite(w, 11, 1, alpha);
  placeBlended(w, 10, 1, 2 * 20, 2 * 20, 2);
  placeBlended(w, 11, 2, 34 * 20, 2 * 20, 2);
  const int32_t maskAt[6] = {1 << 16, 0, 0, 1 << 16, 2 * 20, 26 * 20};
  placeObject(w, 2, 3, maskAt, -1, 4);
  const int32_t squareAt[6] = {1 << 16, 0, 0, 1 << 16, 0, 24 * 20};
  placeObject(w, 3, 4, squareAt);
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(finish(w)));
  expectMatchAndGolden("display_list_blend_group_text");
  EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0xC04040FFu), 100)
      << "the first group's text";
  EXPECT_EQ(drawn.at(50, 6), 0x4080E0FFu) << "the square, kept around the glyphs in the alpha group";
  EXPECT_GT(std::count_if(drawn.pixels.begin() + 40 * 64, drawn.pixels.end(),
                          [](uint32_t p) { return p == 0x4080E0FFu; }),
            50)
      << "the square through the glyphs' mask";
  EXPECT_EQ(drawn.at(20, 46), 0xFFFFFFFFu) << "the square outside the mask";
  EXPECT_GT(gpuRenderer()->smoothingLayers(), 0);
}

// Text fields of a 128 x 72 pixel stage, shown one to one. Flags of DefineEditText.
constexpr uint16_t kHasFont = 0x1, kHasColor = 0x4, kReadOnly = 0x8, kHasText = 0x80, kHtml = 0x200,
                   kUseOutlines = 0x100, kBorder = 0x800;
constexpr int32_t kFieldStageWidth = 128, kFieldStageHeight = 72;

struct FieldSpec {
  uint16_t flags;
  uint32_t argb;
  const char* text;
  int32_t width, height;  // twips
  int32_t matrix[6];      // the placement (16.16 scales, twips)
};

// The fields at depths 1, 2, ..., in the font `font` (none: no font tag) as character 1; `advanced` gives
// each field text settings of advanced anti-aliasing with pixel fitting.
std::vector<uint8_t> textFieldsMovie(const tarro::testing::FontSpec* font,
                                     const std::vector<FieldSpec>& fields, uint16_t frames,
                                     bool advanced = false) {
  coreplayer::SwfWriter w = header(10, kFieldStageWidth * 20, kFieldStageHeight * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  if (font) {
    const std::vector<uint8_t> fontTag = tarro::testing::fontTag(1, *font);
    w.writeBytes(fontTag.data(), int64_t(fontTag.size()));
  }
  for (size_t i = 0; i < fields.size(); i++) {
    const FieldSpec& f = fields[i];
    editText(w, uint16_t(2 + i), f.width, f.height, f.flags, 1, 240, f.argb, f.text);
    if (advanced) {
      w.beginTag(74, true);
      w.writeU16(uint16_t(2 + i));
      const uint8_t settings[10] = {0x40 | 1 << 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      w.writeBytes(settings, 10);
      w.endTag();
    }
    placeObject(w, uint16_t(2 + i), uint16_t(1 + i), f.matrix);
  }
  for (int f = 0; f < frames; f++) showFrame(w);
  return finish(w);
}

constexpr uint16_t kOutlines = kHasFont | kHasColor | kReadOnly | kHasText | kUseOutlines;
constexpr uint16_t kDeviceFont = kHasColor | kReadOnly | kHasText;

// A player with classic text fields, its stage shown one to one.
class GpuTextFieldTest : public GpuDisplayListTest {
 protected:
  coreplayer::PlayerParts* playerParts() override {
    textclassic::installClassicText(parts_);
    textengine::installFontManager(parts_);
    return &parts_;
  }
  void playFields(const std::vector<uint8_t>& movie, const std::function<void()>& afterFirstFrame = nullptr) {
    stage.bounds[0] = stage.content[0] = kFieldStageWidth;
    stage.bounds[1] = stage.content[1] = kFieldStageHeight;
    stage.layer->setBounds(kFieldStageWidth, kFieldStageHeight);
    ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(movie, afterFirstFrame));
    ASSERT_EQ(drawn.width, kFieldStageWidth);
  }
  void expectInkOfTheSoftwareFrame() { expectInkOf(drawn, soft); }
  // Outline glyphs: the frame within the frame tolerance of the software frame (the glyphs' edges are the
  // rasteriser's, smoothed as it smooths them), on its layout, and its golden.
  void expectOutlineTextAndGolden(const char* golden) {
    EXPECT_TRUE(coreplayer::testing::framesMatch(drawn, soft, coreplayer::testing::kFrameTolerance))
        << golden;
    expectInkOfTheSoftwareFrame();
    coreplayer::testing::expectGpuGolden(golden, drawn,
                                         std::string(TARRO_TEST_DATA) + "/../../render/gl/golden/");
  }
  // The header of a movie of the fields' white stage, 100 frames long.
  static coreplayer::SwfWriter fieldStage() {
    coreplayer::SwfWriter w = header(10, kFieldStageWidth * 20, kFieldStageHeight * 20, 30, 100);
    backgroundColour(w, 0xFFFFFF);
    return w;
  }
  // DejaVu Sans with the characters of `texts` (sorted, each once, into `characters`); no glyphs when the
  // font is not installed.
  static tarro::testing::FontSpec fontOf(const std::vector<const char*>& texts, std::u16string* characters) {
    for (const char* text : texts)
      for (const char* c = text; *c; c++)
        if (characters->find(char16_t(*c)) == std::u16string::npos) *characters += char16_t(*c);
    std::sort(characters->begin(), characters->end());
    return tarro::testing::dejavuFont(*characters, false);
  }
  // The frame against its golden and the software frame's layout, with more than `coloured` pixels in the
  // glyphs' colour 0x802020, and `glyphs` glyph shapes made, no more over later frames.
  void expectGlyphFrame(const char* golden, size_t coloured, int32_t glyphs) {
    expectOutlineTextAndGolden(golden);
    EXPECT_GT(size_t(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0x802020FFu)), coloured)
        << "the glyphs' colour";
    EXPECT_EQ(gpuRenderer()->tessellations(), glyphs);
    playUntilPresented(9);
    EXPECT_EQ(gpuRenderer()->tessellations(), glyphs) << "each glyph's shape made once";
  }
  coreplayer::PlayerParts parts_;
};

// Device-font fields on the GPU: the box and underline are drawn into the field's cache canvas as in
// software, which the GPU shows as a texture, and each run of text is a texture of its coverage, rasterised
// once: boxed, underlined (HTML) and translucent text equal the software frame.
TEST_F(GpuTextFieldTest, DeviceFontFieldsDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playFields(textFieldsMovie(
      nullptr,
      {{kDeviceFont | kBorder, 0xFF006000, "Device text", 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 80}},
       {kDeviceFont | kHtml, 0xFF000000, "<u>under</u> line", 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 560}},
       {kDeviceFont, 0x80C02020, "Translucent", 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 1000}}},
      100)));
  expectMatchAndGolden("display_list_device_font_fields");
  EXPECT_GT(inked(drawn), 200u);
  auto* renderer = gpuRenderer();
  const int32_t draws = renderer->canvasDraws();
  EXPECT_GE(draws, 2) << "the boxed and the underlined field's canvases";
  // "Device text", "under", " line", "Translucent": each rasterised once over the frames, one cache a field.
  EXPECT_EQ(renderer->textRunRasterisations(), 4);
  const int32_t runs = renderer->textRuns();
  EXPECT_GE(runs, 4);
  EXPECT_EQ(renderer->textRunCaches(), 3u);
  list->window()->invalidateWholeStage();
  playUntilPresented(9);
  EXPECT_GE(renderer->textRuns(), runs + 4);
  EXPECT_EQ(renderer->textRunRasterisations(), 4);
  // A lost context: the canvases are uploaded and the runs rasterised again, and draw the same frame.
  gpu->releaseResources();
  ASSERT_TRUE(gpu->initialize());
  list->window()->invalidateWholeStage();
  playUntilPresented(10);
  EXPECT_GT(renderer->canvasDraws(), draws);
  EXPECT_EQ(renderer->textRunRasterisations(), 8);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 2.0}));
}

// Editing one word of a device-font field rasterises only the run that changed: the other runs draw from
// the textures they had, and the frame equals the software frame of the edited text.
TEST_F(GpuTextFieldTest, EditingAWordRasterisesOnlyTheRunsThatChanged) {
  const char* edited = "<u>under</u> <b>bold</b> lane";
  coreplayer::SwfWriter w = fieldStage();
  editText(w, 2, 2200, 400, kDeviceFont | kHtml, 0, 0, 0xFF000000, "<u>under</u> <b>bold</b> line");
  const int32_t at[6] = {1 << 16, 0, 0, 1 << 16, 80, 80};
  placeObject(w, 2, 1, at);
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playFields(finish(w)));
  auto* renderer = gpuRenderer();
  const int32_t before = renderer->textRunRasterisations();
  EXPECT_EQ(before, 4) << "\"under\", \" \", \"bold\", \" line\"";
  auto* field = dynamic_cast<textclassic::RichEdit*>(nodeAt(1)->editText());
  ASSERT_NE(field, nullptr);
  const int32_t runs = renderer->textRuns();
  player->enter([&] {
    if (field->setText(edited, 1)) nodeAt(1)->setDirty(coreplayer::SObject::kChanged);
  });
  playUntilPresented(8);
  EXPECT_GE(renderer->textRuns(), runs + 4) << "the field drawn again";
  EXPECT_EQ(renderer->textRunRasterisations(), before + 1) << "only \" lane\"";
  const coreplayer::testing::RgbaFrame gpuEdited = capturedFrame(frames->last());

  // The edited text on the software surface.
  ASSERT_NO_FATAL_FAILURE(playInSoftwareUntilPresented(10));
  EXPECT_TRUE(coreplayer::testing::framesMatch(gpuEdited, capturedFrame(frames->last()),
                                               coreplayer::testing::kFrameTolerance));
}

// A device-font field removed from the stage lets its run textures go with it; the other field keeps its own.
TEST_F(GpuTextFieldTest, ARemovedDeviceFontFieldLetsItsRunTexturesGo) {
  coreplayer::SwfWriter w = fieldStage();
  editText(w, 2, 1800, 400, kDeviceFont, 0, 0, 0xFF000000, "Stays");
  editText(w, 3, 1800, 400, kDeviceFont, 0, 0, 0xFF000000, "Goes away");
  const int32_t top[6] = {1 << 16, 0, 0, 1 << 16, 80, 80}, below[6] = {1 << 16, 0, 0, 1 << 16, 80, 560};
  placeObject(w, 2, 1, top);
  placeObject(w, 3, 2, below);
  for (int f = 0; f < 100; f++) {
    if (f == 12) remove(w, 2);
    showFrame(w);
  }
  ASSERT_NO_FATAL_FAILURE(playFields(finish(w)));
  auto* renderer = gpuRenderer();
  EXPECT_EQ(renderer->textRunCaches(), 2u);
  ASSERT_NE(nodeAt(2), nullptr);
  playUntilPresented(16);
  EXPECT_EQ(nodeAt(2), nullptr);
  EXPECT_EQ(renderer->textRunCaches(), 1u);
  EXPECT_GT(inked(capturedFrame(frames->last())), 0u) << "the field that stays";
}

// A device-font field inside a sprite cached as a bitmap: drawn into its cache canvas, which the GPU shows
// inside the render into the sprite's surface, as the software surface shows it; moved by whole pixels, the
// surface is composited again.
TEST_F(GpuTextFieldTest, ADeviceFontFieldInACachedSpriteDrawsAsOnTheSoftwareSurface) {
  coreplayer::SwfWriter w = fieldStage();
  editText(w, 2, 1800, 400, kDeviceFont | kBorder, 0, 0, 0xFF004080, "Cached text");
  coreplayer::SwfWriter inner;
  place(inner, 2, 1, 0, 0);
  showFrame(inner);
  sprite(w, 10, 1, inner);
  w.beginTag(70, false);
  w.writeByte(0x02 | 0x04);  // character, matrix
  w.writeByte(0x04);         // cacheAsBitmap
  w.writeU16(1);
  w.writeU16(10);
  translation(w, 100, 200);
  w.writeByte(1);
  w.endTag();
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playFields(finish(w)));
  expectMatchAndGolden("display_list_cached_device_font_field");
  EXPECT_GT(inked(drawn), 100u);
  EXPECT_GT(gpuRenderer()->surfaceRenders(), 0) << "the field drew into the sprite's surface";
  EXPECT_GT(gpuRenderer()->canvasDraws(), 0);
}

// Embedded-font fields on the GPU: glyphs through the font's GPU shapes, made once per glyph and shared
// by every field in the font; box and underlines as filled rectangles; a single line wider than its field,
// rotated, under a clip mask of its view rectangle. Each field's glyphs are drawn through one smoothing
// layer, which smooths their edges as the software renderer does at this pixel scale, and the glyphs
// there cover what the rasteriser's edges cover: the frame matches the software frame within the frame
// tolerance, and its golden.
TEST_F(GpuTextFieldTest, EmbeddedFontFieldsDrawThroughGlyphShapes) {
  const std::vector<const char*> texts = {"Tarro GPU", "under line", "clipped sideways text"};
  std::u16string characters;
  tarro::testing::FontSpec font = fontOf(texts, &characters);
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  // 20 degrees.
  ASSERT_NO_FATAL_FAILURE(playFields(textFieldsMovie(
      &font,
      {{kOutlines | kBorder, 0xFF802020, texts[0], 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 80}},
       {kOutlines | kHtml, 0xFF000000, "<u>under</u> line", 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 560}},
       {kOutlines, 0xFF2040A0, texts[2], 700, 400, {61584, 22415, -22415, 61584, 1700, 900}}},
      100)));
  expectOutlineTextAndGolden("display_list_embedded_font_fields");
  auto* renderer = gpuRenderer();
  const int32_t glyphShapes = renderer->tessellations();
  EXPECT_GT(glyphShapes, 10);
  EXPECT_LE(glyphShapes, int32_t(characters.size())) << "one shape a glyph, whatever the fields";
  // The box's border and background, the glyphs' colour, the underline's row below "under".
  EXPECT_EQ(drawn.at(4, 4), 0x000000FFu);
  EXPECT_EQ(drawn.at(6, 6), 0xFFFFFFFFu);
  EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0x802020FFu), 30) << "the glyphs' colour";
  EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0x2040A0FFu), 10) << "the sideways text";
  // The underline covers half a pixel's row, smoothed as the software renderer smooths it.
  EXPECT_LE(coreplayer::testing::channelDistance(drawn.at(20, 43), soft.at(20, 43)), 4) << "the underline";
  EXPECT_NE(drawn.at(20, 43), 0xFFFFFFFFu) << "the underline";
  EXPECT_EQ(drawn.at(50, 43), 0xFFFFFFFFu) << "under \"under\" only";

  playUntilPresented(9);
  EXPECT_EQ(renderer->tessellations(), glyphShapes);
  // A redraw draws the glyphs, boxes and underlines of a field, or of fields drawn one after another, through
  // one smoothing layer, not a layer a glyph.
  const int32_t layers = renderer->smoothingLayers();
  list->window()->invalidateWholeStage();
  playUntilPresented(10);
  EXPECT_GE(renderer->smoothingLayers() - layers, 1);
  EXPECT_LE(renderer->smoothingLayers() - layers, 3) << "at most a layer a field";
  // A lost context: the glyph shapes are made again and draw the same frame.
  gpu->releaseResources();
  ASSERT_TRUE(gpu->initialize());
  list->window()->invalidateWholeStage();
  playUntilPresented(13);
  EXPECT_EQ(renderer->tessellations(), 2 * glyphShapes);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 2.0}));
}

// Embedded-font fields with advanced anti-aliasing on the GPU: the text renderer's glyph images go through
// the renderer's glyph atlas, and the underline is smoothed through a smoothing layer, so the frame is the
// software frame within the frame tolerance. A redraw draws every glyph with an image as
// one quad, in batched calls (one a page a field); the atlas's end of frame runs once a frame; a lost
// context empties the atlas, and the next frame fills it and draws the same.
TEST_F(GpuTextFieldTest, AdvancedAntiAliasedFieldsDrawThroughTheGlyphAtlas) {
  const std::vector<const char*> texts = {"Tarro GPU", "under line", "Translucent"};
  std::u16string characters;
  tarro::testing::FontSpec font = fontOf(texts, &characters);
  if (font.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_NO_FATAL_FAILURE(playFields(textFieldsMovie(
      &font,
      {{kOutlines | kBorder, 0xFF802020, texts[0], 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 80}},
       {kOutlines | kHtml, 0xFF000000, "<u>under</u> line", 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 560}},
       {kOutlines, 0x802040A0, texts[2], 1800, 400, {1 << 16, 0, 0, 1 << 16, 80, 1000}}},
      100, true)));
  expectMatchAndGolden("display_list_advanced_fields");
  EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0x802020FFu), 10) << "the glyphs' colour";
  auto* renderer = gpuRenderer();
  EXPECT_EQ(renderer->tessellations(), 0) << "no glyph drawn as an outline shape";
  ASSERT_NE(gpu->renderer()->madeGlyphAtlas(), nullptr);

  // One redraw, recorded.
  int64_t imaged = 0;
  for (int32_t depth = 1; depth <= 3; depth++) {
    auto* run = static_cast<textclassic::advanced::GlyphRunNode*>(
        nodeAt(depth)->findRenderNode(textclassic::advanced::GlyphRunNode::kKind));
    ASSERT_NE(run, nullptr) << depth;
    for (const textclassic::advanced::GlyphRecord& r : run->run().records) imaged += r.image != nullptr;
  }
  EXPECT_GT(imaged, 20);
  const int32_t housekeeping = renderer->housekeepingRuns();
  const int32_t flushes = renderer->glyphFlushes();
  {
    host::gfx::GLCallRecorder recorder;
    list->window()->invalidateWholeStage();
    playUntilPresented(7);
    const std::vector<host::gfx::GLCall> draws = recorder.callsNamed("glDrawElements");
    int64_t indices = 0;
    for (const host::gfx::GLCall& c : draws) indices += c.intArg(1);
    EXPECT_EQ(indices, 6 * imaged) << "one quad a glyph";
    EXPECT_GE(draws.size(), 3u);
    EXPECT_LE(draws.size(), 3u * gpu->renderer()->madeGlyphAtlas()->pages().size() + 3u) << "batched";
  }
  EXPECT_EQ(renderer->glyphFlushes(), flushes + 3) << "a flush a field";
  EXPECT_EQ(renderer->housekeepingRuns(), housekeeping + 1);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {0, 0, 0.0}));

  // A lost context empties the atlas; the next frame fills it again and equals the one before.
  gpu->releaseResources();
  EXPECT_TRUE(gpu->renderer()->madeGlyphAtlas() == nullptr ||
              gpu->renderer()->madeGlyphAtlas()->pages().empty());
  ASSERT_TRUE(gpu->initialize());
  list->window()->invalidateWholeStage();
  playUntilPresented(8);
  ASSERT_NE(gpu->renderer()->madeGlyphAtlas(), nullptr);
  EXPECT_FALSE(gpu->renderer()->madeGlyphAtlas()->pages().empty());
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 2.0}));
}

// Static text in a DefineFont4 font (DejaVu Sans, TrueType outlines) on the GPU: its glyphs are the font
// engine's outlines made into the font's GPU shapes once per glyph, smoothed through a smoothing layer.
TEST_F(GpuTextFieldTest, StaticTextInAnEngineFontDrawsThroughTheFontsOutlineShapes) {
  const std::string path = tarro::testing::dejavuPath();
  const std::vector<uint8_t> bytes = textengine::managertest::fontFileBytes(path);
  if (path.empty() || bytes.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  coreplayer::SwfWriter w = fieldStage();
  tarro::testing::embeddedFontTextTags(w, 1, "DejaVu", path, bytes, 2, "Tarro GPU", 0x802020, 480);
  const int32_t at[6] = {1 << 16, 0, 0, 1 << 16, 100, 700};
  placeObject(w, 2, 1, at);
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playFields(finish(w)));
  // "Tarro GPU": eight glyphs (the space's outline draws nothing).
  expectGlyphFrame("display_list_engine_font_text", 50, 8);
}

// Text-engine lines of a DefineFont4 font on the GPU: their glyphs (up to 100 pixels) are the font engine's
// glyph images, drawn through the glyph atlas as the software renderer draws them, so the frame is the
// software frame within the frame tolerance.
TEST_F(GpuTextFieldTest, TextLinesDrawTheEnginesGlyphImagesThroughTheGlyphAtlas) {
  const std::string path = tarro::testing::dejavuPath();
  const std::vector<uint8_t> bytes = textengine::managertest::fontFileBytes(path);
  if (path.empty() || bytes.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  coreplayer::SwfWriter w = fieldStage();
  defineFont4(w, 1, 0, "DejaVu", bytes);
  for (int f = 0; f < 100; f++) showFrame(w);
  textengine::linetest::GlyphLine small, large;
  std::vector<textclassic::TextLineNode*> nodes;
  ASSERT_NO_FATAL_FAILURE(playFields(finish(w), [&] {
    coreplayer::ScriptPlayer* root = player->rootMovie();
    coreplayer::CharacterDef* font = root->findCharacter(1);
    ASSERT_TRUE(font && font->kindData.font.engine);
    coreplayer::CharacterDef* lineCharacter = root->createCharacter(0xFFF1);
    ASSERT_NE(lineCharacter, nullptr);
    lineCharacter->kind = coreplayer::kTextLineChar;
    const std::pair<textengine::linetest::GlyphLine*, int32_t> lines[] = {{&small, 16}, {&large, 40}};
    for (auto [line, pixels] : lines) {
      line->face.face = static_cast<fontengine::FontFace*>(font->kindData.font.engine->getFace());
      ASSERT_NE(line->face.face, nullptr);
      line->pixels = pixels;
      line->color = 0xFF802020;
      line->setText("Tarro");
      textclassic::TextLineNode* node = textclassic::TextLineNode::create(player->gc, line);
      node->setCharacter(lineCharacter);
      node->depth = int32_t(nodes.size()) + 1;
      node->setMatrix(coreplayer::MATRIX::translation(100, nodes.empty() ? 500 : 1300));
      root->displayNode->linkChild(node);
      node->setDirty(coreplayer::SObject::kChanged);
      nodes.push_back(node);
    }
  }));
  expectMatchAndGolden("display_list_text_lines");
  EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0x802020FFu), 20) << "the glyphs' colour";
  EXPECT_EQ(gpuRenderer()->tessellations(), 0) << "no glyph drawn as an outline shape";
  EXPECT_GT(gpuRenderer()->glyphBitmaps(), 8);
  // The nodes leave the stage before their lines go.
  player->enter([&] {
    for (textclassic::TextLineNode* node : nodes) player->rootMovie()->displayNode->unlinkChild(node);
  });
}

// DefineShape3 `id`: a `size` twips square from the origin in one colour with alpha (0xRRGGBBAA).
void alphaSquare(coreplayer::SwfWriter& w, uint16_t id, int32_t size, uint32_t rgba) {
  w.beginTag(32, true);
  w.writeU16(id);
  w.writeRect(0, size, 0, size);
  w.writeByte(1);
  w.writeByte(0);
  for (int shift : {24, 16, 8, 0}) w.writeByte(uint8_t(rgba >> shift));
  squareRecords(w, size);
  w.endTag();
}

// PlaceObject3 of `id` at `depth`, moved to (tx, ty) twips, in blend `mode`, with an alpha multiplier.
void placeBlendedWithAlpha(coreplayer::SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty,
                           uint8_t mode, int32_t alphaMultiplier) {
  w.beginTag(70, false);
  w.writeByte(0x02 | 0x04 | 0x08);  // character, matrix, colour transform
  w.writeByte(0x02);                // blend mode
  w.writeU16(depth);
  w.writeU16(id);
  translation(w, tx, ty);
  w.writeBits(0, 1);  // no additions
  w.writeBits(1, 1);  // multipliers
  w.writeBits(10, 4);
  for (int32_t m : {256, 256, 256, alphaMultiplier}) w.writeBits(uint32_t(m), 10);
  w.flushBits();
  w.writeByte(mode);
  w.endTag();
}

// A 64 x 48 pixel white stage of blend groups, sprites of two overlapping 12-pixel squares (orange, then
// blue 4 pixels down and right): in layer mode with the blue one in alpha mode at half alpha; in layer mode
// with the blue one in erase mode; in multiply mode (the group multiplies, not each square); and in layer
// mode at half alpha (the group fades as one).
std::vector<uint8_t> blendGroupsMovie(uint16_t frames) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  square(w, 1, 12 * 20, 0xE08040);
  square(w, 2, 12 * 20, 0x4080E0);
  alphaSquare(w, 3, 12 * 20, 0x4080E080);
  const struct {
    uint16_t id;
    uint16_t second;
    uint8_t secondMode;
  } groups[] = {{10, 3, 11}, {11, 2, 12}, {12, 2, 0}, {13, 2, 0}};
  for (const auto& g : groups) {
    coreplayer::SwfWriter inner;
    place(inner, 1, 1, 0, 0);
    placeBlended(inner, g.second, 2, 4 * 20, 4 * 20, g.secondMode);
    showFrame(inner);
    sprite(w, g.id, 1, inner);
  }
  placeBlended(w, 10, 1, 2 * 20, 2 * 20, 2);
  placeBlended(w, 11, 2, 22 * 20, 2 * 20, 2);
  placeBlended(w, 12, 3, 42 * 20, 2 * 20, 3);
  placeBlendedWithAlpha(w, 13, 4, 2 * 20, 24 * 20, 2, 128);
  for (int f = 0; f < frames; f++) showFrame(w);
  return finish(w);
}

// A 64 x 48 pixel white stage of nested sprite masks: a sprite clip (a 20-pixel square, its subtree the
// mask) over a sprite holding a 30-pixel green square and, inside it, a second sprite clip (a 10-pixel
// square moved 8 pixels) over a blue 30-pixel square: the green shows within the outer mask, the blue
// only where both masks meet.
std::vector<uint8_t> nestedMasksMovie(uint16_t frames) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  square(w, 1, 20 * 20, 0xFF0000);
  square(w, 2, 10 * 20, 0xFF0000);
  square(w, 3, 30 * 20, 0x60C080);
  square(w, 4, 30 * 20, 0x6080C0);
  for (uint16_t id : {uint16_t(10), uint16_t(11)}) {
    coreplayer::SwfWriter inner;
    place(inner, id == 10 ? 1 : 2, 1, 0, 0);
    showFrame(inner);
    sprite(w, id, 1, inner);
  }
  {
    coreplayer::SwfWriter inner;
    place(inner, 3, 1, 0, 0);
    const int32_t at[6] = {1 << 16, 0, 0, 1 << 16, 14 * 20, 14 * 20};
    placeObject(inner, 11, 2, at, -1, 3);
    place(inner, 4, 3, 0, 0);
    showFrame(inner);
    sprite(w, 12, 1, inner);
  }
  const int32_t mask[6] = {1 << 16, 0, 0, 1 << 16, 10 * 20, 6 * 20};
  placeObject(w, 10, 1, mask, -1, 2);
  place(w, 12, 2, 4 * 20, 0);
  for (int f = 0; f < frames; f++) showFrame(w);
  return finish(w);
}

// A 64 x 48 pixel white stage with two empty sprites at depths 1 and 2 at the origin, for scripts' drawing;
// with `removeFirstAt`, the one at depth 1 is removed on that frame.
std::vector<uint8_t> drawingSpriteMovie(uint16_t frames, uint16_t removeFirstAt) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  coreplayer::SwfWriter inner;
  showFrame(inner);
  sprite(w, 1, 1, inner);
  place(w, 1, 1, 0, 0);
  place(w, 1, 2, 0, 0);
  for (int f = 1; f <= frames; f++) {
    if (f == removeFirstAt) {
      w.beginTag(28, false);  // RemoveObject2
      w.writeU16(1);
      w.endTag();
    }
    showFrame(w);
  }
  return finish(w);
}

constexpr int32_t kTw = 20;  // twips a pixel

// A script bitmap a drawing's bitmap fill names, of premultiplied 0xAARRGGBB texels.
class TexelFillPixels final : public coreplayer::ScriptFillPixels {
 public:
  TexelFillPixels(int32_t width, int32_t height, std::vector<uint32_t> texels) : texels_(std::move(texels)) {
    pixels_ = std::make_shared<coreplayer::FillBitmap>(
        coreplayer::FillBitmap::kPremultiplied32, width, height, width * 4,
        reinterpret_cast<const uint8_t*>(texels_.data()), true);
  }
  std::shared_ptr<coreplayer::FillBitmap> fillPixels() const override { return pixels_; }

 private:
  std::vector<uint32_t> texels_;
  std::shared_ptr<coreplayer::FillBitmap> pixels_;
};

// 8 x 5 texels, a checker of two shades with a gradient across, its right half at alpha 128.
TexelFillPixels& checkerFillPixels() {
  static TexelFillPixels checker = [] {
    std::vector<uint32_t> texels(40);
    for (int32_t y = 0; y < 5; y++)
      for (int32_t x = 0; x < 8; x++) {
        const uint32_t a = x < 4 ? 255 : 128;
        const uint32_t r = ((x + y) & 1) ? 220 : 120, g = 180 + 15 * uint32_t(y), b = 160 + 10 * uint32_t(x);
        texels[size_t(y * 8 + x)] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
      }
    return TexelFillPixels(8, 5, std::move(texels));
  }();
  return checker;
}

// drawPath: a 12-pixel square and, inside it, a 4-pixel one wound the same way, `dx` pixels right, by
// `winding` (1 even-odd: a hole; 2 non-zero: filled).
void drawSquareWithInnerSquare(coreplayer::SObject* node, coreplayer::DrawingList* d, float dx,
                               int32_t winding, uint32_t rgb) {
  using namespace coreplayer;
  const int32_t commands[] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo,
                              kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo};
  float at[] = {2, 14, 14, 14, 14, 26, 2, 26, 2, 14, 6, 18, 10, 18, 10, 22, 6, 22, 6, 18};
  for (size_t i = 0; i < std::size(at); i += 2) at[i] += dx;
  d->beginFill(node, rgb, false, 100);
  d->drawPath(node, commands, 10, at, int32_t(std::size(at)), winding);
  d->endFill(node);
}

// What the drawing API puts into the sprite's list: a rectangle of lines left open (closed by the fill),
// a fill with a quadratic curve, one with a cubic curve, a stroked open path (no caps, mitred joins) that
// a later fill covers in part, a drawPath square with a square hole (even-odd), two triangles without
// texture coordinates and two with them (which need a bitmap fill: neither renderer draws them with a
// colour), a thin stroke along a row of pixels, and a script bitmap's fill repeated over a rectangle.
// Straight edges lie on whole pixels; the curved fills differ from the white by less than the edge bound,
// so that pixels their edges cover in part (all or nothing without multisampling) stay within it.
void drawIntoList(coreplayer::SObject* node) {
  using namespace coreplayer;
  auto* d = dynamic_cast<DrawingList*>(node->ensureDrawing());
  ASSERT_NE(d, nullptr);
  d->beginFill(node, 0xC06040, false, 100);
  d->moveTo(node, 2 * kTw, 2 * kTw);
  d->lineTo(node, 14 * kTw, 2 * kTw);
  d->lineTo(node, 14 * kTw, 10 * kTw);
  d->lineTo(node, 2 * kTw, 10 * kTw);
  d->beginFill(node, 0xA8C0E8, false, 100);
  d->moveTo(node, 18 * kTw, 2 * kTw);
  d->curveTo(node, 26 * kTw, 2 * kTw, 26 * kTw, 10 * kTw);
  d->lineTo(node, 18 * kTw, 10 * kTw);
  d->endFill(node);
  d->beginFill(node, 0xB0D8B0, false, 100);
  d->moveTo(node, 30 * kTw, 10 * kTw);
  d->cubicCurveTo(node, 30 * kTw, 0, 42 * kTw, 0, 42 * kTw, 10 * kTw);
  d->endFill(node);
  d->lineStyle(node, 4, 0x606060, false, kLineStartCapNone | kLineEndCapNone | kLineMiterJoin, 3 << 8, 100);
  d->moveTo(node, 46 * kTw, 4 * kTw);
  d->lineTo(node, 60 * kTw, 4 * kTw);
  d->lineTo(node, 60 * kTw, 12 * kTw);
  d->lineStyle(node, 0, 0, true, 0, 0, 100);
  d->beginFill(node, 0xA0A0E0, false, 100);
  d->moveTo(node, 54 * kTw, 6 * kTw);
  d->lineTo(node, 62 * kTw, 6 * kTw);
  d->lineTo(node, 62 * kTw, 9 * kTw);
  d->lineTo(node, 54 * kTw, 9 * kTw);
  d->endFill(node);
  drawSquareWithInnerSquare(node, d, 0, 1, 0xD0A040);
  d->beginFill(node, 0xB070B0, false, 100);
  const float triangles[] = {36, 14, 48, 14, 36, 26, 48, 14, 48, 26, 36, 26};
  d->drawTriangles(node, triangles, 12, nullptr, 0, nullptr, 0, 0);
  const float mapped[] = {50, 14, 62, 14, 50, 26};
  const float uvt[] = {0, 0, 1, 0, 0, 1};
  d->drawTriangles(node, mapped, 6, nullptr, 0, uvt, 6, 0);
  d->endFill(node);
  d->lineStyle(node, 1, 0x404040, false, kLineStartCapNone | kLineEndCapNone | kLineMiterJoin, 3 << 8, 100);
  d->moveTo(node, 4 * kTw, 32 * kTw + kTw / 2);
  d->lineTo(node, 60 * kTw, 32 * kTw + kTw / 2);
  d->lineStyle(node, 0, 0, true, 0, 0, 100);
  // A bitmap fill, 2 pixels a texel from (4, 36), unsmoothed and repeated past the bitmap's 16 x 10 pixels.
  DrawBitmapSource source;
  source.bitmap = static_cast<ScriptFillPixels*>(&checkerFillPixels());
  MATRIX texels = MATRIX::scale(2 * kTw << 16, 2 * kTw << 16);
  texels.tx = 4 * kTw;
  texels.ty = 36 * kTw;
  d->beginBitmap(node, source, texels, false, false, false);
  d->moveTo(node, 4 * kTw, 36 * kTw);
  d->lineTo(node, 28 * kTw, 36 * kTw);
  d->lineTo(node, 28 * kTw, 46 * kTw);
  d->lineTo(node, 4 * kTw, 46 * kTw);
  d->endFill(node);
}

// A sprite drawn into through its drawing list: lines, curves and cubic curves, fills left open and ended,
// strokes, drawPath by both winding rules and drawTriangles, exported once into a GPU path object and drawn
// as the rasteriser draws the same list.
TEST_F(GpuDisplayListTest, DrawingListsDrawAsOnTheSoftwareSurface) {
  coreplayer::SObject* node = nullptr;
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(drawingSpriteMovie(100), [&] {
    node = nodeAt(1);
    coreplayer::SObject* second = nodeAt(2);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(second, nullptr);
    drawIntoList(node);
    // A list of non-zero paths alone (the rasteriser fills a node by one rule, which only such a list
    // makes non-zero).
    auto* d = dynamic_cast<coreplayer::DrawingList*>(second->ensureDrawing());
    ASSERT_NE(d, nullptr);
    drawSquareWithInnerSquare(second, d, 16, 2, 0x40A0A0);
  }));
  ASSERT_NE(node, nullptr);
  expectMatchAndGolden("display_list_drawing");
  EXPECT_EQ(drawn.at(8, 6), 0xC06040FFu) << "the fill left open";
  EXPECT_EQ(drawn.at(8, 20), 0xFFFFFFFFu) << "the even-odd hole";
  EXPECT_EQ(drawn.at(24, 20), 0x40A0A0FFu) << "the non-zero inner square";
  EXPECT_EQ(drawn.at(52, 15), 0xFFFFFFFFu) << "textured triangles without a bitmap";
  EXPECT_EQ(drawn.at(59, 7), 0xA0A0E0FFu) << "the later fill over the stroke";
  EXPECT_EQ(drawn.at(4, 36), drawn.at(20, 36)) << "the bitmap repeated";
  EXPECT_NE(drawn.at(4, 36), drawn.at(6, 36)) << "the checker";
  EXPECT_EQ(gpuRenderer()->pathExports(), 2);
  playUntilPresented(9);
  EXPECT_EQ(gpuRenderer()->pathExports(), 2) << "each list is exported once";
}

// 2 x 2 texels: red, green, blue, and a yellow at alpha 128 (bottom right), light enough that the edges
// the rasteriser antialiases stay within the frame tolerance. Both renderers place the texel boundary of
// a two-texel bitmap at u = 1/2, so their frames agree texel for texel.
TexelFillPixels& quadrantFillPixels() {
  static TexelFillPixels quadrants(2, 2, {0xFFF0A8A0, 0xFFA8E0B0, 0xFFA8B8F0, 0x80787030});
  return quadrants;
}

// drawTriangles with a bitmap fill, mapped through the triangles' texture coordinates: an indexed quad of
// the whole bitmap clipped (4, 4 to 28, 20); the same with t falling from 1 on the left to 1/2 on the
// right (34, 4 to 60, 20: a perspective, the texel boundary at two thirds of the width); the bitmap
// repeated twice each way over two triangles without indices (4, 26 to 28, 44); and, culling +1, a quad
// (34, 26 to 46, 38) of which only the lower right triangle is drawn, then an index past the vertices that
// stops the range before a triangle at (50, 26).
void drawTexturedTriangles(coreplayer::SObject* node) {
  using namespace coreplayer;
  auto* d = dynamic_cast<DrawingList*>(node->ensureDrawing());
  ASSERT_NE(d, nullptr);
  DrawBitmapSource source;
  source.bitmap = static_cast<ScriptFillPixels*>(&quadrantFillPixels());
  const MATRIX identity = MATRIX::identity();
  const int32_t quad[] = {0, 1, 2, 1, 3, 2};
  d->beginBitmap(node, source, identity, true, false, false);
  const float clipped[] = {4, 4, 28, 4, 4, 20, 28, 20};
  const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
  d->drawTriangles(node, clipped, 8, quad, 6, uv, 8, 0);
  const float perspective[] = {34, 4, 60, 4, 34, 20, 60, 20};
  const float uvt[] = {0, 0, 1, 1, 0, 0.5f, 0, 1, 1, 1, 1, 0.5f};
  d->drawTriangles(node, perspective, 8, quad, 6, uvt, 12, 0);
  const float culled[] = {34, 26, 46, 26, 34, 38, 46, 38, 50, 26, 60, 26, 50, 36};
  const float culledUv[] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1};
  const int32_t stopped[] = {0, 1, 2, 1, 2, 3, 4, 9, 5, 4, 5, 6};
  d->drawTriangles(node, culled, 14, stopped, 12, culledUv, 14, 1);
  d->endFill(node);
  d->beginBitmap(node, source, identity, false, false, false);
  const float repeated[] = {4, 26, 28, 26, 4, 44, 28, 26, 28, 44, 4, 44};
  const float twice[] = {0, 0, 2, 0, 0, 2, 2, 0, 2, 2, 0, 2};
  d->drawTriangles(node, repeated, 12, nullptr, 0, twice, 12, 0);
  d->endFill(node);
}

// Textured triangles draw their bitmap through their texture coordinates on the GPU (one mesh a range) as
// the rasteriser draws them (a projected-bitmap record a triangle): clipped, in perspective, repeated,
// culled and cut short at an index past the vertices; and again after a context loss.
TEST_F(GpuDisplayListTest, TexturedTrianglesDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(drawingSpriteMovie(100), [&] {
    coreplayer::SObject* node = nodeAt(1);
    ASSERT_NE(node, nullptr);
    drawTexturedTriangles(node);
  }));
  expectMatchAndGolden("display_list_textured_triangles");
  const uint32_t red = 0xF0A8A0FF, green = 0xA8E0B0FF, blue = 0xA8B8F0FF;
  for (const coreplayer::testing::RgbaFrame* frame : {&soft, &drawn}) {
    const char* which = frame == &soft ? "software" : "GPU";
    EXPECT_EQ(frame->at(8, 8), red) << which;
    EXPECT_EQ(frame->at(24, 8), green) << which;
    EXPECT_EQ(frame->at(8, 16), blue) << which;
    EXPECT_NE(frame->at(24, 16), 0xFFFFFFFFu) << which << ": the half-transparent texel over the stage";
    EXPECT_EQ(frame->at(49, 8), red) << which << ": the perspective moves the boundary right of the middle";
    EXPECT_EQ(frame->at(56, 8), green) << which;
    EXPECT_EQ(frame->at(6, 28), red) << which;
    EXPECT_EQ(frame->at(12, 28), green) << which << ": repeated";
    EXPECT_EQ(frame->at(18, 28), red) << which;
    EXPECT_EQ(frame->at(36, 28), 0xFFFFFFFFu) << which << ": culled";
    EXPECT_NE(frame->at(44, 36), 0xFFFFFFFFu) << which << ": the mirror image is drawn";
    EXPECT_EQ(frame->at(52, 28), 0xFFFFFFFFu) << which << ": after the index past the vertices";
  }
  EXPECT_EQ(gpuRenderer()->pathExports(), 1);

  // The context is lost: the meshes' textures come back and the frame is drawn again the same.
  gpu->releaseResources();
  ASSERT_TRUE(gpu->initialize());
  list->window()->invalidateWholeStage();
  playUntilPresented(8);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 2.0}));
}

// Under a scale-9 grid a textured range is placed through the grid vertex by vertex, its texture
// coordinates its own: a quad of the whole bitmap from 2 to 18 pixels with a vertex on each grid line
// (6 and 14, where u is 0.4 and 0.9), in a sprite scaled twice across. The outer columns keep their 4
// pixels (4 to 8, 32 to 36), the middle one stretches, and the red texel ends at 12.8 pixels (scaled
// without the grid it would end at 15.2).
TEST_F(GpuDisplayListTest, TexturedTrianglesUnderAScale9GridDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(drawingSpriteMovie(100), [&] {
    using namespace coreplayer;
    SObject* node = nodeAt(1);
    ASSERT_NE(node, nullptr);
    auto* d = dynamic_cast<DrawingList*>(node->ensureDrawing());
    ASSERT_NE(d, nullptr);
    DrawBitmapSource source;
    source.bitmap = static_cast<ScriptFillPixels*>(&quadrantFillPixels());
    d->beginBitmap(node, source, MATRIX::identity(), true, false, false);
    const float at[] = {2, 2, 6, 2, 14, 2, 18, 2, 2, 18, 6, 18, 14, 18, 18, 18};
    const float uv[] = {0, 0, 0.4f, 0, 0.9f, 0, 1, 0, 0, 1, 0.4f, 1, 0.9f, 1, 1, 1};
    const int32_t indices[] = {0, 1, 4, 1, 5, 4, 1, 2, 5, 2, 6, 5, 2, 3, 6, 3, 7, 6};
    d->drawTriangles(node, at, 16, indices, 18, uv, 16, 0);
    d->endFill(node);
    node->setScale9Grid({6 * kTw, 14 * kTw, 6 * kTw, 14 * kTw});
    node->setMatrix(MATRIX::scale(2 << 16, 1 << 16));
    node->setDirty(SObject::kSelfChange);
  }));
  expectMatchAndGolden("display_list_textured_triangles_scale9");
  const uint32_t red = 0xF0A8A0FF, green = 0xA8E0B0FF;
  for (const coreplayer::testing::RgbaFrame* frame : {&soft, &drawn}) {
    const char* which = frame == &soft ? "software" : "GPU";
    EXPECT_EQ(frame->at(3, 4), 0xFFFFFFFFu) << which;
    EXPECT_EQ(frame->at(5, 4), red) << which;
    EXPECT_EQ(frame->at(12, 4), red) << which;
    EXPECT_EQ(frame->at(14, 4), green) << which << ": placed through the grid";
    EXPECT_EQ(frame->at(35, 4), green) << which;
    EXPECT_EQ(frame->at(36, 4), 0xFFFFFFFFu) << which;
  }
}

// A script mask: the sprite at depth 1 draws a 40 x 28 pixel rectangle; the sprite at depth 2, its mask, a
// triangle with a curved side. Only where the mask covers does the rectangle show, on the GPU (a stencil
// mask) as in software: the mask is placed through its parents and the stage's matrix (in the stage's
// render units, where the walk draws); the mask itself is not drawn.
TEST_F(GpuDisplayListTest, ScriptMasksDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(drawingSpriteMovie(100), [&] {
    coreplayer::SObject* masked = nodeAt(1);
    coreplayer::SObject* mask = nodeAt(2);
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(mask, nullptr);
    auto* d = dynamic_cast<coreplayer::DrawingList*>(masked->ensureDrawing());
    ASSERT_NE(d, nullptr);
    // A rectangle through drawPath.
    const int32_t commands[] = {coreplayer::kPathMoveTo, coreplayer::kPathLineTo, coreplayer::kPathLineTo,
                                coreplayer::kPathLineTo};
    const float corners[] = {4, 4, 44, 4, 44, 32, 4, 32};
    d->beginFill(masked, 0xA0B8E0, false, 100);
    d->drawPath(masked, commands, 4, corners, 8, 1);
    d->endFill(masked);
    auto* m = dynamic_cast<coreplayer::DrawingList*>(mask->ensureDrawing());
    ASSERT_NE(m, nullptr);
    m->beginFill(mask, 0xFF0000, false, 100);
    m->moveTo(mask, 0, 0);
    m->lineTo(mask, 30 * kTw, 0);
    m->curveTo(mask, 30 * kTw, 40 * kTw, 0, 40 * kTw);
    m->lineTo(mask, 0, 0);
    m->endFill(mask);
    EXPECT_TRUE(masked->setMask(mask));
  }));
  expectMatchAndGolden("display_list_script_mask");
  for (const coreplayer::testing::RgbaFrame* frame : {&soft, &drawn}) {
    const char* which = frame == &soft ? "software" : "GPU";
    EXPECT_EQ(frame->at(8, 8), 0xA0B8E0FFu) << which << ": inside the mask";
    EXPECT_EQ(frame->at(40, 8), 0xFFFFFFFFu) << which << ": outside the mask, inside the rectangle";
    EXPECT_EQ(frame->at(26, 28), 0xFFFFFFFFu) << which << ": beyond the mask's curve";
    EXPECT_EQ(frame->at(2, 36), 0xFFFFFFFFu) << which << ": the mask is not drawn";
  }
}

// Every drawing change that adds a segment drops the list's GPU paths: the next frame exports the list
// again and shows the change. Reset lets the exported object go.
TEST_F(GpuDisplayListTest, DrawingChangesDropTheListsGpuPaths) {
  ASSERT_NO_FATAL_FAILURE(playDrawnSprite(200));
  coreplayer::SObject* node = drawingNode;
  coreplayer::DrawingList* d = drawing;
  const int32_t kind = gpuRenderer()->cacheKind();
  ASSERT_NE(d->gpuCache(kind), nullptr);
  using Change = std::function<void(coreplayer::SObject*, coreplayer::DrawingList*, int32_t x)>;
  const struct {
    const char* name;
    Change change;
  } changes[] = {
      {"lineTo",
       [](auto* n, auto* l, int32_t x) {
         l->lineTo(n, (x - 4) * kTw, 40 * kTw);
         l->lineTo(n, x * kTw, 40 * kTw);
         l->lineTo(n, x * kTw, 46 * kTw);
       }},
      {"curveTo", [](auto* n, auto* l, int32_t x) { l->curveTo(n, x * kTw, 46 * kTw, x * kTw, 40 * kTw); }},
      {"cubicCurveTo",
       [](auto* n, auto* l, int32_t x) {
         l->cubicCurveTo(n, x * kTw, 46 * kTw, x * kTw, 46 * kTw, x * kTw, 40 * kTw);
       }},
      {"drawPath",
       [](auto* n, auto* l, int32_t x) {
         const int32_t commands[] = {coreplayer::kPathMoveTo, coreplayer::kPathLineTo,
                                     coreplayer::kPathLineTo, coreplayer::kPathLineTo};
         const float at[] = {float(x - 4), 40, float(x), 40, float(x), 46, float(x - 4), 46};
         l->drawPath(n, commands, 4, at, 8, 1);
       }},
      {"drawTriangles",
       [](auto* n, auto* l, int32_t x) {
         const float at[] = {float(x - 4), 46, float(x), 40, float(x), 46};
         l->drawTriangles(n, at, 6, nullptr, 0, nullptr, 0, 0);
       }},
  };
  uint64_t presented = 6;
  int32_t x = 10;
  for (const auto& c : changes) {
    const int32_t before = gpuRenderer()->pathExports();
    player->enter([&] {
      d->beginFill(node, 0x4060A0, false, 100);
      d->moveTo(node, (x - 4) * kTw, 46 * kTw);
      EXPECT_NE(d->gpuCache(kind), nullptr) << c.name << ": a fill and a move keep the paths";
      c.change(node, d, x);
      d->endFill(node);
    });
    EXPECT_EQ(d->gpuCache(kind), nullptr) << c.name;
    playUntilPresented(++presented);
    EXPECT_EQ(gpuRenderer()->pathExports(), before + 1) << c.name;
    EXPECT_NE(capturedFrame(frames->last()).at(x - 2, 44), 0xFFFFFFFFu) << c.name << " is drawn";
    x += 10;
  }
  coreplayer::GPUObjectCache& cache = gpu->renderer()->objectCache();
  const int32_t cost = cache.totalCost();
  player->enter([&] { d->reset(node); });
  EXPECT_EQ(d->gpuCache(kind), nullptr);
  EXPECT_LT(cache.totalCost(), cost) << "the exported paths left the cache";
}

// A node removed from the display list gives its drawing list's GPU paths back to the cache.
TEST_F(GpuDisplayListTest, ARemovedNodeGivesItsDrawingsGpuPathsBack) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(drawingSpriteMovie(100, 12), [&] {
    coreplayer::SObject* node = nodeAt(1);
    ASSERT_NE(node, nullptr);
    drawIntoList(node);
  }));
  coreplayer::GPUObjectCache& cache = gpu->renderer()->objectCache();
  ASSERT_EQ(gpuRenderer()->pathExports(), 1);
  EXPECT_GT(cache.totalCost(), 0);
  EXPECT_NE(nodeAt(1), nullptr);
  playUntilPresented(16);
  EXPECT_EQ(nodeAt(1), nullptr);
  EXPECT_EQ(cache.totalCost(), 0);
  EXPECT_EQ(capturedFrame(frames->last()).at(8, 6), 0xFFFFFFFFu) << "nothing drawn where the node was";
}

// The low-memory cleanup lets go of every GPU cache: the drawing list hears that its paths went, and the
// next frame exports them again and draws the same pixels.
TEST_F(GpuDisplayListTest, TheLowMemoryCleanupDropsEveryGpuCache) {
  ASSERT_NO_FATAL_FAILURE(playDrawnSprite(100));
  coreplayer::GPUObjectCache& cache = gpu->renderer()->objectCache();
  ASSERT_GT(cache.totalCost(), 0);
  player->enter([&] { player->lowMemoryCleanup(); });
  EXPECT_EQ(cache.totalCost(), 0);
  EXPECT_EQ(drawing->gpuCache(gpuRenderer()->cacheKind()), nullptr) << "the list heard its paths go";
  list->window()->invalidateWholeStage();
  playUntilPresented(7);
  EXPECT_EQ(gpuRenderer()->pathExports(), 2);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), drawn, {2, 2, 2.0}));
}

// A fill past the GPU's vertex limits (a saw-tooth edge of 70000 segments, a band from 10 to 20 pixels
// down) draws nothing on the GPU, and says so once however many frames draw it (the list is not exported
// again); the rasteriser draws it.
TEST_F(GpuDisplayListTest, AShapePastTheVertexLimitsDrawsNothingAndLogsOnce) {
  std::vector<std::string> lines;
  host::setLogSink([&](const std::string& line) { lines.push_back(line); });
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(drawingSpriteMovie(100), [&] {
    coreplayer::SObject* node = nodeAt(1);
    ASSERT_NE(node, nullptr);
    auto* d = dynamic_cast<coreplayer::DrawingList*>(node->ensureDrawing());
    ASSERT_NE(d, nullptr);
    d->beginFill(node, 0x4060A0, false, 100);
    d->moveTo(node, 0, 10 * kTw);
    for (int32_t i = 1; i <= 70000; i++) d->lineTo(node, i, 10 * kTw + (i & 1) * kTw / 2);
    d->lineTo(node, 70000, 20 * kTw);
    d->lineTo(node, 0, 20 * kTw);
    d->endFill(node);
  }));
  list->window()->invalidateWholeStage();
  playUntilPresented(8);
  host::setLogSink(nullptr);
  EXPECT_NE(soft.at(30, 15), 0xFFFFFFFFu);
  EXPECT_EQ(drawn.at(30, 15), 0xFFFFFFFFu);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("GPU shape") != std::string::npos; }),
            1);
  EXPECT_EQ(gpuRenderer()->pathExports(), 1) << "kept, though it draws nothing";
}

// A colour transform whose alpha multiplier and offset are both 0 draws nothing, and its shape is not
// tessellated for it; one at half alpha is drawn as the rasteriser blends it.
TEST_F(GpuDisplayListTest, ANodeAtAlphaZeroDrawsNothing) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  square(w, 1, 12 * 20, 0xE08040);
  square(w, 2, 12 * 20, 0x4080E0);
  placeBlendedWithAlpha(w, 1, 1, 4 * 20, 4 * 20, 0, 0);
  placeBlendedWithAlpha(w, 2, 2, 24 * 20, 4 * 20, 0, 128);
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(finish(w)));
  expectMatchAndGolden("display_list_alpha_zero");
  EXPECT_EQ(drawn.at(8, 8), 0xFFFFFFFFu) << "alpha 0";
  EXPECT_NE(drawn.at(28, 8), 0xFFFFFFFFu) << "half alpha";
  EXPECT_NE(drawn.at(28, 8), 0x4080E0FFu);
  EXPECT_EQ(gpuRenderer()->tessellations(), 1) << "only the square that shows";
}

// Blend groups draw into layers of their own on the GPU, composited in the group's mode as the rasteriser
// composites them: alpha and erase under a layer, a multiply group, and a layer faded as one.
TEST_F(GpuDisplayListTest, BlendGroupsDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(blendGroupsMovie(100)));
  expectMatchAndGolden("display_list_blend_groups");
  EXPECT_EQ(drawn.at(4, 4), 0xE08040FFu) << "the layer's own content";
  EXPECT_EQ(drawn.at(15, 15), 0xFFFFFFFFu) << "alpha keeps nothing outside the layer's content";
  EXPECT_EQ(drawn.at(28, 8), 0xFFFFFFFFu) << "erase punches through the layer";
  EXPECT_EQ(drawn.at(24, 4), 0xE08040FFu);
  EXPECT_EQ(drawn.at(50, 10), 0x4080E0FFu) << "the multiply group's blue over its orange, not multiplied";
  EXPECT_GT(gpuRenderer()->blendLayers(), 0);
}

// Nested sprite clips: the inner mask clips within the outer one (stencil masks nest).
TEST_F(GpuDisplayListTest, NestedSpriteMasksDrawAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(nestedMasksMovie(100)));
  expectMatchAndGolden("display_list_nested_masks");
  EXPECT_EQ(drawn.at(12, 8), 0x60C080FFu) << "the green within the outer mask";
  EXPECT_EQ(drawn.at(2, 2), 0xFFFFFFFFu) << "outside the outer mask";
  EXPECT_EQ(drawn.at(20, 16), 0x6080C0FFu) << "the blue where both masks meet";
  EXPECT_EQ(drawn.at(28, 10), 0x60C080FFu) << "inside the outer mask only";
}

// The stage in a larger view, as the view's scale mode places it: the GPU frame matches the software
// surface's, the red square (2 to 14 pixels on the stage) where the mode puts it.
TEST_F(GpuDisplayListTest, AStageShownWholeDrawsAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playInView(coreplayer::kScaleShowAll, 128, 96));
  expectMatchAndGolden("display_list_show_all");
  EXPECT_EQ(drawn.at(26, 26), 0xFF0000FFu) << "scaled twice";
  EXPECT_EQ(drawn.at(3, 3), 0xFFFFFFFFu);
}

TEST_F(GpuDisplayListTest, AnUnscaledStageDrawsAsOnTheSoftwareSurface) {
  ASSERT_NO_FATAL_FAILURE(playInView(coreplayer::kScaleNoScale, 96, 64));
  expectMatchAndGolden("display_list_no_scale");
  EXPECT_EQ(drawn.at(19, 11), 0xFF0000FFu) << "at its own size, centred (16 and 8 pixels in)";
  EXPECT_EQ(drawn.at(17, 9), 0xFFFFFFFFu);
}

// A video node's picture (a stream's frame on screen) is drawn on the GPU as a textured rectangle over the
// node's bounds: a 16 x 12 pixel picture of 4-pixel squares, the node scaled twice at (8, 6), unsmoothed.
// The rasteriser draws no pictures of video nodes, so the frame has its golden only.
TEST_F(GpuDisplayListTest, VideoPicturesDrawAsTexturedRectangles) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  w.beginTag(60, false);  // DefineVideoStream: 16 x 12 pixels, no smoothing
  w.writeU16(1);
  w.writeU16(0);
  w.writeU16(16);
  w.writeU16(12);
  w.writeByte(0);
  w.writeByte(2);
  w.endTag();
  const int32_t at[6] = {2 << 16, 0, 0, 2 << 16, 8 * 20, 6 * 20};
  placeObject(w, 1, 1, at);
  for (int f = 0; f < 100; f++) showFrame(w);

  auto squareColour = [](int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x / 4 * 60 + 40) << 16 | uint32_t(y / 4 * 80 + 40) << 8 | 0xA0u;
  };
  coreplayer::BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(coreplayer::bm32Bit, 16, 12, nullptr, false, false));
  for (int32_t y = 0; y < 12; y++)
    for (int32_t x = 0; x < 16; x++) {
      const uint32_t v = squareColour(x, y);
      std::memcpy(bits.pixels() + size_t(y) * size_t(bits.rowBytes()) + size_t(x) * 4, &v, 4);
    }
  auto* source = new coreplayer::StreamVideoSource();
  VexilVideo::DecodedFrame frame;
  frame.image = &bits;
  frame.width = 16;
  frame.height = 12;
  ASSERT_TRUE(source->show(frame));
  coreplayer::SObject* node = nullptr;
  ASSERT_NO_FATAL_FAILURE(playSoftwareThenGpu(finish(w), [&] {
    node = nodeAt(1);
    ASSERT_NE(node, nullptr);
    node->setVideoSource(source);
  }));
  source->release();
  ASSERT_NE(node, nullptr);
  coreplayer::testing::expectGpuGolden("display_list_video", drawn,
                                       std::string(TARRO_TEST_DATA) + "/../../render/gl/golden/");
  for (int32_t y = 0; y < 12; y += 3)
    for (int32_t x = 0; x < 16; x += 3)
      EXPECT_EQ(drawn.at(8 + 2 * x, 6 + 2 * y), squareColour(x, y) << 8 | 0xFFu) << x << ", " << y;
  EXPECT_EQ(drawn.at(7, 5), 0xFFFFFFFFu);
  EXPECT_EQ(drawn.at(40, 30), 0xFFFFFFFFu);
}

// Corrupt shape records met on the GPU end the player as they do in software, with no shape drawn.
TEST_F(GpuDisplayListTest, CorruptShapeRecordsRaiseTheQuitRequest) {
  player->setStageView(&stage);
  ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES2));
  view->setRenderMode(coreplayer::kRenderGpu);
  stage.layer->setFrameSink(frames);
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 10);
  w.beginTag(2, true);
  w.writeU16(1);
  w.writeRect(0, 400, 0, 400);
  const uint8_t unknownFill[] = {1, 0x33, 0, 0, 0};
  w.writeBytes(unknownFill, sizeof unknownFill);
  rectangleRecords(w, 400, 400);
  w.endTag();
  place(w, 1, 1, 0, 0);
  for (int f = 0; f < 10; f++) showFrame(w);
  loadMovie(finish(w));
  for (int step = 0; step < 20 && !player->quitRequested; step++) {
    host::VirtualClock::advanceBy(34 * kClientTestMs);
    player->timerGlue->doPlay();
  }
  ASSERT_NE(dynamic_cast<coreplayer::GPUDisplayContext*>(view->displayContext()), nullptr);
  EXPECT_TRUE(player->quitRequested);
}

// A GL_OUT_OF_MEMORY drained before a GPU present tells the player once (one log line, however many
// follow) and asks it to close, which its next play tick does (that tick is the launch's, not run here:
// the close destroys the player the fixture owns).
TEST_F(GpuDisplayListTest, OutOfMemoryBeforeAPresentClosesThePlayerOnce) {
  player->setStageView(&stage);
  ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES2));
  view->setRenderMode(coreplayer::kRenderGpu);
  stage.layer->setFrameSink(frames);
  loadMovie(movingSquare(20));
  playUntilPresented(2);
  ASSERT_NE(dynamic_cast<coreplayer::GPUDisplayContext*>(view->displayContext()), nullptr);
  EXPECT_FALSE(player->isCloseRequested());
  std::vector<std::string> logged;
  host::setLogSink([&](const std::string& line) { logged.push_back(line); });
  {
    host::gfx::GLCallRecorder recorder;
    for (int i = 0; i < 3; i++) recorder.failNextGetError(host::gfx::GL_OUT_OF_MEMORY);
    playUntilPresented(3);
    EXPECT_TRUE(player->isCloseRequested());
    recorder.failNextGetError(host::gfx::GL_OUT_OF_MEMORY);
    EXPECT_EQ(coreplayer::drainGLErrors(player), host::gfx::GL_OUT_OF_MEMORY);
  }
  host::setLogSink({});
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& l) { return l.find("out of memory") != std::string::npos; }),
            1)
      << ::testing::PrintToString(logged);
}

// Where a GL display context cannot be had, the stage still shows through the software surface on a main
// context of API 1, and frames keep coming: without the engine's APIs the player runs engine 1 from the start
// (logged, "display.fallback reason=context"); when the display context fails its set-up (no extension
// string: the render interface's probe fails) the shell logs it, traces "display.fallback reason=probe"
// and makes the main context again at API 1.
class DisplayFallbackTest : public StageViewClientTest {
 protected:
  void fallBack(uint32_t renderMode, int32_t engine, const char* what) {
    player->setStageView(&stage);
    view->setRenderMode(renderMode);
    const std::filesystem::path tracePath =
        std::filesystem::temp_directory_path() / ("tarro-fallback-" + std::to_string(::getpid()) + ".txt");
    ASSERT_TRUE(ShellTrace::open(tracePath.string()));
    ::testing::internal::CaptureStderr();
    {
      // Engine 4 asks for API 3, then 2; engine 3 for API 2 alone.
      std::optional<host::gfx::RefuseRenderingAPI> no3;
      if (engine == CTPlayer::kEngineES3) no3.emplace(host::gfx::kEAGLRenderingAPIOpenGLES3);
      host::gfx::RefuseRenderingAPI no2(host::gfx::kEAGLRenderingAPIOpenGLES2);
      ASSERT_TRUE(player->createRenderContext(engine));
      EXPECT_EQ(player->renderEngine, CTPlayer::kEngineES1);
      EXPECT_EQ(player->mainContext->API(), host::gfx::kEAGLRenderingAPIOpenGLES1);
      ASSERT_TRUE(view->createDisplay(false));
      EXPECT_NE(dynamic_cast<SoftwareDisplayContext*>(view->displayContext()), nullptr);
    }
    const std::string noContext = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(noContext.find("No OpenGL ES"), std::string::npos) << noContext;
    view->dropDisplayContext();
    ASSERT_TRUE(player->createRenderContext(engine));
    ASSERT_EQ(player->renderEngine, engine);
    ::testing::internal::CaptureStderr();
    {
      host::gfx::GLCallRecorder recorder;
      recorder.answerString(host::gfx::GL_EXTENSIONS, std::nullopt);
      ASSERT_TRUE(view->createDisplay(false));
    }
    const std::string logged = ::testing::internal::GetCapturedStderr();
    auto* software = dynamic_cast<SoftwareDisplayContext*>(view->displayContext());
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(player->renderEngine, CTPlayer::kEngineES1);
    EXPECT_EQ(player->mainContext->API(), host::gfx::kEAGLRenderingAPIOpenGLES1);
    EXPECT_EQ(software->eaglContext(), player->mainContext);
    EXPECT_NE(logged.find(std::string(what) + " display context cannot be made (probe)"), std::string::npos)
        << logged;
    ShellTrace::close();
    std::ifstream in(tracePath);
    std::vector<std::string> trace;
    for (std::string line; std::getline(in, line);) trace.push_back(line);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string("display.fallback reason=context")), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string("display.fallback reason=probe")), 1)
        << "the probe failed";
    EXPECT_EQ(
        std::count(trace.begin(), trace.end(), std::string("display.create kind=0 engine=1 gl=surfaceless")),
        2);
    std::filesystem::remove(tracePath);
    // Frames keep coming.
    auto frames = std::make_shared<host::gfx::CaptureFrameSink>();
    stage.layer->setFrameSink(frames);
    loadMovie(movingSquare(20));
    playUntilPresented(stage.layer->presentCount() + 3);
    EXPECT_EQ(frames->last().pixel(63, 47), 0xFFFFFFFFu);
    player->setStageView(nullptr);
  }
};

TEST_F(DisplayFallbackTest, WithoutTheDirectContextTheSoftwareSurfaceShowsTheStage) {
  fallBack(coreplayer::kRenderDirect, CTPlayer::kEngineES3, "direct");
}

TEST_F(DisplayFallbackTest, WithoutTheGpuContextTheSoftwareSurfaceShowsTheStage) {
  fallBack(coreplayer::kRenderGpu, CTPlayer::kEngineES2, "GPU");
}

// The client keeps a handle of its stage view, not a pointer: once the view is gone, the client answers as
// without one and calls nothing.
TEST_F(StageViewClientTest, AClientOutlivingItsStageViewAnswersAsWithoutOne) {
  auto gone = std::make_unique<FakeStageView>();
  gone->fullScreen = true;
  gone->autoOrienting = true;
  StageView orphan(view.get(), gone.get());
  EXPECT_TRUE(orphan.isFullScreen());
  gone.reset();
  EXPECT_EQ(orphan.stageView(), nullptr);
  EXPECT_FALSE(orphan.isFullScreen());
  EXPECT_FALSE(orphan.autoOrients());
  EXPECT_EQ(orphan.orientation(), "unknown");
  orphan.invalidate();
  orphan.setFullScreen(true, true);
  coreplayer::SRECT rect;
  EXPECT_FALSE(orphan.windowConfiguration(&rect));
  EXPECT_EQ(rect.xmax, 0);
}

// ---- cached surfaces on the GPU path

// Sprite 10: a 12-pixel red square with a 6-pixel blue one inside it at (3, 3).
void squaresSprite(coreplayer::SwfWriter& w) {
  square(w, 1, 12 * 20, 0xFF0000);
  square(w, 2, 6 * 20, 0x2040C0);
  coreplayer::SwfWriter inner;
  place(inner, 1, 1, 0, 0);
  place(inner, 2, 2, 3 * 20, 3 * 20);
  showFrame(inner);
  sprite(w, 10, 1, inner);
}

// PlaceObject3 of sprite 10 at depth 1 and (x, y) pixels with the second flag byte `flags` and the fields
// it announces.
void placeSquaresSprite(coreplayer::SwfWriter& w, uint8_t flags, int32_t x, int32_t y,
                        const std::vector<uint8_t>& fields) {
  w.beginTag(70, false);
  w.writeByte(0x02 | 0x04);  // character, matrix
  w.writeByte(flags);
  w.writeU16(1);
  w.writeU16(10);
  translation(w, x * 20, y * 20);
  w.writeBytes(fields.data(), int64_t(fields.size()));
  w.endTag();
}

// A 64 x 48 pixel white stage with sprite 10 cached as a bitmap at (10, 10), and beside it on the stage a
// plain green bar.
std::vector<uint8_t> cachedSpriteMovie(uint16_t frames) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  squaresSprite(w);
  rectangle(w, 3, 4 * 20, 30 * 20, 0x00A000);
  place(w, 3, 2, 2 * 20, 2 * 20);
  placeSquaresSprite(w, 0x04, 10, 10, {1});  // cacheAsBitmap
  for (int f = 0; f < frames; f++) showFrame(w);
  return finish(w);
}

// What a script does to the cached sprite (at depth 1) between two frames.
using SpriteStep = std::function<void(coreplayer::SObject* sprite)>;

// The sprite scaled by `scale` (16.16) at (x, y) pixels.
SpriteStep placeSprite(int32_t scale, int32_t x, int32_t y) {
  return [=](coreplayer::SObject* node) {
    coreplayer::MATRIX m = coreplayer::MATRIX::scale(scale, scale);
    m.tx = x * 20;
    m.ty = y * 20;
    node->setMatrix(m);
    node->setDirty(coreplayer::SObject::kChanged);
  };
}

class GpuCachedSurfaceTest : public GpuDisplayListTest {
 protected:
  // Each step is taken and a frame presented, first on the software surface (`softFrames`), then on the GPU
  // display context (`gpuFrames`); `afterGpuFrame` runs after each GPU frame.
  void playStepsSoftwareThenGpu(const std::vector<uint8_t>& movie, const std::vector<SpriteStep>& steps,
                                const std::function<void()>& afterGpuFrame = nullptr) {
    stage.layer->setFrameSink(frames);
    loadMovie(movie);
    playUntilPresented(2);
    ASSERT_NE(nodeAt(1), nullptr);
    playSteps(steps, &softFrames, nullptr);
    ASSERT_NE(dynamic_cast<SoftwareDisplayContext*>(view->displayContext()), nullptr);
    player->setStageView(&stage);
    view->dropDisplayContext();
    ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES2));
    view->setRenderMode(coreplayer::kRenderGpu);
    playUntilPresented(stage.layer->presentCount() + 1);
    gpu = dynamic_cast<coreplayer::GPUDisplayContext*>(view->displayContext());
    ASSERT_NE(gpu, nullptr);
    playSteps(steps, &gpuFrames, afterGpuFrame);
  }
  void playSteps(const std::vector<SpriteStep>& steps, std::vector<coreplayer::testing::RgbaFrame>* into,
                 const std::function<void()>& after) {
    for (const SpriteStep& step : steps) {
      player->enter([&] { step(nodeAt(1)); });
      playUntilPresented(stage.layer->presentCount() + 1);
      into->push_back(capturedFrame(frames->last()));
      if (after) after();
    }
  }
  // The whole stage redrawn, the sprite left as it is.
  SpriteStep redrawStage() {
    return [this](coreplayer::SObject*) { list->window()->invalidateWholeStage(); };
  }
  // GPU frame `i` against the software frame of the same place, and its golden.
  void expectFrameMatches(size_t i, const char* golden) {
    EXPECT_TRUE(
        coreplayer::testing::framesMatch(gpuFrames[i], softFrames[i], coreplayer::testing::kFrameTolerance))
        << "place " << i;
    coreplayer::testing::expectGpuGolden(golden, gpuFrames[i],
                                         std::string(TARRO_TEST_DATA) + "/../../render/gl/golden/");
  }

  std::vector<coreplayer::testing::RgbaFrame> softFrames, gpuFrames;
};

// The sprite's surface is rendered once on the GPU and composited from then on while it does not change,
// also when the whole stage is redrawn around it; scaled, it is rendered again. The frames are the software
// surface's.
TEST_F(GpuCachedSurfaceTest, ASpriteCachedAsABitmapIsRenderedOnceAndCompositedUntilItScales) {
  std::vector<int32_t> renders, composites;
  ASSERT_NO_FATAL_FAILURE(playStepsSoftwareThenGpu(
      cachedSpriteMovie(100),
      {placeSprite(1 << 16, 14, 12), redrawStage(), redrawStage(), placeSprite(2 << 16, 30, 16)}, [&] {
        renders.push_back(gpuRenderer()->surfaceRenders());
        composites.push_back(gpuRenderer()->surfaceComposites());
      }));
  ASSERT_EQ(gpuFrames.size(), 4u);
  expectFrameMatches(2, "cached_sprite_composited");
  expectFrameMatches(3, "cached_sprite_scaled");
  EXPECT_EQ(renders[2], renders[0]) << "an unchanged sprite is only composited";
  EXPECT_EQ(composites[2], composites[0] + 2);
  EXPECT_EQ(renders[3], renders[2] + 1) << "a scale renders it again";
  EXPECT_EQ(gpuFrames[2].at(15, 13), 0xFF0000FFu);
  EXPECT_EQ(gpuFrames[2].at(18, 16), 0x2040C0FFu);

  // The same through the GL calls: the framebuffers a frame binds. An unchanged sprite costs no pass into
  // its surface (a redraw binds what the one before bound); a scale binds the surface's framebuffer too.
  auto framebuffersBound = [&](const SpriteStep& step) {
    host::gfx::GLCallRecorder recorder;
    player->enter([&] { step(nodeAt(1)); });
    playUntilPresented(stage.layer->presentCount() + 1);
    std::set<int64_t> names;
    for (const host::gfx::GLCall& c : recorder.callsNamed("glBindFramebuffer")) names.insert(c.intArg(1));
    return names;
  };
  const std::set<int64_t> redrawn = framebuffersBound(redrawStage());
  EXPECT_EQ(framebuffersBound(redrawStage()), redrawn);
  const std::set<int64_t> scaled = framebuffersBound(placeSprite(1 << 16, 14, 12));
  EXPECT_TRUE(std::includes(scaled.begin(), scaled.end(), redrawn.begin(), redrawn.end()));
  EXPECT_GT(scaled.size(), redrawn.size()) << "the render into the surface";
}

// Fallbacks keep the picture. A surface larger than the GPU's textures is a memory canvas the GPU cannot
// render into: the sprite is drawn into it in software and the canvas uploaded where it is composited, also
// when only the stage around it is redrawn; once the sprite's size fits a texture again, the GPU renders
// into its surface. A lost context takes the surface's texture: the next frame makes the surface again and
// renders it, and shows what the frame before the loss showed.
TEST_F(GpuCachedSurfaceTest, RefusedRendersAndALostContextKeepThePicture) {
  std::vector<int32_t> renders, composites;
  int32_t textureLimit = 0;
  ASSERT_NO_FATAL_FAILURE(
      playStepsSoftwareThenGpu(cachedSpriteMovie(100),
                               {placeSprite(1 << 16, 14, 12), placeSprite(2 << 16, 30, 16), redrawStage(),
                                placeSprite(1 << 16, 14, 12)},
                               [&] {
                                 renders.push_back(gpuRenderer()->surfaceRenders());
                                 composites.push_back(gpuRenderer()->surfaceComposites());
                                 coreplayer::IGPURenderInterface* ri = gpu->renderInterface();
                                 if (renders.size() == 1) {
                                   textureLimit = ri->maxTextureSize;
                                   ri->maxTextureSize = 16;  // the scaled sprite's 24 pixels are too many
                                 } else if (renders.size() == 3) {
                                   ri->maxTextureSize = textureLimit;
                                 }
                               }));
  ASSERT_EQ(gpuFrames.size(), 4u);
  for (size_t i = 1; i < 3; i++) {
    EXPECT_EQ(renders[i], renders[0]) << "the memory canvas is not rendered into, place " << i;
    EXPECT_GT(composites[i], composites[i - 1]) << "it is uploaded and composited, place " << i;
    EXPECT_TRUE(
        coreplayer::testing::framesMatch(gpuFrames[i], softFrames[i], coreplayer::testing::kFrameTolerance))
        << "place " << i;
  }
  EXPECT_EQ(renders[3], renders[2] + 1) << "a surface the GPU draws into again";
  EXPECT_TRUE(
      coreplayer::testing::framesMatch(gpuFrames[3], softFrames[3], coreplayer::testing::kFrameTolerance));

  gpu->releaseResources();
  ASSERT_TRUE(gpu->initialize());
  list->window()->invalidateWholeStage();
  playUntilPresented(stage.layer->presentCount() + 1);
  EXPECT_EQ(gpuRenderer()->surfaceRenders(), renders[3] + 1);
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), gpuFrames[3], {2, 2, 2.0}));
}

// A cached sprite with a scroll rectangle and an opaque background, scrolled between frames: the GPU path
// renders the surface whole again each time, over the background colour.
TEST_F(GpuCachedSurfaceTest, AScrolledSpriteWithAnOpaqueBackgroundIsRenderedWholeAgain) {
  const auto scroll = [](int32_t x, int32_t y) {
    return [=](coreplayer::SObject* node) {
      coreplayer::PlayerCachedSurface* cs = coreplayer::PlayerCachedSurface::of(node);
      cs->requestFlags |= coreplayer::CacheSettings::kOpaqueBackground;
      cs->setOpaqueBackground(true, 0xE0E080);
      cs->setScrollRect(x * 20, y * 20, 8 * 20, 10 * 20);
      node->setDirty(coreplayer::SObject::kChanged);
    };
  };
  std::vector<int32_t> renders;
  ASSERT_NO_FATAL_FAILURE(playStepsSoftwareThenGpu(cachedSpriteMovie(100), {scroll(0, 0), scroll(5, 2)}, [&] {
    renders.push_back(gpuRenderer()->surfaceRenders());
  }));
  ASSERT_EQ(gpuFrames.size(), 2u);
  expectFrameMatches(0, "cached_sprite_scroll_rect");
  expectFrameMatches(1, "cached_sprite_scrolled");
  EXPECT_EQ(renders[1], renders[0] + 1);
  // Scrolled by (5, 2): the blue square's corner at (13 - 5, 13 - 2), the red square's right edge at 7 and
  // the background past it.
  EXPECT_EQ(gpuFrames[1].at(10, 13), 0x2040C0FFu);
  EXPECT_EQ(gpuFrames[1].at(16, 12), 0xFF0000FFu);
  EXPECT_EQ(gpuFrames[1].at(17, 12), 0xE0E080FFu);
}

// A sprite with a scroll rectangle and no other cache setting is drawn without a surface: the walk draws it
// scrolled, under a clip of the rectangle, over its opaque background when it has one, as the software
// surface draws it; no surface is rendered.
TEST_F(GpuCachedSurfaceTest, ASpriteScrolledWithoutASurfaceDrawsAsOnTheSoftwareSurface) {
  // Each step sets everything it shows: the software steps ran before the same on the GPU.
  const auto scroll = [](int32_t x, int32_t y, bool opaque, int32_t atX = 10, int32_t atY = 10) {
    return [=](coreplayer::SObject* node) {
      placeSprite(1 << 16, atX, atY)(node);
      // The record a script's first cache setting gives the node.
      if (!node->cachedSurface()) {
        coreplayer::CachedSurface* made = coreplayer::nodeHostOf(node)->createCachedSurface(node);
        ASSERT_NE(made, nullptr);
        node->setCachedSurface(made);
        made->release();
        coreplayer::nodeHostOf(node)->noteCachedSurfaces();
      }
      coreplayer::PlayerCachedSurface* cs = coreplayer::PlayerCachedSurface::of(node);
      ASSERT_NE(cs, nullptr);
      if (opaque)
        cs->requestFlags |= coreplayer::CacheSettings::kOpaqueBackground;
      else
        cs->requestFlags &= ~coreplayer::CacheSettings::kOpaqueBackground;
      cs->setOpaqueBackground(opaque, 0xE0E080);
      cs->setScrollRect(x * 20, y * 20, 8 * 20, 10 * 20);
      node->setDirty(coreplayer::SObject::kChanged);
    };
  };
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  squaresSprite(w);
  placeSquaresSprite(w, 0, 10, 10, {});
  for (int f = 0; f < 100; f++) showFrame(w);
  ASSERT_NO_FATAL_FAILURE(playStepsSoftwareThenGpu(
      finish(w), {scroll(0, 0, false), scroll(5, 2, false), scroll(5, 2, true), scroll(5, 2, true, 20, 6)}));
  ASSERT_EQ(gpuFrames.size(), 4u);
  expectFrameMatches(0, "unsurfaced_scroll_rect");
  expectFrameMatches(1, "unsurfaced_scrolled");
  expectFrameMatches(2, "unsurfaced_scrolled_opaque");
  expectFrameMatches(3, "unsurfaced_scrolled_moved");
  EXPECT_EQ(gpuRenderer()->surfaceRenders(), 0);
  // The rectangle shows (0, 0) to (8, 10) of the sprite at (10, 10): the red square, the blue one's corner,
  // nothing past it.
  EXPECT_EQ(gpuFrames[0].at(10, 10), 0xFF0000FFu);
  EXPECT_EQ(gpuFrames[0].at(14, 14), 0x2040C0FFu);
  EXPECT_EQ(gpuFrames[0].at(18, 12), 0xFFFFFFFFu) << "clipped";
  // Scrolled by (5, 2): the red square's right edge at 10 + 12 - 5, white past it; with the background, that.
  EXPECT_EQ(gpuFrames[1].at(16, 12), 0xFF0000FFu);
  EXPECT_EQ(gpuFrames[1].at(17, 12), 0xFFFFFFFFu);
  EXPECT_EQ(gpuFrames[2].at(17, 12), 0xE0E080FFu);
  EXPECT_EQ(gpuFrames[2].at(18, 12), 0xFFFFFFFFu) << "clipped";
}

// A cached sprite wider than the GPU's largest texture (a version 13 movie may cache one): its surface is a
// software canvas the GPU cannot render into, drawn in software and uploaded where it is composited, and the
// sprite keeps its picture, as the software surface draws it, frame after frame.
TEST_F(GpuCachedSurfaceTest, ASurfaceWiderThanTheLargestTextureKeepsThePicture) {
  coreplayer::SwfWriter w = header(13, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  rectangle(w, 1, 17000 * 20, 6 * 20, 0x2060C0);
  square(w, 2, 8 * 20, 0xC02020);
  coreplayer::SwfWriter inner;
  place(inner, 1, 1, -8000 * 20, 0);
  place(inner, 2, 2, 2 * 20, 2 * 20);
  showFrame(inner);
  sprite(w, 10, 1, inner);
  placeSquaresSprite(w, 0x04, 10, 10, {1});  // cacheAsBitmap
  for (int f = 0; f < 100; f++) showFrame(w);
  std::vector<int32_t> composites;
  ASSERT_NO_FATAL_FAILURE(
      playStepsSoftwareThenGpu(finish(w), {placeSprite(1 << 16, 10, 10), placeSprite(1 << 16, 12, 20)},
                               [&] { composites.push_back(gpuRenderer()->surfaceComposites()); }));
  ASSERT_EQ(gpuFrames.size(), 2u);
  expectFrameMatches(0, "cached_sprite_oversized");
  expectFrameMatches(1, "cached_sprite_oversized_moved");
  EXPECT_EQ(gpuRenderer()->surfaceRenders(), 0) << "no GPU render into a software canvas";
  EXPECT_GT(composites[0], 0) << "the canvas is composited";
  EXPECT_GT(composites[1], composites[0]);
  coreplayer::PlayerCachedSurface* cs = coreplayer::PlayerCachedSurface::of(nodeAt(1));
  ASSERT_NE(cs, nullptr);
  ASSERT_NE(cs->list().surface(), nullptr);
  EXPECT_EQ(cs->list().surface()->getGPURenderTarget(), nullptr) << "a canvas in memory";
  EXPECT_GT(cs->list().surface()->width(), gpu->renderInterface()->maxTextureSize);
  // The bar across the stage, the red square over it.
  EXPECT_EQ(gpuFrames[0].at(40, 12), 0x2060C0FFu);
  EXPECT_EQ(gpuFrames[1].at(40, 22), 0x2060C0FFu);
  EXPECT_EQ(gpuFrames[1].at(16, 24), 0xC02020FFu);
}

// Masks of a cached sprite: on the GPU a masked sprite is drawn through its surface, under its mask's clip
// (a vector mask) or with the alpha of the mask's own surface multiplied in (a mask cached as a bitmap).
// Each case's steps, the golden of each step's frame, pixels of the last frame, the movie (the cached
// sprite's, when none) and the mask's mode.
struct MaskCase {
  const char* name;
  std::vector<SpriteStep> steps;
  std::vector<const char*> goldens;
  std::vector<std::tuple<int32_t, int32_t, uint32_t>> pixels;
  std::vector<uint8_t> (*movie)() = nullptr;
  coreplayer::SurfaceMaskMode mode = coreplayer::SurfaceMaskMode::kVector;
};

// The cached sprite's movie with, at depth 3, sprite 11 cached as a bitmap: an 8 x 30 pixel rectangle of
// half-alpha black at (2, 0) inside it, the sprite placed at (10, 8).
std::vector<uint8_t> cachedSpriteAndTranslucentCachedMask() {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  squaresSprite(w);
  rectangle(w, 3, 4 * 20, 30 * 20, 0x00A000);
  place(w, 3, 2, 2 * 20, 2 * 20);
  placeSquaresSprite(w, 0x04, 10, 10, {1});
  w.beginTag(32, true);  // DefineShape3: an RGBA fill
  w.writeU16(4);
  w.writeRect(0, 8 * 20, 0, 30 * 20);
  w.writeByte(1);
  w.writeByte(0);
  for (uint8_t c : {0, 0, 0, 0x80}) w.writeByte(c);
  rectangleRecords(w, 8 * 20, 30 * 20);
  w.endTag();
  coreplayer::SwfWriter inner;
  place(inner, 4, 1, 2 * 20, 0);
  showFrame(inner);
  sprite(w, 11, 1, inner);
  w.beginTag(70, false);  // PlaceObject3, cacheAsBitmap
  w.writeByte(0x02 | 0x04);
  w.writeByte(0x04);
  w.writeU16(3);
  w.writeU16(11);
  translation(w, 10 * 20, 8 * 20);
  w.writeByte(1);
  w.endTag();
  for (int f = 0; f < 100; f++) showFrame(w);
  return finish(w);
}

// The cached sprite at depth 3 as the sprite's mask.
void maskedByTheTranslucentSprite(coreplayer::SObject* sprite) {
  coreplayer::SObject* mask = sprite->nextSibling() ? sprite->nextSibling()->nextSibling() : nullptr;
  ASSERT_TRUE(mask && mask->depth == 3);
  EXPECT_TRUE(sprite->setMask(mask));
  sprite->setDirty(coreplayer::SObject::kChanged);
}

// The green bar (the stage's depth 2) moved to (x, 8) pixels as the sprite's mask.
SpriteStep maskedByTheBarAt(int32_t x) {
  return [=](coreplayer::SObject* sprite) {
    coreplayer::SObject* bar = sprite->nextSibling();
    ASSERT_TRUE(bar && bar->depth == 2);
    bar->setMatrix(coreplayer::MATRIX::translation(x * 20, 8 * 20));
    bar->setDirty(coreplayer::SObject::kChanged);
    EXPECT_TRUE(sprite->setMask(bar));
    sprite->setDirty(coreplayer::SObject::kChanged);
  };
}

// The sprite's own blue square, moved to (2, 2) inside it, as its mask.
void maskedByItsOwnSquare(coreplayer::SObject* sprite) {
  coreplayer::SObject* square = sprite->firstChild() ? sprite->firstChild()->nextSibling() : nullptr;
  ASSERT_TRUE(square && square->depth == 2);
  square->setMatrix(coreplayer::MATRIX::translation(2 * 20, 2 * 20));
  square->setDirty(coreplayer::SObject::kChanged);
  EXPECT_TRUE(sprite->setMask(square));
  sprite->setDirty(coreplayer::SObject::kChanged);
}

class GpuMaskedSurfaceTest : public GpuCachedSurfaceTest, public ::testing::WithParamInterface<MaskCase> {};

// The GPU shows what the software surface shows through the mask, and what follows the masked sprite is
// drawn unmasked.
TEST_P(GpuMaskedSurfaceTest, ShowsWhatTheSoftwareSurfaceShows) {
  const MaskCase& c = GetParam();
  std::vector<int32_t> renders;
  ASSERT_NO_FATAL_FAILURE(
      playStepsSoftwareThenGpu(c.movie ? c.movie() : cachedSpriteMovie(100), c.steps,
                               [&] { renders.push_back(gpuRenderer()->surfaceRenders()); }));
  ASSERT_EQ(gpuFrames.size(), c.goldens.size());
  for (size_t i = 0; i < c.goldens.size(); i++) expectFrameMatches(i, c.goldens[i]);
  for (const auto& [x, y, rgba] : c.pixels) EXPECT_EQ(gpuFrames.back().at(x, y), rgba) << x << ", " << y;
  EXPECT_EQ(coreplayer::surfaceMaskMode(*coreplayer::NodeSurfaceTree(list).of(nodeAt(1))), c.mode);
  EXPECT_GT(renders[0], 0) << "drawn through its surface";
  const coreplayer::PlayerCachedSurface* cs = coreplayer::PlayerCachedSurface::of(nodeAt(1));
  ASSERT_NE(cs, nullptr);
  EXPECT_TRUE(cs->inUseAsCache);
}

// The sprite lies at (10, 10): the red square, the blue one from (13, 13); the bar is 4 pixels wide.
INSTANTIATE_TEST_SUITE_P(
    Masks, GpuMaskedSurfaceTest,
    ::testing::Values(
        MaskCase{"ByAShapeThatMoves",
                 {maskedByTheBarAt(12), maskedByTheBarAt(18)},
                 {"cached_sprite_masked", "cached_sprite_masked_moved"},
                 {{19, 11, 0xFF0000FFu}, {12, 11, 0xFFFFFFFFu}, {17, 11, 0xFFFFFFFFu}}},
        MaskCase{
            "ByAShapeOverItsInside",
            {maskedByTheBarAt(12)},
            {"cached_sprite_masked"},
            {{12, 11, 0xFF0000FFu}, {14, 14, 0x2040C0FFu}, {10, 11, 0xFFFFFFFFu}, {14, 30, 0xFFFFFFFFu}}},
        MaskCase{"ByItsOwnChild",
                 {maskedByItsOwnSquare, maskedByItsOwnSquare},
                 {"cached_sprite_masked_by_child", "cached_sprite_masked_by_child"},
                 {{13, 13, 0xFF0000FFu},
                  {17, 17, 0xFF0000FFu},
                  {11, 11, 0xFFFFFFFFu},
                  {20, 20, 0xFFFFFFFFu},
                  // The mask's clip ends with the sprite: the green bar after it draws.
                  {3, 20, 0x00A000FFu}}},
        // The mask covers (12, 8) to (20, 38) at half alpha: the sprite shows there at half its alpha over
        // the white stage, nowhere else.
        MaskCase{"ByACachedTranslucentSprite",
                 {maskedByTheTranslucentSprite, maskedByTheTranslucentSprite},
                 {"cached_sprite_masked_by_bitmap", "cached_sprite_masked_by_bitmap"},
                 {{13, 11, 0xFF7F7FFFu}, {11, 11, 0xFFFFFFFFu}, {20, 11, 0xFFFFFFFFu}, {3, 20, 0x00A000FFu}},
                 cachedSpriteAndTranslucentCachedMask,
                 coreplayer::SurfaceMaskMode::kBitmap}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// The node given a 3D matrix: turned by `degrees` about `axis` (0 x, 1 y), then moved to (x, y) pixels.
void turnNode(coreplayer::SObject* node, int axis, double degrees, int32_t x, int32_t y) {
  coreplayer::ensureNodeProjection(node);
  coreplayer::NodeRenderer3D* record = coreplayer::NodeRenderer3D::of(node);
  ASSERT_NE(record, nullptr);
  coreplayer::MATRIX3D m;
  m.setOrAppendAxisRotation(axis, coreplayer::MATRIX3D::kSet, degrees * 3.14159265358979 / 180);
  m.setOrAppendTranslation(coreplayer::MATRIX3D::kAppend, x * 20, y * 20, 0);
  record->setLocal(m);
  node->setDirty(coreplayer::SObject::kChanged);
}

// A cached sprite turned about y is drawn as the projected polygon of its surface's texture: unturned, at
// its flat place pixel for pixel; turned 45 and 30 degrees, where the software surface draws it through its
// perspective fill (which smooths the surface's edge texels over a pixel more than the GPU's sampling).
TEST_F(GpuCachedSurfaceTest, ASpriteTurnedAboutYIsDrawnAsTheProjectedPolygonOfItsSurface) {
  const auto turn = [](double degrees) {
    return [=](coreplayer::SObject* node) { turnNode(node, 1, degrees, 18, 10); };
  };
  std::vector<int32_t> composites;
  ASSERT_NO_FATAL_FAILURE(
      playStepsSoftwareThenGpu(cachedSpriteMovie(100), {turn(0), turn(45), turn(30)},
                               [&] { composites.push_back(gpuRenderer()->surfaceComposites()); }));
  ASSERT_EQ(gpuFrames.size(), 3u);
  const char* const goldens[3] = {"cached_sprite_turned_0", "cached_sprite_turned_45",
                                  "cached_sprite_turned_30"};
  for (size_t i = 0; i < 3; i++) {
    coreplayer::testing::expectGpuGolden(goldens[i], gpuFrames[i],
                                         std::string(TARRO_TEST_DATA) + "/../../render/gl/golden/");
    expectInkOf(gpuFrames[i], softFrames[i]);
    EXPECT_GT(composites[i], i ? composites[i - 1] : 0) << "the polygon is the surface's composite";
  }
  // Unturned: the red square at (18, 10) to (30, 22), the blue one inside it from (21, 13), nothing past it.
  const coreplayer::testing::RgbaFrame& flat = gpuFrames[0];
  EXPECT_EQ(flat.at(18, 10), 0xFF0000FFu);
  EXPECT_EQ(flat.at(29, 21), 0xFF0000FFu);
  EXPECT_EQ(flat.at(21, 13), 0x2040C0FFu);
  EXPECT_EQ(flat.at(26, 18), 0x2040C0FFu);
  EXPECT_EQ(flat.at(30, 16), 0xFFFFFFFFu);
  EXPECT_EQ(flat.at(24, 22), 0xFFFFFFFFu);
  // Turned, the square shows narrower than its 12 pixels.
  int32_t red = 0;
  for (int32_t x = 0; x < gpuFrames[1].width; x++) red += (gpuFrames[1].at(x, 16) >> 8) == 0xFF0000u;
  EXPECT_GT(red, 2);
  EXPECT_LT(red, 12);
}

// A sprite turned about x inside a sprite placed at (20, 8): its content is drawn flat into its surface, as
// the layout placed it, and the surface projected where the software surface shows it (before, the GPU
// drew the content at the parent's offset, past the surface's edge, and the turned sprite vanished).
TEST_F(GpuCachedSurfaceTest, ATurnedSpriteInsideAMovedParentDrawsItsContent) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, 100);
  backgroundColour(w, 0xFFFFFF);
  squaresSprite(w);
  coreplayer::SwfWriter holder;
  place(holder, 10, 1, 0, 0);
  showFrame(holder);
  sprite(w, 11, 1, holder);
  place(w, 11, 1, 20 * 20, 8 * 20);
  for (int f = 0; f < 100; f++) showFrame(w);
  const auto turn = [](double degrees) {
    return [=](coreplayer::SObject* parent) {
      ASSERT_NE(parent->firstChild(), nullptr);
      turnNode(parent->firstChild(), 0, degrees, 4, 6);
    };
  };
  ASSERT_NO_FATAL_FAILURE(playStepsSoftwareThenGpu(finish(w), {turn(40)}));
  ASSERT_EQ(gpuFrames.size(), 1u);
  expectInkOf(gpuFrames[0], softFrames[0]);
  // The squares, at the parent's (20, 8) plus (4, 6) and squeezed by the turn: on the GPU at most as many
  // red pixels as on the software surface, and three quarters of them at least.
  auto red = [](const coreplayer::testing::RgbaFrame& f) {
    int32_t n = 0;
    for (uint32_t p : f.pixels) n += (p >> 8) == 0xFF0000u;
    return n;
  };
  EXPECT_GT(red(softFrames[0]), 100);
  EXPECT_GT(red(gpuFrames[0]), red(softFrames[0]) * 3 / 4);
  EXPECT_LE(red(gpuFrames[0]), red(softFrames[0]));
}

// A cached sprite with a cacheAsBitmapMatrix: turned, its surface is composited through the composite
// matrix (a bitmap fill of its texture), as the software surface composites it.
TEST_F(GpuCachedSurfaceTest, ASurfaceUnderItsCacheMatrixIsCompositedThroughTheCompositeMatrix) {
  const auto place = [](int32_t a, int32_t b, int32_t c, int32_t d, int32_t x, int32_t y) {
    return [=](coreplayer::SObject* sprite) {
      const coreplayer::MATRIX identity = coreplayer::MATRIX::identity();
      sprite->setCacheAsBitmapMatrix(&identity);
      coreplayer::MATRIX m = coreplayer::MATRIX::identity();
      m.a = a, m.b = b, m.c = c, m.d = d;
      m.tx = x * 20;
      m.ty = y * 20;
      sprite->setMatrix(m);
      sprite->setDirty(coreplayer::SObject::kChanged);
    };
  };
  std::vector<int32_t> composites;
  ASSERT_NO_FATAL_FAILURE(playStepsSoftwareThenGpu(
      cachedSpriteMovie(100),
      {place(1 << 16, 0, 0, 1 << 16, 14, 12), place(0, 1 << 16, -(1 << 16), 0, 40, 10),
       place(-(1 << 16), 0, 0, -(1 << 16), 50, 40)},
      [&] { composites.push_back(gpuRenderer()->surfaceComposites()); }));
  ASSERT_EQ(gpuFrames.size(), 3u);
  expectFrameMatches(1, "cached_matrix_quarter_turn");
  expectFrameMatches(2, "cached_matrix_half_turn");
  EXPECT_EQ(composites[2], composites[0] + 2);
  // Turned a quarter about its origin at (40, 10): the red square spans x 28 to 40, the blue one inside.
  EXPECT_EQ(gpuFrames[1].at(29, 11), 0xFF0000FFu);
  EXPECT_EQ(gpuFrames[1].at(35, 15), 0x2040C0FFu);
  // Half a turn about (50, 40): x 38 to 50, y 28 to 40.
  EXPECT_EQ(gpuFrames[2].at(39, 29), 0xFF0000FFu);
  EXPECT_EQ(gpuFrames[2].at(45, 35), 0x2040C0FFu);
}

// ---- filtered sprites on the GPU path

// Filter records as a placement carries them.
class FilterRecords {
 public:
  FilterRecords& blur(double size, int quality) {
    begin(1);
    fixed(size);
    fixed(size);
    bytes_.push_back(uint8_t(quality << 3));
    return *this;
  }
  // A drop shadow (id 0) or glow (id 2) of `argb`, blurred by `size`, composited with the source.
  FilterRecords& shadow(bool glow, uint32_t argb, double size, double angle, double distance) {
    begin(glow ? 2 : 0);
    colour(argb);
    fixed(size);
    fixed(size);
    if (!glow) {
      fixed(angle);
      fixed(distance);
    }
    bytes_.insert(bytes_.end(), {0, 1, 0x20 | 1});  // strength 1, composite source, quality 1
    return *this;
  }
  FilterRecords& bevel(uint32_t shadowArgb, uint32_t highlightArgb, double size, double distance) {
    begin(3);
    colour(shadowArgb);
    colour(highlightArgb);
    fixed(size);
    fixed(size);
    fixed(0.785398);
    fixed(distance);
    bytes_.insert(bytes_.end(), {0, 1, 0x20 | 1});  // strength 1, composite source, quality 1
    return *this;
  }
  FilterRecords& colourMatrix(const float (&m)[20]) {
    begin(6);
    for (float v : m) single(v);
    return *this;
  }
  // A 6 x 6 convolution averaging the pixels under it, transparent beyond the edges.
  FilterRecords& boxConvolution6() {
    begin(5);
    bytes_.insert(bytes_.end(), {6, 6});
    single(36);
    single(0);
    for (int k = 0; k < 36; k++) single(1);
    bytes_.insert(bytes_.end(), {0, 0, 0, 0, 0});
    return *this;
  }
  // The list: its count, then the records.
  std::vector<uint8_t> list() const {
    std::vector<uint8_t> out{uint8_t(count_)};
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

 private:
  void begin(uint8_t id) {
    count_++;
    bytes_.push_back(id);
  }
  void word(uint32_t v) {
    for (int k = 0; k < 4; k++) bytes_.push_back(uint8_t(v >> (8 * k)));
  }
  void fixed(double v) { word(uint32_t(int32_t(std::lround(v * 65536)))); }
  void single(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    word(bits);
  }
  void colour(uint32_t argb) {
    bytes_.insert(bytes_.end(),
                  {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
  }
  int count_ = 0;
  std::vector<uint8_t> bytes_;
};

// A 64 x 48 pixel white stage with sprite 10 at (20, 12) under `filters`, removed
// from the stage on frame `removedOn` (0: never).
std::vector<uint8_t> filteredSpriteMovie(const std::vector<uint8_t>& filters, uint16_t frames,
                                         uint16_t removedOn = 0) {
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, frames);
  backgroundColour(w, 0xFFFFFF);
  squaresSprite(w);
  placeSquaresSprite(w, 0x01, 20, 12, filters);  // filters
  for (int f = 1; f <= frames; f++) {
    if (f == removedOn) remove(w, 1);
    showFrame(w);
  }
  return finish(w);
}

// The sprite's blue square moved to (x, y) pixels inside it: the content changes.
SpriteStep moveInnerSquare(int32_t x, int32_t y) {
  return [=](coreplayer::SObject* sprite) {
    for (coreplayer::SObject* c = sprite->firstChild(); c; c = c->nextSibling()) {
      if (c->depth != 2) continue;
      c->setMatrix(coreplayer::MATRIX::translation(x * 20, y * 20));
      c->setDirty(coreplayer::SObject::kChanged);
    }
  };
}

// A filter list on the sprite, whether the GPU has a form of each filter in it, and the tolerance of its
// frames.
struct FilterCase {
  const char* golden;
  std::vector<uint8_t> filters;
  bool onGpu;
  coreplayer::testing::FrameTolerance tolerance;
};

class GpuFilteredSurfaceTest : public GpuCachedSurfaceTest,
                               public ::testing::WithParamInterface<FilterCase> {};

// Filter chains on a sprite whose content changes between frames: one the GPU has every filter of runs on
// the GPU each time the content changes; a 6 x 6 convolution (36 weights) is the software filter's, over
// the surface read back, its result drawn into the filter surface. Either way the frames are the software
// surface's, blurring chains under the blur tolerance.
TEST_P(GpuFilteredSurfaceTest, DrawsAsOnTheSoftwareSurface) {
  const FilterCase& c = GetParam();
  std::vector<int32_t> gpuRuns, softwareRuns;
  ASSERT_NO_FATAL_FAILURE(
      playStepsSoftwareThenGpu(filteredSpriteMovie(c.filters, 100),
                               {moveInnerSquare(3, 3), moveInnerSquare(5, 4), moveInnerSquare(1, 6)}, [&] {
                                 gpuRuns.push_back(gpuRenderer()->gpuFilterRuns());
                                 softwareRuns.push_back(gpuRenderer()->softwareFilterRuns());
                               }));
  ASSERT_EQ(gpuFrames.size(), 3u);
  for (size_t k = 0; k < 3; k++)
    EXPECT_TRUE(coreplayer::testing::framesMatch(gpuFrames[k], softFrames[k], c.tolerance)) << "step " << k;
  coreplayer::testing::expectGpuGolden(c.golden, gpuFrames[2],
                                       std::string(TARRO_TEST_DATA) + "/../../render/gl/golden/");
  // Each change of the content filters once more, on the GPU or in software.
  const std::vector<int32_t>& ran = c.onGpu ? gpuRuns : softwareRuns;
  const std::vector<int32_t>& other = c.onGpu ? softwareRuns : gpuRuns;
  EXPECT_EQ(ran[2] - ran[0], 2);
  EXPECT_EQ(other[2], other[0]);
}

constexpr float kWarmMatrix[20] = {1, 0, 0, 0, 20, 0, 0.8f, 0, 0, 0, 0, 0, 0.6f, 0, 0, 0, 0, 0, 1, 0};

INSTANTIATE_TEST_SUITE_P(
    Chains, GpuFilteredSurfaceTest,
    ::testing::Values(FilterCase{"cached_filter_chain",
                                 FilterRecords()
                                     .blur(4, 1)
                                     .shadow(false, 0x80000000, 4, 0.785398, 3)
                                     .shadow(true, 0xFF00C000, 3, 0, 0)
                                     .colourMatrix(kWarmMatrix)
                                     .list(),
                                 true, coreplayer::testing::kBlurTolerance},
                      FilterCase{"cached_filter_bevel",
                                 FilterRecords().bevel(0xFF000000, 0xFFFFFFFF, 4, 2).list(), true,
                                 coreplayer::testing::kBlurTolerance},
                      FilterCase{"cached_filter_convolution6", FilterRecords().boxConvolution6().list(),
                                 false, coreplayer::testing::kFrameTolerance}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.golden); });

// A filtered sprite drawn on the GPU, then, the display context changed to the software surface, filtered by
// the software renderer: its surface is filtered again in software and the frames keep coming. The view is
// large enough (640 x 480) for the software blur to cut its work into bands.
TEST_F(GpuCachedSurfaceTest, AFilteredSpriteIsFilteredInSoftwareAfterTheGpu) {
  stage.bounds[0] = stage.content[0] = 640;
  stage.bounds[1] = stage.content[1] = 480;
  stage.layer->setBounds(640, 480);
  player->setStageView(&stage);
  ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES2));
  view->setRenderMode(coreplayer::kRenderGpu);
  stage.layer->setFrameSink(frames);
  loadMovie(filteredSpriteMovie(FilterRecords().blur(4, 1).list(), 100));
  playUntilPresented(3);
  ASSERT_NE(dynamic_cast<coreplayer::GPUDisplayContext*>(view->displayContext()), nullptr);
  const coreplayer::testing::RgbaFrame onGpu = capturedFrame(frames->last());
  ASSERT_NO_FATAL_FAILURE(playInSoftwareUntilPresented(6));
  const coreplayer::testing::RgbaFrame inSoftware = capturedFrame(frames->last());
  EXPECT_TRUE(coreplayer::testing::framesMatch(onGpu, inSoftware, coreplayer::testing::kBlurTolerance));
}

// The filters' GPU objects are the renderer's resources: a lost context drops them through its filter list
// and the next frame makes them again with the same picture; the sprite leaving the stage lets them go.
TEST_F(GpuCachedSurfaceTest, FilterObjectsGoWithALostContextAndWithTheirNode) {
  player->setStageView(&stage);
  ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES2));
  view->setRenderMode(coreplayer::kRenderGpu);
  stage.layer->setFrameSink(frames);
  const std::vector<uint8_t> chain =
      FilterRecords().blur(4, 1).shadow(true, 0xFF00C000, 3, 0, 0).colourMatrix(kWarmMatrix).list();
  loadMovie(filteredSpriteMovie(chain, 100, 12));
  playUntilPresented(4);
  gpu = dynamic_cast<coreplayer::GPUDisplayContext*>(view->displayContext());
  ASSERT_NE(gpu, nullptr);
  coreplayer::FilterResourceList& objects = gpu->renderer()->filterResources();
  EXPECT_EQ(objects.count(), 3);
  const coreplayer::testing::RgbaFrame before = capturedFrame(frames->last());
  EXPECT_NE(before.at(22, 14), 0xFFFFFFFFu);

  gpu->releaseResources();
  EXPECT_EQ(objects.count(), 0) << "dropped through the context's filter list";
  ASSERT_TRUE(gpu->initialize());
  list->window()->invalidateWholeStage();
  playUntilPresented(stage.layer->presentCount() + 1);
  EXPECT_EQ(objects.count(), 3) << "made again";
  EXPECT_TRUE(coreplayer::testing::framesMatch(capturedFrame(frames->last()), before, {2, 2, 2.0}));

  playUntilPresented(14);
  EXPECT_EQ(nodeAt(1), nullptr);
  EXPECT_EQ(objects.count(), 0) << "the removed sprite's filters let their objects go";
  EXPECT_EQ(capturedFrame(frames->last()).at(22, 14), 0xFFFFFFFFu);
}

// A filtered sprite cached as a bitmap, placed on one frame and removed on the next, over many frames on the
// GPU (its chain ends in a 6 x 6 convolution, so the software filters run over its surface read back and
// their result is uploaded): each placement makes its surface, filter surface, filter objects and upload,
// each removal lets them go, so the renderer's texture owners, buffers and filter objects are on every frame
// without the sprite what they were on the first such frame (the sanitizer run sees every object freed once
// and never used after).
TEST_F(GpuCachedSurfaceTest, ASpritePlacedAndRemovedEveryOtherFrameLeavesNothingBehind) {
  constexpr uint16_t kFrames = 60;
  coreplayer::SwfWriter w = header(10, 64 * 20, 48 * 20, 30, kFrames);
  backgroundColour(w, 0xFFFFFF);
  squaresSprite(w);
  std::vector<uint8_t> fields =
      FilterRecords().blur(4, 1).shadow(true, 0xFF00C000, 3, 0, 0).boxConvolution6().list();
  fields.push_back(1);  // cacheAsBitmap
  for (int f = 1; f <= kFrames; f++) {
    if (f % 2)
      placeSquaresSprite(w, 0x01 | 0x04, 20, 12, fields);
    else
      remove(w, 1);
    showFrame(w);
  }
  player->setStageView(&stage);
  ASSERT_TRUE(player->createRenderContext(CTPlayer::kEngineES2));
  view->setRenderMode(coreplayer::kRenderGpu);
  stage.layer->setFrameSink(frames);
  loadMovie(finish(w));
  playUntilPresented(1);
  gpu = dynamic_cast<coreplayer::GPUDisplayContext*>(view->displayContext());
  ASSERT_NE(gpu, nullptr);
  coreplayer::GLRenderer* renderer = gpu->renderer();
  struct Held {
    size_t owners, buffers;
    int32_t filters;
    bool operator==(const Held&) const = default;
  };
  const auto held = [&] {
    return Held{renderer->textureOwnerCount(), renderer->buffers().size(),
                renderer->filterResources().count()};
  };
  // The frames alternate from here: the sprite's frame, then the one without it, whose picture is the stage.
  std::optional<Held> first;
  int32_t shown = 0, filtersSeen = 0;
  while (stage.layer->presentCount() < kFrames - 2) {
    playUntilPresented(stage.layer->presentCount() + 1);
    if (nodeAt(1)) {
      shown++;
      filtersSeen = std::max(filtersSeen, renderer->filterResources().count());
      continue;
    }
    EXPECT_EQ(capturedFrame(frames->last()).at(26, 18), 0xFFFFFFFFu) << "the removed sprite is gone";
    if (!first) {
      first = held();
      continue;
    }
    const Held now = held();
    EXPECT_TRUE(now == *first) << "frame " << stage.layer->presentCount() << ": owners " << now.owners
                               << " / " << first->owners << ", buffers " << now.buffers << " / "
                               << first->buffers << ", filters " << now.filters << " / " << first->filters;
  }
  EXPECT_GT(shown, 20);
  EXPECT_GE(gpuRenderer()->surfaceRenders(), shown) << "a surface rendered for each placement";
  EXPECT_GE(gpuRenderer()->softwareFilterRuns(), shown) << "its chain filtered in software for each";
  EXPECT_EQ(filtersSeen, 3) << "the sprite's filters had their GPU objects while it was shown";
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->filters, 0);
}

}  // namespace
}  // namespace ios
