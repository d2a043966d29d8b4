// The player's pointer input: the stage as the pointer dispatch sees it, over the player's display lists,
// and the dispatcher that keeps the player's per-pointer state. The player owns one (`pointerInput`); its
// entries (`CorePlayer::dispatchMouseEvent`, `dispatchTouchEvent`, `dispatchGestureEvent`) name the display
// list each sample was seen in, whose node hit tests answer the dispatch and whose button tracking hears of
// the sample first.
//
// Nodes have script display objects, and events are delivered, only through the script side that the event
// natives install; without it the per-pointer state is kept all the same, and legacy buttons react through
// the button tracking.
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

// The script side of pointer input, which the event natives install: a node's script display object (null
// for one that takes no events), the chain its roll-over and roll-out events walk, and the delivery of one
// event (true when a listener prevented its default).
class PointerScriptSide {
 public:
  virtual ~PointerScriptSide() = default;
  virtual PointerObject* scriptObject(PointerNode* node) = 0;
  virtual std::vector<PointerNode*> ancestorChain(PointerObject* object) = 0;
  virtual bool dispatch(const PointerEvent& event) = 0;
};

class PlayerPointer final : public PointerInput, private PointerScene, private PointerEvents {
 public:
  explicit PlayerPointer(CorePlayer* player) : player_(player), dispatcher_(*this, *this) {}
  // Borrowed; null leaves every node without a script object.
  void setScriptSide(PointerScriptSide* side) { scriptSide_ = side; }
  PointerScriptSide* scriptSide() const { return scriptSide_; }

  // The dispatch of a sample seen in a display list (null, or one that is not a stage of the player's own
  // kind: nothing is under the pointer and no button tracking hears of it).
  PointerDispatcher& dispatcherFor(DisplayListPart* window);
  PointerDispatcher& dispatcher() { return dispatcher_; }
  const PointerDispatcher& dispatcher() const { return dispatcher_; }
  // The point (view pixels) lies in the view of the sample's display list, edges included.
  bool inView(int32_t x, int32_t y) const;
  // The point (view pixels) lies in the root movie's frame, edges included, as the sample's display list
  // shows it.
  bool inMovieFrame(int32_t x, int32_t y) const;

  void clearPointerState() override { dispatcher_.clearPointerState(); }
  void forgetNode(SObject* node) override { dispatcher_.forgetNode(pointerNode(node)); }

 private:
  // PointerScene: the display list's node hit tests and root, the nodes' own flags, the player's state.
  PointerNode* hitTest(int32_t x, int32_t y) override;
  PointerNode* stageRoot() override;
  bool isLive(PointerNode* node) override;
  bool onStage(PointerNode* node) override;
  PointerObject* scriptObject(PointerNode* node) override {
    return scriptSide_ ? scriptSide_->scriptObject(node) : nullptr;
  }
  bool isStaticText(PointerNode* node) override;
  bool trackAsMenu(PointerNode* node) override;
  std::vector<PointerNode*> ancestorChain(PointerObject* object) override {
    return scriptSide_ ? scriptSide_->ancestorChain(object) : std::vector<PointerNode*>{};
  }
  int32_t contentVersion() override;
  bool paused() override;
  // No platform view reports a touch screen yet.
  bool touchScreen() override { return false; }
  bool dispatch(const PointerEvent& event) override { return scriptSide_ && scriptSide_->dispatch(event); }

  CorePlayer* player_;
  PlayerDisplayList* window_ = nullptr;  // the display list of the sample being dispatched
  PointerDispatcher dispatcher_;
  PointerScriptSide* scriptSide_ = nullptr;
};

}  // namespace coreplayer
