// The bitmap-context canvas: the pixel block's layout, its size check, and the context over it.
#include "render/gl/device/bitmap_context_canvas.h"

namespace coreplayer {

using namespace host::gfx;

int32_t canvasLayoutBitsPerPixel(uint32_t format) {
  // The 24-bit format is kept in 32-bit pixels, as every other colour format of this platform.
  if (format == 8) return 32;
  return bitsPerPixel(format);
}

BitmapContextCanvas::~BitmapContextCanvas() {
  releaseContext();
}

bool BitmapContextCanvas::initialize() {
  if (!colorSpace_) colorSpace_ = CGColorSpaceCreateDeviceRGB();
  const uint32_t f = format();
  const int32_t bpp = canvasLayoutBitsPerPixel(f);
  bitsPerComponent_ = bpp == 16 ? 5 : 8;
  bitmapInfo_ = (f == 1 || f == 2) ? (kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst)
                                   : (kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipFirst);
  if (creationFlags() & kCanvasExternalPixels) return true;
  if (bpp == 0 || width() <= 0 || height() <= 0) return false;

  // The sizes come from content: the block is formed in 64 bits and checked before anything is allocated.
  const uint64_t rowBytes = uint64_t(width()) * uint64_t(bpp) / 8;
  const uint64_t blockBytes = rowBytes * uint64_t(height()) + 15;
  if (blockBytes > kMaxCanvasBytes) return false;
  // A context over an earlier block writes into it when released: it goes before the block may.
  if (context_) {
    CGContextRelease(context_);
    context_ = nullptr;
  }
  setRowBytes(int32_t(rowBytes));
  uint8_t* block = allocatePixels(width(), height(), bpp, int32_t(rowBytes));
  if (!block) return false;
  setPixels(block);
  setPixelEnd(block + rowBytes * uint64_t(height()));

  context_ = CGBitmapContextCreate(block, size_t(width()), size_t(height()), bitsPerComponent_,
                                   size_t(getRowBytes()), colorSpace_, bitmapInfo_);
  return context_ != nullptr;
}

void BitmapContextCanvas::releaseContext() {
  if (context_) {
    CGContextRelease(context_);
    context_ = nullptr;
  }
  if (colorSpace_) {
    CGColorSpaceRelease(colorSpace_);
    colorSpace_ = nullptr;
  }
}

CGContextRef BitmapContextCanvas::cgContext() {
  if (!context_ && (creationFlags() & kCanvasExternalPixels) && externalPixels_) {
    const PixelRect& r = lockRect();
    context_ = CGBitmapContextCreate(externalPixels_, size_t(r.xmax - r.xmin), size_t(r.ymax - r.ymin),
                                     bitsPerComponent_, size_t(getRowBytes()), colorSpace_, bitmapInfo_);
  }
  return context_;
}

void BitmapContextCanvas::releaseExternalContext() {
  if (!(creationFlags() & kCanvasExternalPixels)) return;
  if (context_) {
    CGContextRelease(context_);
    context_ = nullptr;
  }
  externalPixels_ = nullptr;
}

}  // namespace coreplayer
