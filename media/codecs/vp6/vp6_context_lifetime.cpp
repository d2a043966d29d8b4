// Creation, resize and teardown of the VP6 decoder context: sizes and strides, the macroblock arrays and
// block contexts, the three frame stores and the binding of the six block records.
#include <cstring>
#include <new>

#include "media/codecs/video_codec_handle.h"
#include "media/codecs/vp6/vp6_context.h"

namespace coreplayer::vcodec::vp6 {

namespace {

constexpr int32_t kNeighbours[12][2] = {{-1, 0},  {0, -1},  {-1, -1}, {-1, 1}, {-2, 0},  {0, -2},
                                        {-1, -2}, {-2, -1}, {-2, 1},  {-1, 2}, {-2, -2}, {-2, 2}};

void freeBuffers(VP6DecoderContext& c) {
  codecFree(c.mbTypes);
  codecFree(c.mbVectors);
  codecFree(c.aboveLuma);
  for (auto*& plane : c.aboveChroma) {
    codecFree(plane);
    plane = nullptr;
  }
  c.mbTypes = nullptr;
  c.mbVectors = nullptr;
  c.aboveLuma = nullptr;
  for (auto& frame : c.frames) vp6FrameFree(&frame);
  c.picture = nullptr;
}

template <typename T>
T* allocArray(size_t count) {
  T* p = static_cast<T*>(codecAllocZeroed(count * sizeof(T), 0));
  if (p)
    for (size_t i = 0; i < count; i++) new (p + i) T();
  return p;
}

void setupBlockRecords(VP6DecoderContext& c) {
  for (int32_t b = 0; b < 6; b++) {
    VP6BlockRecord& block = c.blocks[b];
    const bool luma = b < 4;
    block.dequant = luma ? c.lumaDequant : c.chromaDequant;
    block.plane = luma ? 0 : b - 3;
    block.stride = luma ? c.yStride : c.chromaStride;
    block.shift = luma ? 2 : 3;
    block.mask = luma ? 3 : 7;
    block.leftIndex = luma ? b >> 1 : b - 2;
  }
}

}  // namespace

bool vp6ResizeContext(VP6DecoderContext& c, int32_t width, int32_t height) {
  freeBuffers(c);
  c.width = c.height = c.blockColumns = c.blockRows = 0;
  c.sizeBroken = true;
  c.yStride = width + 96;
  c.chromaStride = ((width + 96) / 2 + 15) & ~15;
  c.mbColumnsBordered = (width + 15) / 16 + 2 * kMacroblockBorder;
  c.mbRowsBordered = (height + 15) / 16 + 2 * kMacroblockBorder;
  for (int32_t i = 0; i < 12; i++)
    c.neighbourOffsets[i] = kNeighbours[i][1] + kNeighbours[i][0] * c.mbColumnsBordered;
  const int32_t blockColumns = width / 8;
  const size_t cells = size_t(c.mbColumnsBordered) * size_t(c.mbRowsBordered);
  c.mbTypes = allocArray<uint8_t>(cells);
  c.mbVectors = allocArray<VP6Vector>(cells);
  c.aboveLuma = allocArray<BlockContextEntry>(size_t(blockColumns) + 8);
  for (auto*& plane : c.aboveChroma) plane = allocArray<BlockContextEntry>(size_t(blockColumns / 2) + 8);
  bool ok = c.mbTypes && c.mbVectors && c.aboveLuma && c.aboveChroma[0] && c.aboveChroma[1];
  for (auto& frame : c.frames)
    ok = ok && vp6FrameAlloc(&frame, width, height, kFrameBorder, c.alphaOnly) == 0;
  if (!ok) {
    freeBuffers(c);
    return false;
  }
  std::memset(c.mbTypes, 1, cells);
  c.previous = &c.frames[0];
  c.work = &c.frames[1];
  c.golden = &c.frames[2];
  c.width = width;
  c.height = height;
  c.blockColumns = blockColumns;
  c.blockRows = height / 8;
  c.sizeBroken = false;
  setupBlockRecords(c);
  return true;
}

VP6DecoderContext* vp6ContextCreate(int32_t width, int32_t height) {
  void* memory = codecAllocAligned(sizeof(VP6DecoderContext), 32);
  if (!memory) return nullptr;
  auto* c = new (memory) VP6DecoderContext();
  c->postProcessingBudget = 70;
  c->currentQuantiser = -1;
  if (!vp6ResizeContext(*c, width, height)) {
    vp6ContextDestroy(c);
    return nullptr;
  }
  return c;
}

void vp6ContextDestroy(VP6DecoderContext* c) {
  if (!c) return;
  freeBuffers(*c);
  c->~VP6DecoderContext();
  codecFreeAligned(c);
}

}  // namespace coreplayer::vcodec::vp6
