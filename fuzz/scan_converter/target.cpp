// Draws arbitrary path records through the scan converter's handlers (and, for the same records, the
// outline sink's in every curve format), renders the image and runs the LCD filter or the one-bit step on
// it. Input: a mode byte (render mode, LCD flag bit 3), a threshold byte, then records of a kind byte and its
// points, each coordinate a flag byte and either a signed 16-bit value in 1/64 pixel or, after a flag of
// 0xFF, raw 16.16 bits. Every write must stay inside the buffers, every allocation come back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/byte_input.h"
#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/raster/outline_sink.h"
#include "text/engine/fontengine/raster/scan_converter.h"

using namespace fontengine;

namespace {

int32_t coordinate(tarro::fuzzing::ByteInput& in) {
  const uint8_t flag = in.byte();
  if (flag == 0xFF) return static_cast<int32_t>(in.u32());
  return static_cast<int16_t>(in.byte() << 8 | flag) * 1024;
}

// Images beyond this are drawn but not rendered, to keep each run short.
constexpr uint64_t kRenderLimit = uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarro::fuzzing::ByteInput in(data, size);
  const uint8_t mode = in.byte();
  const int32_t renderMode = mode % 3, flags = mode & 8;
  const int32_t threshold = in.byte() % 129;
  std::vector<PathRecord> records;
  int32_t x = 0, y = 0;
  while (!in.empty() && records.size() < 4096) {
    PathRecord r{x, y, 0, 0, 0, 0, 0, 0, in.byte() % 4 + 1};
    const int points = r.kind == kPathCubic ? 3 : r.kind == kPathQuadratic ? 2 : 1;
    int32_t* p[] = {&r.x1, &r.y1, &r.x2, &r.y2, &r.x3, &r.y3};
    for (int i = 0; i < points * 2; ++i) *p[i] = coordinate(in);
    x = *p[points * 2 - 2];
    y = *p[points * 2 - 1];
    records.push_back(r);
  }

  fuzzsupport::CountingEngineAllocator allocator;
  {
    EngineError status = 0;
    ScanConverter sc;
    sc.init(&allocator.base, &status);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the converter's arrays
      status = 0;
      sc.reset();
      for (const PathRecord& r : records) sendPathRecord(sc.consumer(), r);
      sc.finish();
      const PixelBox box = sc.widenForLcd(renderMode, flags);
      const uint64_t n = sc.pixelCount();
      if (n == 0 || n > kRenderLimit) continue;
      std::vector<uint8_t> image(n);
      sc.render(image.data(), image.size());
      const int32_t width = box.right - box.left, rows = box.top - box.bottom;
      if (renderMode == 2) {
        if (flags) {
          lcdFilterLight(image.data(), width, rows);
        } else {
          lcdFilterWide(image.data(), width, rows);
        }
      } else if (renderMode == 0) {
        thresholdToMono(image.data(), width, rows, threshold);
      }
    }
    sc.release();
  }
  for (int32_t format = kCurveQuadratic; format <= kCurveLines; ++format) {
    EngineError status = 0;
    OutlineSink sink;
    sink.init(&allocator.base, &status);
    GlyphOutline outline{};
    outline.capacity = 64;
    outline.buffer = static_cast<int32_t*>(allocator.base.alloc(&allocator.base, 64));
    if (outline.buffer) {
      sink.begin(&outline, format);
      for (const PathRecord& r : records) sendPathRecord(sink.consumer(), r);
      sink.finish(&outline);
      if (outline.wordCount * 4 > outline.capacity) std::abort();
      volatile uint32_t sum = 0;
      for (uint64_t i = 0; i < outline.wordCount; ++i) sum = sum + static_cast<uint32_t>(outline.buffer[i]);
    }
    allocator.base.release(&allocator.base, outline.buffer);
    sink.release();
  }
  if (allocator.live != 0) std::abort();
  return 0;
}
