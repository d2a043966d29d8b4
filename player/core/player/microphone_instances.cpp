// The player's microphone instances and their manager.
#include "player/core/player/microphone_instances.h"

#include <algorithm>

#include "legacy/object/script_object.h"
#include "media/sound/microphone_input.h"
#include "media/sound/platform_microphone.h"
#include "platform/host/audio/audio_input.h"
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
#include "player/movie/timeline/script_thread.h"
#include "vm/core/script_object.h"

namespace coreplayer {

namespace {

MicrophoneScriptEvents& scriptEvents() {
  static MicrophoneScriptEvents events;
  return events;
}

// Every player's manager, for the enhanced manager's cut-off, which reaches them all.
std::mutex& managersLock() {
  static std::mutex lock;
  return lock;
}
std::vector<MicrophoneInstanceManager*>& managers() {
  static std::vector<MicrophoneInstanceManager*> list;
  return list;
}
void cutOffEveryPlayer(void*) {
  std::vector<MicrophoneInstanceManager*> all;
  {
    std::lock_guard<std::mutex> guard(managersLock());
    all = managers();
  }
  for (MicrophoneInstanceManager* m : all) m->cutOffAll();
}

MicrophoneManager* deviceManager(CorePlayer* player) {
  return player && player->globals ? getMicrophoneManager(player->globals->host()) : nullptr;
}

// The low-level noise of the silent Speex frames: a small hash of the time.
int32_t noiseHash(int32_t seed) {
  uint32_t x = uint32_t(seed) * 2654435761u;
  x ^= x >> 15;
  return int32_t(x & 0x7FFF);
}

}  // namespace

void setMicrophoneScriptEvents(const MicrophoneScriptEvents& events) {
  scriptEvents() = events;
}

// ---- PlayerMicrophone

PlayerMicrophone::PlayerMicrophone(CorePlayer* player, PlatformMicrophone* engine, ScriptObject* legacy,
                                   bool isDefault)
    : MicrophoneInstance(engine),
      QZgc::GCRoot(player->collector()),
      player_(player),
      legacy_(legacy),
      default_(isDefault) {}

PlayerMicrophone::~PlayerMicrophone() {
  // The clips this instance played through lose their source; their timelines' stream audio goes.
  for (ScriptThread* clip : clips_)
    if (clip->audioSource == this) clip->audioSource = nullptr;
  detachAll();
  setScriptObject(nullptr);
  if (legacy_ && !legacy_->isDestroyed()) legacy_->setNativeData(0);
}

void PlayerMicrophone::setScriptObject(korvex::ScriptObject* object) {
  if (object == script_) return;
  // Counted: the collector's reaper does not look into roots.
  if (object) object->incrementRef();
  korvex::ScriptObject* before = std::exchange(script_, object);
  if (before) before->decrementRef();
}

bool PlayerMicrophone::hasSampleDataListener() {
  return script_ && !muted() && scriptEvents().wantsSampleData && scriptEvents().wantsSampleData(script_);
}

int32_t PlayerMicrophone::activityLevel() {
  PlatformMicrophone* e = engine();
  MicrophoneInputDevice* device = e ? e->device() : nullptr;
  if (muted() || !device || !e->captureThread().isRunning() || device->fullScaleLevel() <= 0) return -1;
  return int32_t(std::min(100.0, double(e->activity()) * 100 / device->fullScaleLevel()));
}

void PlayerMicrophone::setCodec(const std::string& name) {
  if (engine() && engine()->setCodec(name) != 0 && script_ && scriptEvents().unknownCodec)
    scriptEvents().unknownCodec(script_);
}

void PlayerMicrophone::attachClip(ScriptThread* clip, bool) {
  if (std::find(clips_.begin(), clips_.end(), clip) == clips_.end()) clips_.push_back(clip);
  attachLoopback(clip);
}

void PlayerMicrophone::detachClip(ScriptThread* clip) {
  std::erase(clips_, clip);
  detachLoopback(clip);
}

void PlayerMicrophone::dispatchEvents() {
  if (takeActivityChanged() && !muted()) {
    const bool activating = engine() && !engine()->silent();
    if (script_) {
      if (scriptEvents().activity) scriptEvents().activity(script_, activating);
    } else if (LegacyBridge* bridge = player_->legacyBridge(); bridge && legacy_ && !legacy_->isDestroyed()) {
      CurrentContextScope scope(player_, legacy_->getSecurityContext());
      ActionScriptStack& stack = bridge->actionStack();
      const size_t depth = stack.depth();
      stack.push(boolAtom(activating));
      if (bridge->callMethodByName(legacy_, "onActivity", 1, kCallPlain)) player_->processActions();
      stack.truncate(depth);
    }
  }
  if (unavailable() && !muted() && script_ && player_->contentVersion() > 11 && scriptEvents().unavailable)
    scriptEvents().unavailable(script_);
}

void PlayerMicrophone::dispatchSampleData() {
  if (!engine() || !engine()->sampleDataWanted() || !hasSampleDataListener() || !scriptEvents().sampleData)
    return;
  std::vector<int16_t> samples;
  int32_t position = 0;
  if (!engine()->takeSampleData(&samples, &position)) return;
  scriptEvents().sampleData(script_, samples, position - int32_t(samples.size()));
}

// ---- MicrophoneInstanceManager

MicrophoneInstanceManager::MicrophoneInstanceManager(CorePlayer* player) : player_(player) {
  if (!player_) return;
  {
    std::lock_guard<std::mutex> guard(managersLock());
    managers().push_back(this);
  }
  if (player_->globals)
    getEnhancedMicrophoneManager(player_->globals->host())->setCutOffHook(&cutOffEveryPlayer, nullptr);
}

MicrophoneInstanceManager::~MicrophoneInstanceManager() {
  reset();
  std::lock_guard<std::mutex> guard(managersLock());
  std::erase(managers(), this);
}

int32_t MicrophoneInstanceManager::count() {
  if (count_ < 0) {
    MicrophoneManager* devices = deviceManager(player_);
    count_ = devices ? devices->count() : 0;
  }
  return count_;
}

int32_t MicrophoneInstanceManager::defaultIndex() {
  MicrophoneManager* devices = deviceManager(player_);
  LegacyBridge* bridge = player_ ? player_->legacyBridge() : nullptr;
  if (devices && bridge && player_->settings) {
    const VexilString16 wanted = player_->settings->getString16("defaultmicrophone");
    if (!wanted.isEmpty()) {
      String16Owner& strings = bridge->host().strings();
      for (int32_t i = 0; i < count(); ++i) {
        const VexilString16 name = VexilString16::fromUtf8(strings, devices->name(i).c_str(), 6);
        if (VexilString16::equals(name, wanted)) return i;
      }
    }
  }
  if (defaultIndex_ < 0 && devices) defaultIndex_ = devices->defaultIndex();
  return defaultIndex_;
}

ScriptAtom MicrophoneInstanceManager::getMicrophone(int32_t index) {
  LegacyBridge* bridge = player_ ? player_->legacyBridge() : nullptr;
  MicrophoneManager* devices = deviceManager(player_);
  if (!bridge || !devices) return kNullValue;
  const bool isDefault = index == -1;
  if (isDefault) index = defaultIndex();
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (PlayerMicrophone* m : instances_)
      if (m->engine() && m->engine()->index() == index && m->isDefault() == isDefault && !m->unavailable() &&
          bridge->canAccessScriptObject(m->legacyObject(), 0))
        return objectAtom(m->legacyObject());
  }
  if (index < 0 || index >= count()) return kNullValue;
  ScriptObject* legacy = bridge->createScriptObject();
  if (!legacy) return kNullValue;
  ScriptObject* const plain = legacy->prototype();
  bridge->attachClassByName(legacy, "Microphone", false);
  legacy->kind = PlayerMicrophone::kLegacyKind;
  // The class's read-only properties, served by the Microphone natives (the last three from version 10).
  static const char* const kProperties[] = {
      "index", "activityLevel",      "name",  "silenceLevel", "silenceTimeout",  "rate",
      "gain",  "useEchoSuppression", "muted", "codec",        "framesPerPacket", "encodeQuality",
      nullptr};
  static const char* const kPropertiesBefore10[] = {
      "index", "activityLevel",      "name",  "silenceLevel", "silenceTimeout", "rate",
      "gain",  "useEchoSuppression", "muted", nullptr};
  ScriptPlayer* root = player_->rootMovie();
  // Without the global class the object keeps the plain prototype, which must not take the properties.
  NativeHandler natives = legacyNativeClass(kLegacyMicrophoneClass);
  if (natives && legacy->prototype() && legacy->prototype() != plain)
    legacy->addNativeProperties(root && root->getSwfVersion() <= 9 ? kPropertiesBefore10 : kProperties,
                                natives, kMicrophonePropertyCodes);
  const double gain = player_->settings ? player_->settings->getInt("gain") : 50;
  const bool echo = player_->settings && player_->settings->getBool("echosuppression");
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PlatformMicrophone* engine =
      devices->getOrCreateEngine(&player_->globals->host(), index, gain, echo, &noiseHash);
  auto* instance = new PlayerMicrophone(player_, engine, legacy, isDefault);
  legacy->setNativeData(reinterpret_cast<uintptr_t>(instance));
  instances_.insert(instances_.begin(), instance);
  // No input source on this host: the device can never open, and the scripts hear so at once.
  if (host::AudioInput::selected().kind == host::AudioInputKind::kNone) instance->markUnavailable();
  return objectAtom(legacy);
}

std::vector<std::string> MicrophoneInstanceManager::deviceNames() {
  std::vector<std::string> out;
  MicrophoneManager* devices = deviceManager(player_);
  if (!devices) return out;
  refreshDevices();
  for (int32_t i = 0; i < count(); ++i) out.push_back(devices->name(i));
  return out;
}

ScriptAtom MicrophoneInstanceManager::names() {
  LegacyBridge* bridge = player_ ? player_->legacyBridge() : nullptr;
  ScriptObject* array = bridge ? bridge->newArray(0) : nullptr;
  if (!array) return kNullValue;
  for (const std::string& name : deviceNames())
    array->pushElement(stringAtom(VexilString16::fromUtf8(bridge->host().strings(), name.c_str(), 6).rep()),
                       0);
  return objectAtom(array);
}

ScriptAtom MicrophoneInstanceManager::nameAtom(int32_t index) {
  LegacyBridge* bridge = player_ ? player_->legacyBridge() : nullptr;
  MicrophoneManager* devices = deviceManager(player_);
  if (!bridge || !devices) return kUndefinedValue;
  if (index == -1) {
    if (defaultIndex_ < 0) defaultIndex_ = devices->defaultIndex();
    index = defaultIndex_;
  }
  const std::string name = devices->name(index);
  if (name.empty()) return kUndefinedValue;
  return stringAtom(VexilString16::fromUtf8(bridge->host().strings(), name.c_str(), 6).rep());
}

void MicrophoneInstanceManager::refreshDevices() {
  MicrophoneManager* devices = deviceManager(player_);
  if (!devices) return;
  const double gain = player_->settings ? player_->settings->getInt("gain") : 50;
  const bool echo = player_->settings && player_->settings->getBool("echosuppression");
  for (PlatformMicrophone* removed :
       devices->refreshEngines(&player_->globals->host(), gain, echo, &noiseHash)) {
    bool used = false;
    {
      std::lock_guard<std::mutex> guard(managersLock());
      for (MicrophoneInstanceManager* m : managers())
        for (PlayerMicrophone* i : m->instances_) used = used || i->engine() == removed;
    }
    if (used)
      devices->retireEngine(removed);
    else
      devices->destroyEngine(removed);
  }
  count_ = devices->count();
}

PlayerMicrophone* MicrophoneInstanceManager::findInstance(ScriptAtom value) {
  ScriptObject* o = atomObject(value);
  if (!o || o->kind != PlayerMicrophone::kLegacyKind) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || aux->nativeDataTraced()) return nullptr;
  auto* bound = reinterpret_cast<PlayerMicrophone*>(aux->nativeData());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return std::find(instances_.begin(), instances_.end(), bound) != instances_.end() ? bound : nullptr;
}

ClipAudioSource* MicrophoneInstanceManager::audioSourceOf(ScriptObject* object) {
  return findInstance(objectAtom(object));
}

void MicrophoneInstanceManager::cutOffAll() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (PlayerMicrophone* m : instances_) {
    m->sendEmptyPacket();
    m->markUnavailable();
  }
}

void MicrophoneInstanceManager::poll() {
  std::vector<PlayerMicrophone*> all;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    all = instances_;
  }
  for (PlayerMicrophone* m : all) {
    m->dispatchEvents();
    m->dispatchSampleData();
  }
  std::vector<PlayerMicrophone*> gone;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (PlayerMicrophone* m : instances_)
      if (m->unavailable()) gone.push_back(m);
    std::erase_if(instances_, [](PlayerMicrophone* m) { return m->unavailable(); });
  }
  for (PlayerMicrophone* m : gone) delete m;
}

void MicrophoneInstanceManager::reset() {
  std::vector<PlayerMicrophone*> all;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    all.swap(instances_);
  }
  for (PlayerMicrophone* m : all) delete m;
  count_ = -1;
}

}  // namespace coreplayer
