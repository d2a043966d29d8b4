// The player's cameras: `CameraInstanceManager` (the player's camera part) hands out one `PlayerCamera` per
// camera, "default" flag and security domain, each bound to a legacy Camera object (kind 12) and, once the
// current script API asks for it, weakly to a script Camera object; it lists the camera names, rescans the
// hardware and steps every instance once a frame. The cameras themselves stay in the process's
// `PlatformCameraManager`; the instances only use them. Also the legacy Camera class's natives (class 2102).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/video/camera/camera_instance.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/movie_host.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class CorePlayer;
class CoreCamera;
class PlatformCameraManager;
class ScriptObject;

// One player's use of one camera. A collector root: the legacy object it holds lives while it does; the
// script Camera object is held weakly (it keeps the legacy object, not the other way round).
class PlayerCamera final : public CameraInstance, public QZgc::GCRoot {
 public:
  static constexpr uint8_t kLegacyKind = 12;

  PlayerCamera(CorePlayer* player, CoreCamera* camera, ScriptObject* legacy, bool isDefault);
  ~PlayerCamera() override;

  CorePlayer* player() const { return player_; }
  ScriptObject* legacyObject() const { return legacy_; }
  bool isDefault() const { return default_; }
  // The script object the instance's events go to (the most recent one made for it), null when it went.
  korvex::ScriptObject* scriptObject() const;
  void setScriptObject(korvex::ScriptObject* object);

 protected:
  bool wantsActivity() override;
  void activityChanged(bool active) override;
  void videoFrameDelivered() override;

 private:
  CorePlayer* player_;
  ScriptObject* legacy_;
  bool default_;
  QZgc::GCWeak<korvex::ScriptObject> script_;
};

// What the current script API's half does for an instance's script object (the camera natives install
// them).
struct CameraScriptEvents {
  bool (*wantsActivity)(korvex::ScriptObject* object) = nullptr;
  void (*activity)(korvex::ScriptObject* object, bool activating) = nullptr;
  void (*videoFrame)(korvex::ScriptObject* object) = nullptr;
};
void setCameraScriptEvents(const CameraScriptEvents& events);

class CameraInstanceManager final : public CameraManager {
 public:
  explicit CameraInstanceManager(CorePlayer* player);
  ~CameraInstanceManager() override;

  // The legacy Camera object for a camera name (null: the default camera), made on first use in the current
  // security domain; null for a name that names no camera.
  ScriptAtom getCamera(const char* name);
  // A legacy array of the display names, each at the index its camera's name gives ("-1" for a retired
  // one).
  ScriptAtom names();
  std::string defaultCameraName();
  // The instance of one of this player's legacy Camera objects; null for any other value.
  PlayerCamera* findInstance(ScriptAtom value);
  CameraInstance* findCamera(ScriptAtom value) override { return findInstance(value); }
  void rescanHardware();
  // Every instance steps; true when any delivered a picture.
  bool poll() override;
  void reset() override;

  const std::vector<PlayerCamera*>& instances() const { return instances_; }
  PlatformCameraManager* platform();

 private:
  CorePlayer* player_;
  std::vector<PlayerCamera*> instances_;  // in creation order
};

}  // namespace coreplayer
