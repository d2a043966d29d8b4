// What the renderer adds to the canvas: the view's canvas creation as the bitmap core, the cached surfaces
// and the filters see it (`CanvasFactory`), a canvas over heap memory for headless runs and tests, and two
// rectangle helpers shared by the blur and the bitmap core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

// Creates canvases (the view's canvas creation): null when nothing can be made at all; a canvas without
// storage when the pixel memory could not be had.
class CanvasFactory {
 public:
  virtual ~CanvasFactory() = default;
  virtual std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                               int32_t flags) = 0;
};

// A canvas over zero-filled heap memory, kept mapped for its whole life; without memory (or for a size of
// 0) it has no storage. Rows are 4-byte aligned.
class MemoryCanvas : public Canvas {
 public:
  MemoryCanvas(int32_t width, int32_t height, uint32_t format, bool bottomUp = false, int32_t flags = 0,
               CanvasOwner* owner = nullptr);

  bool hasStorage() const override { return memory_ != nullptr; }
  bool isBottomUp() const override { return bottomUp_; }

 private:
  bool bottomUp_;
  std::unique_ptr<uint8_t[]> memory_;
};

// Makes MemoryCanvas objects; a canvas larger than `maxBytes` gets no storage.
class MemoryCanvasFactory : public CanvasFactory {
 public:
  std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                       int32_t flags) override;
  uint64_t maxBytes = uint64_t{1} << 31;
  bool bottomUp = false;
  int created = 0;
};

// The bytes of pixel memory a canvas holds (0 without storage).
inline uint64_t canvasBytes(const Canvas& c) {
  return c.hasStorage() ? static_cast<uint64_t>(c.getByteSize()) : 0;
}

// Clips a source rectangle against its canvas and the destination rectangle of the same size (placed at
// dstX, dstY) against the other so that both stay the same size; false when nothing is left.
bool clipRectPair(SRECT* src, int32_t srcWidth, int32_t srcHeight, int32_t* dstX, int32_t* dstY,
                  int32_t dstWidth, int32_t dstHeight);

// Copies a rectangle of 32-bit pixels (replace mode); both canvases must have storage.
void copyPixels32(Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX, int32_t dstY);

}  // namespace coreplayer
