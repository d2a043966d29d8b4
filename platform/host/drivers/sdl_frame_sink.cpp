// The window's frame sink over SDL's renderer. The texture takes the frame's rows as they come (its byte
// order and row padding), so a frame is copied once, by SDL_UpdateTexture; alpha is ignored, as a screen
// would.
#include "platform/host/drivers/sdl_frame_sink.h"

#include <SDL.h>

#include <climits>

namespace host::drivers {
namespace {

SDL_Renderer* rendererOf(SdlDriver& driver) {
  return static_cast<SDL_Renderer*>(driver.renderer());
}

}  // namespace

SdlFrameSink::SdlFrameSink(SdlDriver& driver) : driver_(driver) {}

SdlFrameSink::~SdlFrameSink() {
  if (texture_) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
}

bool SdlFrameSink::ensureTexture(const gfx::Frame& frame) {
  if (texture_ && width_ == frame.width && height_ == frame.height && order_ == frame.order) return true;
  if (texture_) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
  texture_ = nullptr;
  // The formats named by their bytes in memory, whatever the machine's endianness.
  uint32_t format = frame.order == gfx::PixelOrder::Rgba ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_BGRA32;
  SDL_Texture* texture =
      SDL_CreateTexture(rendererOf(driver_), format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
  if (!texture) return false;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  texture_ = texture;
  width_ = frame.width;
  height_ = frame.height;
  order_ = frame.order;
  return true;
}

bool SdlFrameSink::deliver(const gfx::Frame& frame, uint64_t /*number*/) {
  SDL_Renderer* renderer = rendererOf(driver_);
  if (!renderer || frame.rowBytes > static_cast<size_t>(INT_MAX)) return false;
  if (!ensureTexture(frame)) return false;
  SDL_Texture* texture = static_cast<SDL_Texture*>(texture_);
  if (SDL_UpdateTexture(texture, nullptr, frame.pixels, static_cast<int>(frame.rowBytes)) != 0) return false;
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  return true;
}

}  // namespace host::drivers
