// The native halves of vexil.ui::GameInput and vexil.ui::GameInputDevice. The GameInput class object keeps
// its instances weakly, in the order they were made, so that a device's arrival and departure reach every
// live instance; a device's script object points at its platform device (game_input_device.h) while that
// device lives. Header only apart from the notifications, so that the platform library's generated tables
// see the complete types.
#pragma once

#include <cstddef>

#include "natives/events/event_dispatcher_object.h"
#include "vm/core/class_closure.h"
#include "vm/core/guarded_list.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class CTGameInputControl;
class CTGameInputDevice;
class GameInputClass;

// Defined by the game-input services when they are linked: the player's manager keeps the class object
// while it lives, to tell its instances of devices.
[[gnu::weak]] void gameInputClassMade(GameInputClass* cls);
[[gnu::weak]] void gameInputClassGone(GameInputClass* cls);

class GameInputObject : public EventDispatcherObject {
 public:
  GameInputObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
};

class GameInputDeviceObject : public korvex::ScriptObject {
 public:
  GameInputDeviceObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  // Borrowed: the platform device clears it when it goes.
  CTGameInputDevice* device = nullptr;
};

class GameInputClass : public korvex::ClassClosure {
 public:
  explicit GameInputClass(korvex::VTable* cvtable)
      : korvex::ClassClosure(cvtable), instances_(QZgc::gcOf(this)) {
    if (gameInputClassMade) gameInputClassMade(this);
  }
  ~GameInputClass() override {
    if (gameInputClassGone) gameInputClassGone(this);
  }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ClassClosure::gcTrace(gc, cursor);
    instances_.gcTrace(gc);
    return false;
  }

  // The instances in the order they were made; a collected one reads as null.
  korvex::WeakRefList<korvex::ScriptObject>& instances() { return instances_; }
  // The first instance that still lives; null when every one was collected (or none was made).
  korvex::ScriptObject* firstLiveInstance() {
    for (uint32_t i = 0; i < instances_.length(); i++)
      if (korvex::ScriptObject* instance = instances_.get(i)) return instance;
    return nullptr;
  }

  // Gives the device its script object and sends "deviceAdded" with it to every live instance, in list
  // order; without an instance nothing is made and nothing sent. Inside the entry guard.
  void notifyDeviceAdded(CTGameInputDevice* device);
  // Sends "deviceRemoved" with the device's script object to every live instance; the device keeps its
  // object.
  void notifyDeviceRemoved(CTGameInputDevice* device);

 private:
  korvex::WeakRefList<korvex::ScriptObject> instances_;
};

// A control's script object, made by the device's getControlAt; it points at its platform control while
// that control lives.
class GameInputControlObject : public EventDispatcherObject {
 public:
  GameInputControlObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  // Borrowed: the platform control clears it when it goes.
  CTGameInputControl* control = nullptr;
};

using GameInputDeviceClass = korvex::ClassClosure;
using GameInputControlClass = korvex::ClassClosure;

}  // namespace coreplayer
