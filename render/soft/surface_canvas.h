// The pixel surface the bitmap core, the cached surfaces and the filters work on: a canvas with a size, a
// pixel format, optional storage, row access and a lock, made by a canvas factory (the view). This is the
// narrow face those parts need; the full canvas with its blits and GPU drawing interface sits behind it.
// A plain heap-backed canvas is provided for headless use and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/movie/geom/srect.h"

namespace coreplayer {

enum PixelFormat : int32_t {
  kPixelFormat16 = 0,             // 16-bit pixels
  kPixelFormatOpaque32 = 1,       // ARGB with alpha ignored (kept 0xFF)
  kPixelFormatPremultiplied = 2,  // premultiplied ARGB
};

// Something the owner of a canvas hangs on it (a memory-usage record); destroyed with the canvas.
class CanvasAttachment {
 public:
  virtual ~CanvasAttachment() = default;
};

class PixelCanvas {
 public:
  virtual ~PixelCanvas() = default;

  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual int32_t format() const = 0;
  virtual bool hasStorage() const = 0;
  // The first row in memory and the positive distance between rows; a bottom-up canvas keeps its top row
  // last in memory.
  virtual uint8_t* baseAddress() = 0;
  virtual int32_t rowBytes() const = 0;
  virtual bool isBottomUp() const = 0;
  // Bytes of pixel memory the canvas holds (0 without storage).
  virtual uint64_t byteSize() const = 0;
  virtual bool lock(const SRECT& area) = 0;
  virtual void unlock() = 0;
  // A canvas drawn through a GPU drawing interface takes no rasteriser edges.
  virtual bool hasGpuDrawing() const { return false; }

  void setAttachment(std::unique_ptr<CanvasAttachment> a) { attachment_ = std::move(a); }
  CanvasAttachment* attachment() const { return attachment_.get(); }

  bool is32Bit() const { return format() == kPixelFormatOpaque32 || format() == kPixelFormatPremultiplied; }
  // Address of pixel row y counted from the top, and the signed step from one row to the next below it.
  uint8_t* row(int32_t y) {
    uint8_t* base = baseAddress();
    ptrdiff_t rb = rowBytes();
    return isBottomUp() ? base + (ptrdiff_t{height()} - 1 - y) * rb : base + ptrdiff_t{y} * rb;
  }
  ptrdiff_t rowStep() const { return isBottomUp() ? -ptrdiff_t{rowBytes()} : ptrdiff_t{rowBytes()}; }
  uint32_t* pixel32(int32_t x, int32_t y) { return reinterpret_cast<uint32_t*>(row(y)) + x; }

 private:
  std::unique_ptr<CanvasAttachment> attachment_;
};

// Creates canvases (the view's canvas creation): null when nothing can be made at all; a canvas without
// storage when the pixel memory could not be had.
class CanvasFactory {
 public:
  virtual ~CanvasFactory() = default;
  virtual std::unique_ptr<PixelCanvas> createCanvas(int32_t width, int32_t height, int32_t format,
                                                    uint32_t flags) = 0;
};

// A canvas over zero-filled heap memory; without memory (or for a size of 0) it has no storage.
class MemoryCanvas : public PixelCanvas {
 public:
  MemoryCanvas(int32_t width, int32_t height, int32_t format, bool bottomUp = false);

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  int32_t format() const override { return format_; }
  bool hasStorage() const override { return pixels_ != nullptr; }
  uint8_t* baseAddress() override { return pixels_.get(); }
  int32_t rowBytes() const override { return rowBytes_; }
  bool isBottomUp() const override { return bottomUp_; }
  uint64_t byteSize() const override { return pixels_ ? uint64_t(rowBytes_) * uint64_t(height_) : 0; }
  bool lock(const SRECT&) override;
  void unlock() override;
  int32_t lockCount() const { return locks_; }
  uint32_t flags = 0;  // the creation flags, kept for inspection

 private:
  int32_t width_;
  int32_t height_;
  int32_t format_;
  bool bottomUp_;
  int32_t rowBytes_ = 0;
  int32_t locks_ = 0;
  std::unique_ptr<uint8_t[]> pixels_;
};

// Makes MemoryCanvas objects; a canvas larger than `maxBytes` gets no storage.
class MemoryCanvasFactory : public CanvasFactory {
 public:
  std::unique_ptr<PixelCanvas> createCanvas(int32_t width, int32_t height, int32_t format,
                                            uint32_t flags) override;
  uint64_t maxBytes = uint64_t{1} << 31;
  bool bottomUp = false;
  int created = 0;
};

// Clips a source rectangle against its canvas and the destination rectangle of the same size (placed at
// dstX, dstY) against the other so that both stay the same size; false when nothing is left.
bool clipRectPair(SRECT* src, int32_t srcWidth, int32_t srcHeight, int32_t* dstX, int32_t* dstY,
                  int32_t dstWidth, int32_t dstHeight);

// Copies a rectangle of 32-bit pixels (replace mode); both canvases must have storage.
void copyPixels32(PixelCanvas& src, const SRECT& srcRect, PixelCanvas& dst, int32_t dstX, int32_t dstY);

}  // namespace coreplayer
