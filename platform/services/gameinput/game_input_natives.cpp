// The natives of vexil.ui::GameInput, GameInputDevice and GameInputControl: thin questions to the player's
// game-input manager and its platform devices and controls, with the checks, errors and object identities
// scripts see. Only the main player answers GameInput's static members.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/gameinput/game_input_device.h"
#include "platform/services/gameinput/game_input_manager.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::CTGameInputControl;
using coreplayer::CTGameInputDevice;
using coreplayer::GameInputControlObject;
using coreplayer::GameInputDeviceObject;
using coreplayer::GameInputManager;

namespace {

constexpr int32_t kInvalidRange = 1506;     // RangeError
constexpr int32_t kValueOutOfRange = 1125;  // RangeError
constexpr int32_t kInvalidArgument = 1508;  // ArgumentError
constexpr int32_t kWrongSequence = 2037;    // IOError
constexpr int32_t kCacheTooLarge = 2006;    // MemoryError
// The sample cache's bytes: 8-byte values.
constexpr int32_t kCacheBytes = 32000;

// The manager of the main player; null in any other player.
GameInputManager* mainManager(korvex::ScriptObject* self) {
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  if (!player || (player->rootPlayer && player->rootPlayer != player)) return nullptr;
  return GameInputManager::of(player);
}

CTGameInputDevice* enabledDevice(GameInputDeviceObject* self) {
  CTGameInputDevice* device = self->device;
  if (!device || !device->enabled()) self->toplevel()->throwIOError(kWrongSequence);
  return device;
}

korvex::String* utf8(korvex::ScriptObject* self, const std::string& text) {
  return self->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

}  // namespace

// ---- GameInput

GameInputDeviceObject* GameInput_static_getDeviceAt(coreplayer::GameInputClass* self, int32_t index) {
  GameInputManager* manager = mainManager(self);
  if (!manager) return nullptr;
  if (index < 0 || uint32_t(index) >= manager->deviceCount())
    self->toplevel()->throwRangeError(kInvalidRange);
  CTGameInputDevice* device = manager->deviceAt(uint32_t(index));
  return device ? device->scriptObject() : nullptr;
}

int32_t GameInput_static_get_numDevices(coreplayer::GameInputClass* self) {
  GameInputManager* manager = mainManager(self);
  return manager ? int32_t(manager->deviceCount()) : 0;
}

bool GameInput_static_get_isSupported(coreplayer::GameInputClass* self) {
  GameInputManager* manager = mainManager(self);
  return manager && manager->supported();
}

// ---- GameInputDevice

int32_t GameInputDevice_get_numControls(GameInputDeviceObject* self) {
  return self->device ? int32_t(self->device->controlCount()) : 0;
}

GameInputControlObject* GameInputDevice_getControlAt(GameInputDeviceObject* self, int32_t i) {
  CTGameInputDevice* device = self->device;
  if (!device) return nullptr;
  if (i < 0 || uint32_t(i) >= device->controlCount()) self->toplevel()->throwRangeError(kInvalidRange);
  CTGameInputControl* control = device->controlAt(uint32_t(i));
  if (!control) return nullptr;
  if (GameInputControlObject* made = control->scriptObject()) return made;
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_GameInputControl);
  if (!cls) return nullptr;
  korvex::Atom argv[1] = {cls->toAtom()};
  korvex::Atom made =
      cls->createAndInitialize(&korvex::createNativeInstance<GameInputControlObject>, 0, argv);
  auto* object = static_cast<GameInputControlObject*>(
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made)));
  control->setScriptObject(object);
  return object;
}

void GameInputDevice_startCachingSamples(GameInputDeviceObject* self, int32_t numSamples,
                                         korvex::ObjectVectorObject* controls) {
  CTGameInputDevice* device = enabledDevice(self);
  if (!controls || controls->length() == 0)
    self->toplevel()->throwArgumentErrorName(kInvalidArgument, "controls");
  if (numSamples <= 0) self->toplevel()->throwRangeError(kValueOutOfRange);
  const uint32_t count = controls->length();
  if (uint64_t(kCacheBytes) / (8 * uint64_t(count)) < uint64_t(numSamples))
    self->toplevel()->throwMemoryError(kCacheTooLarge);
  std::vector<std::string> ids;
  ids.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    korvex::String* id = self->core()->atomToStringOrNull(controls->getUintProperty(i));
    if (!id) {
      ids.emplace_back();  // matches no control
      continue;
    }
    korvex::StringUtf8Buffer text(id);
    ids.emplace_back(text.c_str());
  }
  // A sampling interval samples on a timer of the running code's movie (error 2000 without running code).
  coreplayer::CorePlayer* player = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  QZgc::GCObject* context = nullptr;
  if (device->sampleInterval() > 0) {
    auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
    player = coreplayer::playerCoreOf(self)->player();
    movie = toplevel->currentScriptPlayerOrThrow();
    context = toplevel->currentSecurityContextOrThrow();
  }
  if (!device->startCachingSamples(numSamples, ids, player, movie, context))
    self->toplevel()->throwArgumentErrorName(kInvalidArgument, "controls");
}

void GameInputDevice_stopCachingSamples(GameInputDeviceObject* self) {
  enabledDevice(self)->stopCachingSamples();
}

int32_t GameInputDevice_get_sampleInterval(GameInputDeviceObject* self) {
  return self->device ? self->device->sampleInterval() : 0;
}

void GameInputDevice_set_sampleInterval(GameInputDeviceObject* self, int32_t val) {
  CTGameInputDevice* device = enabledDevice(self);
  if (val < 0) self->toplevel()->throwRangeError(kValueOutOfRange);
  device->setSampleInterval(val);
}

int32_t GameInputDevice_getCachedSamples(GameInputDeviceObject* self, korvex::ByteArrayObject* data,
                                         bool append) {
  if (!data) self->toplevel()->throwArgumentErrorName(kInvalidArgument, "data");
  CTGameInputDevice* device = enabledDevice(self);
  std::vector<double> rows;
  const int32_t count = device->takeCachedSamples(rows, false);
  if (count == 0) return 0;
  korvex::ByteArray& bytes = data->array();
  if (!append) bytes.setLength(0);
  // The rows go at the end; the position is put back where the writing started.
  const uint32_t start = bytes.length();
  bytes.setPosition(start);
  for (double v : rows) bytes.writeDouble(v);
  bytes.setPosition(start);
  return count;
}

bool GameInputDevice_get_enabled(GameInputDeviceObject* self) {
  return self->device && self->device->enabled();
}

void GameInputDevice_set_enabled(GameInputDeviceObject* self, bool val) {
  if (self->device) self->device->setEnabled(val);
}

korvex::String* GameInputDevice_get_id(GameInputDeviceObject* self) {
  return self->device ? utf8(self, self->device->id()) : nullptr;
}

korvex::String* GameInputDevice_get_name(GameInputDeviceObject* self) {
  return self->device ? utf8(self, self->device->name()) : nullptr;
}

// ---- GameInputControl

double GameInputControl_get_value(GameInputControlObject* self) {
  CTGameInputControl* control = self->control;
  if (!control) return 0;
  if (!control->device()->enabled()) self->toplevel()->throwIOError(kWrongSequence);
  return control->value();
}

double GameInputControl_get_minValue(GameInputControlObject* self) {
  return self->control ? self->control->minimum() : 0;
}

double GameInputControl_get_maxValue(GameInputControlObject* self) {
  return self->control ? self->control->maximum() : 0;
}

GameInputDeviceObject* GameInputControl_get_device(GameInputControlObject* self) {
  return self->control ? self->control->device()->scriptObject() : nullptr;
}

korvex::String* GameInputControl_get_id(GameInputControlObject* self) {
  return self->control ? utf8(self, self->control->id()) : nullptr;
}

}  // namespace scripts_platform::natives
