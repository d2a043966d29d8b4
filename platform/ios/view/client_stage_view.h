// The stage view as the window glue and the view client see it: its geometry in points, its full-screen
// answer, the GL layer that the display context renders into, the display context it keeps, and its window.
// The stage view (CTStageView) implements it beside the player's face of it (`PlayerStageView`); the view
// layer finds it from the player's face.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {
class DisplayContext;
}
namespace host::gfx {
class EAGLLayer;
}
namespace host::ui {
class Window;
}

namespace ios {

class CTPlayer;

// A picture shown below the stage (a video view's), as the stage's software surface draws it: 32-bit BGRA
// pixels, top row first, and where it lies as fractions of the stage view's bounds (x and y from the top
// left; the part outside 0..1 is not seen).
struct StageUnderlay {
  const uint8_t* bgra = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerRow = 0;
  double x = 0;
  double y = 0;
  double width01 = 0;
  double height01 = 0;
};

class ClientStageView {
 public:
  ClientStageView() : self_(this, [](ClientStageView*) {}) {}
  // The handles given out expire here.
  virtual ~ClientStageView() = default;
  ClientStageView(const ClientStageView&) = delete;
  ClientStageView& operator=(const ClientStageView&) = delete;
  // A handle that the window glue keeps instead of a pointer: it reads null once the view is gone.
  std::weak_ptr<ClientStageView> handle() const { return self_; }
  // The view's bounds size and its content size (the stage size the layer has), in points.
  virtual void boundsSize(double* width, double* height) const = 0;
  virtual void contentSize(double* width, double* height) const = 0;
  // Answered along the responder chain.
  virtual bool isFullScreen() const = 0;
  virtual std::shared_ptr<host::gfx::EAGLLayer> glLayer() const = 0;
  // `setDisplayContext:` (borrowed; the View owns it).
  virtual void setDisplayContext(coreplayer::DisplayContext* context) = 0;
  // `setPlayer:` and `window`.
  virtual void setPlayer(CTPlayer* player) = 0;
  virtual host::ui::Window* window() const = 0;
  // Orientation and full screen (answered along the responder chain; the defaults keep nothing):
  // `setAspectRatio:` (1 portrait, 2 landscape, 3 any), the interface orientation (0 to 4) and
  // `setOrientation:`, the orientation a rotation is heading for (1 to 4, 0 none), `autoOrients` and
  // `setAutoOrients:`, `setFullScreen:`.
  virtual void setAspectRatio(int32_t ratio) {}
  virtual int32_t orientation() const { return 0; }
  virtual void setOrientation(int32_t orientation) {}
  virtual int32_t pendingOrientation() const { return 0; }
  virtual bool autoOrients() const { return false; }
  virtual void setAutoOrients(bool autoOrients) {}
  virtual void setFullScreen(bool fullScreen) {}
  // The pictures of the views below the stage view in its superview, bottom first (none by default).
  virtual void underlays(std::vector<StageUnderlay>* out) const {}
  // `setNeedsDisplay` on the view's layer; `endEditing:` on the view.
  virtual void invalidateLayer() {}
  virtual void endEditing(bool force) {}

 private:
  // Owns nothing: it only gives the handles their end.
  std::shared_ptr<ClientStageView> self_;
};

}  // namespace ios
