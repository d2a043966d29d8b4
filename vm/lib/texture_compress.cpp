// Endpoint and index choice of the colour and alpha blocks, padding of unaligned images, and the split of
// the block rows over background threads.
#include "vm/lib/texture_compress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vm/gc/fixed_malloc.h"

namespace korvex {

namespace {

struct Rgb {
  int32_t c[3];  // red, green, blue
};

uint32_t pixelAt(const uint8_t* pixels, ptrdiff_t stride, int i) {
  uint32_t w;
  std::memcpy(&w, pixels + (i / 4) * stride + (i % 4) * 4, 4);
  return w;
}

Rgb rgbOf(uint32_t w) {
  return Rgb{{static_cast<int32_t>((w >> 16) & 255), static_cast<int32_t>((w >> 8) & 255),
              static_cast<int32_t>(w & 255)}};
}

uint32_t to565(const Rgb& p) {
  return static_cast<uint32_t>((p.c[0] >> 3) << 11 | (p.c[1] >> 2) << 5 | (p.c[2] >> 3));
}

// Stored index of each position along the line from the first endpoint (0) to the second (3).
constexpr uint32_t kColorIndex[4] = {0, 2, 3, 1};
constexpr uint32_t kAlphaIndex[8] = {1, 7, 6, 5, 4, 3, 2, 0};

struct BlockRange {
  int32_t blockRows;
  int32_t blockColumns;
  int32_t wordsPerBlock;  // 1 or 2
  uint64_t* output;
  const uint8_t* source;
  ptrdiff_t stride;
};

void runBlockRange(void* arg) {
  auto* r = static_cast<BlockRange*>(arg);
  uint64_t* out = r->output;
  const uint8_t* row = r->source;
  for (int32_t by = 0; by < r->blockRows; by++) {
    const uint8_t* block = row;
    for (int32_t bx = 0; bx < r->blockColumns; bx++) {
      if (r->wordsPerBlock == 2) *out++ = encodeAlphaBlock(block, r->stride);
      *out++ = encodeColorBlock(block, r->stride);
      block += 16;
    }
    row += 4 * r->stride;
  }
}

}  // namespace

uint64_t encodeColorBlock(const uint8_t* pixels, ptrdiff_t strideBytes) {
  ptrdiff_t stride = strideBytes & ~ptrdiff_t{3};
  Rgb px[16];
  Rgb lo{{255, 255, 255}}, hi{{0, 0, 0}};
  for (int i = 0; i < 16; i++) {
    px[i] = rgbOf(pixelAt(pixels, stride, i));
    for (int k = 0; k < 3; k++) {
      lo.c[k] = std::min(lo.c[k], px[i].c[k]);
      hi.c[k] = std::max(hi.c[k], px[i].c[k]);
    }
  }
  // The channel with the largest range; blue wins ties, then green.
  int channel = 2;
  int32_t range = hi.c[2] - lo.c[2];
  if (hi.c[1] - lo.c[1] > range) {
    channel = 1;
    range = hi.c[1] - lo.c[1];
  }
  if (hi.c[0] - lo.c[0] > range) {
    channel = 0;
    range = hi.c[0] - lo.c[0];
  }

  Rgb first, second;
  if (range >= 3) {
    int32_t mid = (hi.c[channel] + lo.c[channel]) / 2;
    Rgb lowMin{{255, 255, 255}}, highMax{{0, 0, 0}};
    int32_t lowSum[3] = {}, highSum[3] = {};
    int32_t lowCount = 0, highCount = 0;
    for (const Rgb& p : px) {
      bool high = p.c[channel] > mid;
      for (int k = 0; k < 3; k++) {
        if (high) {
          highMax.c[k] = std::max(highMax.c[k], p.c[k]);
          highSum[k] += p.c[k];
        } else {
          lowMin.c[k] = std::min(lowMin.c[k], p.c[k]);
          lowSum[k] += p.c[k];
        }
      }
      (high ? highCount : lowCount)++;
    }
    if (range < 65) {
      first = lowMin;
      second = highMax;
    } else {
      for (int k = 0; k < 3; k++) {
        first.c[k] = lowSum[k] / lowCount;
        second.c[k] = highSum[k] / highCount;
      }
    }
  } else {
    first = hi;
    second = lo;
  }

  uint32_t c1 = to565(first), c2 = to565(second);
  if (c1 == c2) return c1;

  int32_t d[3], length2 = 0;
  for (int k = 0; k < 3; k++) {
    d[k] = second.c[k] - first.c[k];
    length2 += d[k] * d[k];
  }
  // Nearest of the four positions along first -> second, in the wrapping 32-bit arithmetic of the format's
  // reference encoder: 2^27 is one step, 2^26 rounds.
  int32_t factor = -(3 << 27) / length2;
  uint32_t indices = 0;
  for (int i = 0; i < 16; i++) {
    int32_t dot = 0;
    for (int k = 0; k < 3; k++) dot += (first.c[k] - px[i].c[k]) * d[k];
    auto p = static_cast<int32_t>(static_cast<uint32_t>(dot) * static_cast<uint32_t>(factor) + (1u << 26));
    int32_t position = p >> 27;
    position = std::clamp(position, 0, 3);
    indices |= kColorIndex[position] << (2 * i);
  }
  uint32_t color0, color1;
  if (c2 < c1) {
    color0 = c1;
    color1 = c2;
  } else {
    // Swapping the endpoints keeps colour 0 above colour 1 (the four-colour mode): 0 <-> 1, 2 <-> 3.
    color0 = c2;
    color1 = c1;
    indices ^= 0x55555555u;
  }
  return uint64_t{color0} | uint64_t{color1} << 16 | uint64_t{indices} << 32;
}

uint64_t encodeAlphaBlock(const uint8_t* pixels, ptrdiff_t strideBytes) {
  ptrdiff_t stride = strideBytes & ~ptrdiff_t{3};
  uint32_t alpha[16];
  uint32_t lo = 255, hi = 0;
  for (int i = 0; i < 16; i++) {
    alpha[i] = pixelAt(pixels, stride, i) >> 24;
    lo = std::min(lo, alpha[i]);
    hi = std::max(hi, alpha[i]);
  }
  if (lo == hi) return uint64_t{hi} | uint64_t{hi} << 8;
  uint32_t step = 0x700000u / (hi - lo);
  uint64_t indices = 0;
  for (int i = 0; i < 16; i++) {
    uint32_t q = ((alpha[i] - lo) * step + 0x80000u) >> 20;
    indices |= uint64_t{kAlphaIndex[q]} << (3 * i);
  }
  return uint64_t{hi} | uint64_t{lo} << 8 | indices << 16;
}

bool compressTextureBlocks(const void* source, int32_t width, int32_t height, int32_t strideBytes,
                           int32_t format, uint8_t** output, size_t* outputLength,
                           BackgroundThreadManager* manager) {
  if (!source || width < 1 || height < 1 || !output || !outputLength) return false;
  if (std::llabs(int64_t{strideBytes}) < std::llabs(4 * int64_t{width})) return false;
  int32_t wordsPerBlock;
  if (format == 1 || format == 2) {
    wordsPerBlock = 1;
  } else if (format == 5) {
    wordsPerBlock = 2;
  } else {
    return false;
  }
  int32_t blockColumns = static_cast<int32_t>((int64_t{width} + 3) / 4);
  int32_t blockRows = static_cast<int32_t>((int64_t{height} + 3) / 4);
  size_t blocks = size_t(blockColumns) * size_t(blockRows);
  size_t length = blocks * size_t(wordsPerBlock) * 8;
  auto* out = static_cast<uint8_t*>(QZgc::systemAlloc(length, 1 | 2));
  if (!out) return false;

  const auto* src = static_cast<const uint8_t*>(source);
  ptrdiff_t stride = strideBytes;
  uint8_t* padded = nullptr;
  if (width % 4 || height % 4 || stride % 16 || reinterpret_cast<uintptr_t>(src) % 16) {
    size_t rowPixels = size_t(blockColumns) * 4;
    size_t rows = size_t(blockRows) * 4;
    size_t bytes = rowPixels * 4 * rows + 32;
    padded = static_cast<uint8_t*>(QZgc::systemAlloc(bytes, 2));
    if (!padded) {
      QZgc::systemFree(out);
      return false;
    }
    auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(padded) + 15) & ~uintptr_t{15});
    for (size_t y = 0; y < rows; y++) {
      size_t sy = std::min(y, size_t(height) - 1);
      const uint8_t* from = src + ptrdiff_t(sy) * stride;
      uint8_t* to = base + y * rowPixels * 4;
      std::memcpy(to, from, size_t(width) * 4);
      for (size_t x = size_t(width); x < rowPixels; x++) std::memcpy(to + x * 4, from + (width - 1) * 4, 4);
    }
    src = base;
    stride = ptrdiff_t(rowPixels * 4);
  }

  int32_t ranges = 1;
  if (manager) {
    int32_t idle = std::min(manager->idleThreadCount(), 15);
    ranges = std::max(1, std::min({2 * idle, 15, blockRows, blockColumns}));
  }
  auto* words = reinterpret_cast<uint64_t*>(out);
  if (ranges == 1) {
    BlockRange all{blockRows, blockColumns, wordsPerBlock, words, src, stride};
    runBlockRange(&all);
  } else {
    BlockRange work[15];
    int32_t rowsEach = blockRows / ranges;
    for (int32_t i = 0; i < ranges; i++) {
      int32_t firstRow = i * rowsEach;
      int32_t rowCount = i == ranges - 1 ? blockRows - firstRow : rowsEach;
      work[i] = BlockRange{rowCount,
                           blockColumns,
                           wordsPerBlock,
                           words + size_t(firstRow) * size_t(blockColumns) * size_t(wordsPerBlock),
                           src + ptrdiff_t(firstRow) * 4 * stride,
                           stride};
    }
    int32_t remaining = ranges;
    while (remaining > 0) {
      int32_t claimed = manager->claimThreads(remaining - 1);
      for (int32_t t = 0; t < claimed; t++) {
        manager->postJob(t, BackgroundThreadManager::kTextureJob, &runBlockRange, &work[--remaining]);
      }
      runBlockRange(&work[--remaining]);
      manager->waitForClaimed();
    }
  }
  if (padded) QZgc::systemFree(padded);
  *output = out;
  *outputLength = length;
  return true;
}

}  // namespace korvex
