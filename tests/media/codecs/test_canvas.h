// A canvas of 32-bit words held in a vector and an output that fails a chosen write or seek, for the tests of
// the encoders (png_encoder.h, jpeg_encoder.h, jxr_encoder.h).
#pragma once

#include <cstdint>
#include <vector>

#include "media/codecs/png_encoder.h"

namespace coreplayer::testing {

class TestCanvas : public PngCanvas {
 public:
  TestCanvas(int32_t w, int32_t h, uint32_t f, uint32_t fill = 0xFF000000u)
      : w_(w), h_(h), format_(f), pixels(static_cast<size_t>(w) * h, fill) {}
  int32_t width() const override { return w_; }
  int32_t height() const override { return h_; }
  uint32_t format() const override { return format_; }
  bool lock() override {
    if (refuseLock) return false;
    ++locks;
    return true;
  }
  void unlock() override { --locks; }
  const uint8_t* rectPixels(const PngRect& r, int32_t* rowBytes) override {
    *rowBytes = 4 * w_;
    return reinterpret_cast<const uint8_t*>(&pixels[static_cast<size_t>(r.ymin) * w_ + r.xmin]);
  }
  uint32_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * w_ + x]; }
  PngRect whole() const { return {0, w_, 0, h_}; }

  bool refuseLock = false;
  int locks = 0;

 private:
  int32_t w_, h_;
  uint32_t format_;

 public:
  std::vector<uint32_t> pixels;
};

// An output that fails its n-th write or its n-th seek.
class FailingOutput : public PngOutput {
 public:
  FailingOutput(int failWrite, int failSeek) : failWrite_(failWrite), failSeek_(failSeek) {}
  bool begin(const PngCanvas& c) override { return inner.begin(c); }
  bool write(const uint8_t* b, size_t n) override { return ++writes != failWrite_ && inner.write(b, n); }
  uint64_t position() const override { return inner.position(); }
  bool seek(uint64_t p) override { return ++seeks != failSeek_ && inner.seek(p); }
  int64_t finish() override { return inner.finish(); }
  PngBufferOutput inner{};
  int writes = 0, seeks = 0;

 private:
  int failWrite_, failSeek_;
};

}  // namespace coreplayer::testing
