// The window's frame sink: each frame goes into an SDL streaming texture (made again when the frame's size or
// byte order changes) that fills the driver's window, and the window is presented. Called on the main thread,
// the thread that opened the window; the driver must outlive the sink.
#pragma once

#include <cstdint>

#include "platform/host/drivers/sdl_driver.h"
#include "platform/host/gfx/frame_sink.h"

namespace host::drivers {

class SdlFrameSink : public gfx::FrameSink {
 public:
  explicit SdlFrameSink(SdlDriver& driver);
  ~SdlFrameSink() override;
  SdlFrameSink(const SdlFrameSink&) = delete;
  SdlFrameSink& operator=(const SdlFrameSink&) = delete;

 protected:
  // False when the window is not open or SDL refuses the texture.
  bool deliver(const gfx::Frame& frame, uint64_t number) override;

 private:
  bool ensureTexture(const gfx::Frame& frame);

  SdlDriver& driver_;
  void* texture_ = nullptr;  // SDL_Texture*
  int32_t width_ = 0;
  int32_t height_ = 0;
  gfx::PixelOrder order_ = gfx::PixelOrder::Rgba;
};

}  // namespace host::drivers
