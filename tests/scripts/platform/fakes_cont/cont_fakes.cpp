// Strong definitions of the generated native prototypes that the containers and leaves call, replacing the
// weak fallbacks in the test binary only. Every collected pointer the state holds sits in a rooted slot
// until resetContainerFakes, the objects it is keyed by included, so nothing it names is collected and no
// address is reused meanwhile.
#include "tests/scripts/platform/fakes_cont/cont_fakes.h"

#include <array>
#include <map>
#include <memory>

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

using korvex::Atom;
using korvex::ScriptObject;

// The four states of a button, in the constructor's order.
enum State { kUp, kOver, kDown, kHitTest, kStateCount };
constexpr const char* kStateNames[kStateCount] = {"upState", "overState", "downState", "hitTestState"};

struct ObjectState {
  std::array<ScriptObject*, kStateCount> states{};
  std::string labelName;
  int32_t labelFrame = 0;
  Atom scene = korvex::kNullObjectAtom;
};

// Rooted pointer slots, handed out in order; a test uses far fewer than there are.
struct Roots {
  static constexpr size_t kSlots = 1024;
  std::array<ScriptObject*, kSlots> slots{};
  size_t used = 0;
  std::unique_ptr<QZgc::GCRoot> root;
  void keep(ScriptObject* o) {
    if (!o) return;
    if (!root) root = std::make_unique<QZgc::GCRoot>(o->core()->gc(), slots.data(), sizeof slots);
    if (used < kSlots) slots[used++] = o;
  }
  void keep(Atom a) {
    if (korvex::isObject(a) && !korvex::isNull(a))
      keep(reinterpret_cast<ScriptObject*>(korvex::atomPointer(a)));
  }
};

struct ContainerFakes {
  Roots roots;
  std::vector<std::string> log;
  std::map<const ScriptObject*, ObjectState> objects;
  fakes::BitmapCtor bitmap;
};

ContainerFakes& state() {
  static ContainerFakes fakes;
  return fakes;
}

ObjectState& stateOf(ScriptObject* self) {
  auto [it, added] = state().objects.try_emplace(self);
  if (added) state().roots.keep(self);
  return it->second;
}

std::string utf8(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

void setState(coreplayer::SimpleButtonObject* self, State which, coreplayer::DisplayObject* value) {
  state().roots.keep(value);
  stateOf(self).states[which] = value;
  state().log.push_back(kStateNames[which]);
}

coreplayer::DisplayObject* stateAt(coreplayer::SimpleButtonObject* self, State which) {
  return static_cast<coreplayer::DisplayObject*>(stateOf(self).states[which]);
}

}  // namespace

namespace fakes {

const std::vector<std::string>& containerCalls() {
  return state().log;
}
void clearContainerCalls() {
  state().log.clear();
}
const BitmapCtor& lastBitmapCtor() {
  return state().bitmap;
}
void setCurrentScene(ScriptObject* clip, Atom scene) {
  state().roots.keep(scene);
  stateOf(clip).scene = scene;
}
void resetContainerFakes() {
  state().log.clear();
  state().objects.clear();
  state().bitmap = BitmapCtor();
  state().roots.root.reset();
  state().roots.slots.fill(nullptr);
  state().roots.used = 0;
}

}  // namespace fakes

namespace natives {

void Sprite_private_constructChildren(coreplayer::SpriteObject*) {
  state().log.push_back("constructChildren");
}

void SimpleButton_private__updateButton(coreplayer::SimpleButtonObject*) {
  state().log.push_back("_updateButton");
}
void SimpleButton_set_upState(coreplayer::SimpleButtonObject* self, coreplayer::DisplayObject* value) {
  setState(self, kUp, value);
}
void SimpleButton_set_overState(coreplayer::SimpleButtonObject* self, coreplayer::DisplayObject* value) {
  setState(self, kOver, value);
}
void SimpleButton_set_downState(coreplayer::SimpleButtonObject* self, coreplayer::DisplayObject* value) {
  setState(self, kDown, value);
}
void SimpleButton_set_hitTestState(coreplayer::SimpleButtonObject* self, coreplayer::DisplayObject* value) {
  setState(self, kHitTest, value);
}
coreplayer::DisplayObject* SimpleButton_get_upState(coreplayer::SimpleButtonObject* self) {
  return stateAt(self, kUp);
}
coreplayer::DisplayObject* SimpleButton_get_overState(coreplayer::SimpleButtonObject* self) {
  return stateAt(self, kOver);
}
coreplayer::DisplayObject* SimpleButton_get_downState(coreplayer::SimpleButtonObject* self) {
  return stateAt(self, kDown);
}
coreplayer::DisplayObject* SimpleButton_get_hitTestState(coreplayer::SimpleButtonObject* self) {
  return stateAt(self, kHitTest);
}

void Bitmap_private_ctor(coreplayer::BitmapObject*, coreplayer::BitmapDataObject* bitmapData,
                         korvex::String* pixelSnapping, bool smoothing) {
  state().roots.keep(bitmapData);
  state().bitmap.bitmapData = bitmapData;
  state().bitmap.snapping = pixelSnapping ? std::optional<std::string>(utf8(pixelSnapping)) : std::nullopt;
  state().bitmap.smoothing = smoothing;
  state().log.push_back("Bitmap.ctor");
}

void FrameLabel_private_ctor(coreplayer::FrameLabelObject* self, korvex::String* name, int32_t frame) {
  ObjectState& s = stateOf(self);
  s.labelName = name ? utf8(name) : "";
  s.labelFrame = frame;
  state().log.push_back("FrameLabel.ctor");
}
korvex::String* FrameLabel_get_name(coreplayer::FrameLabelObject* self) {
  return self->core()->newStringUTF8Cstr(stateOf(self).labelName.c_str());
}
int32_t FrameLabel_get_frame(coreplayer::FrameLabelObject* self) {
  return stateOf(self).labelFrame;
}

korvex::ScriptObject* MovieClip_get_currentScene(coreplayer::MovieClipObject* self) {
  Atom scene = stateOf(self).scene;
  return korvex::isNull(scene) ? nullptr : reinterpret_cast<ScriptObject*>(korvex::atomPointer(scene));
}

}  // namespace natives

}  // namespace scripts_platform
