#include "platform/ios/view/text_edit_controller.h"

#include <algorithm>
#include <string>

#include "natives/events/view/view.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/view/ct_stage_view.h"
#include "platform/ios/view/orientation_chaining.h"
#include "platform/ios/view/stage_view_controller.h"
#include "platform/ios/view/system_version.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"

namespace ios {

StageTextEditHost::StageTextEditHost(coreplayer::View* view, ClientStageView* stageView)
    : view_(view), stageView_(stageView ? stageView->handle() : std::weak_ptr<ClientStageView>()) {}

host::ui::View* StageTextEditHost::stageView() const {
  return dynamic_cast<host::ui::View*>(clientStageView());
}

host::ui::CGSize StageTextEditHost::contentSize() const {
  host::ui::CGSize size;
  if (ClientStageView* stage = clientStageView()) stage->contentSize(&size.width, &size.height);
  return size;
}

double StageTextEditHost::fullScreenScaleFactor(bool* scaling) const {
  *scaling = false;
  ClientStageView* stage = clientStageView();
  coreplayer::CorePlayer* player = view_ ? view_->player() : nullptr;
  if (!player || !stage || !stage->isFullScreen()) return 1;
  coreplayer::PlayerDisplayList* list = view_->displayList();
  if (list && list->fullScreenScaleFactor != 1.0f) return 1;
  const coreplayer::SRECT& source = player->fullScreenSourceRect;
  if (source.xmin == coreplayer::SRECT::kEmpty || source.width() <= 0 || source.height() <= 0) return 1;
  host::ui::Application* app = host::ui::Application::sharedApplication();
  host::ui::Window* window = app ? app->keyWindow() : nullptr;
  if (!window) return 1;
  *scaling = true;
  return std::min(window->bounds().width() / double(source.width()),
                  window->bounds().height() / double(source.height()));
}

bool StageTextEditHost::isReorienting() const {
  return ios::isReorienting(stageView());
}

void StageTextEditHost::scrollRectIntoView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) {
  ShellTrace::line("stage.pan y=" + std::to_string(int64_t(rect.origin.y)) +
                   " visible=" + std::to_string(int64_t(viewRect.size.height)));
  auto* stage = dynamic_cast<CTStageView*>(clientStageView());
  if (auto* controller = stage ? dynamic_cast<CTStageViewController*>(stage->controller()) : nullptr)
    controller->scrollRectIntoView(rect, viewRect);
}

double StageTextEditHost::screenScale() const {
  return CTUtilities::scale();
}

bool StageTextEditHost::systemVersionBelow8() const {
  return compareSystemVersion("8.0") < 0;
}

bool StageTextEditHost::inResignation() const {
  CTAppController* app = CTAppController::shared();
  return app && app->inResignation();
}

bool StageTextEditHost::softKeyboardPanningDisabled() const {
  return host::CTAppDescriptor::activeDescriptor().softKeyboardBehavior() == "none";
}

}  // namespace ios
