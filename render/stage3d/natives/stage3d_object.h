// Stage3DObject: the stage's 3D layer as scripts see it. It keeps the content's request for a context (a
// render mode and one profile, or a set of acceptable profiles, with the compatibility flags of the asking
// content), the layer's place on the stage (x, y, visible) and the rectangle it covers, and runs the creation
// step that answers a request: the platform player makes the device, this object wraps it in a Context3D
// and announces it with "context3DCreate", or answers with the "error" event 3702 when there is none.
#pragma once

#include <cstdint>
#include <optional>

#include "natives/events/event_dispatcher_object.h"
#include "player/core/avm/player_avm_core.h"
#include "render/stage3d/natives/context3d_object.h"
#include "vm/core/compatibility_flags.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ClassClosure;
class ObjectVectorObject;
class String;
}  // namespace korvex

namespace coreplayer {

class Device3D;
class View;

// The values of the render-mode names a request accepts.
enum Stage3DRenderMode : int32_t {
  kStage3DModeAuto = 0,
  kStage3DModeSoftware = 1,
  kStage3DModeOpenGL = 2,
  kStage3DModeDirectX9 = 3,
  kStage3DModeOpenGLES2 = 4,
  kStage3DModeDirectX10 = 6,
  kStage3DModeEmpty = 23,
};

// The lowest application content version that may ask for a profile (the device's `Profile3D` values).
int32_t stage3DProfileMinimumVersion(int32_t profile);

// The profile a request for a set of profiles (bit n: profile n) gets from a device whose highest profile
// is `highest`: the highest acceptable one it supports, -1 when it supports none of them.
int32_t negotiateStage3DProfile(uint32_t profileSet, int32_t highest);

class Stage3DObject : public EventDispatcherObject {
 public:
  // A bounds coordinate that means "no rectangle".
  static constexpr double kNoRectangle = 134217727.0;
  struct Bounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const Bounds&) const = default;
  };

  Stage3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);

  // ---- the natives
  void requestContext3D(korvex::String* renderMode, korvex::String* profile);
  void requestMatchingProfiles(korvex::ObjectVectorObject* profiles);
  double x() const { return x_; }
  double y() const { return y_; }
  bool visible() const { return visible_; }
  // ArgumentError 2006 outside -8192 .. 8191 and for NaN; an unchanged value does nothing.
  void setX(double value);
  void setY(double value);
  void setVisible(bool value);

  // ---- for the stage and the view
  void setStage(korvex::ScriptObject* stage, int32_t index);
  korvex::ScriptObject* stage() const { return stage_.get(); }
  int32_t index() const { return index_; }
  // The creation step of one play tick for the view that shows the stage: a pending request is answered.
  void serviceCreation(View* view);
  // The rectangle the layer covers, recomputed from the position, visibility and the context.
  // Under the requesting content's constrained-bounds switch a baselineConstrained layer is clipped to the
  // stage.
  void updateBounds();
  // The script's side of that rule, after the bounds were updated: Error 3723 with the requested rectangle
  // and the stage's when the stage does not contain the layer (the clipped bounds stay).
  void checkConstrainedBounds();
  const Bounds& bounds() const { return bounds_; }
  // The live context (null before creation and after dispose).
  Context3DObject* context() const { return context_.get(); }
  // The view of the player's main window (null without one).
  View* view() const;
  // After a present: a lost device disposes the context (with recreation); a visible layer shows the frame.
  void presentToView(Device3D* device, bool firstPresent);
  // The context went (disposed by script or lost): bounds recomputed, and with `recreate` and a listener the
  // request is pending again.
  void onContextDisposed(Context3DObject* context, bool recreate);
  // Disposes the live context with recreation (another request, the view's slot or display context going).
  void disposeContext();
  // Ticks the creation step waited for the platform (its try-again answer).
  int32_t retryCount() const { return retryCount_; }

  // ---- the request as it stands
  bool requestPending() const { return requestPending_; }
  int32_t requestedRenderMode() const { return requestedRenderMode_; }
  // -1 after a request for several profiles.
  int32_t requestedProfile() const { return requestedProfile_; }
  // Bit n: profile n is acceptable; 0 when one profile was asked for.
  uint32_t profileSet() const { return profileSet_; }
  // A copy of the asking content's flags with its player mask (null before any request): the content may
  // go before the device is made.
  // Whether the live context's layer must stay inside the stage.
  bool constrainedBounds() const;
  const PlayerCompatibilityFlags* requestingCompatibility() const {
    return requestingCompatibility_ ? &*requestingCompatibility_ : nullptr;
  }
  // The render mode the platform is asked for by `serviceCreation` on `view` (the request's, or software
  // when the view allows no hardware or does not render in "gpu" or "direct").
  int32_t effectiveRenderMode(const View* view) const;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  // The highest content version this application accepts.
  int32_t applicationVersion() const;
  void checkCreateListener();
  void failCreation();
  // Builds the Context3D around the platform's device; false (device destroyed) when the device fails its
  // initialisation or the profile negotiation.
  bool createContext(Device3D* made);
  void setPosition(double* field, double value);

  QZgc::RCMember<korvex::ScriptObject> stage_;
  QZgc::RCMember<Context3DObject> context_;
  bool presentedDirectly_ = false;
  int32_t index_ = 0;
  bool requestPending_ = false;
  int32_t requestedRenderMode_ = kStage3DModeAuto;
  int32_t requestedProfile_ = 1;  // baseline
  uint32_t profileSet_ = 0;
  std::optional<PlayerCompatibilityFlags> requestingCompatibility_;
  // The rectangle the layer asked for before the constrained clip.
  Bounds requested_;
  int32_t retryCount_ = 0;
  double x_ = 0;
  double y_ = 0;
  bool visible_ = true;
  Bounds bounds_;
};

// The Stage3D of slot `index` of `stage`, an instance of `cls` (the Stage's vector makes them). With a view
// it takes the view's slot, and the view's player runs the creation step in the idle work of every tick.
korvex::ScriptObject* createStage3DObject(korvex::ClassClosure* cls, korvex::ScriptObject* stage,
                                          int32_t index, View* view);

// The idle work of one tick for the view of the player's main window: the creation step of its Stage3D.
void serviceStage3D(View* view);

}  // namespace coreplayer
