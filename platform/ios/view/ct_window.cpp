// The window glue: opening, activation and the deferred close.
#include "platform/ios/view/ct_window.h"

#include "natives/events/view/view.h"
#include "platform/host/globals/log_files.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/stage_view_client.h"
#include "vm/gc/gc.h"

namespace ios {

namespace {
// The category of "playerinstancemanagement.txt".
constexpr int kPlayerInstanceLog = 3;

WindowGlueDelegate& glueDelegate() {
  static WindowGlueDelegate delegate;
  return delegate;
}
}  // namespace

void setWindowGlueDelegate(WindowGlueDelegate delegate) {
  glueDelegate() = std::move(delegate);
}

void WindowIdleClose::close() {
  CTWindow* w = window_;
  if (!w) return;
  w->player()->enter([w] {
    w->dispatchClosing();
    w->close();
  });
}

CTWindow::CTWindow(CTPlayer* player, std::unique_ptr<coreplayer::View> view, CloseCallback onClose)
    : player_(player),
      view_(std::move(view)),
      onClose_(std::move(onClose)),
      idleCloser_(std::make_shared<WindowIdleClose>(this)) {
  if (player_->isRootPlayer()) {
    const WindowGlueDelegate& d = glueDelegate();
    host::logToCategoryFile(kPlayerInstanceLog, "StartupTime1: %llu\n",
                            static_cast<unsigned long long>(d.launchTime ? d.launchTime() : 0));
    host::logToCategoryFile(kPlayerInstanceLog, "StartupTime2: %llu\n",
                            static_cast<unsigned long long>(d.secondStartupTime ? d.secondStartupTime() : 0));
  }
}

CTWindow::~CTWindow() {
  idleCloser_->setWindow(nullptr);
  idleCloser_.reset();
  closed_ = closing_ = false;
  uiWindow_.reset();
  view_.reset();
}

void CTWindow::open(const WindowOptions& options, ClientStageView* stageView) {
  options_ = options;
  ClientStageView* v = stageView;
  if (!v && glueDelegate().stageView) v = glueDelegate().stageView();
  if (v) {
    v->setPlayer(player_);
    if (host::ui::Window* w = v->window())
      uiWindow_ = std::static_pointer_cast<host::ui::Window>(w->shared_from_this());
    // Installing a client destroys the one the View had.
    view_->setClient(std::make_unique<StageView>(view_.get(), v));
  }
  if (glueDelegate().showRootController) glueDelegate().showRootController();
}

void CTWindow::activate() {
  if (closed_ || closing_) return;
  setActive(true);
  if (uiWindow_) uiWindow_->makeKeyAndVisible();
}

bool CTWindow::isActive() const {
  return uiWindow_ && uiWindow_->isKeyWindow();
}

void CTWindow::orderToFront() {
  if (closed_ || closing_) return;
  if (uiWindow_) uiWindow_->makeKeyAndVisible();
}

void CTWindow::activateRequest() {
  if (!activationSuppressed_) setActive(true);
}

void CTWindow::deactivateRequest() {
  if (!activationSuppressed_) setActive(false);
}

void CTWindow::requestClose() {
  if (closed_ || closing_) return;
  closing_ = true;
  if (glueDelegate().inSystemInitiatedExitSequence && glueDelegate().inSystemInitiatedExitSequence()) {
    idleCloser_->close();
    return;
  }
  // The closer outlives a window destroyed before the turn comes; it then finds no window.
  std::shared_ptr<WindowIdleClose> closer = idleCloser_;
  player_->mainRunLoop().post([closer] { closer->close(); });
}

void CTWindow::dispatchClosing() {
  ShellTrace::line("event closing");
}

void CTWindow::close() {
  closed_ = true;
  ShellTrace::line("event close");
  // The callback may destroy this window.
  QZgc::GC* collector = player_->gc;
  if (onClose_) onClose_(this);
  collector->collect(true, true);
}

}  // namespace ios
