// GL contexts (the stand-in for the platform's EAGL contexts) over surfaceless EGL on Mesa: OpenGL ES 1
// (ES-CM 1.x), 2 and 3, share groups, one current context per thread, a drawable that is a colour
// renderbuffer sized from a GL layer, and presenting, which reads that renderbuffer back and hands it top row
// first to the layer's frame sink. Nothing here needs a GPU: on a machine without one Mesa renders with
// llvmpipe.
//
// An EGL context is current on one thread at a time: making a context current on a second thread while it is
// current on another fails. `renderbufferStorage` and `presentRenderbuffer` work on the calling thread's
// current context, which must be the context they are called on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/gfx/gl_api.h"

namespace host::gfx {

enum EAGLRenderingAPI : int {
  kEAGLRenderingAPIOpenGLES1 = 1,
  kEAGLRenderingAPIOpenGLES2 = 2,
  kEAGLRenderingAPIOpenGLES3 = 3
};

// Whether contexts can be made here at all (the EGL display, surfaceless and configless contexts); when not,
// `reason` (if given) says why. Tests skip with that message.
bool eglAvailable(std::string* reason = nullptr);

// A share group: contexts made with another context's share group share its textures, buffers and
// renderbuffers (framebuffers stay per context, as GL has it).
class EAGLSharegroup {
 public:
  EAGLSharegroup();
  ~EAGLSharegroup();
  EAGLSharegroup(const EAGLSharegroup&) = delete;
  EAGLSharegroup& operator=(const EAGLSharegroup&) = delete;

  struct Members;
  Members& members() { return *members_; }

 private:
  std::unique_ptr<Members> members_;
};

class EAGLContext {
 public:
  // `initWithAPI:`; none when the API cannot be created (or is refused by `RefuseRenderingAPI`).
  static std::shared_ptr<EAGLContext> initWithAPI(EAGLRenderingAPI api);
  // `initWithAPI:sharegroup:`; a null share group gives a new one.
  static std::shared_ptr<EAGLContext> initWithAPI(EAGLRenderingAPI api,
                                                  const std::shared_ptr<EAGLSharegroup>& sharegroup);
  ~EAGLContext();
  EAGLContext(const EAGLContext&) = delete;
  EAGLContext& operator=(const EAGLContext&) = delete;

  EAGLRenderingAPI API() const { return api_; }
  const std::shared_ptr<EAGLSharegroup>& sharegroup() const { return sharegroup_; }

  // `setCurrentContext:` for the calling thread (null clears it); the thread holds a strong reference to its
  // current context. False when EGL refuses (the context is current on another thread).
  static bool setCurrentContext(const std::shared_ptr<EAGLContext>& context);
  static std::shared_ptr<EAGLContext> currentContext();

  // `renderbufferStorage:fromDrawable:`: gives the renderbuffer bound to `target` (GL_RENDERBUFFER) colour
  // storage of the layer's pixel size in its colour format (RGBA8 or RGB565) and remembers the layer as its
  // drawable. A null layer detaches the renderbuffer. False when this context is not current, the target is
  // not GL_RENDERBUFFER, no renderbuffer is bound, or the size is empty or beyond the GL's limit.
  bool renderbufferStorage(GLenum target, const std::shared_ptr<EAGLLayer>& drawable);
  // `presentRenderbuffer:`: reads the renderbuffer bound to `target` back, flips it to top row first and
  // hands it (RGBA) to its layer's frame sink. False when the renderbuffer has no drawable or the read fails.
  // The GL bindings are as before afterwards.
  // On a window's context (one of an installed `ContextSource`) it blits the renderbuffer into the window's
  // framebuffer, scaled to its size, and swaps; the frame then reaches the sink marked as shown, and without
  // pixels (no read-back) when the sink does not need them.
  bool presentRenderbuffer(GLenum target);

  // Whether this context is a window's (made by an installed `ContextSource`) rather than surfaceless.
  bool isWindowContext() const;
  // Lets go of this context on the calling thread, where it is current (at the thread's end).
  void releaseFromThread();

  struct Impl;

 private:
  bool showInWindow(GLint width, GLint height);
  EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup, std::unique_ptr<Impl> impl);

  EAGLRenderingAPI api_;
  std::shared_ptr<EAGLSharegroup> sharegroup_;
  std::unique_ptr<Impl> impl_;
};

// Test hook for a subprocess: the environment variable lists APIs whose creation fails for the whole run
// ("2,3" refuses OpenGL ES 2 and 3).
inline constexpr const char* kRefuseRenderingAPIVariable = "TARRO_TEST_GL_REFUSE";
// Test hook for a subprocess: the environment variable is a present's number N (from 1); after the N-th
// successful `presentRenderbuffer` of the run, the next `glGetError` answers GL_OUT_OF_MEMORY, once.
inline constexpr const char* kOutOfMemoryAfterPresentVariable = "TARRO_TEST_GL_OUT_OF_MEMORY";

// Test hook: while one lives, creating a context of `api` fails (for the ES 2 fallback of an ES 3 request).
class RefuseRenderingAPI {
 public:
  explicit RefuseRenderingAPI(EAGLRenderingAPI api);
  ~RefuseRenderingAPI();
  RefuseRenderingAPI(const RefuseRenderingAPI&) = delete;
  RefuseRenderingAPI& operator=(const RefuseRenderingAPI&) = delete;

 private:
  EAGLRenderingAPI api_;
};

}  // namespace host::gfx
