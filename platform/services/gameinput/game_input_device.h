// The platform's game controllers as the script side sees them: a device (`CTGameInputDevice`) per
// controller with its fixed table of controls (`CTGameInputControl`), its sample cache and the script object
// that announced it, and the device service's queues of devices that arrived and left since the last frame.
// The update, once per frame inside the entry guard, announces the arrivals to the GameInput class,
// retires the departures and applies the controls' changed values. Controllers reach the service from the
// controller source (SDL's, or a test's) through the value handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/gameinput/game_input_names.h"
#include "platform/services/gameinput/game_input_sample_cache.h"
#include "vm/core/guarded_list.h"
#include "vm/gc/gc_root.h"

namespace QZgc {
class GCObject;
}

namespace coreplayer {

class CorePlayer;
class CTGameInputDevice;
class CTTimerMgr;
class GameInputClass;
class ScriptPlayer;
class GameInputControlObject;
class GameInputDeviceObject;

class CTGameInputControl {
 public:
  enum Kind : int32_t { kButton = 0, kAxis = 1, kDirection = 2 };
  static constexpr int32_t kTableSize = 17;

  CTGameInputControl(CTGameInputDevice* device, int32_t index);

  CTGameInputDevice* device() const { return device_; }
  int32_t index() const { return index_; }
  Kind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  double value() const { return value_; }
  double pendingValue() const { return pending_; }
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  bool changed() const { return changed_; }
  bool enabled() const { return enabled_; }
  // Null until getControlAt made it; the device keeps it alive and clears its pointer when it goes.
  GameInputControlObject* scriptObject() const;
  void setScriptObject(GameInputControlObject* object);

 private:
  friend class CTGameInputDevice;
  CTGameInputDevice* device_;
  int32_t index_;
  Kind kind_;
  std::string id_;
  double value_ = 0;
  double pending_ = 0;
  double minimum_ = 0;
  double maximum_ = 1;
  bool changed_ = false;
  bool enabled_ = false;
};

// What the controller source knows of a controller when it connects.
struct GameControllerInfo {
  const char* vendorName = nullptr;  // UTF-8, or null
  int32_t profile = 2;               // 2 extended gamepad, 1 gamepad, 0 neither
};

class CTGameInputDevice {
 public:
  static constexpr uint64_t kMaxCachedValues = 32000;
  CTGameInputDevice(QZgc::GC* gc, const GameControllerInfo& info);
  // The script object loses its device.
  ~CTGameInputDevice();
  CTGameInputDevice(const CTGameInputDevice&) = delete;
  CTGameInputDevice& operator=(const CTGameInputDevice&) = delete;

  // Null until the device is announced. The device keeps its object alive.
  GameInputDeviceObject* scriptObject() const { return static_cast<GameInputDeviceObject*>(rooted_[0]); }
  void setScriptObject(GameInputDeviceObject* object);

  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  int32_t profile() const { return profile_; }
  uint32_t controlCount() const { return uint32_t(controls_.size()); }
  CTGameInputControl* controlAt(uint32_t index) const {
    return index < controls_.size() ? controls_[index].get() : nullptr;
  }
  bool connected() const { return connected_; }
  bool enabled() const { return enabled_; }
  // Only a connected device changes.
  void setEnabled(bool enabled);

  // The controller's value handlers: the latest platform value becomes the control's pending value (the
  // direction pad's up and left and the sticks' y axes negated, so up and left read negative); the pause
  // button only ever goes to 1.
  void platformValueChanged(int32_t index, double value);
  void pausePressed();

  // Sample caching: `count` rows of the named controls, one row per frame (interval 0) or per tick of the
  // sample timer. The timer is started for a non-zero interval with `player`, `movie` and `context` (the
  // running code's; without a player no timer runs), and stopped with the caching.
  bool startCachingSamples(int32_t count, const std::vector<std::string>& controlIds,
                           CorePlayer* player = nullptr, ScriptPlayer* movie = nullptr,
                           QZgc::GCObject* context = nullptr);
  void stopCachingSamples();
  int32_t sampleInterval() const { return sampleInterval_; }
  void setSampleInterval(int32_t milliseconds) { sampleInterval_ = milliseconds < 0 ? 0 : milliseconds; }
  // The sample pass: one row of the cached controls' pending values when the device has a sample buffer
  // (the oldest row goes when the buffer is full), and one more pass counted in any case.
  void cacheSample();
  uint32_t samplePasses() const { return samplePasses_; }
  // The cached controls in their columns' order.
  const korvex::UnmanagedPointerList<CTGameInputControl>& cachedControls() const { return cached_; }
  // The running sample timer (null for none); the timer tells the device when it goes first.
  CTTimerMgr* sampleTimer() const { return timer_; }
  void timerGone(CTTimerMgr* timer) {
    if (timer_ == timer) timer_ = nullptr;
  }
  // The recorded rows (at most the cache's size), oldest first, appended to `out` or replacing it; then the
  // cache starts over. 0 when nothing is cached or nothing changed since the last read.
  int32_t takeCachedSamples(std::vector<double>& out, bool append);

  // The frame's update of a published device: changed values of enabled controls become visible, each
  // with a "change" event on the control's script object. Inside the entry guard.
  void update();
  bool announced = false;

 private:
  friend class GameInputDeviceService;
  void retireLinks();

  friend class CTGameInputControl;
  // The device's script object, then each control's by index.
  void* rooted_[1 + CTGameInputControl::kTableSize] = {};
  QZgc::GCRoot root_;
  std::string name_;
  std::string id_;
  int32_t profile_;
  std::vector<std::unique_ptr<CTGameInputControl>> controls_;
  bool enabled_ = false;
  bool connected_ = false;
  bool changed_ = false;
  korvex::UnmanagedPointerList<CTGameInputControl> cached_;  // guarded
  GameInputSampleCache samples_;
  std::vector<double> row_;  // the row being recorded
  int32_t sampleInterval_ = 0;
  uint32_t samplePasses_ = 0;
  CTTimerMgr* timer_ = nullptr;  // owned by the player's timer list
};

class GameInputDeviceService {
 public:
  ~GameInputDeviceService();
  // From the controller source, on the main thread.
  void deviceArrived(std::unique_ptr<CTGameInputDevice> device);
  // A device that leaves before it was published is dropped at once: it never appears.
  void deviceLeft(CTGameInputDevice* device);

  // Inside the entry guard, once per frame: each arrival is published and announced, each departure of a
  // published device is unlisted, told to scripts and destroyed, then every published device applies its
  // changed values. `cls` is the live GameInput class the service found (null for none: nothing is told).
  void poll(GameInputClass* cls);

  uint32_t deviceCount() const { return uint32_t(devices_.size()); }
  CTGameInputDevice* deviceAt(uint32_t index) const {
    return index < devices_.size() ? devices_[index].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<CTGameInputDevice>> arrived_;
  std::vector<CTGameInputDevice*> left_;
  std::vector<std::unique_ptr<CTGameInputDevice>> devices_;
};

}  // namespace coreplayer
