// The windowed driver over SDL2. SDL's own signal handlers and its touch-to-mouse and mouse-to-touch
// synthesis are turned off: signals come through the driver's pipe, and every finger is reported exactly
// once, as itself.
#include "platform/host/drivers/sdl_driver.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "platform/host/drivers/input_script.h"
#include "platform/host/gfx/context_source.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/log.h"
#include "platform/host/ui/pasteboard.h"
#include "platform/host/ui/url_opening.h"

namespace host::drivers {
namespace {

std::atomic<uint32_t> gWakeType{0};

SDL_Window* asWindow(void* p) {
  return static_cast<SDL_Window*>(p);
}

// The window's system clipboard behind the general pasteboard.
class SdlClipboard final : public ui::SystemClipboard {
 public:
  std::optional<std::string> text() override {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string out(text);
    SDL_free(text);
    return out;
  }
  void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
};

SdlClipboard& sdlClipboard() {
  static SdlClipboard clipboard;
  return clipboard;
}

}  // namespace

// The GL window's contexts, for the stage's OpenGL ES 2 and 3 contexts made on the window's thread: each one
// is an SDL context of the window (SDL on EGL, so the one GL function table serves it), current with the
// window's surface. A window surface is current on one thread at a time and SDL shares only with the
// current context, so contexts of other threads are not served (a worker's context in the window's group
// cannot be made). The driver detaches it before the window goes; contexts still alive then can no longer
// be made current.
class SdlDriver::WindowContexts : public gfx::ContextSource {
 public:
  explicit WindowContexts(SDL_Window* window) : window_(window), thread_(std::this_thread::get_id()) {}
  void detach() {
    if (window_ && SDL_GL_GetCurrentWindow() == window_) SDL_GL_MakeCurrent(window_, nullptr);
    window_ = nullptr;
  }

  bool serves(gfx::EAGLRenderingAPI api) const override {
    return (api == gfx::kEAGLRenderingAPIOpenGLES2 || api == gfx::kEAGLRenderingAPIOpenGLES3) &&
           std::this_thread::get_id() == thread_;
  }

  void* createContext(gfx::EAGLRenderingAPI api, void* shareWith) override {
    if (!window_ || !serves(api)) return nullptr;
    SDL_GLContext before = SDL_GL_GetCurrentContext();
    SDL_Window* beforeWindow = SDL_GL_GetCurrentWindow();
    // SDL shares with the current context: the share partner is made current for the creation.
    if (shareWith && SDL_GL_MakeCurrent(window_, shareWith) != 0) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWith ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, static_cast<int>(api));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GLContext made = SDL_GL_CreateContext(window_);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!made)
      logf(2, "SDL: no OpenGL ES %d context for the window: %s\n", static_cast<int>(api), SDL_GetError());
    // Frames are paced by the run loop, not by the display's refresh.
    if (made) SDL_GL_SetSwapInterval(0);
    SDL_GL_MakeCurrent(before ? beforeWindow : nullptr, before);
    return made;
  }

  void destroyContext(void* context) override {
    if (context && SDL_WasInit(SDL_INIT_VIDEO)) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
  }

  bool makeCurrent(void* context) override {
    if (!context) return SDL_GL_MakeCurrent(window_, nullptr) == 0;
    return window_ && SDL_GL_MakeCurrent(window_, context) == 0;
  }

  void drawableSize(int* width, int* height) const override {
    *width = 0;
    *height = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, width, height);
  }

  bool swap() override {
    if (!window_) return false;
    SDL_GL_SwapWindow(window_);
    return true;
  }

 private:
  SDL_Window* window_;
  const std::thread::id thread_;
};

uint32_t SdlDriver::wakeEventType() {
  uint32_t type = gWakeType.load();
  if (type == 0) {
    uint32_t registered = SDL_RegisterEvents(1);
    if (registered == static_cast<uint32_t>(-1)) registered = SDL_USEREVENT;
    uint32_t expected = 0;
    type = gWakeType.compare_exchange_strong(expected, registered) ? registered : expected;
  }
  return type;
}

SdlDriver::SdlDriver(RunLoop& loop)
    : Driver(loop), wakePending_(std::make_shared<std::atomic<bool>>(false)) {}

SdlDriver::~SdlDriver() {
  if (contexts_) {
    if (gfx::installedContextSource() == contexts_) gfx::installContextSource(nullptr);
    contexts_->detach();
  }
  if (renderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer_));
  if (window_) {
    ui::Pasteboard::setSystemClipboard(nullptr);
    SDL_DestroyWindow(asWindow(window_));
  }
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlDriver::open(const SdlWindowOptions& options, std::string* error) {
  if (window_) {
    if (error) *error = "the window is already open";
    return false;
  }
  options_ = options;
  if (!(options_.scale > 0) || options_.scale > 8) options_.scale = 1;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (!sdlStarted_) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    sdlStarted_ = true;
  }
  wakeEventType();
  int width = static_cast<int>(std::lround(options_.widthPoints * options_.scale));
  int height = static_cast<int>(std::lround(options_.heightPoints * options_.scale));
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    if (error) *error = "cannot open a window of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  // Without GL, frames reach the window through its own surface, never through a GL renderer: SDL's GL
  // context would be current on the main thread, and the stage's EGL context could then not be made current
  // there. A GL window is SDL's on EGL, an OpenGL ES one.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = nullptr;
  if (options_.gl) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (window) {
      contexts_ = std::make_shared<WindowContexts>(window);
      gfx::installContextSource(contexts_);
    } else {
      // The stage then draws over surfaceless EGL, and the window shows its frames from its surface.
      logf(1, "SDL: no GL window (%s); frames are shown from the window surface\n", SDL_GetError());
      options_.gl = false;
    }
  }
  if (!window) {
    window = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, SDL_WINDOW_SHOWN);
  }
  if (!window) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  window_ = window;
  // A windowed run opens the pages the application asks for in the desktop's browser.
  ui::setURLOpener(ui::openWithDesktop);
  // And its clipboard is the desktop's.
  ui::Pasteboard::setSystemClipboard(&sdlClipboard());
  return true;
}

void* SdlDriver::glRenderer() {
  if (!options_.gl || !window_) return nullptr;
  if (!renderer_ && !rendererRefused_) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    renderer_ = SDL_CreateRenderer(asWindow(window_), -1, 0);
    rendererRefused_ = renderer_ == nullptr;
    if (rendererRefused_) logf(1, "SDL: no OpenGL ES 2 renderer for the window: %s\n", SDL_GetError());
  }
  return renderer_;
}

EndReason SdlDriver::run() {
  beginRun();
  uint32_t type = wakeEventType();
  std::shared_ptr<std::atomic<bool>> pending = wakePending_;
  // The hook may run on any thread and after the driver is gone, so it holds only what it needs. One wake
  // event at a time is enough: the wait returns and the loop then sees every post.
  loop().setWakeHook([type, pending] {
    if (pending->exchange(true)) return;
    SDL_Event event{};
    event.type = type;
    if (SDL_PushEvent(&event) != 1) pending->store(false);
  });
  if (window_) {
    loop().runWith([this](int64_t timeoutNanos) { return waitAndDispatch(timeoutNanos); });
  } else {
    loop().run();
  }
  loop().setWakeHook({});
  return finishRun();
}

bool SdlDriver::waitAndDispatch(int64_t timeoutNanos) {
  SDL_Event event;
  int got;
  if (timeoutNanos < 0) {
    got = SDL_WaitEvent(&event);
  } else if (timeoutNanos == 0) {
    got = SDL_PollEvent(&event);
  } else {
    // Rounded up, so that the loop does not wake just before its deadline and wait again.
    int64_t millis = (timeoutNanos + 999999) / 1000000;
    got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<int64_t>(millis, INT_MAX)));
  }
  if (!got) return false;
  dispatch(&event);
  for (int n = 1; n < kEventsPerWait && SDL_PollEvent(&event); ++n) dispatch(&event);
  return true;
}

void SdlDriver::dispatch(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  if (event.type == wakeEventType()) {
    wakePending_->store(false);
    return;
  }
  double scale = options_.scale;
  switch (event.type) {
    case SDL_QUIT:
      endRun(EndReason::kQuit);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      mouseButton(event.type == SDL_MOUSEBUTTONDOWN, event.button.x / scale, event.button.y / scale);
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      mouseMotion(event.motion.x / scale, event.motion.y / scale);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      touchFinger(static_cast<int>(event.type), static_cast<int64_t>(event.tfinger.fingerId), event.tfinger.x,
                  event.tfinger.y);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) break;
      KeyEvent key;
      key.down = event.type == SDL_KEYDOWN;
      key.code = static_cast<int>(event.key.keysym.scancode);
      deliverKey(key);
      break;
    }
    default:
      break;
  }
}

void SdlDriver::mouseButton(bool down, double x, double y) {
  if (down == mouseDown_) return;
  mouseDown_ = down;
  PointerPhase phase = down ? PointerPhase::kBegan : PointerPhase::kEnded;
  std::vector<PointerEvent> events(1);
  events[0].finger = 1;
  events[0].phase = phase;
  events[0].x = x;
  events[0].y = y;
  if (down && (SDL_GetModState() & KMOD_CTRL)) mirrorFinger_ = freeFinger();
  addMirror(events);
  if (!down) mirrorFinger_ = 0;
  deliverPointers(std::move(events));
}

void SdlDriver::addMirror(std::vector<PointerEvent>& events) const {
  if (mirrorFinger_ == 0) return;
  PointerEvent mirror = events[0];
  mirror.finger = mirrorFinger_;
  mirror.x = options_.widthPoints - mirror.x;
  mirror.y = options_.heightPoints - mirror.y;
  events.push_back(mirror);
}

void SdlDriver::mouseMotion(double x, double y) {
  if (!mouseDown_) return;
  std::vector<PointerEvent> events(1);
  events[0].finger = 1;
  events[0].phase = PointerPhase::kMoved;
  events[0].x = x;
  events[0].y = y;
  addMirror(events);
  deliverPointers(std::move(events));
}

void SdlDriver::touchFinger(int type, int64_t fingerId, double nx, double ny) {
  PointerEvent event;
  event.x = nx * options_.widthPoints;
  event.y = ny * options_.heightPoints;
  auto it = touchFingers_.find(fingerId);
  if (type == SDL_FINGERDOWN) {
    if (it != touchFingers_.end()) return;
    int finger = freeFinger();
    if (finger == 0) return;  // more fingers than a touch can tell apart
    touchFingers_[fingerId] = finger;
    event.finger = finger;
    event.phase = PointerPhase::kBegan;
  } else {
    if (it == touchFingers_.end()) return;
    event.finger = it->second;
    event.phase = type == SDL_FINGERUP ? PointerPhase::kEnded : PointerPhase::kMoved;
    if (type == SDL_FINGERUP) touchFingers_.erase(it);
  }
  deliverPointers({event});
}

int SdlDriver::freeFinger() const {
  for (int finger = 2; finger <= InputScript::kMaxFinger; ++finger) {
    bool used = finger == mirrorFinger_;
    for (const auto& [id, ours] : touchFingers_) used = used || ours == finger;
    if (!used) return finger;
  }
  return 0;
}

}  // namespace host::drivers
