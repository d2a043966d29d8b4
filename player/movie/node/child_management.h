// Script child management: inserting and removing display nodes by child index (the container natives'
// addChild, addChildAt, removeChild and the legacy attach and remove), with the script events that go with
// them, the child index table, the windows' bookkeeping and the invalidation of the drawn area. The
// operations themselves are `DisplayList::addChildAt` and `DisplayList::removeChild` (declared with the
// timeline's placement operations, timeline/placement.h); what they need of the script side and of the
// windows goes through `ChildHost`.
#pragma once

#include <cstdint>

namespace coreplayer {

class NodeWindow;
class SObject;

// Script error codes of child management.
constexpr int32_t kErrorChildIsAncestor = 2150;   // a node added into its own subtree
constexpr int32_t kErrorRemovalReentered = 2094;  // a removal that re-enters itself for the same child
// The node flag set while a removal of that node runs.
constexpr uint32_t kNodeRemovalInProgress = 0x10000000;

// The script events, by the names the script side knows them.
inline constexpr const char kEventAdded[] = "added";
inline constexpr const char kEventAddedToStage[] = "addedToStage";
inline constexpr const char kEventRemoved[] = "removed";
inline constexpr const char kEventRemovedFromStage[] = "removedFromStage";

class ChildHost {
 public:
  virtual ~ChildHost() = default;
  // The player's abort flag, and the abort of damaged state.
  virtual bool aborted() const { return false; }
  virtual void abortPlayer() {}
  // Throws the script error with the code (an argument error for 2150); a host that returns leaves the
  // operation to stop without a change.
  virtual void throwScriptError(int32_t code) = 0;
  // Dispatches an event to the node's script object, or to the node and every node below it.
  virtual void dispatchEvent(SObject* node, const char* type, bool bubbles) {}
  virtual void dispatchToSubtree(SObject* node, const char* type) {}
  // Whether the node lies on a stage: by default, when its topmost ancestor is its window's root node.
  virtual bool isOnStage(const SObject* node) const;
  // Whether the script object is a Shape (a shape node draws into its parent's timeline).
  virtual bool isShapeObject(const SObject* node) const { return false; }
  // The subtree's frame listeners are registered with the window.
  virtual void registerFrameListeners(SObject* node) {}
  // The player's focus object (null when none or dead), and moving the focus out of it.
  virtual SObject* focusObject() const { return nullptr; }
  virtual void moveFocusOut(SObject* focus) {}
  // The window's listener counters change by the child's amounts (sign +1 or -1).
  virtual void adjustWindowCounters(NodeWindow* window, SObject* child, int sign) {}
  // The child's subtree left the window: its tab focus, focus rectangle and tracked objects that lie in
  // the subtree are cleared (hadScriptObject: the child had a script object).
  virtual void windowLostSubtree(NodeWindow* window, SObject* child, bool hadScriptObject) {}
};

}  // namespace coreplayer
