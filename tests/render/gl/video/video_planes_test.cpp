// Video frames on the GL side, on the software driver: the planar canvas's planes (sizes, the grey fill, the
// edge pixel and the extra row of odd heights, alpha interleaved, the switch to RGBA, the writers' bounds),
// its bind, the conversion of a YUV frame against BT.601 on the CPU, the video plane's queries, its use as a
// Stage3D frame source, and the double buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/gl/device/eagl_render_interface.h"
#include "render/gl/device/gl_canvas_texture.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/video/gl_planar_texture.h"
#include "render/gl/video/gl_video_plane.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

// A synthetic 4:2:0 frame: Y, U, V (and alpha) planes of exactly their size.
struct SourceFrame {
  SourceFrame(int32_t w, int32_t h, bool withAlpha = false)
      : width(w), height(h), cw((w + 1) / 2), ch((h + 1) / 2) {
    y.resize(size_t(w) * size_t(h));
    u.resize(size_t(cw) * size_t(ch));
    v.resize(size_t(cw) * size_t(ch));
    for (int32_t r = 0; r < h; r++)
      for (int32_t x = 0; x < w; x++) y[size_t(r * w + x)] = uint8_t(16 + (x * 3 + r * 2) % 220);
    for (int32_t r = 0; r < ch; r++)
      for (int32_t x = 0; x < cw; x++) {
        u[size_t(r * cw + x)] = uint8_t(64 + (x * 4) % 128);
        v[size_t(r * cw + x)] = uint8_t(200 - (r * 3) % 128);
      }
    if (withAlpha) {
      a.resize(y.size());
      for (size_t i = 0; i < a.size(); i++) a[i] = uint8_t(i * 7);
    }
  }
  YUVFrame frame() const { return YUVFrame{y.data(), u.data(), v.data(), a.empty() ? nullptr : a.data()}; }
  int32_t width, height, cw, ch;
  std::vector<uint8_t> y, u, v, a;
};

// Over the renderer's world: a GPU display context on the software driver.
class VideoPlanes : public testing::RendererWorld {
 protected:
  std::unique_ptr<GLPlanarTexture> planar(int32_t w, int32_t h, int32_t flags = 0) {
    std::unique_ptr<Canvas> made = context->createCanvas(w, h, kPixelArgb32, kCanvasPlanarVideo | flags);
    auto* p = dynamic_cast<GLPlanarTexture*>(made.get());
    if (!p) return nullptr;
    made.release();
    return std::unique_ptr<GLPlanarTexture>(p);
  }
  static const uint8_t* row(const GLPlaneSet& s, int32_t k, int32_t r) {
    return s.plane(k).data + size_t(r) * size_t(s.plane(k).rowBytes);
  }
};

TEST_F(VideoPlanes, AYUVFrameGetsPlanesRoundedTo32AndFilledWithMidGrey) {
  auto t = planar(100, 75);
  ASSERT_NE(t, nullptr) << "the planar canvas of the display context";
  EXPECT_EQ(t->planeFormat(), kPlanesYUV);
  ASSERT_EQ(t->planeCount(), 2);
  EXPECT_EQ(t->plane(0).width, 128);
  EXPECT_EQ(t->plane(0).height, 96);
  EXPECT_EQ(t->plane(0).format, GLenum(GL_LUMINANCE));
  EXPECT_EQ(t->plane(1).width, 64);
  EXPECT_EQ(t->plane(1).height, 48);
  EXPECT_EQ(t->plane(1).format, GLenum(GL_LUMINANCE_ALPHA));
  for (int32_t k = 0; k < 2; k++) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t->plane(k).data) % 32, 0u);
    const size_t bytes = size_t(t->plane(k).rowBytes) * size_t(t->plane(k).height);
    EXPECT_TRUE(std::all_of(t->plane(k).data, t->plane(k).data + bytes, [](uint8_t b) { return b == 0x7F; }));
  }
  EXPECT_TRUE(t->texturesCreated());
  EXPECT_TRUE(t->hasTexture());
  EXPECT_EQ(t->copyKind(), 9);
  EXPECT_EQ(t->typeTag(), 230);
  EXPECT_EQ(t->sourceKind(), 0x40u);
  EXPECT_EQ(t->sourceWidth(), 128);
  EXPECT_EQ(t->contentHeight(), 75);
  EXPECT_EQ(t->reciprocalWidth(), 1.0f / 128);
  EXPECT_EQ(t->yuvFrameBytes(), 100 * 75 * 3 / 2);
}

TEST_F(VideoPlanes, AnOddHeightWritesTheRowAfterTheLastAndEveryRowItsEdgePixel) {
  auto t = planar(100, 75);
  ASSERT_NE(t, nullptr);
  const SourceFrame f(100, 75);
  EXPECT_FALSE(t->writeYUV(YUVFrame{}, 0, 75, 100, 50, 0)) << "no luminance data";
  EXPECT_FALSE(t->writeYUV(f.frame(), 0, 75, 0, 50, 0)) << "no luminance stride";
  EXPECT_TRUE(t->writeYUV(f.frame(), 75, 10, 100, 50, 0)) << "rows past the frame: nothing to do";
  EXPECT_FALSE(t->hasData());
  ASSERT_TRUE(t->writeYUV(f.frame(), 0, 200, 100, 50, 0)) << "the count is clamped to the frame";
  EXPECT_TRUE(t->hasData());
  EXPECT_TRUE(t->uploadPending());
  for (int32_t r : {0, 37, 74}) {
    EXPECT_TRUE(std::equal(row(*t, 0, r), row(*t, 0, r) + 100, f.y.data() + size_t(r) * 100)) << r;
    EXPECT_EQ(row(*t, 0, r)[100], row(*t, 0, r)[99]) << "the edge pixel of row " << r;
    EXPECT_EQ(row(*t, 0, r)[101], 0x7F) << "nothing further";
  }
  EXPECT_TRUE(std::equal(row(*t, 0, 75), row(*t, 0, 75) + 101, row(*t, 0, 74))) << "row 75 repeats row 74";
  EXPECT_EQ(row(*t, 0, 76)[0], 0x7F);
  for (int32_t r : {0, 36}) {
    const uint8_t* c = row(*t, 1, r);
    for (int32_t x = 0; x < 50; x++) {
      ASSERT_EQ(c[2 * x], f.u[size_t(r * 50 + x)]) << r << "," << x;
      ASSERT_EQ(c[2 * x + 1], f.v[size_t(r * 50 + x)]) << r << "," << x;
    }
    EXPECT_EQ(c[100], c[98]) << "the edge pair";
    EXPECT_EQ(c[101], c[99]);
  }
  EXPECT_TRUE(std::equal(row(*t, 1, 37), row(*t, 1, 37) + 102, row(*t, 1, 36))) << "chroma row 37 repeats 36";
  EXPECT_EQ(row(*t, 1, 38)[0], 0x7F);
  ASSERT_TRUE(t->markAndPrepare());
  EXPECT_FALSE(t->uploadPending());
}

TEST_F(VideoPlanes, AlphaIsInterleavedWithLuminanceInPlaneZero) {
  auto t = planar(64, 32, kPlanesWithAlpha);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->plane(0).format, GLenum(GL_LUMINANCE_ALPHA));
  EXPECT_EQ(t->plane(0).rowBytes, 128);
  const SourceFrame f(64, 32, true);
  ASSERT_TRUE(t->writeYUV(f.frame(), 0, 32, 64, 32, 64));
  for (int32_t x : {0, 17, 63}) {
    EXPECT_EQ(row(*t, 0, 5)[2 * x], f.y[size_t(5 * 64 + x)]);
    EXPECT_EQ(row(*t, 0, 5)[2 * x + 1], f.a[size_t(5 * 64 + x)]);
  }
  ASSERT_TRUE(t->markAndPrepare());
}

TEST_F(VideoPlanes, FramesWithWidthsOfMultiplesOf32StayInsideTheirPlanes) {
  // Under the address checker: every edge pixel and the extra row land inside the planes, and nothing past
  // the sources is read.
  for (bool alpha : {false, true}) {
    for (auto [w, h] : {std::pair{128, 64}, {128, 63}, {127, 33}}) {
      auto t = planar(w, h, alpha ? kPlanesWithAlpha : 0);
      ASSERT_NE(t, nullptr);
      const SourceFrame f(w, h, alpha);
      ASSERT_TRUE(t->writeYUV(f.frame(), 0, h, w, f.cw, w)) << w << "x" << h;
      ASSERT_TRUE(t->markAndPrepare());
    }
  }
  // Source rows as long as the plane's: copied as one block, of whose last row only the pixels are read.
  auto t = planar(100, 40);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->plane(0).rowBytes, 128);
  const size_t bytes = size_t(39) * 128 + 100;
  std::unique_ptr<uint8_t[]> y(new uint8_t[bytes]);
  for (size_t i = 0; i < bytes; i++) y[i] = uint8_t(i % 251);
  const SourceFrame f(100, 40);
  ASSERT_TRUE(t->writeYUV(YUVFrame{y.get(), f.u.data(), f.v.data(), nullptr}, 0, 40, 128, f.cw, 0));
  EXPECT_EQ(row(*t, 0, 39)[99], y[39 * 128 + 99]);
}

TEST_F(VideoPlanes, SwitchingToRGBADeletesThePlaneTexturesAndMakesOnePlane) {
  auto t = planar(40, 30);
  ASSERT_NE(t, nullptr);
  {
    GLCallRecorder recorder;
    ASSERT_TRUE(t->setRGBAFormat());
    EXPECT_EQ(recorder.callsNamed("glDeleteTextures").size(), 2u) << "both plane textures";
  }
  EXPECT_EQ(t->planeFormat(), kPlanesRGBA);
  ASSERT_EQ(t->planeCount(), 1);
  EXPECT_EQ(t->plane(0).format, GLenum(GL_RGBA));
  EXPECT_EQ(t->plane(0).width, 64);
  EXPECT_EQ(t->copyKind(), 1);
  EXPECT_TRUE(t->hasTexture());
  EXPECT_TRUE(t->setRGBAFormat()) << "already RGBA";
  const SourceFrame f(40, 30);
  EXPECT_FALSE(t->writeYUV(f.frame(), 0, 30, 40, 20, 0)) << "no YUV planes now";
  // A 3-byte source exactly as large as its rows: nothing past them is read (address checker).
  std::vector<uint8_t> rgb(size_t(40) * 3 * 30);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t(i);
  std::unique_ptr<uint8_t[]> exact(new uint8_t[rgb.size()]);
  std::copy(rgb.begin(), rgb.end(), exact.get());
  ASSERT_TRUE(t->writeRGB(exact.get(), 120, true));
  const uint8_t* last = row(*t, 0, 29) + 39 * 4;
  EXPECT_EQ(last[0], rgb[29 * 120 + 117]);
  EXPECT_EQ(last[2], rgb[29 * 120 + 119]);
  EXPECT_EQ(last[3], 0xFF);
  std::vector<uint8_t> rgba(size_t(40) * 4 * 30, 0x33);
  ASSERT_TRUE(t->writeRGB(rgba.data(), 160, false));
  EXPECT_EQ(row(*t, 0, 29)[39 * 4 + 3], 0x33);
  ASSERT_TRUE(t->markAndPrepare());
}

TEST_F(VideoPlanes, BindingWithSmoothingTwoSetsLinearOnEveryPlane) {
  auto t = planar(64, 32);
  ASSERT_NE(t, nullptr);
  const SourceFrame f(64, 32);
  ASSERT_TRUE(t->writeYUV(f.frame(), 0, 32, 64, 32, 0));
  ASSERT_TRUE(t->bindSource(nullptr, 2, 0, 1));
  EXPECT_EQ(t->filter(), GLenum(GL_NEAREST));
  GLCallRecorder recorder;
  ASSERT_TRUE(t->bindSource(nullptr, 2, 0, 2));
  std::vector<int64_t> units;
  for (const GLCall& c : recorder.callsNamed("glActiveTexture")) units.push_back(c.intArg(0) - GL_TEXTURE0);
  EXPECT_EQ(units, (std::vector<int64_t>{3, 2})) << "plane k on unit 2 + k, the last plane first";
  const auto params = recorder.callsNamed("glTexParameteri");
  ASSERT_EQ(params.size(), 4u);
  for (const GLCall& c : params) EXPECT_EQ(c.intArg(2), GL_LINEAR);
  EXPECT_EQ(t->filter(), GLenum(GL_LINEAR));
  t->unbindSource(nullptr, 2);
}

TEST_F(VideoPlanes, ContextLossReleasesTheTexturesAndRestoreMakesThemAgain) {
  auto t = planar(64, 32);
  ASSERT_NE(t, nullptr);
  const SourceFrame f(64, 32);
  ASSERT_TRUE(t->writeYUV(f.frame(), 0, 32, 64, 32, 0));
  ASSERT_TRUE(t->markAndPrepare());
  context->releaseAll();
  EXPECT_FALSE(t->hasTexture());
  EXPECT_TRUE(t->needsRestore());
  EXPECT_TRUE(t->uploadPending()) << "the frame goes up again";
  ASSERT_TRUE(context->restoreAll());
  EXPECT_TRUE(t->hasTexture());
  ASSERT_TRUE(t->markAndPrepare());
  EXPECT_FALSE(t->uploadPending());
}

// BT.601 video range: R = 1.164 (Y - 16) + 1.596 (V - 128), and so on; the copy program takes the matrix
// with its columns for Y, V and U.
GLColourMatrix bt601() {
  GLColourMatrix m;
  const float rows[9] = {1.164f, 1.596f, 0, 1.164f, -0.813f, -0.391f, 1.164f, 0, 2.018f};
  std::copy(rows, rows + 9, m.matrix);
  m.blackLevel = 16;
  return m;
}

TEST_F(VideoPlanes, AConvertedYUVFrameMatchesBT601OnTheCPU) {
  GLVideoPlane plane(context.get());
  constexpr int32_t W = 64, H = 64;
  GLVideoFrameTexture* frame = plane.createFrame(3, W, H);
  ASSERT_NE(frame, nullptr);
  const SourceFrame f(W, H);
  frame->lock();
  ASSERT_TRUE(frame->writeYUV(f.frame(), 0, H, W, f.cw, 0));
  frame->unlock();
  ASSERT_TRUE(plane.setCurrentFrame(frame));
  EXPECT_EQ(plane.contentRect(), (SRECT{0, W, 0, H}));
  const GLColourMatrix m = bt601();
  bool converted = false;
  ASSERT_TRUE(plane.convertCurrentFrame(&m, &converted, 16));
  EXPECT_TRUE(converted);
  ASSERT_NE(plane.convertedTexture(), 0u);
  const std::vector<uint8_t> out = readTexture(plane.convertedTexture(), W, H);
  // The chroma is sampled linearly between its texels (clamped at the edges, as the edge pair does).
  auto chroma = [&](const std::vector<uint8_t>& p, double x, double y) {
    const double cx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, f.cw - 1.0);
    const double cy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, f.ch - 1.0);
    const int32_t x0 = int32_t(cx), y0 = int32_t(cy);
    const int32_t x1 = std::min(x0 + 1, f.cw - 1), y1 = std::min(y0 + 1, f.ch - 1);
    const double fx = cx - x0, fy = cy - y0;
    auto at = [&](int32_t xx, int32_t yy) { return double(p[size_t(yy * f.cw + xx)]); };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
  };
  int32_t worst = 0;
  for (int32_t y = 0; y < H; y++) {
    for (int32_t x = 0; x < W; x++) {
      const double Y = f.y[size_t(y * W + x)] / 255.0 - 16.0 / 256;
      const double U = chroma(f.u, x, y) / 255.0 - 0.5, V = chroma(f.v, x, y) / 255.0 - 0.5;
      const double rgb[3] = {1.164 * Y + 1.596 * V, 1.164 * Y - 0.813 * V - 0.391 * U, 1.164 * Y + 2.018 * U};
      for (int32_t c = 0; c < 3; c++) {
        const int32_t expected = int32_t(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255));
        worst = std::max(worst, std::abs(int32_t(out[(size_t(y) * W + x) * 4 + c]) - expected));
      }
    }
  }
  EXPECT_LE(worst, 2);
}

TEST_F(VideoPlanes, TheConversionRoundsItsTextureAndSkipsAnUnchangedPlane) {
  GLVideoPlane plane(context.get());
  bool converted = false;
  EXPECT_FALSE(plane.convertCurrentFrame(nullptr, &converted, 0)) << "no current frame";
  EXPECT_EQ(plane.textureName(0), 0u);
  EXPECT_EQ(plane.textureTarget(), 0u);
  GLVideoFrameTexture* frame = plane.createFrame(0, 100, 75);
  EXPECT_FALSE(plane.setCurrentFrame(nullptr));
  GLVideoFrameTexture stray(&plane, 8, 8, 0, false);
  EXPECT_FALSE(plane.setCurrentFrame(&stray)) << "not in a slot";
  ASSERT_TRUE(plane.setCurrentFrame(frame));
  EXPECT_EQ(plane.textureTarget(), GLenum(GL_TEXTURE_2D));
  const SourceFrame f(100, 75);
  ASSERT_TRUE(frame->writeYUV(f.frame(), 0, 75, 100, 50, 0));
  EXPECT_NE(plane.textureName(1), 0u) << "the frame's first plane before any conversion";
  const GLColourMatrix m = bt601();
  ASSERT_TRUE(plane.convertCurrentFrame(&m, &converted, 16));
  EXPECT_EQ(plane.convertedWidth(), 128);
  EXPECT_EQ(plane.convertedHeight(), 96);
  EXPECT_EQ(plane.textureName(0), plane.convertedTexture());
  {
    GLCallRecorder recorder;
    ASSERT_TRUE(plane.convertCurrentFrame(&m, &converted, 16));
    EXPECT_TRUE(recorder.callsNamed("glDrawElements").empty()) << "unchanged since the last conversion";
  }
  ASSERT_TRUE(plane.setCurrentFrame(frame));
  GLCallRecorder recorder;
  ASSERT_TRUE(plane.convertCurrentFrame(&m, &converted, 16));
  EXPECT_EQ(recorder.callsNamed("glDrawElements").size(), 1u);
  EXPECT_TRUE(recorder.callsNamed("glGenTextures").empty()) << "the same size keeps its texture";
  plane.releaseConversionTarget();
  EXPECT_EQ(plane.convertedTexture(), 0u);
}

TEST_F(VideoPlanes, AsAStage3DFrameSourceThePlaneTakesTheTexturesSize) {
  GLVideoFrameSource source(context.get());
  EXPECT_FALSE(source.hasCurrentFrame());
  bool changed = false;
  EXPECT_EQ(source.latchCurrentFrame(nullptr, 0, 0, &changed), 0);
  source.frameSink()->setFrameSize(64, 32);
  ASSERT_TRUE(source.hasCurrentFrame());
  EXPECT_EQ(source.plane().currentFrame()->requestedWidth(), 64);
  source.frameSink()->setFrameSize(96, 64);
  EXPECT_EQ(source.plane().currentFrame(), source.plane().frameAt(0)) << "the one slot, resized";
  EXPECT_EQ(source.plane().currentFrame()->allocatedWidth(), 96);
  const SourceFrame f(96, 64);
  ASSERT_TRUE(source.plane().currentFrame()->writeYUV(f.frame(), 0, 64, 96, 48, 0));
  const GLColourMatrix m = bt601();
  EXPECT_EQ(source.latchCurrentFrame(m.matrix, 0, 16, &changed), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(source.currentFrameName(0), source.plane().convertedTexture());
  EXPECT_EQ(source.currentFrameTarget(), GLenum(GL_TEXTURE_2D));
}

// A stream's BGRA picture written into the frame source's sink is what the texture it converts into holds,
// in RGBA; a frame without a size, or rows shorter than the width, change nothing.
TEST_F(VideoPlanes, AFrameWrittenIntoTheSourceIsConvertedAsItsPixels) {
  GLVideoFrameSource source(context.get());
  constexpr int32_t W = 64, H = 32, kStride = W * 4 + 12;
  std::vector<uint8_t> bgra(size_t(kStride) * H, 0xEE);
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      uint8_t* p = bgra.data() + size_t(y) * kStride + size_t(x) * 4;
      p[0] = uint8_t(x * 3), p[1] = uint8_t(y * 7), p[2] = uint8_t(x ^ y), p[3] = 0xFF;
    }
  EXPECT_FALSE(source.frameSink()->writeFrame(bgra.data(), kStride)) << "no size yet";
  source.frameSink()->setFrameSize(W, H);
  EXPECT_FALSE(source.frameSink()->writeFrame(bgra.data(), W * 4 - 4)) << "rows shorter than the width";
  ASSERT_TRUE(source.frameSink()->writeFrame(bgra.data(), kStride));
  bool changed = false;
  ASSERT_EQ(source.latchCurrentFrame(nullptr, 6, 0, &changed), 1);
  EXPECT_TRUE(changed);
  ASSERT_NE(source.currentFrameName(0), 0u);
  const std::vector<uint8_t> out =
      readTexture(source.plane().convertedTexture(), source.plane().convertedWidth(), H);
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      const uint8_t* in = bgra.data() + size_t(y) * kStride + size_t(x) * 4;
      const uint8_t* got = out.data() + (size_t(y) * size_t(source.plane().convertedWidth()) + size_t(x)) * 4;
      ASSERT_EQ((std::vector<uint8_t>{got[0], got[1], got[2], got[3]}),
                (std::vector<uint8_t>{in[2], in[1], in[0], in[3]}))
          << "at " << x << ", " << y;
    }
}

TEST_F(VideoPlanes, TwoCommitsWithoutADrawLeaveTheSecondImageInFront) {
  std::unique_ptr<GLBufferedVideoPlane> made = context->newVideoPlane();
  GLBufferedVideoPlane& plane = *made;
  GLDoubleBufferTexture* b = plane.doubleBuffer();
  int32_t rowBytes = 0;
  EXPECT_EQ(b->lockForWrite(0, 0, &rowBytes), nullptr) << "no size yet";
  b->setSize(8, 4);
  const SRECT screen{0, 8, 0, 4}, source{0, 8, 0, 4};
  for (uint8_t value : {0x11, 0x22}) {
    uint8_t* p = b->lockForWrite(0, 0, &rowBytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rowBytes, 32);
    std::fill(p, p + 32 * 4, value);
    b->commit(&screen, &source, 1);
  }
  const GLDoubleBufferTexture::Buffer& front = b->buffer(b->frontIndex());
  EXPECT_EQ(front.pixels[0], 0x22);
  EXPECT_EQ(b->lockForWrite(8, 0, &rowBytes), nullptr) << "outside the buffer";
  // The producer's next write goes to the first image's buffer.
  EXPECT_EQ(b->lockForWrite(0, 0, &rowBytes), b->buffer(1 - b->frontIndex()).pixels.get());
  {
    GLCallRecorder recorder;
    plane.draw(0, 0);
    EXPECT_EQ(recorder.callsNamed("glTexImage2D").size(), 1u);
    EXPECT_EQ(recorder.callsNamed("glDrawElements").size(), 1u);
  }
  {
    GLCallRecorder recorder;
    plane.draw(0, 0);
    EXPECT_TRUE(recorder.callsNamed("glTexImage2D").empty());
    EXPECT_TRUE(recorder.callsNamed("glTexSubImage2D").empty()) << "not dirty";
  }
  // A context loss takes the textures (the plane is a resource of the display context); the next draw
  // makes them again.
  context->releaseAll();
  EXPECT_EQ(b->buffer(b->frontIndex()).name, 0u);
  ASSERT_TRUE(context->restoreAll());
  {
    GLCallRecorder recorder;
    plane.draw(0, 0);
    EXPECT_EQ(recorder.callsNamed("glTexImage2D").size(), 1u);
  }
  b->clear();
  EXPECT_EQ(b->regionCount(), 0);
  EXPECT_EQ(b->frontIndex(), 0);
}

}  // namespace
}  // namespace coreplayer
