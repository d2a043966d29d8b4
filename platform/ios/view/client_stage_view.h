// The stage view as the window glue and the view client see it: its geometry in points, its full-screen
// answer, the GL layer that the display context renders into, the display context it keeps, and its window.
// The stage view (CTStageView) implements it beside the player's face of it (`PlayerStageView`); the view
// layer finds it from the player's face.
#pragma once

#include <cstdint>
#include <memory>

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

class ClientStageView {
 public:
  virtual ~ClientStageView() = default;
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
  // Orientation (answered along the responder chain; until rotation is built they keep nothing):
  // `setAspectRatio:` (1 portrait, 2 landscape, 3 any), `setOrientation:`, the orientation a rotation is
  // heading for (1 to 4, 0 none), `setAutoOrients:`.
  virtual void setAspectRatio(int32_t ratio) {}
  virtual void setOrientation(int32_t orientation) {}
  virtual int32_t pendingOrientation() const { return 0; }
  virtual void setAutoOrients(bool autoOrients) {}
};

}  // namespace ios
