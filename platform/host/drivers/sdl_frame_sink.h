// The window's frame sink: each frame is scaled into the driver's window surface, which is then shown. No GL
// renderer is involved (the stage's EGL context owns the main thread's GL). Called on the main thread, the
// thread that opened the window; the driver must outlive the sink.
#pragma once

#include <cstdint>

#include "platform/host/drivers/sdl_driver.h"
#include "platform/host/gfx/frame_sink.h"

namespace host::drivers {

class SdlFrameSink : public gfx::FrameSink {
 public:
  explicit SdlFrameSink(SdlDriver& driver);
  SdlFrameSink(const SdlFrameSink&) = delete;
  SdlFrameSink& operator=(const SdlFrameSink&) = delete;

 protected:
  // False when the window is not open or SDL refuses the frame.
  bool deliver(const gfx::Frame& frame, uint64_t number) override;

 private:
  SdlDriver& driver_;
};

}  // namespace host::drivers
