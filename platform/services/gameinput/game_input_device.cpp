// The platform devices, their controls and sample cache, and the device service's queues.
#include "platform/services/gameinput/game_input_device.h"

#include <algorithm>
#include <cstring>

#include "natives/events/event_dispatch.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "platform/services/gameinput/game_input_sample_timer.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

struct ControlRow {
  const char* id;
  CTGameInputControl::Kind kind;
  double minimum, maximum;
};
constexpr ControlRow kControls[CTGameInputControl::kTableSize] = {
    {"Pause Button", CTGameInputControl::kButton, 0, 1},
    {"DirectionPad Up", CTGameInputControl::kDirection, -1, 0},
    {"DirectionPad Down", CTGameInputControl::kDirection, 0, 1},
    {"DirectionPad Left", CTGameInputControl::kDirection, -1, 0},
    {"DirectionPad Right", CTGameInputControl::kDirection, 0, 1},
    {"Button A", CTGameInputControl::kButton, 0, 1},
    {"Button X", CTGameInputControl::kButton, 0, 1},
    {"Button B", CTGameInputControl::kButton, 0, 1},
    {"Button Y", CTGameInputControl::kButton, 0, 1},
    {"Left Shoulder", CTGameInputControl::kButton, 0, 1},
    {"Right Shoulder", CTGameInputControl::kButton, 0, 1},
    {"Left Thumbstick X Axis", CTGameInputControl::kAxis, -1, 1},
    {"Left Thumbstick Y Axis", CTGameInputControl::kAxis, -1, 1},
    {"Right Thumbstick X Axis", CTGameInputControl::kAxis, -1, 1},
    {"Right Thumbstick Y Axis", CTGameInputControl::kAxis, -1, 1},
    {"Left Trigger", CTGameInputControl::kButton, 0, 1},
    {"Right Trigger", CTGameInputControl::kButton, 0, 1},
};

// The controls of each profile: 7, 11 or 17.
uint32_t controlCountOf(int32_t profile) {
  return profile == 2 ? 17 : profile == 1 ? 11 : 7;
}

}  // namespace

CTGameInputControl::CTGameInputControl(CTGameInputDevice* device, int32_t index)
    : device_(device),
      index_(index),
      kind_(kControls[index].kind),
      id_(kControls[index].id),
      minimum_(kControls[index].minimum),
      maximum_(kControls[index].maximum) {}

GameInputControlObject* CTGameInputControl::scriptObject() const {
  return static_cast<GameInputControlObject*>(device_->rooted_[1 + index_]);
}

void CTGameInputControl::setScriptObject(GameInputControlObject* object) {
  if (GameInputControlObject* old = scriptObject(); old && old != object) old->control = nullptr;
  if (object) object->control = this;
  device_->rooted_[1 + index_] = object;
}

// ---- the device

CTGameInputDevice::CTGameInputDevice(QZgc::GC* gc, const GameControllerInfo& info)
    : root_(gc, rooted_, sizeof rooted_),
      name_(gameInputDeviceName(info.vendorName)),
      id_(nextGameInputDeviceId(name_)),
      profile_(info.profile == 1 || info.profile == 2 ? info.profile : 0),
      cached_(gc) {
  const uint32_t count = controlCountOf(profile_);
  for (uint32_t i = 0; i < count; i++)
    controls_.push_back(std::make_unique<CTGameInputControl>(this, int32_t(i)));
}

CTGameInputDevice::~CTGameInputDevice() {
  stopCachingSamples();
  for (auto& c : controls_) c->setScriptObject(nullptr);
  setScriptObject(nullptr);
}

void CTGameInputDevice::setScriptObject(GameInputDeviceObject* object) {
  if (GameInputDeviceObject* old = scriptObject(); old && old != object) old->device = nullptr;
  rooted_[0] = object;
}

void CTGameInputDevice::setEnabled(bool enabled) {
  if (!connected_) return;
  enabled_ = enabled;
  for (auto& c : controls_) c->enabled_ = enabled;
}

void CTGameInputDevice::platformValueChanged(int32_t index, double value) {
  CTGameInputControl* c = controlAt(uint32_t(index));
  if (!c || index == 0) return;
  if (index == 1 || index == 3 || index == 12 || index == 14) value = -value;
  if (value != c->pending_) c->changed_ = true;
  c->pending_ = value;
  changed_ = true;
}

void CTGameInputDevice::pausePressed() {
  CTGameInputControl* pause = controls_[0].get();
  pause->pending_ = 1;
  pause->changed_ = true;
  changed_ = true;
}

bool CTGameInputDevice::startCachingSamples(int32_t count, const std::vector<std::string>& controlIds,
                                            CorePlayer* player, ScriptPlayer* movie,
                                            QZgc::GCObject* context) {
  if (!enabled_ || count <= 0) return false;
  stopCachingSamples();
  for (const std::string& id : controlIds) {
    auto found =
        std::find_if(controls_.begin(), controls_.end(), [&](const auto& c) { return c->id_ == id; });
    if (found == controls_.end()) {
      cached_.clear();
      return false;
    }
    cached_.add(found->get());
  }
  // The script class's limit on the cache (MAX_BUFFER_SIZE values): a larger request is refused.
  if (uint64_t(count) * cached_.length() > kMaxCachedValues) {
    cached_.clear();
    return false;
  }
  samples_.reset(uint32_t(count), cached_.length());
  row_.assign(cached_.length(), 0.0);
  samplePasses_ = 0;
  auto* intervals = player ? dynamic_cast<IntervalMgr*>(player->intervals.get()) : nullptr;
  if (sampleInterval_ > 0 && !timer_ && intervals) {
    auto timer = std::make_unique<CTTimerMgr>(this, player, movie, context, uint32_t(sampleInterval_));
    timer_ = timer.get();
    // The list owns the timer from here on, also when it refuses it.
    if (intervals->addTimer(std::move(timer)) == 0) timer_ = nullptr;
  }
  return true;
}

void CTGameInputDevice::stopCachingSamples() {
  cached_.clear();
  samples_.clear();
  if (timer_) timer_->detach();
  timer_ = nullptr;
}

void CTGameInputDevice::cacheSample() {
  // The length's read checks the list's guard word (a mismatch ends the process).
  const uint32_t n = cached_.length();
  if (samples_.active()) {
    for (uint32_t c = 0; c < n; c++) row_[c] = cached_.get(c)->pending_;
    samples_.record(row_.data());
  }
  samplePasses_++;
}

int32_t CTGameInputDevice::takeCachedSamples(std::vector<double>& out, bool append) {
  if (!samples_.active() || !changed_) return 0;
  if (!append) out.clear();
  changed_ = false;
  return int32_t(samples_.take(out));
}

void CTGameInputDevice::update() {
  if (!enabled_) return;
  for (auto& c : controls_) {
    if (!c->enabled_ || !c->changed_) continue;
    c->value_ = c->pending_;
    c->changed_ = false;
    if (GameInputControlObject* object = c->scriptObject())
      dispatchSimpleEvent(object, playerCoreOf(object)->internStringLatin1("change"), false, false);
  }
  if (sampleInterval_ == 0 && cached_.length() > 0) cacheSample();
}

void CTGameInputDevice::retireLinks() {
  if (GameInputDeviceObject* object = scriptObject(); connected_ && object) object->device = nullptr;
  for (auto& c : controls_)
    if (GameInputControlObject* object = c->scriptObject()) object->control = nullptr;
  enabled_ = false;
  for (auto& c : controls_) c->enabled_ = false;
  connected_ = false;
}

// ---- the service

GameInputDeviceService::~GameInputDeviceService() = default;

void GameInputDeviceService::deviceArrived(std::unique_ptr<CTGameInputDevice> device) {
  if (device) arrived_.push_back(std::move(device));
}

void GameInputDeviceService::deviceLeft(CTGameInputDevice* device) {
  // Not published yet: it goes before anyone could see it.
  auto pending =
      std::find_if(arrived_.begin(), arrived_.end(), [&](const auto& d) { return d.get() == device; });
  if (pending != arrived_.end()) {
    arrived_.erase(pending);
    return;
  }
  auto listed =
      std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == device; });
  if (listed == devices_.end()) return;
  device->retireLinks();
  left_.push_back(device);
}

void GameInputDeviceService::poll(GameInputClass* cls) {
  // A listener may connect or disconnect devices: each queue is taken whole before its notifications.
  std::vector<std::unique_ptr<CTGameInputDevice>> arrived;
  arrived.swap(arrived_);
  for (auto& device : arrived) {
    device->announced = true;
    device->connected_ = true;
    CTGameInputDevice* d = device.get();
    devices_.push_back(std::move(device));
    if (cls) cls->notifyDeviceAdded(d);
  }
  std::vector<CTGameInputDevice*> left;
  left.swap(left_);
  for (CTGameInputDevice* device : left) {
    auto listed =
        std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == device; });
    if (listed == devices_.end()) continue;
    std::unique_ptr<CTGameInputDevice> leaving = std::move(*listed);
    devices_.erase(listed);
    if (cls) cls->notifyDeviceRemoved(leaving.get());
  }
  for (auto& device : devices_) device->update();
}

}  // namespace coreplayer
