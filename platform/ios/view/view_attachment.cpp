// The attachment that makes a player's window and View for its stage view.
#include "platform/ios/view/view_attachment.h"

#include "natives/events/view/view.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/ct_window.h"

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
  // A closing window of the runtime's player goes to the runtime's window-closed hook.
  auto closed = [](CTWindow* window) {
    TARRORuntime* runtime = liveApplicationRuntime();
    if (runtime && runtime->player() == window->player() && runtime->windowClosedHook)
      runtime->windowClosedHook(window);
  };
  CTWindowHandle window =
      CTWindow::create(&player, std::make_unique<coreplayer::View>(&player, list), std::move(closed));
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
