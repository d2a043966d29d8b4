// The view layer's half of attaching a stage view to the platform player: the core View over the player's
// main display list, its window glue (`CTWindow`, which owns the View) opened over the stage view, and the
// View's client installed by the opening. The windows made here are kept per player until
// `releaseWindowOf` (before the player is destroyed).
#pragma once

namespace ios {

class CTPlayer;
class CTWindow;
class PlayerStageView;

// Installs the attachment as the platform player's (`setViewAttachment`); once per process is enough.
void installViewAttachment();
// The attachment itself: the stage view must also be a `ClientStageView`; without one (or without the
// player's own display list) nothing is made.
void attachViewLayer(CTPlayer& player, PlayerStageView& stageView);
// The window made for the player, or null.
CTWindow* windowOf(const CTPlayer* player);
// Destroys the player's window (its View first lets go of the display list); nothing when there is none.
void releaseWindowOf(const CTPlayer* player);

}  // namespace ios
