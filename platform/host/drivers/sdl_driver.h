// The windowed driver over SDL2: one window of the stage view's size in points times a scale, and its events.
// The mouse is finger 1; touch-screen fingers are further fingers (the lowest free number from 2 up); a drag
// with Ctrl held adds a second finger mirrored about the window's centre, for pinching by hand. The main run
// loop runs inside the driver: it waits for window events up to the loop's next deadline, and posts from
// other threads wake the wait. Closing the window (SDL_QUIT) ends the run. No SDL type appears here.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/host/drivers/driver.h"

namespace host::drivers {

struct SdlWindowOptions {
  std::string title = "tarro";
  int widthPoints = 320;
  int heightPoints = 480;
  double scale = 1;  // window pixels per view point
  // A GL window (the GPU render modes): the stage's OpenGL ES 2 and 3 contexts are then the window's own
  // and present into it. Where SDL makes no GL window, the window is opened without GL (and this is cleared).
  bool gl = false;
};

class SdlDriver : public Driver {
 public:
  explicit SdlDriver(RunLoop& loop);
  ~SdlDriver() override;

  // Starts SDL's video and opens the window; false with `error` set when there is no display.
  bool open(const SdlWindowOptions& options, std::string* error);
  bool isOpen() const { return window_ != nullptr; }
  const SdlWindowOptions& options() const { return options_; }

  EndReason run() override;

  // The window, for the frame sink (SDL_Window*; opaque here).
  void* window() const { return window_; }
  // The GL window's OpenGL ES 2 renderer (SDL_Renderer*; opaque here), made on first use, for frames drawn
  // in software; none on a window without GL or where SDL refuses it. Its textures go with it.
  void* glRenderer();

  // The window event type that wakes the wait (tests push events around it).
  static uint32_t wakeEventType();
  // The most window events dispatched in one wait, so that a flood of them still lets the loop turn.
  static constexpr int kEventsPerWait = 256;

 private:
  bool waitAndDispatch(int64_t timeoutNanos);
  void dispatch(const void* event);
  void mouseButton(bool down, double x, double y);
  void mouseMotion(double x, double y);
  // The finger mirrored about the window's centre, when a Ctrl-drag made one.
  void addMirror(std::vector<PointerEvent>& events) const;
  void touchFinger(int type, int64_t fingerId, double nx, double ny);
  int freeFinger() const;

  class WindowContexts;

  SdlWindowOptions options_;
  void* window_ = nullptr;
  std::shared_ptr<WindowContexts> contexts_;  // installed while a GL window is open
  void* renderer_ = nullptr;
  bool rendererRefused_ = false;
  bool sdlStarted_ = false;
  std::shared_ptr<std::atomic<bool>> wakePending_;
  bool mouseDown_ = false;
  int mirrorFinger_ = 0;                 // 0: no mirrored finger
  std::map<int64_t, int> touchFingers_;  // the window system's finger id -> our finger
};

}  // namespace host::drivers
