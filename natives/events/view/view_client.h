// The platform's half of a `View`: the questions the View asks about the native view it lives in (its size
// in pixels, the window configuration the stage surface follows, full-screen state, orientation), the
// requests it makes of it (mouse capture, soft keyboard, input method, cursor) and the factories of its
// display context and canvases. Each platform implements one client; the View owns it and destroys it when
// another is installed. `DefaultViewClient` is the client a View starts with: it answers false to every
// question and never makes a display. `OffscreenViewClient` serves a View without a native view: its
// bounds are given and it makes no display context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/ui/geometry.h"
#include "player/core/player/display_context.h"
#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/srect.h"

namespace host::ui {
class View;
}

namespace coreplayer {

class View;

// What the View asks a display context to be: hardware or software, the render mode passed on, the
// display's size and the screen's (all in pixels).
struct DisplayRequest {
  bool hardware = false;
  uint32_t mode = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
};

class ViewClient {
 public:
  // The bare base, built for no View.
  ViewClient() = default;
  explicit ViewClient(View* view) : initialised(true), view_(view) {}
  virtual ~ViewClient() { initialised = false; }
  ViewClient(const ViewClient&) = delete;
  ViewClient& operator=(const ViewClient&) = delete;

  View* view() const { return view_; }

  // ---- the pointer
  // While captured, the native view keeps delivering the pointer's moves and release when it leaves.
  virtual void captureMouse() {}
  virtual void releaseMouse() {}
  virtual bool hasCursor() const { return false; }

  // ---- the input method
  virtual bool isIMEEnabled() const { return initialised; }
  virtual bool setIMEEnabled(bool enabled) { return false; }
  virtual std::string getIMEConversionMode() const { return {}; }
  virtual bool setIMEConversionMode(const std::string& mode) { return false; }
  // Commits the composition in progress; false when the platform did not confirm it.
  virtual bool commitIMEComposition(bool flag) { return false; }
  virtual bool hasIMEComposition(bool flag) const { return true; }
  virtual void cancelIMEComposition() {}
  // The platform's text input takes a key press itself (nothing else sees it).
  virtual bool consumesKeyPress() { return false; }

  // ---- the soft keyboard
  virtual bool supportsSoftKeyboard() const { return false; }
  virtual bool isSoftKeyboardActive() const { return true; }
  // True when the keyboard is shown.
  virtual bool showSoftKeyboard(bool show) { return false; }
  virtual void hideSoftKeyboard() {}
  virtual void setSoftKeyboardType(int32_t type) {}
  // A password field's characters, as the platform masks them for display.
  virtual void maskPasswordCharacters(char16_t* characters, int32_t count) {}

  // ---- full screen and orientation
  virtual bool isFullScreen() const { return false; }
  virtual void setFullScreen(bool fullScreen, bool interactive) {}
  // In full screen, whether keyboard input is allowed (the flag the client keeps).
  virtual bool isFullScreenInteractive() const { return isFullScreen() && fullScreenInteractive; }
  virtual std::string orientation() const { return {}; }
  virtual void setOrientation(const std::string& name) {}
  virtual void setAspectRatio(const std::string& name) {}
  virtual std::string deviceOrientation() const { return {}; }
  virtual bool autoOrients() const { return false; }
  virtual void setAutoOrients(bool on) {}
  // The orientation names the device supports (the View asks once per client).
  virtual std::vector<std::string> supportedOrientations() { return {}; }

  // ---- sizes
  // The view's size in device pixels: `word` becomes 0, `bounds` (0, width, 0, height).
  virtual void viewPixelSize(int32_t* word, SRECT* bounds) const {
    *word = 0;
    *bounds = SRECT{};
  }
  // The size the stage surface must have, as (0, width, 0, height); the answer is the full-screen state.
  virtual bool windowConfiguration(SRECT* rect) const {
    *rect = SRECT{};
    return false;
  }

  // ---- the display
  // The native view's size changed.
  virtual void windowResized() {}
  // The native view's contents must be drawn again.
  virtual void invalidate() {}
  // True the first time it is asked.
  virtual bool once() { return false; }
  virtual bool canCreateDisplay() const { return true; }
  virtual bool displayReady() const { return true; }
  // Stage video: the platform shows video planes behind the stage; with emulation, every plane is drawn
  // in software however many hardware planes the display has.
  virtual bool supportsStageVideo() const { return false; }
  virtual bool emulatesStageVideo() const { return false; }
  // The colour space at `index` of the stage videos the platform shows, as a plane's enumeration gives
  // them; false past the last (a platform without stage video has none).
  virtual bool stageVideoColorSpaceAt(int32_t* id, int32_t index) const { return false; }
  // The platform's own view that shows the stage, in whose superview stage video views go below it (null:
  // none).
  virtual host::ui::View* platformView() const { return nullptr; }
  // Pans the platform's stage view so that `rect` shows within `viewRect` (both in that view's points),
  // as a native text input asks while the keyboard covers it; `viewRect` the whole view pans it back. A
  // platform without the service leaves the view where it is.
  virtual void panStageView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) {}
  // The root movie's first frame is ready.
  virtual void rootMovieReady() {}
  // The platform's first frame must be presented by the platform itself: the View asks it to make the
  // display again instead of presenting.
  virtual bool needsFirstPresent() const { return false; }
  virtual void recreateDisplay() {}
  // The platform would rather draw with the GPU (asked for render mode 0, "auto").
  virtual bool prefersHardware() const { return false; }
  // The screen's bounds in pixels, (0, width, 0, height).
  virtual void screenBounds(SRECT* rect) const { windowConfiguration(rect); }
  // Before the dirty rectangles of a frame are painted; without a display context the whole stage
  // rectangle (view pixels) goes to the platform's own painting.
  virtual void beginPaint() {}
  virtual void paintWithoutContext(const SRECT& rect) {}
  // A display context as requested, already initialised; null when none could be made.
  virtual std::unique_ptr<DisplayContext> createDisplayContext(const DisplayRequest& request) {
    return nullptr;
  }
  // A canvas for the renderer while the View has no display context; null when none is made.
  virtual std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                               int32_t flags) {
    return nullptr;
  }

  // The View drops `context` (made by `createDisplayContext`), which is destroyed right after: whoever was
  // handed it must let go.
  virtual void displayContextDropped(DisplayContext* context) {}

  // Set while the client is built for a View (false for the bare base and after destruction).
  bool initialised = false;

 protected:
  bool fullScreenInteractive = false;

 private:
  View* view_ = nullptr;
};

class DefaultViewClient final : public ViewClient {
 public:
  explicit DefaultViewClient(View* view) : ViewClient(view) {}
  bool isIMEEnabled() const override { return false; }
  std::string getIMEConversionMode() const override { return "UNKNOWN"; }
  bool hasIMEComposition(bool) const override { return false; }
  bool isSoftKeyboardActive() const override { return false; }
  bool canCreateDisplay() const override { return false; }
  bool displayReady() const override { return false; }
};

// A View that draws into no native view: the bounds it is given, no display context of its own (canvases
// only for software flags, as every client without a display).
class OffscreenViewClient final : public ViewClient {
 public:
  OffscreenViewClient(View* view, const SRECT& bounds) : ViewClient(view), bounds_(bounds) {}
  void viewPixelSize(int32_t* word, SRECT* bounds) const override {
    *word = 0;
    *bounds = bounds_;
  }
  bool windowConfiguration(SRECT* rect) const override {
    *rect = bounds_;
    return false;
  }
  bool canCreateDisplay() const override { return false; }

 private:
  SRECT bounds_;
};

}  // namespace coreplayer
