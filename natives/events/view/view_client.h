// The platform's half of a `View`: the questions the View asks about the native view it lives in (its size
// in pixels, the window configuration the stage surface follows, full-screen state) and the factories of
// its display context and canvases. Each platform implements one client; the View owns it and destroys it
// when another is installed. `DefaultViewClient` is the client a View starts with: it answers false to
// every question and never makes a display.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/player/display_context.h"
#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class View;

class ViewClient {
 public:
  // The bare base, built for no View.
  ViewClient() = default;
  explicit ViewClient(View* view) : initialised(true), view_(view) {}
  virtual ~ViewClient() { initialised = false; }
  ViewClient(const ViewClient&) = delete;
  ViewClient& operator=(const ViewClient&) = delete;

  View* view() const { return view_; }

  virtual bool isFullScreen() const { return false; }
  virtual void setFullScreen(bool fullScreen, bool interactive) {}
  // In full screen, whether keyboard input is allowed (the flag the client keeps).
  virtual bool isFullScreenInteractive() const { return isFullScreen() && fullScreenInteractive; }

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

  virtual bool canCreateDisplay() const { return true; }
  // A display context of width x height pixels, already initialised; null when none could be made.
  virtual std::unique_ptr<DisplayContext> createDisplayContext(int32_t width, int32_t height) {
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
  bool canCreateDisplay() const override { return false; }
};

}  // namespace coreplayer
