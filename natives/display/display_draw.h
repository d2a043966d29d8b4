// A display object drawn into a bitmap by the script VM's natives: the player's off-screen draw of a node
// subtree (player/core/player/display_draw_node.h), with the content of each node as its display object's
// security context (or its movie's), and the security service's access answers.
#pragma once

#include <string>

#include "player/core/player/display_draw_node.h"

namespace coreplayer {

class PlayerAvmCore;

class DisplayObjectDrawContent final : public NodeDrawContent {
 public:
  DrawNode::Content contentOf(SObject* node, const SecurityContext* caller) override;
};

// The security answers of a draw: the security service's access results and the contexts' URLs.
class DisplayDrawSecurity final : public DrawSecurity {
 public:
  explicit DisplayDrawSecurity(PlayerAvmCore* core) : core_(core) {}
  int32_t accessResult(const SecurityContext* caller, const SecurityContext* content) override;
  std::string urlOf(const SecurityContext* context) override;

 private:
  PlayerAvmCore* core_;
};

}  // namespace coreplayer
