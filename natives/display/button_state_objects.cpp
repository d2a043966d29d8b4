// A SimpleButton's node and its four state objects. A timeline button adopts its node; a script-made one
// gets a node of its class's linked button character or of the running movie's empty script button. The
// states are built once from the character's records: each record makes a node (and its script object) per
// state it shows in, ordered by depth; a state of one object is that object, any other a new Sprite holding
// them in depth order. The button logic (player/movie/node/button_states.h) then asks the bridge to show a
// state: the state object's node becomes the button's only state child.
#include <vector>

#include "natives/display/container_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/node_construction.h"
#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/toplevel.h"
#include "vm/gc/alloca_array.h"

namespace coreplayer {

namespace {

constexpr int32_t kCorruptData = 1107;

// Which state object a button state shows.
int32_t stateIndexOf(int32_t buttonState) {
  switch (buttonState) {
    case kButtonOver:
    case kButtonOutDown:
      return SimpleButtonObject::kOverState;
    case kButtonDown:
      return SimpleButtonObject::kDownState;
    default:
      return SimpleButtonObject::kUpState;
  }
}

}  // namespace

SimpleButtonObject::SimpleButtonObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : InteractiveObject(vtable, delegate) {
  PlayerAvmCore* core = coreOf(this);
  CorePlayer* player = core->player();
  if (player && player->quitRequested) rejectContent(this);
  if (SObject* placed = node()) {
    if (placed->kind() != kButtonChar) rejectContent(this);
  } else {
    CharacterDef* character = toplevelOf(this)->characterOfClass(traits(), kButtonChar);
    if (!character) character = scriptCharacter(this, kScriptButtonId, kButtonChar);
    if (!character) return;
    if (character->kind != kButtonChar) rejectContent(this);
    SObject* made = core->createNodeForScriptObject(this, character, nullptr);
    if (!made) return;
    setSObject(made);
  }
  // Damaged records fail the construction: the node must not keep this object.
  leaveNodeIfThrows(this, core, [&] { buildStates(); });
}

SimpleButtonObject::~SimpleButtonObject() {
  shownState_ = nullptr;
  for (auto& s : buttonStates_) s = nullptr;
}

void SimpleButtonObject::buildStates() {
  SObject* button = node();
  CharacterDef* character = button ? button->character() : nullptr;
  // A character without record data (a script-made button's) builds no state.
  if (!character || !character->filePosition) return;
  std::vector<ButtonRecord> records;
  if (!readButtonRecords(button, &records))
    coreOf(this)->throwErrorWithArgs(toplevel()->builtinClass(korvex::kVerifyErrorClassIndex), kCorruptData);
  PlayerAvmCore* core = coreOf(this);
  ScriptPlayer* movie = character->owner;
  ScriptChildHost host(toplevelOf(this));
  // Per state, its objects in depth order (equal depths in record order): state s holds count[s] objects
  // at objects[s * n ...], their depths beside them. The objects wait in scanned memory: the nodes made for
  // them are off the display list until a state shows them, and the loop allocates.
  const size_t n = records.size();
  QZgc::AllocaArray<korvex::ScriptObject*> objects(core->gc(), 4 * n);
  std::vector<int32_t> depths(4 * n);
  size_t count[4] = {};
  for (const ButtonRecord& r : records) {
    CharacterDef* shown = movie ? movie->findCharacter(r.characterId) : nullptr;
    if (!shown || shown == character) continue;
    for (int32_t s = 0; s < 4; s++) {
      if (!(r.flags & (1 << s))) continue;
      // Made under the button, whose movie the state's script object belongs to, and taken out again
      // once it has that object: only the shown state is the button's child.
      SObject* made = core->createNodeForScriptObject(nullptr, shown, button);
      if (!made) continue;
      made->depth = r.depth;
      made->setMatrix(r.matrix);
      made->setColorTransform(r.colorTransform);
      made->flags |= SObject::kNoNameBinding;
      korvex::ScriptObject* object = core->createScriptObjectForNode(made, false);
      if (made->parent() == button) DisplayList::removeChild(&host, made, false);
      if (!object) continue;
      const size_t first = size_t(s) * n;
      size_t at = count[s];
      while (at > 0 && depths[first + at - 1] > r.depth) {
        objects[first + at] = objects[first + at - 1];
        depths[first + at] = depths[first + at - 1];
        at--;
      }
      objects[first + at] = object;
      depths[first + at] = r.depth;
      count[s]++;
    }
  }
  korvex::ClassClosure* spriteClass = toplevelOf(this)->platformClass(scripts_platform_ids::kClass_Sprite);
  for (int32_t s = 0; s < 4; s++) {
    korvex::ScriptObject** list = objects.data() + size_t(s) * n;
    if (count[s] == 1) {
      buttonStates_[s] = list[0];
      continue;
    }
    if (!spriteClass) continue;
    korvex::Atom argv[1] = {spriteClass->toAtom()};
    auto* holder = dynamic_cast<ContainerObject*>(
        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(spriteClass->construct(0, argv))));
    if (!holder || !holder->node()) continue;
    for (size_t i = 0; i < count[s]; i++)
      if (auto* d = dynamic_cast<DisplayObject*>(list[i]); d && d->node())
        DisplayList::addChildAt(&host, d->node(), holder->node(), holder->numChildren(), true);
    buttonStates_[s] = holder;
  }
  if (CorePlayer* player = core->player()) setButtonState(player->buttonHost(), button, kButtonUp, true);
}

void SimpleButtonObject::setState(int32_t index, DisplayObject* object) {
  buttonStates_[index] = object;
  SObject* button = node();
  if (index == kHitTestState || !button) return;
  if (stateIndexOf(buttonStateOf(button)) == index && buttonStateOf(button) != kButtonHidden)
    showState(buttonStateOf(button));
}

void SimpleButtonObject::showState(int32_t buttonState) {
  SObject* button = node();
  if (!button) return;
  DisplayObject* next = state(stateIndexOf(buttonState));
  runReportingErrors(this, [&](PlayerToplevel* toplevel) {
    ScriptChildHost host(toplevel);
    if (SObject* old = shownState_.get(); old && old->parent() == button) {
      DisplayList::removeChild(&host, old, true);
      old->releaseRenderObjectsTree(true);
    }
    shownState_ = nullptr;
    if (!next || !next->node()) return;
    if (next == this) toplevel->throwArgumentError(2024);
    if (next->node()->isAncestorOf(button)) toplevel->throwArgumentError(2150);
    DisplayList::addChildAt(&host, next->node(), button, 0, true);
    shownState_ = next->node();
  });
}

}  // namespace coreplayer
