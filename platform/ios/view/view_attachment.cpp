// The attachment that has the player's component factory make its View and window for its stage view, and
// this platform's native window that the factory makes.
#include "platform/ios/view/view_attachment.h"

#include "natives/events/event_dispatch.h"
#include "natives/events/view/view.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/ct_window.h"
#include "player/core/player/player_parts.h"

namespace ios {

ViewLayerBinding::ViewLayerBinding(CTWindowHandle window) : window_(std::move(window)) {}

ViewLayerBinding::~ViewLayerBinding() = default;

void installViewAttachment() {
  setViewAttachment(attachViewLayer);
}

std::unique_ptr<StageViewBinding> attachViewLayer(CTPlayer& player, PlayerStageView& stageView) {
  auto* face = dynamic_cast<ClientStageView*>(&stageView);
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player.mainDisplayList.get());
  if (!face || !list) return nullptr;
  // The player's factory makes the View and the window over it; a window that is not this platform's has
  // nothing to open, and the collector takes it.
  coreplayer::ComponentFactory& factory = coreplayer::componentFactoryOf(&player);
  CTWindowHandle window(dynamic_cast<CTWindow*>(
      factory.makeWindow(&player, factory.makeView(&player, list), factory.windowParameter)));
  if (!window) return nullptr;
  window->open(WindowOptions{}, face);
  // The runtime's window object hears this window's events.
  TARRORuntime* runtime = getApplicationRuntime();
  ApplicationObject* application = runtime && runtime->player() == &player ? runtime->application() : nullptr;
  if (application && application->mainWindow()) window->setScriptWindow(application->mainWindow());
  return std::make_unique<ViewLayerBinding>(std::move(window));
}

CTWindow* windowOf(const CTPlayer& player) {
  auto* binding = dynamic_cast<ViewLayerBinding*>(player.stageViewBinding());
  return binding ? binding->window() : nullptr;
}

}  // namespace ios

namespace coreplayer {

// The platform's window over the platform player and a core View; a closing window of the runtime's player
// goes to the runtime's window-closed hook.
QZgc::RCObject* createNativeWindow(CorePlayer* player, std::unique_ptr<StageView> view,
                                   int32_t windowParameter) {
  auto* platformPlayer = dynamic_cast<ios::CTPlayer*>(player);
  auto* coreView = dynamic_cast<View*>(view.get());
  if (!platformPlayer || !coreView) return nullptr;
  view.release();
  auto closed = [](ios::CTWindow* window) {
    ios::TARRORuntime* runtime = ios::liveApplicationRuntime();
    if (runtime && runtime->player() == window->player() && runtime->windowClosedHook)
      runtime->windowClosedHook(window);
  };
  return ios::CTWindow::make(platformPlayer, std::unique_ptr<View>(coreView), std::move(closed),
                             windowParameter);
}

}  // namespace coreplayer
