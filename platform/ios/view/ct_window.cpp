// The window glue: opening, activation, the deferred close, the window's geometry and its owner's handle.
#include "platform/ios/view/ct_window.h"

#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"
#include "platform/host/globals/log_files.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/stage_view_client.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vector_class.h"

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

CTWindowHandle CTWindow::create(CTPlayer* player, std::unique_ptr<coreplayer::View> view,
                                CloseCallback onClose) {
  return CTWindowHandle(make(player, std::move(view), std::move(onClose), 0));
}

CTWindow* CTWindow::make(CTPlayer* player, std::unique_ptr<coreplayer::View> view, CloseCallback onClose,
                         int32_t value) {
  QZgc::GC* gc = player->gc;
  return new (gc->alloc(sizeof(CTWindow), QZgc::kRCObjectFlags))
      CTWindow(player, std::move(view), std::move(onClose), value);
}

CTWindow::CTWindow(CTPlayer* player, std::unique_ptr<coreplayer::View> view, CloseCallback onClose,
                   int32_t value)
    : NativeWindowBase(player, std::move(view), value),
      player_(player),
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

CTWindow::~CTWindow() noexcept(false) {
  dispose();
  closed_ = closing_ = false;
  uiWindow_.reset();
}

void CTWindow::dispose() {
  if (idleCloser_) {
    idleCloser_->setWindow(nullptr);
    idleCloser_.reset();
  }
  destroyView();
}

void CTWindow::open(const WindowOptions& options, ClientStageView* stageView) {
  options_ = options;
  ClientStageView* v = stageView;
  if (!v && glueDelegate().stageView) v = glueDelegate().stageView();
  if (v) {
    v->setPlayer(player_);
    stageWindow_ = v->window();
    if (stageWindow_)
      uiWindow_ = std::static_pointer_cast<host::ui::Window>(stageWindow_->shared_from_this());
    // Installing a client destroys the one the View had.
    if (coreplayer::View* coreView = view()) coreView->setClient(std::make_unique<StageView>(coreView, v));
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

void CTWindow::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  dispatchWindowEvent(active ? "activate" : "deactivate", false, nullptr);
}

void CTWindow::activateRequest() {
  if (!activationSuppressed_) setActive(true);
}

void CTWindow::deactivateRequest() {
  if (!activationSuppressed_) setActive(false);
}

void CTWindow::requestClose() {
  if (closed_ || closing_ || !idleCloser_) return;
  closing_ = true;
  if (glueDelegate().inSystemInitiatedExitSequence && glueDelegate().inSystemInitiatedExitSequence()) {
    idleCloser_->close();
    return;
  }
  // The closer outlives a window destroyed before the turn comes; it then finds no window.
  std::shared_ptr<WindowIdleClose> closer = idleCloser_;
  player_->mainRunLoop().post([closer] { closer->close(); });
}

void CTWindow::dispatchWindowEvent(const char* type, bool cancelable, bool* prevented) {
  if (coreplayer::EventDispatcherObject* target = scriptWindow()) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(target->core());
    const bool wasPrevented =
        coreplayer::dispatchSimpleEvent(target, core->internStringLatin1(type), false, cancelable);
    if (prevented) *prevented = wasPrevented;
  }
}

void CTWindow::dispatchClosing() {
  ShellTrace::line("event closing");
  dispatchWindowEvent("closing", false, nullptr);
}

bool CTWindow::mayClose() {
  bool prevented = false;
  dispatchWindowEvent("closing", true, &prevented);
  return !prevented;
}

void CTWindow::close() {
  closed_ = true;
  ShellTrace::line("event close");
  dispatchWindowEvent("close", false, nullptr);
  // The callback may destroy this window.
  QZgc::GC* collector = player_->gc;
  if (onClose_) onClose_(this);
  collector->collect(true, true);
}

coreplayer::SRECT CTWindow::bounds() const {
  host::ui::Application* app = host::ui::Application::sharedApplication();
  host::ui::Window* key = app ? app->keyWindow() : nullptr;
  if (!key) return coreplayer::SRECT{};
  const host::ui::CGRect& b = key->bounds();
  return coreplayer::SRECT{0, int32_t(b.width()), 0, int32_t(b.height())};
}

void CTWindow::setSize(double width, double height) {
  if (uiWindow_ && uiWindow_.get() != stageWindow_)
    uiWindow_->setFrame(host::ui::CGRect::make(0, 0, width, height));
}

korvex::VectorObject* CTWindow::ownedWindows(coreplayer::PlayerToplevel* toplevel) const {
  return korvex::VectorClass::newVector(
      toplevel, toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow), 0);
}

void CTWindow::loadContent(const std::string& url) {
  player_->loadMovie(url);
  player_->autoQuality = false;
}

// The handle's root marks the window for the collector; the count keeps the zero-count reaper off it.
class CTWindowHandle::Root final : public QZgc::GCRoot {
 public:
  explicit Root(CTWindow* window) : GCRoot(QZgc::gcOf(window), true), window_(window) {
    window_->incrementRef();
  }
  ~Root() override { window_->decrementRef(); }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    gc->markItem(window_);
    return false;
  }
  CTWindow* window() const { return window_; }

 private:
  CTWindow* window_;
};

CTWindowHandle::CTWindowHandle(CTWindow* window) : root_(window ? new Root(window) : nullptr) {}

CTWindowHandle::CTWindowHandle(CTWindowHandle&& other) noexcept : root_(other.root_) {
  other.root_ = nullptr;
}

CTWindowHandle& CTWindowHandle::operator=(CTWindowHandle&& other) noexcept {
  if (this != &other) {
    reset();
    root_ = other.root_;
    other.root_ = nullptr;
  }
  return *this;
}

CTWindow* CTWindowHandle::get() const {
  return root_ ? root_->window() : nullptr;
}

void CTWindowHandle::reset() {
  if (!root_) return;
  root_->window()->dispose();
  delete root_;
  root_ = nullptr;
}

}  // namespace ios
