// The stage services of a window and the orientation services of a player: one counted collected class that
// the platform factory makes (ComponentFactory::makeStageServices, makeOrientationServices). The Stage asks
// it what depends on the device. This is the object of a device that does not change its display state: it
// shows no stage video, and the vectors of stage videos and Stage3D objects it caches stay unmade until the
// Stage makes them.
#pragma once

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
  // The cached vectors, null until set.
  QZgc::RCMember<korvex::ScriptObject> stageVideos;
  QZgc::RCMember<korvex::ScriptObject> stage3Ds;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  DisplayListPart* window_ = nullptr;
  QZgc::GCMember<korvex::Toplevel> toplevel_;
  CorePlayer* player_ = nullptr;
};

}  // namespace coreplayer
