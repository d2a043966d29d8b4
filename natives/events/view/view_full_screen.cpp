// The View's full-screen side: the request passed to the client, and the notice of a changed state to the
// stage's listeners and the legacy Stage listeners.
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_scopes.h"
#include "player/core/player/core_player.h"
#include "vm/core/avm_core.h"

namespace coreplayer {

void View::setFullScreen(bool fullScreen, bool interactive) {
  FlagScope changing(changingFullScreen);
  client_->setFullScreen(fullScreen, interactive);
}

void View::notifyFullScreen(bool fullScreen, bool interactive) {
  player_->enter([&] {
    if (EventDispatcherObject* stage = dispatcherOfNode(displayList_->root))
      stage->dispatchFullScreenEvent(stage->core()->internStringLatin1("fullScreen"), false, false,
                                     fullScreen, interactive);
    // The legacy listeners' seam carries display objects only; the state goes as the Stage's own property.
    player_->broadcastLegacyEvent("Stage", "onFullScreen", 0, nullptr, nullptr);
  });
}

}  // namespace coreplayer
