// "deviceAdded" and "deviceRemoved" to every live GameInput instance.
#include <cstdint>

#include "natives/events/event_dispatch.h"
#include "platform/services/gameinput/game_input_device.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {

namespace {

// Each live instance in list order; the length is read again after every dispatch, since a listener may
// make instances (collection only clears entries, it never shortens the list here).
void dispatchToInstances(GameInputClass* cls, const char* type, GameInputDeviceObject* deviceObject) {
  PlayerAvmCore* core = playerCoreOf(cls);
  korvex::String* name = core->internStringLatin1(type);
  korvex::WeakRefList<korvex::ScriptObject>& list = cls->instances();
  for (uint32_t i = 0; i < list.length(); i++) {
    korvex::ScriptObject* instance = list.get(i);
    if (!instance) continue;
    static_cast<EventDispatcherObject*>(instance)->dispatchGameInputEvent(name, false, false, deviceObject);
  }
}

// Without a live instance nobody is told, and no device object is made for nobody.
bool hasInstances(GameInputClass* cls) {
  return cls->firstLiveInstance() != nullptr;
}

}  // namespace

void GameInputClass::notifyDeviceAdded(CTGameInputDevice* device) {
  if (!hasInstances(this)) return;
  auto* toplevel = static_cast<PlayerToplevel*>(this->toplevel());
  korvex::ClassClosure* deviceClass = toplevel->platformClass(scripts_platform_ids::kClass_GameInputDevice);
  if (!deviceClass) return;
  // No constructor arguments: argv holds only the receiver's slot.
  korvex::Atom argv[1] = {deviceClass->toAtom()};
  korvex::Atom made =
      deviceClass->createAndInitialize(&korvex::createNativeInstance<GameInputDeviceObject>, 0, argv);
  auto* object =
      static_cast<GameInputDeviceObject*>(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made)));
  object->device = device;
  device->setScriptObject(object);
  dispatchToInstances(this, "deviceAdded", object);
}

void GameInputClass::notifyDeviceRemoved(CTGameInputDevice* device) {
  if (!hasInstances(this)) return;
  dispatchToInstances(this, "deviceRemoved", device->scriptObject());
}

}  // namespace coreplayer
