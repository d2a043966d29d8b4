// The per-player windows of the view layer and the attachment that makes them.
#include "platform/ios/view/view_attachment.h"

#include <map>
#include <memory>

#include "natives/events/view/view.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/player_faces.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/ct_window.h"

namespace ios {

namespace {
// Main thread only, as the attachment is.
std::map<const CTPlayer*, std::unique_ptr<CTWindow>>& windows() {
  static auto* all = new std::map<const CTPlayer*, std::unique_ptr<CTWindow>>;
  return *all;
}
}  // namespace

void installViewAttachment() {
  setViewAttachment(attachViewLayer);
}

void attachViewLayer(CTPlayer& player, PlayerStageView& stageView) {
  auto* face = dynamic_cast<ClientStageView*>(&stageView);
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player.mainDisplayList.get());
  if (!face || !list) return;
  releaseWindowOf(&player);
  auto window = std::make_unique<CTWindow>(&player, std::make_unique<coreplayer::View>(&player, list));
  CTWindow* w = window.get();
  windows()[&player] = std::move(window);
  w->open(WindowOptions{}, face);
}

CTWindow* windowOf(const CTPlayer* player) {
  auto it = windows().find(player);
  return it == windows().end() ? nullptr : it->second.get();
}

void releaseWindowOf(const CTPlayer* player) {
  auto it = windows().find(player);
  if (it == windows().end()) return;
  std::unique_ptr<CTWindow> gone = std::move(it->second);
  windows().erase(it);
}

}  // namespace ios
