// The script side of the player's pointer dispatch (`PointerScriptSide` of player_pointer.h), installed by
// a View on its player: a node's script display object, the ancestor chain of the roll events (the
// object's node and its parents up to the stage, as far as they have script objects), and the delivery of
// one event through the input builders of `EventDispatcherObject` with the point taken from the View's
// pixels into stage twips.
#pragma once

#include "player/core/player/player_pointer.h"

namespace coreplayer {

class View;

class ViewPointerSide final : public PointerScriptSide {
 public:
  explicit ViewPointerSide(View* view) : view_(view) {}
  PointerObject* scriptObject(PointerNode* node) override;
  std::vector<PointerNode*> ancestorChain(PointerObject* object) override;
  bool dispatch(const PointerEvent& event) override;

 private:
  View* view_;
};

}  // namespace coreplayer
