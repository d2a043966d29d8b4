// The window's frame sink over the window surface. The frame's rows are wrapped as they come (their byte
// order and row padding) and scaled into the surface in one blit; alpha is ignored, as a screen would.
#include "platform/host/drivers/sdl_frame_sink.h"

#include <SDL.h>

#include <climits>

namespace host::drivers {

SdlFrameSink::SdlFrameSink(SdlDriver& driver) : driver_(driver) {}

bool SdlFrameSink::deliver(const gfx::Frame& frame, uint64_t /*number*/) {
  SDL_Window* window = static_cast<SDL_Window*>(driver_.window());
  if (!window || frame.rowBytes > static_cast<size_t>(INT_MAX)) return false;
  // The window surface is made again after a resize; it is asked for each frame.
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target) return false;
  // The formats named by their bytes in memory, whatever the machine's endianness.
  const uint32_t format =
      frame.order == gfx::PixelOrder::Rgba ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_BGRA32;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<void*>(static_cast<const void*>(frame.pixels)), frame.width, frame.height, 32,
      static_cast<int>(frame.rowBytes), format);
  if (!source) return false;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  const bool drawn = SDL_BlitScaled(source, nullptr, target, nullptr) == 0;
  SDL_FreeSurface(source);
  return drawn && SDL_UpdateWindowSurface(window) == 0;
}

}  // namespace host::drivers
