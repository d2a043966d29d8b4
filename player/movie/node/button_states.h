// Buttons: what a button shows in each state, the tracking of the button under each pointer, and what each
// of the nine transitions runs. A button node keeps its state (1 up, 2 over, 3 down, 4 pressed with the
// pointer outside) in bits 13-15 of its flags. The pointer dispatch reports the node under the pointer and
// the pressed bits once per event (`ButtonTracker::trackButton`); the tracker turns the reports into
// transitions, shows the new state (`setButtonState`) and runs the button's condition actions, clip events
// and transition sound, or, for a clip that behaves as a button, its clip event or state frame.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"

namespace coreplayer {

class PlacementHost;
class ScriptThread;
class SObject;
class SwfBitParser;
struct CharacterDef;
struct FilterListCodec;

enum ButtonState : int32_t {
  kButtonHidden = 0,
  kButtonUp = 1,
  kButtonOver = 2,
  kButtonDown = 3,
  kButtonOutDown = 4,
};

// Transition types: the bit positions of the DefineButton2 condition flags.
enum ButtonTransition : int32_t {
  kRollOver = 0,        // idle to over-up
  kRollOut = 1,         // over-up to idle
  kPress = 2,           // over-up to over-down
  kRelease = 3,         // over-down to over-up
  kDragOut = 4,         // over-down to out-down
  kDragOver = 5,        // out-down to over-down
  kReleaseOutside = 6,  // out-down to idle
  kDragOverFromIdle = 7,
  kDragOutToIdle = 8,
};

struct ButtonTransitionInfo {
  int32_t newState;
  uint32_t clipEventMask;
  bool fromIdle;
  int32_t soundSlot;  // -1: none
};
const ButtonTransitionInfo& buttonTransitionInfo(int32_t type);

int32_t buttonStateOf(const SObject* node);
// Whether a button record with these state flags (0x1 up, 0x2 over, 0x4 down, 0x8 hit test) shows in a state.
bool buttonRecordVisible(uint8_t recordFlags, int32_t state);

// One record of a legacy button definition.
struct ButtonRecord {
  uint8_t flags = 0;
  uint16_t characterId = 0;
  int32_t depth = 0;  // the record's layer depth plus the button node's depth
  MATRIX matrix;
  ColorTransform colorTransform;
  uint8_t blendMode = 0;
  bool hasBlendMode = false;
  int32_t filterPosition = 0;  // where the record's filter list starts in the movie data; 0: none
};
// The records of a button node's definition. False when a record ended inside its filter list (damaged
// content); a record that runs past the data otherwise only ends the list.
bool readButtonRecords(const SObject* button, std::vector<ButtonRecord>* out);

// What buttons need of the core player. Every operation has a neutral default.
class ButtonHost {
 public:
  virtual ~ButtonHost() = default;
  virtual int32_t contentVersion() const { return 10; }
  virtual bool hasViewClient() const { return true; }
  virtual bool aborted() const { return false; }
  virtual void abortPlayer() {}
  // The timelines' placement (legacy buttons place and remove their state children through it).
  virtual PlacementHost* placement() { return nullptr; }
  // The script-visible "enabled" and "trackAsMenu" of a button or of a clip acting as one: by default the
  // node's legacy properties, which fall back to enabled and to the button character's menu flag.
  virtual bool isEnabled(SObject* node) const;
  virtual bool tracksAsMenu(SObject* node) const;
  // Whether a node of a script VM movie lies under the window's root.
  virtual bool isUnderRoot(const SObject* node) const { return true; }
  // A script VM button shows the state object for `state` in its state container.
  virtual void showScriptButtonState(SObject* node, int32_t state) {}
  // Queues `length` bytes of actions at file position `position` of the button's movie, with the timeline
  // of the button's parent as target, on the main action list.
  virtual void queueButtonActions(SObject* button, int32_t position, int32_t length) {}
  // Queues a call of the legacy handler of a clip event for a timeline.
  virtual void queueClipEventHandler(ScriptThread* timeline, uint32_t mask) {}
  // Starts a sound channel for a sound character with the sound-info record that `info` stands at.
  virtual void startButtonSound(SObject* button, CharacterDef* sound, SwfBitParser& info) {}
  // The reader of the filter lists of button records (none: state children are placed without filters).
  virtual const FilterListCodec* filterListCodec() const { return nullptr; }
};

// Shows the state: a script VM button's state object, or a legacy button's records (those of the old state
// that the new one does not show are removed, those of the new one placed), then stores the state. Nothing
// for a clip acting as a button, another kind of node, or an unchanged state without force.
void setButtonState(ButtonHost* host, SObject* node, int32_t state, bool force);

// One pointer's tracked button: the node (cleared when it goes), its state, and the identity (parent,
// character, depth, ratio) that lets a node rebuilt by its timeline keep the state.
struct ButtonSlot {
  SObject* node = nullptr;
  int32_t state = kButtonUp;
  SObject* parent = nullptr;
  const CharacterDef* character = nullptr;
  int32_t depth = 0;
  uint16_t ratio = 0;
  void clear() { *this = ButtonSlot{}; }
};

// A key press: the first button defined by DefineButton2 at or under root (in child order, depth first) that
// its movie drives without the script VM and that has a condition record for keyCode (the key number of
// the condition word) queues that record's actions. True when one did.
bool queueButtonKeyActions(ButtonHost* host, SObject* root, int32_t keyCode);

class ButtonTracker {
 public:
  // The node under the pointer (null: none), the pressed bits (bit 0: the primary press) and the pointer
  // kind (1 is touch: its own slot from content version 9). True when a transition happened.
  bool trackButton(ButtonHost* host, SObject* target, uint32_t pressed, int32_t kind);
  void doButtonTransition(ButtonHost* host, SObject* target, int32_t type, int slot);
  void runButtonActions(ButtonHost* host, SObject* node, int32_t type);
  // The node goes: no slot keeps it.
  void forgetNode(SObject* node);
  // A node the timeline placed again: when it has the identity of a tracked button, it takes that slot's
  // node and state (it shows the state); false otherwise.
  bool adoptRebuiltNode(ButtonHost* host, SObject* node);

  ButtonSlot slots[2];
};

}  // namespace coreplayer
