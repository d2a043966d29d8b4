// BitmapContextCanvas: the canvas of this platform (the shell's software canvases and the GL device's canvas
// textures derive from it). Its pixels are also wrapped by a bitmap graphics context,
// so that drawing of the platform kind (device text) reaches the same pixels the renderer writes. The base
// lays out the pixel block (32 bits per pixel for the 24- and 32-bit formats, 16 for format 0) and makes the
// context over it; where the memory comes from is the subclass's (`allocatePixels`). A canvas over someone
// else's pixels (flag 0x40) gets its context later, over the pointer it is given, sized to its lock
// rectangle.
#pragma once

#include <cstdint>

#include "platform/host/gfx/bitmap_context.h"
#include "player/movie/canvas/canvas.h"

namespace coreplayer {

// Creation flags of the canvases of this platform.
inline constexpr int32_t kCanvasExternalPixels = 0x40;
inline constexpr int32_t kCanvasSoftware = 0x100;
inline constexpr int32_t kCanvasUploadOnFlush = 0x800;

// The pixel block of one canvas may not exceed this (row bytes × height + 15 bytes, formed in 64 bits).
inline constexpr uint64_t kMaxCanvasBytes = uint64_t{1} << 31;

class BitmapContextCanvas : public Canvas {
 public:
  // Releases the bitmap context and the colour space.
  ~BitmapContextCanvas() override;

  bool hasStorage() const override { return pixels() != nullptr; }

  // Lays out and allocates the pixels and makes the bitmap context; false when the format has no pixel
  // size, the block would exceed `kMaxCanvasBytes`, or the context cannot be made.
  virtual bool initialize();
  // Releases and clears the bitmap context, then the colour space.
  virtual void releaseContext();

  // The bitmap context; for external pixels made on first use over the external pointer.
  host::gfx::CGContextRef cgContext();
  bool setExternalPixels(uint8_t* pixels) {
    externalPixels_ = pixels;
    return true;
  }
  // Releases a context made over external pixels and forgets the pointer (flag 0x40 only).
  void releaseExternalContext();

  uint32_t bitsPerComponent() const { return bitsPerComponent_; }
  host::gfx::CGBitmapInfo bitmapInfo() const { return bitmapInfo_; }

 protected:
  BitmapContextCanvas(CanvasOwner* owner, int32_t width, int32_t height, uint32_t format, int32_t flags)
      : Canvas(owner, width, height, format, flags) {}
  // The memory of the pixel block: row bytes × height bytes whose first row starts on a 16-byte boundary.
  virtual uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes) = 0;

 private:
  uint8_t* externalPixels_ = nullptr;
  uint32_t bitsPerComponent_ = 0;
  host::gfx::CGColorSpaceRef colorSpace_ = nullptr;
  host::gfx::CGBitmapInfo bitmapInfo_ = 0;
  host::gfx::CGContextRef context_ = nullptr;
};

// Bits per pixel of a canvas format as the pixel block is laid out: 16 for format 0, 32 for formats 1 and 2
// and for the 24-bit format 8; 0 for a format without pixels.
int32_t canvasLayoutBitsPerPixel(uint32_t format);

}  // namespace coreplayer
