// ContainerObject: the native half of DisplayObjectContainer, the display objects with children, and
// `ScriptChildHost`, the script side of the display list's child management (child_management.h): the
// added and removed events, the frame listeners of a subtree that reaches a window, the focus and the
// window's counters. The container natives (container_natives.cpp) check arguments, indices, cycles and
// security, and leave the moves to `DisplayList::addChildAt` and `DisplayList::removeChild`. Script indices
// are positions in the node's child array, which is rebuilt from the child list whenever it is stale.
#pragma once

#include <cstdint>
#include <string>

#include "natives/display/interactive_object.h"
#include "player/movie/node/child_management.h"

namespace coreplayer {

class PlayerAvmCore;
class PlayerToplevel;

class ContainerObject : public InteractiveObject {
 public:
  ContainerObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : InteractiveObject(vtable, delegate) {}

  // The number of children scripts see; 0 without a node.
  int32_t numChildren();
  // The unchecked half of getChildAt: RangeError 2006 outside the children scripts see, else the child's
  // display object (null for a node without one).
  DisplayObject* childAt(int32_t index);

  // Whether the running code may access the object's content: code without a security context, an object
  // without one or of the caller's own, or an access result of 1.
  static bool callerMayAccess(DisplayObject* object);
  // The URL of the running code's security context ("" without one).
  static std::string callerUrl(PlayerAvmCore* core);
};

class ContainerClass : public korvex::ClassClosure {
 public:
  explicit ContainerClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

// The script side of child management for the containers of one toplevel.
class ScriptChildHost final : public ChildHost {
 public:
  explicit ScriptChildHost(PlayerToplevel* toplevel);

  // The player holds damaged content (its quit request is up), and raising that state.
  bool aborted() const override;
  void abortPlayer() override;
  // ArgumentError 2150 for a node added into its own subtree, Error 2094 for a nested removal.
  void throwScriptError(int32_t code) override;
  // The event on the node's display object; and the same, not bubbling, on the node and the nodes below it
  // that have one, parents before children in list order (dispatchSimpleEventInTree).
  void dispatchEvent(SObject* node, const char* type, bool bubbles) override;
  void dispatchToSubtree(SObject* node, const char* type) override;
  bool isShapeObject(const SObject* node) const override;
  // The render registrations that waited for a window enter it (the frame lists are the window's from the
  // registration on).
  void registerFrameListeners(SObject* node) override;
  // The main display list's focus node, and the focus moved out of it.
  SObject* focusObject() const override;
  void moveFocusOut(SObject* focus) override;
  // The window's touch and gesture listener counts follow the subtree's.
  void adjustWindowCounters(NodeWindow* window, SObject* child, int sign) override;
  // No focus slot of the window or of the player keeps a node of the subtree.
  void windowLostSubtree(NodeWindow* window, SObject* child, bool hadScriptObject) override;

 private:
  PlayerToplevel* toplevel_;
  PlayerAvmCore* core_;
};

}  // namespace coreplayer
