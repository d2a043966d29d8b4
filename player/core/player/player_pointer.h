// The player's pointer input: the stage as the pointer dispatch sees it, over the player's display lists,
// and the dispatcher that keeps the player's per-pointer state. The player owns one (`pointerInput`); its
// entries (`CorePlayer::dispatchMouseEvent`, `dispatchTouchEvent`, `dispatchGestureEvent`) name the display
// list each sample was seen in, whose node hit tests answer the dispatch and whose button tracking hears of
// the sample first.
//
// Nodes have no script display objects until the script VM's display natives give them one, so no event
// object is dispatched yet; the per-pointer state is kept all the same, and legacy buttons react through the
// button tracking.
#pragma once

#include <cstdint>
#include <vector>

#include "player/core/player/mouse_dispatch.h"

namespace coreplayer {

class CorePlayer;
class PlayerDisplayList;
class SObject;

// The display nodes are the dispatch's nodes.
inline PointerNode* pointerNode(SObject* node) {
  return reinterpret_cast<PointerNode*>(node);
}
inline SObject* displayNode(PointerNode* node) {
  return reinterpret_cast<SObject*>(node);
}

class PlayerPointer final : public PointerInput, private PointerScene, private PointerEvents {
 public:
  explicit PlayerPointer(CorePlayer* player) : player_(player), dispatcher_(*this, *this) {}

  // The dispatch of a sample seen in a display list (null, or one that is not a stage of the player's own
  // kind: nothing is under the pointer and no button tracking hears of it).
  PointerDispatcher& dispatcherFor(DisplayListPart* window);
  PointerDispatcher& dispatcher() { return dispatcher_; }
  // The point (view pixels) lies in the view of the sample's display list, edges included.
  bool inView(int32_t x, int32_t y) const;

  void clearPointerState() override { dispatcher_.clearPointerState(); }
  void forgetNode(SObject* node) override { dispatcher_.forgetNode(pointerNode(node)); }

 private:
  // PointerScene: the display list's node hit tests and root, the nodes' own flags, the player's state.
  PointerNode* hitTest(int32_t x, int32_t y) override;
  PointerNode* stageRoot() override;
  bool isLive(PointerNode* node) override;
  PointerObject* scriptObject(PointerNode* node) override { return nullptr; }
  bool isStaticText(PointerNode* node) override;
  bool trackAsMenu(PointerNode* node) override;
  std::vector<PointerNode*> ancestorChain(PointerObject* object) override { return {}; }
  int32_t contentVersion() override;
  bool paused() override;
  // No platform view reports a touch screen yet.
  bool touchScreen() override { return false; }
  // PointerEvents: there is no object to deliver to.
  bool dispatch(const PointerEvent& event) override { return false; }

  CorePlayer* player_;
  PlayerDisplayList* window_ = nullptr;  // the display list of the sample being dispatched
  PointerDispatcher dispatcher_;
};

}  // namespace coreplayer
