// Where GL contexts come from when a window owns them. By default every context is made over surfaceless
// EGL; a windowed run's driver installs a source whose contexts are the window's own, so that the stage draws
// in the window's GL and presents by a blit into the window's framebuffer and a swap, with no read-back.
// The source serves only the APIs it names; the others stay surfaceless. A source is installed before the
// first context is made and stays until every context it made is gone.
#pragma once

#include <memory>

namespace host::gfx {

enum EAGLRenderingAPI : int;

class ContextSource {
 public:
  virtual ~ContextSource() = default;

  // Whether contexts of `api` made on the calling thread come from this source.
  virtual bool serves(EAGLRenderingAPI api) const = 0;
  // A new context of `api` sharing objects with `shareWith` (null: none), or null when none can be made. The
  // calling thread's current context is as before afterwards.
  virtual void* createContext(EAGLRenderingAPI api, void* shareWith) = 0;
  virtual void destroyContext(void* context) = 0;
  // Makes `context` current on the calling thread (null: releases the thread's); false when refused.
  virtual bool makeCurrent(void* context) = 0;
  // The window framebuffer's size in pixels (zero when the window is gone).
  virtual void drawableSize(int* width, int* height) const = 0;
  // Shows what was drawn into the window's framebuffer (the current context's).
  virtual bool swap() = 0;
};

// Installs the source for the contexts made from now on (null: back to surfaceless EGL).
void installContextSource(std::shared_ptr<ContextSource> source);
std::shared_ptr<ContextSource> installedContextSource();

}  // namespace host::gfx
