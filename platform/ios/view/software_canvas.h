// SoftwareCanvas: a bitmap-context canvas with pixel memory of its own. When it carries flag 0x800 its last
// unlock uploads the rows it was locked over into the texture of the display context that shows it; an
// unlock that only read (flush word bit 0) uploads nothing.
//
// An EGL context is current on one thread at a time, and the display context's is the main thread's. A flush
// on another thread therefore does not make it current there: it hands its rows to the display context,
// which uploads them (the union of every such lock rectangle) at its next present.
#pragma once

#include <cstdint>

#include "render/gl/device/bitmap_context_canvas.h"

namespace ios {

using coreplayer::BitmapContextCanvas;
using coreplayer::kCanvasExternalPixels;
using coreplayer::kCanvasSoftware;
using coreplayer::kCanvasUploadOnFlush;

class SoftwareDisplayContext;

class SoftwareCanvas final : public BitmapContextCanvas {
 public:
  // Pixels come only from `initialize`. `display` (may be null) is the display context that shows it.
  SoftwareCanvas(coreplayer::CanvasOwner* owner, int32_t width, int32_t height, uint32_t format,
                 int32_t flags, SoftwareDisplayContext* display);
  // The bitmap context goes before the memory it draws into.
  ~SoftwareCanvas() override;

  SoftwareDisplayContext* displayContext() const { return display_; }
  // The upload of the lock rectangle's rows (see above); bit 0 of `word`: the caller only read.
  void flush(uint32_t word);

 protected:
  uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes) override;
  // The last unlock flushes.
  void onUnlock(bool discard) override { flush(discard ? 1u : 0u); }

 private:
  void* allocation_ = nullptr;  // system memory, 15 bytes more than the block for the alignment
  SoftwareDisplayContext* display_;
};

}  // namespace ios
