// MouseEvent's and KeyboardEvent's native halves are not written yet (their types are aliases of
// EventObject, whose fields the event natives own), so their state is kept here, keyed by the object's
// address. Each keyed object sits in a rooted slot until resetPointerFakes, so no address is reused for
// another object while its state is kept.
#include "tests/scripts/platform/fakes_pointer/pointer_fakes.h"

#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc_root.h"

namespace scripts_platform {

namespace {

using korvex::Atom;

struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct PointerState {
  double localX = std::nan(""), localY = std::nan("");
  double movementX = 0, movementY = 0;
};

// What KeyboardEvent's native accessors store and answer unchanged.
struct KeyState {
  uint32_t charCode = 0;
  bool ctrlKey = false, altKey = false, shiftKey = false, commandKey = false;
};

struct RootChunk {
  explicit RootChunk(QZgc::GC* gc) : root(gc, slots.data(), sizeof slots) {}
  std::array<void*, 256> slots{};
  QZgc::GCRoot root;
};

struct FakeWorld {
  std::vector<std::unique_ptr<RootChunk>> roots;
  size_t used = 0;
  std::unordered_map<const korvex::ScriptObject*, PointerState> events;
  std::unordered_map<const korvex::ScriptObject*, KeyState> keys;
  std::unordered_map<const korvex::ScriptObject*, Transform> transforms;

  void keep(korvex::ScriptObject* o) {
    if (roots.empty() || used == roots.back()->slots.size()) {
      roots.push_back(std::make_unique<RootChunk>(o->core()->gc()));
      used = 0;
    }
    roots.back()->slots[used++] = o;
  }
};

FakeWorld& state() {
  static FakeWorld world;
  return world;
}

PointerState& eventOf(korvex::ScriptObject* self) {
  auto [it, added] = state().events.try_emplace(self);
  if (added) state().keep(self);
  return it->second;
}

KeyState& keysOf(korvex::ScriptObject* self) {
  auto [it, added] = state().keys.try_emplace(self);
  if (added) state().keep(self);
  return it->second;
}

// The stage coordinate of a local point: 0 unless the event's target is an interactive display object
// (an InteractiveObject, or a target a test gave a transformation in its place); else the point in whole
// twips (truncated toward zero) through the target's transformation, in pixels.
double stageOf(korvex::ScriptObject* event, double x, double y, bool wantY) {
  Atom target = natives::Event_get_target(reinterpret_cast<coreplayer::EventObject*>(event));
  if (!korvex::isObject(target)) return 0;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(target));
  Transform t;
  if (auto it = state().transforms.find(object); it != state().transforms.end()) {
    t = it->second;
  } else {
    auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(event->toplevel());
    korvex::ClassClosure* interactive =
        toplevel->platformClasses()->lazyGetClass(scripts_platform_ids::kClass_InteractiveObject);
    if (!object->traits()->subtypeof(interactive->ivtable()->traits())) return 0;
  }
  double tx = std::trunc(x * 20), ty = std::trunc(y * 20);
  return (wantY ? t.b * tx + t.d * ty + t.ty : t.a * tx + t.c * ty + t.tx) / 20;
}

}  // namespace

namespace fakes {

void setStageTransform(korvex::ScriptObject* target, double a, double b, double c, double d, double tx,
                       double ty) {
  state().keep(target);
  state().transforms[target] = Transform{a, b, c, d, tx, ty};
}

void resetPointerFakes() {
  state().events.clear();
  state().keys.clear();
  state().transforms.clear();
  state().roots.clear();
  state().used = 0;
}

}  // namespace fakes

namespace natives {

#define TARRO_FAKE_NUMBER(Class, Name, field)                              \
  double Class##_get_##Name(coreplayer::Class##Object* self) {             \
    return eventOf(self).field;                                            \
  }                                                                        \
  void Class##_set_##Name(coreplayer::Class##Object* self, double value) { \
    eventOf(self).field = value;                                           \
  }
TARRO_FAKE_NUMBER(MouseEvent, localX, localX)
TARRO_FAKE_NUMBER(MouseEvent, localY, localY)
TARRO_FAKE_NUMBER(MouseEvent, movementX, movementX)
TARRO_FAKE_NUMBER(MouseEvent, movementY, movementY)
#undef TARRO_FAKE_NUMBER

#define TARRO_FAKE_STAGE(Class, Native, x, y)                           \
  double Class##_private_##Native##X(coreplayer::Class##Object* self) { \
    PointerState& e = eventOf(self);                                    \
    return stageOf(self, e.x, e.y, false);                              \
  }                                                                     \
  double Class##_private_##Native##Y(coreplayer::Class##Object* self) { \
    PointerState& e = eventOf(self);                                    \
    return stageOf(self, e.x, e.y, true);                               \
  }
TARRO_FAKE_STAGE(MouseEvent, getStage, localX, localY)
#undef TARRO_FAKE_STAGE

void MouseEvent_updateAfterEvent(coreplayer::MouseEventObject*) {}

#define TARRO_FAKE_KEY(Name, Type)                                                   \
  Type KeyboardEvent_get_##Name(coreplayer::KeyboardEventObject* self) {             \
    return keysOf(self).Name;                                                        \
  }                                                                                  \
  void KeyboardEvent_set_##Name(coreplayer::KeyboardEventObject* self, Type value) { \
    keysOf(self).Name = value;                                                       \
  }
TARRO_FAKE_KEY(charCode, uint32_t)
TARRO_FAKE_KEY(ctrlKey, bool)
TARRO_FAKE_KEY(altKey, bool)
TARRO_FAKE_KEY(shiftKey, bool)
TARRO_FAKE_KEY(commandKey, bool)
#undef TARRO_FAKE_KEY

}  // namespace natives

}  // namespace scripts_platform
