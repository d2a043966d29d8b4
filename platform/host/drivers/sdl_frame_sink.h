// The window's frame sink: each frame is scaled into the driver's window surface, which is then shown, or on
// a GL window drawn by the window's OpenGL ES 2 renderer. A frame the window's GL already shows (a GPU render
// mode's present) is left as it is. Called on the main thread, the thread that opened the window; the driver
// must outlive the sink.
#pragma once

#include <cstdint>

#include "platform/host/drivers/sdl_driver.h"
#include "platform/host/gfx/frame_sink.h"

namespace host::drivers {

class SdlFrameSink : public gfx::FrameSink {
 public:
  explicit SdlFrameSink(SdlDriver& driver);
  bool needsShownFramePixels() const override { return false; }
  SdlFrameSink(const SdlFrameSink&) = delete;
  SdlFrameSink& operator=(const SdlFrameSink&) = delete;

 protected:
  // False when the window is not open or SDL refuses the frame.
  bool deliver(const gfx::Frame& frame, uint64_t number) override;

 private:
  bool drawWithRenderer(const gfx::Frame& frame);

  SdlDriver& driver_;
  void* texture_ = nullptr;  // SDL_Texture* of `textureRenderer_`
  void* textureRenderer_ = nullptr;
  int32_t textureWidth_ = 0;
  int32_t textureHeight_ = 0;
  uint32_t textureFormat_ = 0;
};

}  // namespace host::drivers
