// Contexts over surfaceless EGL. One process-wide display on Mesa's surfaceless platform; contexts are made
// without a config and made current without a surface, so all rendering goes to framebuffer objects. A
// drawable is a renderbuffer whose storage came from a layer; presenting reads it back through a framebuffer
// of the context's own, so the caller's framebuffer bindings and pixel-pack state stay as they were.
//
// Where a context source is installed (a GL window), the contexts of the APIs it serves are the window's:
// a share group's members all come from where its first one came from, and presenting also blits the
// drawable into the window's framebuffer and swaps. The one GL function table serves both kinds.
#include "platform/host/gfx/eagl_context.h"

#include "platform/host/gfx/context_source.h"
#include "platform/host/gfx/gl_table.h"

// No X11 types: the display is surfaceless, and the X11 headers define macros such as None and Status.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/host/log.h"

namespace host::gfx {

namespace {

struct DisplayState {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string reason;  // empty when usable
};

bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

DisplayState openDisplay() {
  DisplayState state;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(client, "EGL_MESA_platform_surfaceless")) {
    state.reason = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
    return state;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    state.reason = "EGL has no eglGetPlatformDisplayEXT";
    return state;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    state.reason = "the surfaceless EGL display cannot be initialised";
    return state;
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!hasExtension(extensions, "EGL_KHR_surfaceless_context") ||
      !(hasExtension(extensions, "EGL_KHR_no_config_context") ||
        hasExtension(extensions, "EGL_MESA_configless_context"))) {
    state.reason = "EGL lacks surfaceless or configless contexts";
    return state;
  }
  state.display = display;
  return state;
}

const DisplayState& displayState() {
  static const DisplayState state = openDisplay();
  return state;
}

EGLDisplay display() {
  return displayState().display;
}

std::atomic<unsigned> gRefusedApis{0};

unsigned apiBit(EAGLRenderingAPI api) {
  return 1u << static_cast<unsigned>(api);
}

// The APIs a subprocess under test refuses: the variable lists them as digits 1 to 3 separated by commas;
// any other item is ignored (and said once).
unsigned refusedByEnvironment() {
  static const unsigned bits = [] {
    const char* value = std::getenv(kRefuseRenderingAPIVariable);
    if (!value) return 0u;
    unsigned refused = 0;
    std::string_view rest(value);
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      if (item.size() == 1 && item[0] >= '1' && item[0] <= '3')
        refused |= apiBit(static_cast<EAGLRenderingAPI>(item[0] - '0'));
      else
        logf(1, "%s: \"%.*s\" is not an API (1, 2 or 3)\n", kRefuseRenderingAPIVariable, int(item.size()),
             item.data());
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return refused;
  }();
  return bits;
}

// The present after which a subprocess under test gets GL_OUT_OF_MEMORY: the variable's number, from 1; 0
// (never) when it is unset or not such a number (said once).
uint64_t outOfMemoryAfterPresent() {
  static const uint64_t number = [] {
    const char* value = std::getenv(kOutOfMemoryAfterPresentVariable);
    if (!value) return uint64_t{0};
    const std::string_view text(value);
    uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n == 0) {
      logf(1, "%s: \"%s\" is not a present's number (1 or more)\n", kOutOfMemoryAfterPresentVariable, value);
      return uint64_t{0};
    }
    return n;
  }();
  return number;
}

std::atomic<uint64_t> gPresents{0};

// The calling thread's current context. At thread exit the context is released from the thread, so it can be
// made current elsewhere and destroyed.
struct ThreadCurrent {
  std::shared_ptr<EAGLContext> context;
  ~ThreadCurrent();
};

thread_local ThreadCurrent tCurrent;

std::mutex gSourceMutex;
std::shared_ptr<ContextSource> gSource;

// The framebuffer entry points of a context's API: the OES names under OpenGL ES 1, the core names else.
struct FramebufferCalls {
  void (*genFramebuffers)(GLsizei, GLuint*);
  void (*bindFramebuffer)(GLenum, GLuint);
  void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
  GLenum (*checkFramebufferStatus)(GLenum);
  void (*getRenderbufferParameteriv)(GLenum, GLenum, GLint*);
  void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
};

FramebufferCalls framebufferCalls(EAGLRenderingAPI api) {
  const GLFunctions& g = gl();
  if (api == kEAGLRenderingAPIOpenGLES1) {
    return {g.glGenFramebuffersOES,
            g.glBindFramebufferOES,
            g.glFramebufferRenderbufferOES,
            g.glCheckFramebufferStatusOES,
            g.glGetRenderbufferParameterivOES,
            g.glRenderbufferStorageOES};
  }
  return {g.glGenFramebuffers,
          g.glBindFramebuffer,
          g.glFramebufferRenderbuffer,
          g.glCheckFramebufferStatus,
          g.glGetRenderbufferParameteriv,
          g.glRenderbufferStorage};
}

GLint getInteger(GLenum name) {
  GLint value = 0;
  gl().glGetIntegerv(name, &value);
  return value;
}

}  // namespace

void installContextSource(std::shared_ptr<ContextSource> source) {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gSource = std::move(source);
}

std::shared_ptr<ContextSource> installedContextSource() {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  return gSource;
}

bool eglAvailable(std::string* reason) {
  const DisplayState& state = displayState();
  if (reason) *reason = state.reason;
  return state.display != EGL_NO_DISPLAY;
}

struct EAGLSharegroup::Members {
  std::mutex mutex;
  std::vector<void*> contexts;  // EGL contexts, or the source's
  bool chosen = false;          // whether the first member fixed where the group's contexts come from
  std::shared_ptr<ContextSource> source;

  // Where a context of `api` in this group comes from: the group's first member decides. False when the
  // group's contexts are a source's that does not serve `api`.
  bool place(EAGLRenderingAPI api, std::shared_ptr<ContextSource>* out) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!chosen) {
      std::shared_ptr<ContextSource> installed = installedContextSource();
      *out = installed && installed->serves(api) ? installed : nullptr;
      return true;
    }
    *out = source;
    return !source || source->serves(api);
  }

  // Creation and destruction both hold the lock, so the member a new context shares with cannot be destroyed
  // while it is being named as the share context.
  void* create(EAGLRenderingAPI api, const std::shared_ptr<ContextSource>& from) {
    std::lock_guard<std::mutex> lock(mutex);
    if (chosen && from != source) return nullptr;
    void* share = contexts.empty() ? nullptr : contexts.front();
    void* context = nullptr;
    if (from) {
      context = from->createContext(api, share);
    } else {
      const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, static_cast<EGLint>(api), EGL_NONE};
      EGLContext egl =
          eglCreateContext(display(), EGL_NO_CONFIG_KHR, share ? share : EGL_NO_CONTEXT, attributes);
      context = egl == EGL_NO_CONTEXT ? nullptr : egl;
    }
    if (context) {
      contexts.push_back(context);
      chosen = true;
      source = from;
    }
    return context;
  }
  void destroy(void* context) {
    std::lock_guard<std::mutex> lock(mutex);
    contexts.erase(std::remove(contexts.begin(), contexts.end(), context), contexts.end());
    // A context still current on another thread is destroyed once that thread lets go of it.
    if (source)
      source->destroyContext(context);
    else
      eglDestroyContext(display(), context);
  }
};

EAGLSharegroup::EAGLSharegroup() : members_(std::make_unique<Members>()) {}
EAGLSharegroup::~EAGLSharegroup() = default;

struct EAGLContext::Impl {
  void* egl = nullptr;                    // an EGL context, or the source's
  std::shared_ptr<ContextSource> source;  // set for a window's context
  int canBlit = -1;                       // whether the GL has framebuffer blits (-1: not asked yet)
  GLuint readFramebuffer = 0;             // this context's own, for presenting
  std::map<GLuint, std::weak_ptr<EAGLLayer>> drawables;
  std::vector<uint8_t> readback;
  std::vector<uint8_t> frame;
};

EAGLContext::EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup,
                         std::unique_ptr<Impl> impl)
    : api_(api), sharegroup_(std::move(sharegroup)), impl_(std::move(impl)) {}

EAGLContext::~EAGLContext() {
  sharegroup_->members().destroy(impl_->egl);
}

std::shared_ptr<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api) {
  return initWithAPI(api, nullptr);
}

std::shared_ptr<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api,
                                                      const std::shared_ptr<EAGLSharegroup>& sharegroup) {
  if (api < kEAGLRenderingAPIOpenGLES1 || api > kEAGLRenderingAPIOpenGLES3) return nullptr;
  if ((gRefusedApis.load() | refusedByEnvironment()) & apiBit(api)) return nullptr;
  if (!eglAvailable()) return nullptr;
  std::shared_ptr<EAGLSharegroup> group = sharegroup ? sharegroup : std::make_shared<EAGLSharegroup>();
  std::shared_ptr<ContextSource> source;
  if (!group->members().place(api, &source)) return nullptr;
  if (!source && !eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;
  void* made = group->members().create(api, source);
  if (!made) {
    if (source)
      logf(2, "EAGLContext: API %d cannot be created in the window\n", static_cast<int>(api));
    else
      logf(2, "EAGLContext: API %d cannot be created (EGL error 0x%x)\n", static_cast<int>(api),
           eglGetError());
    return nullptr;
  }
  // Making a window's context may have changed what is current on this thread.
  if (source && tCurrent.context) {
    const std::shared_ptr<EAGLContext> current = tCurrent.context;
    setCurrentContext(current);
  }
  auto impl = std::make_unique<Impl>();
  impl->egl = made;
  impl->source = std::move(source);
  return std::shared_ptr<EAGLContext>(new EAGLContext(api, std::move(group), std::move(impl)));
}

ThreadCurrent::~ThreadCurrent() {
  if (context) context->releaseFromThread();
  context.reset();
  eglReleaseThread();
}

void EAGLContext::releaseFromThread() {
  if (impl_->source)
    impl_->source->makeCurrent(nullptr);
  else
    eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EAGLContext::setCurrentContext(const std::shared_ptr<EAGLContext>& context) {
  if (!context) {
    if (tCurrent.context) tCurrent.context->releaseFromThread();
    tCurrent.context.reset();
    return true;
  }
  Impl& next = *context->impl_;
  // Leaving a window's context lets its source know, so that the source's own idea of the current context
  // stays true when an EGL context takes the thread over.
  const bool released = tCurrent.context && tCurrent.context->impl_->source && tCurrent.context != context;
  if (released) tCurrent.context->releaseFromThread();
  const bool made = next.source ? next.source->makeCurrent(next.egl)
                                : eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, next.egl);
  if (!made) {
    if (next.source)
      logf(2, "EAGLContext: the window's context cannot be made current\n");
    else
      logf(2, "EAGLContext: cannot be made current (EGL error 0x%x)\n", eglGetError());
    if (released) tCurrent.context.reset();
    return false;
  }
  tCurrent.context = context;
  return true;
}

bool EAGLContext::isWindowContext() const {
  return impl_->source != nullptr;
}

std::shared_ptr<EAGLContext> EAGLContext::currentContext() {
  return tCurrent.context;
}

bool EAGLContext::renderbufferStorage(GLenum target, const std::shared_ptr<EAGLLayer>& drawable) {
  if (tCurrent.context.get() != this || target != GL_RENDERBUFFER) return false;
  const GLuint renderbuffer = static_cast<GLuint>(getInteger(GL_RENDERBUFFER_BINDING));
  if (renderbuffer == 0) return false;
  const FramebufferCalls calls = framebufferCalls(api_);
  if (!drawable) {
    impl_->drawables.erase(renderbuffer);
    calls.renderbufferStorage(target, GL_RGBA8, 0, 0);
    return true;
  }
  const int32_t width = drawable->pixelWidth();
  const int32_t height = drawable->pixelHeight();
  const GLint limit = getInteger(GL_MAX_RENDERBUFFER_SIZE);
  if (width <= 0 || height <= 0 || width > limit || height > limit) return false;
  const GLenum format =
      drawable->drawableProperties().colorFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8;
  calls.renderbufferStorage(target, format, width, height);
  // Checked by the size the storage got, not by the error queue, which belongs to the caller.
  GLint gotWidth = 0;
  GLint gotHeight = 0;
  calls.getRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &gotWidth);
  calls.getRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &gotHeight);
  if (gotWidth != width || gotHeight != height) return false;
  impl_->drawables[renderbuffer] = drawable;
  return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target) {
  if (tCurrent.context.get() != this || target != GL_RENDERBUFFER) return false;
  const std::shared_ptr<EAGLContext> self = tCurrent.context;
  const GLuint renderbuffer = static_cast<GLuint>(getInteger(GL_RENDERBUFFER_BINDING));
  auto found = impl_->drawables.find(renderbuffer);
  if (renderbuffer == 0 || found == impl_->drawables.end()) return false;
  std::shared_ptr<EAGLLayer> layer = found->second.lock();
  if (!layer) {
    impl_->drawables.erase(found);
    return false;
  }
  const GLFunctions& g = gl();
  const FramebufferCalls calls = framebufferCalls(api_);
  GLint width = 0;
  GLint height = 0;
  calls.getRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
  calls.getRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);
  if (width <= 0 || height <= 0) return false;

  // Save what the read changes: framebuffer bindings, pack alignment and, under ES 3, the pack buffer and
  // pack row state.
  const bool es3 = api_ == kEAGLRenderingAPIOpenGLES3;
  const GLint drawFramebuffer = getInteger(GL_FRAMEBUFFER_BINDING);
  const GLint readFramebuffer = es3 ? getInteger(GL_READ_FRAMEBUFFER_BINDING) : drawFramebuffer;
  const GLint packAlignment = getInteger(GL_PACK_ALIGNMENT);
  GLint packBuffer = 0, packRowLength = 0, packSkipRows = 0, packSkipPixels = 0;
  if (es3) {
    packBuffer = getInteger(GL_PIXEL_PACK_BUFFER_BINDING);
    packRowLength = getInteger(GL_PACK_ROW_LENGTH);
    packSkipRows = getInteger(GL_PACK_SKIP_ROWS);
    packSkipPixels = getInteger(GL_PACK_SKIP_PIXELS);
    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    g.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    g.glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    g.glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  }
  if (impl_->readFramebuffer == 0) calls.genFramebuffers(1, &impl_->readFramebuffer);
  calls.bindFramebuffer(GL_FRAMEBUFFER, impl_->readFramebuffer);
  calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  const bool complete = calls.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // A window's context shows the frame itself, and reads it back only for sinks that keep its pixels.
  const std::shared_ptr<FrameSink> sink = layer->frameSink();
  const bool shownInWindow = complete && impl_->source && showInWindow(width, height);
  const bool readBack = complete && (!shownInWindow || (sink && sink->needsShownFramePixels()));
  if (readBack) {
    impl_->readback.resize(rowBytes * static_cast<size_t>(height));
    g.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, impl_->readback.data());
    g.glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  }
  if (es3) {
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    g.glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    g.glPixelStorei(GL_PACK_SKIP_ROWS, packSkipRows);
    g.glPixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels);
  } else {
    calls.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  }
  if (!complete) return false;

  // GL rows run bottom-up; frames are top row first.
  if (readBack) {
    impl_->frame.resize(impl_->readback.size());
    for (GLint y = 0; y < height; y++) {
      std::memcpy(impl_->frame.data() + rowBytes * static_cast<size_t>(y),
                  impl_->readback.data() + rowBytes * static_cast<size_t>(height - 1 - y), rowBytes);
    }
  }
  layer->notePresented();
  if (const uint64_t after = outOfMemoryAfterPresent(); after && gPresents.fetch_add(1) + 1 == after)
    injectGLError(GL_OUT_OF_MEMORY);
  if (sink) {
    Frame frame;
    frame.pixels = readBack ? impl_->frame.data() : nullptr;
    frame.width = width;
    frame.height = height;
    frame.rowBytes = rowBytes;
    frame.order = PixelOrder::Rgba;
    frame.shownInWindow = shownInWindow;
    sink->submit(frame);
    // A sink that shows the frame through a GL of its own (a window's renderer) may have made its context
    // current on this thread; the caller's GL calls after the present must still reach this one.
    if (tCurrent.context != self || impl_->source || eglGetCurrentContext() != impl_->egl)
      setCurrentContext(self);
  }
  return true;
}

bool EAGLContext::showInWindow(GLint width, GLint height) {
  const GLFunctions& g = gl();
  if (impl_->canBlit < 0) {
    // Blits came with OpenGL ES 3; an API 2 context of a GL that has them is asked for by its version.
    const char* version = reinterpret_cast<const char*>(g.glGetString(GL_VERSION));
    const char* prefix = "OpenGL ES ";
    const size_t length = std::strlen(prefix);
    impl_->canBlit = version && std::strncmp(version, prefix, length) == 0 && version[length] >= '3' &&
                     version[length] <= '9';
  }
  int windowWidth = 0;
  int windowHeight = 0;
  impl_->source->drawableSize(&windowWidth, &windowHeight);
  if (!impl_->canBlit || windowWidth <= 0 || windowHeight <= 0) return false;
  // The read framebuffer holds the drawable; the blit goes to the window's (framebuffer 0), scaled, outside
  // the caller's scissor.
  const GLint drawFramebuffer = getInteger(GL_DRAW_FRAMEBUFFER_BINDING);
  const bool scissor = g.glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) g.glDisable(GL_SCISSOR_TEST);
  g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  g.glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  const bool swapped = impl_->source->swap();
  g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  if (scissor) g.glEnable(GL_SCISSOR_TEST);
  return swapped;
}

RefuseRenderingAPI::RefuseRenderingAPI(EAGLRenderingAPI api) : api_(api) {
  gRefusedApis.fetch_or(apiBit(api));
}

RefuseRenderingAPI::~RefuseRenderingAPI() {
  gRefusedApis.fetch_and(~apiBit(api_));
}

}  // namespace host::gfx
