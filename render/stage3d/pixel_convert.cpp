// Texture pixel conversions and row copies. One output buffer per conversion, written row by row.
#include "render/stage3d/pixel_convert.h"

#include <bit>
#include <cstring>

#include "render/stage3d/texture3d.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/texture_compress.h"

namespace coreplayer {

namespace {

constexpr uint32_t kSystemAllocMayFail = 2;
constexpr uint64_t kLargestConversion = 0xFFFFFFFFull - 2;  // 4 GiB - 2

inline float unitOf(uint8_t byte) {
  return float(byte) * 0.003921569f;
}

inline uint16_t halfOf(uint8_t byte) {
  const float f = unitOf(byte);
  if (f == 0) return 0;
  return uint16_t((std::bit_cast<uint32_t>(f) >> 13) + 0x4000);
}

inline void put16(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}
inline void putFloat(uint8_t* p, float v) {
  std::memcpy(p, &v, 4);
}
inline uint16_t get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Bytes per output pixel of a per-pixel conversion from BGRA (0: none).
uint32_t outputBytes(uint32_t target) {
  switch (target) {
    case 4:
      return 16;
    case 3:
    case 2:
      return 8;
    case 5:
    case 7:
      return 4;
    case 9:
    case 10:
      return 2;
    default:
      return 0;
  }
}

// One row, the target fixed at compile time so that the pixel loop holds no branch.
template <uint32_t target>
void convertRowTo(const uint8_t* s, uint8_t* d, int32_t width) {
  for (int32_t x = 0; x < width; x++, s += 4) {
    const uint8_t b = s[0], g = s[1], r = s[2], a = s[3];
    switch (target) {
      case 4:
        putFloat(d, unitOf(r));
        putFloat(d + 4, unitOf(g));
        putFloat(d + 8, unitOf(b));
        putFloat(d + 12, unitOf(a));
        d += 16;
        break;
      case 5:
        putFloat(d, unitOf(r));
        d += 4;
        break;
      case 3:
        putFloat(d, unitOf(r));
        putFloat(d + 4, unitOf(g));
        d += 8;
        break;
      case 2:
        put16(d, halfOf(r));
        put16(d + 2, halfOf(g));
        put16(d + 4, halfOf(b));
        put16(d + 6, halfOf(a));
        d += 8;
        break;
      case 7:
        put16(d, halfOf(r));
        put16(d + 2, halfOf(g));
        d += 4;
        break;
      case 9:
        put16(d, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
        d += 2;
        break;
      case 10:
        put16(d, uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)));
        d += 2;
        break;
    }
  }
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int32_t);

RowConverter rowConverter(uint32_t target) {
  switch (target) {
    case 4:
      return convertRowTo<4>;
    case 5:
      return convertRowTo<5>;
    case 3:
      return convertRowTo<3>;
    case 2:
      return convertRowTo<2>;
    case 7:
      return convertRowTo<7>;
    case 9:
      return convertRowTo<9>;
    case 10:
      return convertRowTo<10>;
    default:
      return nullptr;
  }
}

void widenRow(const uint8_t* s, uint8_t* d, int32_t width, uint32_t sourceFormat) {
  for (int32_t x = 0; x < width; x++, s += 2, d += 4) {
    const uint32_t v = get16(s);
    if (sourceFormat == 9) {
      d[0] = uint8_t((v & 31) << 3 | ((v >> 2) & 7));
      d[1] = uint8_t(((v >> 5) & 63) << 2 | ((v >> 9) & 3));
      d[2] = uint8_t(((v >> 8) & 0xF8) | (v >> 13));
      d[3] = 255;
    } else {
      d[0] = uint8_t((v & 15) << 4);
      d[1] = uint8_t(v & 0xF0);
      d[2] = uint8_t((v >> 4) & 0xF0);
      d[3] = uint8_t((v >> 8) & 0xF0);
    }
  }
}

uint8_t* allocateRows(size_t rowBytes, int32_t height) {
  const uint64_t size = uint64_t(rowBytes) * uint64_t(height);
  if (size > kLargestConversion) QZgc::abortTooLargeAllocation();
  return static_cast<uint8_t*>(QZgc::systemAlloc(size_t(size), kSystemAllocMayFail));
}

}  // namespace

uint8_t* convertTexturePixels(const Texture3DBase& texture, const uint8_t* source, uint32_t sourceFormat,
                              int32_t sourceStrideBytes, int32_t width, int32_t height, uint32_t targetFormat,
                              size_t* rowBytes) {
  if (!source || width <= 0 || height <= 0) return nullptr;
  if (sourceFormat == 1) {
    if (sourceStrideBytes < 0 || uint64_t(sourceStrideBytes) < 4 * uint64_t(width)) return nullptr;
    int32_t kind = 0;
    size_t blockBytes = 0;
    if ((targetFormat == 6 || targetFormat == 12) && texture.compressedEncoding() == 1) {
      kind = 1;
      blockBytes = 8;
    } else if ((targetFormat == 8 || targetFormat == 13) && texture.compressedEncoding() == 16) {
      kind = 5;
      blockBytes = 16;
    }
    if (kind != 0) {
      uint8_t* out = nullptr;
      size_t length = 0;
      korvex::BackgroundThreadManager* owner = texture.device() ? texture.device()->owner : nullptr;
      if (!korvex::compressTextureBlocks(source, width, height, sourceStrideBytes, kind, &out, &length,
                                         owner)) {
        return nullptr;
      }
      if (rowBytes) *rowBytes = blockBytes * ((size_t(width) + 3) / 4);
      return out;
    }
    const uint32_t perPixel = outputBytes(targetFormat);
    const RowConverter convertRow = rowConverter(targetFormat);
    if (perPixel == 0 || !convertRow) return nullptr;
    const size_t rb = size_t(perPixel) * size_t(width);
    uint8_t* out = allocateRows(rb, height);
    if (!out) return nullptr;
    for (int32_t y = 0; y < height; y++) {
      convertRow(source + size_t(y) * size_t(sourceStrideBytes), out + size_t(y) * rb, width);
    }
    if (rowBytes) *rowBytes = rb;
    return out;
  }
  if ((sourceFormat == 9 || sourceFormat == 10) && targetFormat == 1) {
    const size_t stride = size_t(sourceStrideBytes < 0 ? 0 : sourceStrideBytes) & ~size_t(1);
    if (stride < 2 * size_t(width)) return nullptr;
    const size_t rb = 4 * size_t(width);
    uint8_t* out = allocateRows(rb, height);
    if (!out) return nullptr;
    for (int32_t y = 0; y < height; y++)
      widenRow(source + size_t(y) * stride, out + size_t(y) * rb, width, sourceFormat);
    if (rowBytes) *rowBytes = rb;
    return out;
  }
  return nullptr;
}

void copyTextureRows(const uint8_t* source, uint32_t bytesPerPixel, size_t sourceStrideBytes,
                     size_t destinationStrideBytes, uint32_t pixelsPerRow, uint32_t rows, uint32_t padPixels,
                     uint32_t padRows, uint8_t* destination, bool swapRedBlue) {
  for (uint32_t y = 0; y < rows; y++) {
    uint8_t* d = destination;
    if (swapRedBlue) {
      const uint8_t* s = source;
      for (uint32_t x = 0; x < pixelsPerRow; x++, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
      }
    } else {
      std::memcpy(d, source, size_t(pixelsPerRow) * bytesPerPixel);
      d += size_t(pixelsPerRow) * bytesPerPixel;
    }
    std::memset(d, 0, size_t(padPixels) * bytesPerPixel);
    source += sourceStrideBytes;
    destination += destinationStrideBytes;
  }
  for (uint32_t y = 0; y < padRows; y++) {
    std::memset(destination, 0, (size_t(pixelsPerRow) + padPixels) * bytesPerPixel);
    destination += destinationStrideBytes;
  }
}

void flipRowsVertically(uint8_t* pixels, uint32_t width, uint32_t height, size_t strideBytes) {
  const size_t bytes = size_t(width) * 4;
  for (uint32_t i = 0; i < height / 2; i++) {
    uint8_t* a = pixels + size_t(i) * strideBytes;
    uint8_t* b = pixels + size_t(height - 1 - i) * strideBytes;
    for (size_t k = 0; k < bytes; k++) {
      const uint8_t t = a[k];
      a[k] = b[k];
      b[k] = t;
    }
  }
}

}  // namespace coreplayer
