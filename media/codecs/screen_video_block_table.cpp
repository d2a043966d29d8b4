// The screen-video block grid: construction, release of the grid, destruction.
#include "media/codecs/screen_video_block_table.h"

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {
void freeBuffer(ScreenVideoBuffer& b) {
  if (b.data) QZgc::systemFree(b.data);
  b = {};
}
}  // namespace

void ScreenVideoBlock::releaseBuffers() {
  freeBuffer(pixels);
  freeBuffer(prime);
  freeBuffer(paletteData);
}

ScreenVideoBlockTable::~ScreenVideoBlockTable() {
  releaseBlocks();
  for (void* p : {static_cast<void*>(scratch), static_cast<void*>(colourTable), static_cast<void*>(palette)})
    if (p) QZgc::systemFree(p);
  scratch = nullptr, colourTable = nullptr, palette = nullptr;
}

bool ScreenVideoBlockTable::decompress(uint8_t*, uint32_t*, const uint8_t*, uint32_t) {
  return false;
}

void ScreenVideoBlockTable::releaseBlocks() {
  if (!blocks) return;
  for (int32_t r = 0; r < rows; r++) {
    for (int32_t c = 0; c < columns; c++) {
      ScreenVideoBlock*& b = blocks[c + r * columns];
      if (!b) continue;
      b->releaseBuffers();
      b->~ScreenVideoBlock();
      QZgc::systemFree(b);
      b = nullptr;
    }
  }
  QZgc::systemFree(blocks);
  blocks = nullptr;
}

int32_t ceilDivide(int32_t a, int32_t b, int32_t* remainder) {
  const int32_t q = a / b;
  const int32_t r = a - q * b;
  if (remainder) *remainder = r;
  return r != 0 ? q + 1 : q;
}

}  // namespace coreplayer
