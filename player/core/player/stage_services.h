// The stage services of a window and the orientation services of a player: one counted collected class that
// the platform factory makes (ComponentFactory::makeStageServices, makeOrientationServices). The Stage asks
// it what depends on the device. This is the object of a device that does not change its display state: it
// shows no stage video and offers no Stage3D layer, and the vectors of stage videos and Stage3D objects it
// caches stay unmade until the Stage makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/movie/geom/srect.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/rc_object.h"

namespace korvex {
class ScriptObject;
class Toplevel;
}  // namespace korvex

namespace coreplayer {

class CorePlayer;
class DisplayListPart;

class PlatformStageServices : public QZgc::RCObject {
 public:
  // A window's services keep the window (owned by its player, which outlives them) and the toplevel.
  PlatformStageServices(DisplayListPart* window, korvex::Toplevel* toplevel);
  // The orientation services keep the core player alone.
  explicit PlatformStageServices(CorePlayer* player);

  DisplayListPart* window() const { return window_; }
  korvex::Toplevel* toplevel() const { return toplevel_.get(); }
  CorePlayer* corePlayer() const { return player_; }

  // Whether the window's view can show stage videos.
  virtual bool supportsStageVideo() const { return false; }

  // ---- the display state: 0 "normal", 1 "fullScreen", 2 "fullScreenInteractive"
  enum DisplayState : int32_t { kNormal = 0, kFullScreen = 1, kFullScreenInteractive = 2 };
  virtual int32_t displayState() const { return kNormal; }
  // 0 when the state was taken, else the error to raise (2152: the change is not allowed; 3200: not in
  // this context). Here only "normal" is taken.
  virtual int32_t setDisplayState(int32_t state) { return state == kNormal ? 0 : kFullScreenRefused; }
  static constexpr int32_t kFullScreenRefused = 2152;
  static constexpr int32_t kNotInThisContext = 3200;
  // The full-screen source rectangle (pixel edges); false when it is unset.
  virtual bool fullScreenSourceRect(SRECT* out) const;
  // Null, or a negative width or height, unsets it; otherwise the player stores the edges.
  virtual void setFullScreenSourceRect(const SRECT* rect);
  // The full-screen size in pixels; false leaves it to the window's view.
  virtual bool fullScreenSize(uint32_t* width, uint32_t* height) const { return false; }

  // ---- orientation, by the script names ("default", "upsideDown", "rotatedLeft", "rotatedRight",
  // "unknown")
  virtual std::string orientation() const { return "unknown"; }
  virtual void setOrientation(const std::string& name) {}
  virtual void setAspectRatio(const std::string& name) {}
  virtual std::string deviceOrientation() const { return "unknown"; }
  virtual bool autoOrients() const { return false; }
  virtual void setAutoOrients(bool on) {}
  // False when there is no list (the script sees null).
  virtual bool supportedOrientations(std::vector<std::string>* out) { return false; }

  // The view renders in the GPU mode; full screen is allowed.
  virtual bool gpuMode() const { return false; }
  virtual bool allowsFullScreen() const { return false; }
  // The orientation services' answer to `Stage.supportsOrientationChange`: this device does not rotate.
  virtual bool supportsOrientationChange() const { return false; }
  // The script NativeWindow that shows the stage (null: none).
  virtual korvex::ScriptObject* nativeWindow(korvex::ScriptObject* stage) const { return nullptr; }
  // The number of stage videos the stage offers (the length of its `stageVideos`): none here.
  virtual int32_t stageVideoCount() { return 0; }
  // The number of Stage3D layers the stage offers (the length of its `stage3Ds`): none here.
  virtual int32_t stage3DCount() const { return 0; }
  // The stage's vectors of stage videos and Stage3D layers, null until the Stage makes them on their first
  // read; then the same objects on every read.
  QZgc::RCMember<korvex::ScriptObject> stageVideos;
  QZgc::RCMember<korvex::ScriptObject> stage3Ds;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  // The player whose full-screen source rectangle this stage sets: the orientation services' player, else
  // the window's.
  virtual CorePlayer* stagePlayer() const;

 private:
  DisplayListPart* window_ = nullptr;
  QZgc::GCMember<korvex::Toplevel> toplevel_;
  CorePlayer* player_ = nullptr;
};

}  // namespace coreplayer
