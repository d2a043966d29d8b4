// The VP6 frame stores: allocation with borders and guard bytes, border extension, the golden copy, and the
// rotation of the three stores after each frame.
#include <cstring>

#include "media/codecs/video_codec_handle.h"
#include "media/codecs/vp6/vp6_context.h"

namespace coreplayer::vcodec::vp6 {

int32_t vp6FrameAlloc(VP6Frame* frame, int32_t width, int32_t height, int32_t border, bool alphaOnly) {
  if (!frame) return -2;
  vp6FrameFree(frame);
  const int32_t yStride = (width + 2 * border + 15) & ~15;
  const int32_t chromaStride = (width / 2 + border + 15) & ~15;
  const size_t lumaBytes = size_t(yStride) * size_t(height + 2 * border);
  const size_t chromaBytes = alphaOnly ? 0 : size_t(chromaStride) * size_t(height / 2 + border);
  const size_t size = size_t(yStride) + lumaBytes + 2 * chromaBytes;
  uint8_t* raw = static_cast<uint8_t*>(codecAllocAligned(size + 2 * kFrameGuard, 32));
  if (!raw) return -1;
  // Zero everything, guards included: the wrap-around reads past the borders see fixed values.
  std::memset(raw, 0, size + 2 * kFrameGuard);
  frame->width = width;
  frame->height = height;
  frame->border = border;
  frame->yStride = yStride;
  frame->chromaStride = chromaStride;
  frame->storage = raw + kFrameGuard;
  frame->base[0] = frame->storage;
  frame->origin[0] = frame->storage + size_t(border) * size_t(yStride + 1);
  if (!alphaOnly) {
    frame->base[1] = frame->storage + lumaBytes;
    frame->base[2] = frame->base[1] + chromaBytes;
    const size_t chromaOrigin = size_t(chromaStride) * size_t(border / 2) + size_t(border / 2);
    frame->origin[1] = frame->base[1] + chromaOrigin;
    frame->origin[2] = frame->base[2] + chromaOrigin;
  }
  return 0;
}

void vp6FrameFree(VP6Frame* frame) {
  if (!frame) return;
  if (frame->storage) codecFreeAligned(frame->storage - kFrameGuard);
  *frame = VP6Frame{};
}

namespace {

void extendPlane(uint8_t* origin, int32_t stride, int32_t width, int32_t height, int32_t border) {
  for (int32_t r = 0; r < height; r++) {
    uint8_t* row = origin + r * stride;
    std::memset(row - border, row[0], size_t(border));
    std::memset(row + width, row[width - 1], size_t(border));
  }
  const uint8_t* first = origin - border;
  const uint8_t* last = origin + (height - 1) * stride - border;
  for (int32_t r = 1; r <= border; r++) {
    std::memcpy(origin - r * stride - border, first, size_t(width + 2 * border));
    std::memcpy(origin + (height - 1 + r) * stride - border, last, size_t(width + 2 * border));
  }
}

}  // namespace

void vp6FrameExtendBorders(VP6Frame& frame, bool alphaOnly) {
  if (!frame.storage || frame.width <= 0 || frame.height <= 0) return;
  extendPlane(frame.origin[0], frame.yStride, frame.width, frame.height, frame.border);
  if (alphaOnly || !frame.origin[1]) return;
  for (int32_t p = 1; p < 3; p++)
    extendPlane(frame.origin[p], frame.chromaStride, frame.width / 2, frame.height / 2, frame.border / 2);
}

void vp6FrameCopy(const VP6Frame& source, VP6Frame& destination, bool alphaOnly) {
  if (!source.storage || !destination.storage) return;
  for (int32_t r = 0; r < source.height; r++)
    std::memcpy(destination.origin[0] + r * destination.yStride, source.origin[0] + r * source.yStride,
                size_t(source.width));
  if (alphaOnly || !source.origin[1] || !destination.origin[1]) return;
  for (int32_t p = 1; p < 3; p++)
    for (int32_t r = 0; r < source.height / 2; r++)
      std::memcpy(destination.origin[p] + r * destination.chromaStride,
                  source.origin[p] + r * source.chromaStride, size_t(source.width / 2));
}

void vp6RotateFrames(VP6DecoderContext& c) {
  VP6Frame* finished = c.work;
  c.work = c.previous;
  c.previous = finished;
  vp6FrameExtendBorders(*c.previous, c.alphaOnly);
  if (c.keyFrame || c.goldenRefresh) {
    vp6FrameCopy(*c.previous, *c.golden, c.alphaOnly);
    vp6FrameExtendBorders(*c.golden, c.alphaOnly);
  }
  c.picture = c.previous;
}

}  // namespace coreplayer::vcodec::vp6
