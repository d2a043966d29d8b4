// The window's frame sink. On a window without GL the frame's rows are wrapped as they come (their byte order
// and row padding) and scaled into the window surface in one blit; on a GL window (a GPU render mode whose
// stage fell back to software) they are uploaded into a texture of the window's OpenGL ES 2 renderer and
// drawn scaled. Alpha is ignored, as a screen would. A frame a window's GL context already showed is left.
#include "platform/host/drivers/sdl_frame_sink.h"

#include <SDL.h>

#include <climits>

namespace host::drivers {

namespace {

// The formats named by their bytes in memory, whatever the machine's endianness.
uint32_t sdlFormat(gfx::PixelOrder order) {
  return order == gfx::PixelOrder::Rgba ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_BGRA32;
}

}  // namespace

SdlFrameSink::SdlFrameSink(SdlDriver& driver) : driver_(driver) {}

bool SdlFrameSink::deliver(const gfx::Frame& frame, uint64_t /*number*/) {
  SDL_Window* window = static_cast<SDL_Window*>(driver_.window());
  if (!window || frame.rowBytes > static_cast<size_t>(INT_MAX)) return false;
  if (frame.shownInWindow) return true;
  if (driver_.options().gl) return drawWithRenderer(frame);
  // The window surface is made again after a resize; it is asked for each frame.
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target) return false;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<void*>(static_cast<const void*>(frame.pixels)), frame.width, frame.height, 32,
      static_cast<int>(frame.rowBytes), sdlFormat(frame.order));
  if (!source) return false;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  const bool drawn = SDL_BlitScaled(source, nullptr, target, nullptr) == 0;
  SDL_FreeSurface(source);
  return drawn && SDL_UpdateWindowSurface(window) == 0;
}

bool SdlFrameSink::drawWithRenderer(const gfx::Frame& frame) {
  // The presenting context is an EGL one SDL does not know of: SDL is told that none of its own is current,
  // so that the renderer makes its context current before drawing (the present restores the stage's).
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(driver_.window()), nullptr);
  auto* renderer = static_cast<SDL_Renderer*>(driver_.glRenderer());
  if (!renderer) return false;
  const uint32_t format = sdlFormat(frame.order);
  if (renderer != textureRenderer_ || !texture_ || frame.width != textureWidth_ ||
      frame.height != textureHeight_ || format != textureFormat_) {
    // A texture of a renderer that is gone went with it.
    if (texture_ && renderer == textureRenderer_) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
    texture_ = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    textureRenderer_ = renderer;
    textureWidth_ = frame.width;
    textureHeight_ = frame.height;
    textureFormat_ = format;
    if (!texture_) return false;
    SDL_SetTextureBlendMode(static_cast<SDL_Texture*>(texture_), SDL_BLENDMODE_NONE);
  }
  auto* texture = static_cast<SDL_Texture*>(texture_);
  if (SDL_UpdateTexture(texture, nullptr, frame.pixels, static_cast<int>(frame.rowBytes)) != 0) return false;
  const bool drawn = SDL_RenderCopy(renderer, texture, nullptr, nullptr) == 0;
  SDL_RenderPresent(renderer);
  return drawn;
}

}  // namespace host::drivers
