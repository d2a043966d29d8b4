// The player's camera instances, their manager and the legacy Camera class's natives.
#include "media/video/natives/camera_instances.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "legacy/natives/native_call.h"
#include "legacy/object/script_object.h"
#include "media/video/camera/core_camera.h"
#include "media/video/camera/platform_camera.h"
#include "player/core/legacy/action_stack.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/legacy_host.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/settings_manager.h"
#include "player/core/util/vexil_string16.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr uint64_t kCameraPropertyCodes = 100;

CameraScriptEvents& scriptEvents() {
  static CameraScriptEvents events;
  return events;
}

// The default camera is never one whose display name holds one of these fragments. Names are compared in
// the scrambled form the fragments are kept in (each byte b becomes b XOR T[b]).
constexpr uint8_t scrambleTable(uint8_t b) {
  return uint8_t(b ^ uint8_t(b * 167 + 13));
}
template <size_t N>
constexpr std::array<uint8_t, N - 1> scrambled(const char (&text)[N]) {
  std::array<uint8_t, N - 1> out{};
  for (size_t i = 0; i + 1 < N; ++i) out[i] = uint8_t(uint8_t(text[i]) ^ scrambleTable(uint8_t(text[i])));
  return out;
}
constexpr auto kUnsuitableA = scrambled("Virtual");
constexpr auto kUnsuitableB = scrambled("Infrared");

bool suitableDefault(const std::string& name) {
  std::string s(name);
  for (char& c : s) c = char(uint8_t(c) ^ scrambleTable(uint8_t(c)));
  const auto holds = [&](const auto& fragment) {
    return std::string_view(s).find(std::string_view(reinterpret_cast<const char*>(fragment.data()),
                                                     fragment.size())) != std::string_view::npos;
  };
  return !holds(kUnsuitableA) && !holds(kUnsuitableB);
}

// A canonical decimal integer: parsing it and printing it back gives the same text.
bool canonicalIndex(const std::string& name, int32_t* index) {
  if (name.empty() || name.size() > 10) return false;
  char* end = nullptr;
  const long v = std::strtol(name.c_str(), &end, 10);
  if (*end || std::to_string(v) != name) return false;
  *index = int32_t(v);
  return true;
}

ScriptAtom textAtom(LegacyBridge& bridge, CorePlayer* player, const std::string& text) {
  return stringAtom(
      VexilString16::fromUtf8(bridge.host().strings(), text.c_str(), player->contentVersion()).rep());
}

}  // namespace

void setCameraScriptEvents(const CameraScriptEvents& events) {
  scriptEvents() = events;
}

// ---- PlayerCamera

PlayerCamera::PlayerCamera(CorePlayer* player, CoreCamera* camera, ScriptObject* legacy, bool isDefault)
    : CameraInstance(camera, player),
      QZgc::GCRoot(player->collector()),
      player_(player),
      legacy_(legacy),
      default_(isDefault) {}

PlayerCamera::~PlayerCamera() {
  detachAll();
  if (legacy_ && !legacy_->isDestroyed()) legacy_->setNativeData(0);
}

korvex::ScriptObject* PlayerCamera::scriptObject() const {
  return script_.get();
}

void PlayerCamera::setScriptObject(korvex::ScriptObject* object) {
  script_ = object;
}

bool PlayerCamera::wantsActivity() {
  if (korvex::ScriptObject* s = scriptObject())
    return scriptEvents().wantsActivity && scriptEvents().wantsActivity(s);
  LegacyBridge* bridge = player_->legacyBridge();
  if (!bridge || !legacy_ || legacy_->isDestroyed()) return false;
  ScriptAtom member = kUndefinedValue;
  return bridge->getPropertyByName(legacy_, "onActivity", &member, 0, nullptr) == 1;
}

void PlayerCamera::activityChanged(bool active) {
  if (korvex::ScriptObject* s = scriptObject()) {
    if (scriptEvents().activity) scriptEvents().activity(s, active);
    return;
  }
  LegacyBridge* bridge = player_->legacyBridge();
  if (!bridge || !legacy_ || legacy_->isDestroyed()) return;
  CurrentContextScope scope(player_, legacy_->getSecurityContext());
  ActionScriptStack& stack = bridge->actionStack();
  const size_t depth = stack.depth();
  stack.push(boolAtom(active));
  if (bridge->callMethodByName(legacy_, "onActivity", 1, kCallPlain)) player_->processActions();
  stack.truncate(depth);
}

void PlayerCamera::videoFrameDelivered() {
  if (korvex::ScriptObject* s = scriptObject(); s && scriptEvents().videoFrame) scriptEvents().videoFrame(s);
}

// ---- CameraInstanceManager

CameraInstanceManager::CameraInstanceManager(CorePlayer* player) : player_(player) {}

CameraInstanceManager::~CameraInstanceManager() {
  reset();
}

PlatformCameraManager* CameraInstanceManager::platform() {
  return player_ && player_->globals ? getPlatformCameraManager(player_->globals->host()) : nullptr;
}

ScriptAtom CameraInstanceManager::getCamera(const char* name) {
  LegacyBridge* bridge = player_ ? player_->legacyBridge() : nullptr;
  PlatformCameraManager* cameras = platform();
  if (!bridge || !cameras) return kNullValue;
  const bool isDefault = name == nullptr;
  std::string wanted;
  if (isDefault) {
    auto it =
        std::find_if(instances_.begin(), instances_.end(), [](PlayerCamera* i) { return i->isDefault(); });
    wanted = it != instances_.end() ? (*it)->camera()->name() : defaultCameraName();
  } else {
    wanted = name;
  }
  CoreCamera* camera = cameras->findByName(wanted);
  if (!camera) return kNullValue;
  for (PlayerCamera* i : instances_)
    if (i->camera() == camera && i->isDefault() == isDefault &&
        bridge->canAccessScriptObject(i->legacyObject(), 0))
      return objectAtom(i->legacyObject());
  ScriptObject* legacy = bridge->createScriptObject();
  if (!legacy) return kNullValue;
  ScriptObject* const plain = legacy->prototype();
  bridge->attachClassByName(legacy, "Camera", false);
  legacy->kind = PlayerCamera::kLegacyKind;
  static const char* const kProperties[] = {"nativeModes",   "keyFrameInterval",
                                            "bandwidth",     "motionLevel",
                                            "motionTimeout", "quality",
                                            "loopback",      "width",
                                            "height",        "fps",
                                            "activityLevel", "muted",
                                            "currentFps",    "name",
                                            "index",         nullptr};
  // Without the global class the object keeps the plain prototype, which must not take the properties.
  if (NativeHandler natives = legacyNativeClass(kLegacyCameraClass);
      natives && legacy->prototype() && legacy->prototype() != plain)
    legacy->addNativeProperties(kProperties, natives, kCameraPropertyCodes);
  auto* instance = new PlayerCamera(player_, camera, legacy, isDefault);
  legacy->setNativeData(reinterpret_cast<uintptr_t>(instance));
  instances_.push_back(instance);
  return objectAtom(legacy);
}

std::string CameraInstanceManager::defaultCameraName() {
  PlatformCameraManager* cameras = platform();
  if (!cameras) return "0";
  std::string stored;
  if (player_->settings)
    if (char* text = player_->settings->getString16("defaultcamera").duplicateUtf8()) {
      stored = text;
      qzFree(text);
    }
  for (int32_t i = 0; i < 10000; ++i) {
    CoreCamera* camera = cameras->findByName(std::to_string(i));
    if (!camera || !camera->platform()) break;
    const std::string display = camera->platform()->name();
    if (!stored.empty()) {
      if (display == stored) return std::to_string(i);
    } else if (suitableDefault(display)) {
      if (player_->settings && player_->legacyBridge())
        player_->settings->setAtom("defaultcamera", textAtom(*player_->legacyBridge(), player_, display));
      return std::to_string(i);
    }
  }
  return "0";
}

ScriptAtom CameraInstanceManager::names() {
  LegacyBridge* bridge = player_ ? player_->legacyBridge() : nullptr;
  ScriptObject* array = bridge ? bridge->newArray(0) : nullptr;
  PlatformCameraManager* cameras = platform();
  if (!array || !cameras) return array ? objectAtom(array) : kNullValue;
  cameras->scan();
  for (PlatformCamera* p : cameras->cameras()) {
    int32_t index = 0;
    if (!canonicalIndex(p->core()->name(), &index)) continue;
    // A retired camera fills the element "-1".
    bridge->setElement(array, index, textAtom(*bridge, player_, p->name()));
  }
  return objectAtom(array);
}

PlayerCamera* CameraInstanceManager::findInstance(ScriptAtom value) {
  ScriptObject* o = atomObject(value);
  if (!o || o->kind != PlayerCamera::kLegacyKind) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || aux->nativeDataTraced()) return nullptr;
  auto* bound = reinterpret_cast<PlayerCamera*>(aux->nativeData());
  return std::find(instances_.begin(), instances_.end(), bound) != instances_.end() ? bound : nullptr;
}

void CameraInstanceManager::rescanHardware() {
  if (PlatformCameraManager* cameras = platform()) cameras->rescan();
}

bool CameraInstanceManager::poll() {
  bool any = false;
  for (PlayerCamera* i : std::vector<PlayerCamera*>(instances_)) any = i->poll() || any;
  return any;
}

void CameraInstanceManager::reset() {
  std::vector<PlayerCamera*> all = std::move(instances_);
  instances_.clear();
  for (PlayerCamera* i : all) delete i;
}

namespace {

// Every player of a program that links the camera natives gets its cameras.
const bool managersRegistered = [] {
  PlayerParts::registerCameraManagers([](CorePlayer* p) -> std::unique_ptr<CameraManager> {
    return std::make_unique<CameraInstanceManager>(p);
  });
  return true;
}();

// ---- the legacy Camera class

enum CameraMethod : uint64_t {
  kSetMode = 0,
  kSetQuality = 1,
  kSetKeyFrameInterval = 2,
  kSetMotionLevel = 3,
  kSetLoopback = 4,
  kGet = 200,
  kNames = 201,
};

// A legacy number argument: NaN and the infinities are 0.
double numberArg(LegacyBridge& bridge, const NativeCallInfo& call, int32_t i) {
  const double d = bridge.toNumber(call.args[i], false);
  return std::isfinite(d) ? d : 0;
}

// Rounded half away from zero to 32 bits.
int32_t intArg(LegacyBridge& bridge, const NativeCallInfo& call, int32_t i) {
  const double d = numberArg(bridge, call, i);
  const double r = std::trunc(d < 0 ? d - 0.5 : d + 0.5);
  return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

void toNumberArgument(LegacyBridge& bridge, NativeCallInfo& call, int32_t i) {
  if (call.argc > i && atomKind(call.args[i]) == kKindObject)
    callArguments(call)[i] = bridge.numberToAtom(bridge.toNumber(call.args[i], false));
}

ScriptAtom property(LegacyBridge& bridge, CorePlayer* player, PlayerCamera& instance, int32_t which) {
  CoreCamera& c = *instance.camera();
  switch (which) {
    case 1:
      return bridge.numberToAtom(c.keyFrameInterval());
    case 2:
      return bridge.numberToAtom(c.bandwidth());
    case 3:
      return bridge.numberToAtom(c.motionLevel());
    case 4:
      return bridge.numberToAtom(c.motionTimeout());
    case 5:
      return bridge.numberToAtom(c.quality());
    case 6:
      return boolAtom(c.loopback());
    case 7:
      return bridge.numberToAtom(c.width());
    case 8:
      return bridge.numberToAtom(c.height());
    case 9:
      return bridge.numberToAtom(c.fps());
    case 10:
      return bridge.numberToAtom(instance.activityLevel());
    case 11:
      return boolAtom(instance.isMuted());
    case 12:
      return bridge.numberToAtom(instance.currentFPS());
    case 13:
      return c.platform() ? textAtom(bridge, player, c.platform()->name()) : kUndefinedValue;
    case 14:
      return textAtom(bridge, player, c.name());
    default:
      return kUndefinedValue;  // 0, "nativeModes", is undefined
  }
}

void legacyCameraNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  auto* cameras = call.player ? dynamic_cast<CameraInstanceManager*>(call.player->cameras.get()) : nullptr;
  if (!bridge || !cameras) return;
  switch (call.index) {
    case kSetMode:
      for (int32_t i = 0; i < 3 && call.argc >= 3; ++i) toNumberArgument(*bridge, call, i);
      break;
    case kSetQuality:
      for (int32_t i = 0; i < 2 && call.argc >= 2; ++i) toNumberArgument(*bridge, call, i);
      break;
    case kSetKeyFrameInterval:
      toNumberArgument(*bridge, call, 0);
      break;
    case kSetMotionLevel:
      toNumberArgument(*bridge, call, 0);
      toNumberArgument(*bridge, call, 1);
      break;
    default:
      break;
  }
  if (call.index == kNames) {
    call.result = cameras->names();
    return;
  }
  if (call.index == kGet) {
    if (given(call, 0)) {
      const std::string name = valueText(*bridge, call.args[0]);
      call.result = cameras->getCamera(name.c_str());
    } else {
      call.result = cameras->getCamera(nullptr);
    }
    return;
  }
  resolveReceiver(*bridge, call);
  PlayerCamera* instance = cameras->findInstance(call.thisValue);
  if (!instance || !instance->camera()) return;
  CoreCamera& c = *instance->camera();
  if (call.index >= kCameraPropertyCodes) {
    const uint64_t code = call.index - kCameraPropertyCodes;
    if (code % 2 == 0 && code / 2 < 15)
      call.result = property(*bridge, call.player, *instance, int32_t(code / 2));
    return;
  }
  switch (call.index) {
    case kSetMode:
      if (call.argc < 3) return;
      c.setMode(intArg(*bridge, call, 0), intArg(*bridge, call, 1),
                call.argc > 3 ? bridge->atomToBoolean(call.args[3]) : true, numberArg(*bridge, call, 2));
      break;
    case kSetQuality:
      if (call.argc < 2) return;
      c.setQuality(intArg(*bridge, call, 0), intArg(*bridge, call, 1));
      break;
    case kSetKeyFrameInterval:
      if (call.argc < 1) return;
      c.setKeyFrameInterval(intArg(*bridge, call, 0));
      break;
    case kSetMotionLevel:
      if (call.argc < 1) return;
      c.setMotionLevel(intArg(*bridge, call, 0), call.argc > 1 ? intArg(*bridge, call, 1) : -1);
      break;
    case kSetLoopback:
      if (call.argc < 1) return;
      c.setLoopback(bridge->atomToBoolean(call.args[0]));
      break;
    default:
      break;
  }
}

const bool cameraRegistered = registerLegacyNativeClass(kLegacyCameraClass, &legacyCameraNative);

}  // namespace

}  // namespace coreplayer
