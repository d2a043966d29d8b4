// The view layer's half of attaching a stage view to the platform player: the core View over the player's
// main display list, its window glue (`CTWindow`, which owns the View) opened over the stage view, and the
// View's client installed by the opening. The player keeps what was made (`StageViewBinding`) and destroys
// it before its own teardown.
#pragma once

#include <memory>

#include "platform/ios/player/player_faces.h"
#include "platform/ios/view/ct_window.h"

namespace ios {

class CTPlayer;

// What one attachment made: the window (with its View).
class ViewLayerBinding final : public StageViewBinding {
 public:
  explicit ViewLayerBinding(CTWindowHandle window);
  ~ViewLayerBinding() override;
  CTWindow* window() const { return window_.get(); }

 private:
  CTWindowHandle window_;
};

// Installs the attachment as the platform player's (`setViewAttachment`); once per process is enough.
void installViewAttachment();
// The attachment itself: the stage view must also be a `ClientStageView`; without one (or without the
// player's own display list) nothing is made.
std::unique_ptr<StageViewBinding> attachViewLayer(CTPlayer& player, PlayerStageView& stageView);
// The window the player's attachment made, or null.
CTWindow* windowOf(const CTPlayer& player);

}  // namespace ios
