// Orientation and full-screen state along the responder chain. A view asks its chain: the first responder
// that keeps this state (a root view controller, which derives from `OrientationResponder`) answers;
// without one the chain's end answers orientation 0, no automatic orientation, not reorienting, not full
// screen and aspect ratio 3 (any). Setters go to the same responder and are dropped at the chain's end.
#pragma once

namespace host::ui {
class Responder;
}

namespace ios {

// Aspect ratios of the application: portrait, landscape, any.
enum AspectRatio : long { kAspectRatioPortrait = 1, kAspectRatioLandscape = 2, kAspectRatioAny = 3 };

// The state a responder keeps (the root view controller).
class OrientationResponder {
 public:
  virtual ~OrientationResponder() = default;
  virtual long orientation() const = 0;
  virtual long pendingOrientation() const = 0;
  virtual void setOrientation(long orientation) = 0;
  virtual bool autoOrients() const = 0;
  virtual void setAutoOrients(bool autoOrients) = 0;
  virtual long aspectRatio() const = 0;
  virtual void setAspectRatio(long aspectRatio) = 0;
  virtual bool isReorienting() const = 0;
  virtual bool isFullScreen() const = 0;
  virtual void setFullScreen(bool fullScreen) = 0;
};

// The questions of a responder: the first responder of the chain from `responder` itself on that keeps the
// state answers them.
long orientation(const host::ui::Responder* responder);
long pendingOrientation(const host::ui::Responder* responder);
void setOrientation(host::ui::Responder* responder, long orientation);
bool autoOrients(const host::ui::Responder* responder);
void setAutoOrients(host::ui::Responder* responder, bool autoOrients);
long aspectRatio(const host::ui::Responder* responder);
void setAspectRatio(host::ui::Responder* responder, long aspectRatio);
bool isReorienting(const host::ui::Responder* responder);
bool isFullScreen(const host::ui::Responder* responder);
void setFullScreen(host::ui::Responder* responder, bool fullScreen);

}  // namespace ios
