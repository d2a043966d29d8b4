// Small helpers of the filter tests: canvases filled by a function, a thread-per-band worker pool, a
// record builder and the golden-image comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "player/movie/swf/swf_bit_parser.h"
#include "render/soft/filter_core.h"
#include "render/soft/surface_canvas.h"
#include "tests/render/soft/golden_image.h"

namespace coreplayer::filtertest {

inline void fill(Canvas& c, const std::function<uint32_t(int32_t, int32_t)>& f) {
  for (int32_t y = 0; y < c.height(); y++) {
    for (int32_t x = 0; x < c.width(); x++) *c.pixel32(x, y) = f(x, y);
  }
}

// An opaque square [x0, x1) x [y0, y1) of one premultiplied colour on transparent.
inline void square(Canvas& c, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t argb) {
  fill(c, [&](int32_t x, int32_t y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? argb : 0u; });
}

class ThreadPool : public FilterWorkerPool {
 public:
  explicit ThreadPool(int n) : threads(size_t(n)) {}
  int size() const override { return int(threads.size()); }
  int acquireIdle(int max) override { return max; }
  void post(int w, std::function<void()> job) override {
    posts++;
    threads[size_t(w)] = std::thread(std::move(job));
  }
  void wait(int w) override { threads[size_t(w)].join(); }
  std::vector<std::thread> threads;
  int posts = 0;
};

// Little-endian record bytes.
struct Record {
  std::vector<uint8_t> bytes;
  Record& u8(uint32_t v) {
    bytes.push_back(uint8_t(v));
    return *this;
  }
  Record& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Record& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Record& fixed(double v) { return u32(uint32_t(int32_t(v * 65536))); }
  Record& f32(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return u32(b);
  }
  SwfBitParser parser() const {
    SwfBitParser p;
    p.attach(bytes.data(), 0, int32_t(bytes.size()));
    return p;
  }
};

// Compares a canvas with tests/render/soft/golden/<name>; TARRO_UPDATE_GOLDEN=1 rewrites the file first.
inline void expectGolden(const std::string& name, Canvas& c) {
  PngImage got{c.width(), c.height(), {}};
  for (int32_t y = 0; y < c.height(); y++) {
    for (int32_t x = 0; x < c.width(); x++) got.argb.push_back(*c.pixel32(x, y));
  }
  std::string path = std::string(TARRO_TEST_DATA) + "/golden/" + name;
  expectMatchesGolden(path, got);
}

inline uint32_t alphaOf(uint32_t p) {
  return p >> 24;
}

}  // namespace coreplayer::filtertest
