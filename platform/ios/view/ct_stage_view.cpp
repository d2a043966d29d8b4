// The stage view: its frame clock, layer geometry, point mapping, player binding and the full-screen frame
// of the root view; the touch handling itself is touch_input.cpp.
#include "platform/ios/view/ct_stage_view.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "natives/events/view/view.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/window.h"
#include "platform/host/web/web_engine.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/view/orientation_chaining.h"
#include "platform/ios/view/stage_web_view_controller.h"
#include "platform/ios/view/system_version.h"
#include "player/core/player/player_display_list.h"

namespace ios {

using host::ui::CGAffineTransform;
using host::ui::CGPoint;
using host::ui::CGRect;
using host::ui::CGSize;

namespace {

bool isLandscape(long orientation) {
  return orientation == host::ui::kInterfaceOrientationLandscapeRight ||
         orientation == host::ui::kInterfaceOrientationLandscapeLeft;
}

long statusBarOrientation() {
  host::ui::Application* app = host::ui::Application::sharedApplication();
  return app ? app->statusBarOrientation() : host::ui::kInterfaceOrientationPortrait;
}

// The key window's bounds, or none.
bool keyWindowBounds(CGRect* bounds) {
  host::ui::Application* app = host::ui::Application::sharedApplication();
  host::ui::Window* window = app ? app->keyWindow() : nullptr;
  if (!window) return false;
  *bounds = window->bounds();
  return true;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

CTStageView::CTStageView(const CGRect& frame, host::ui::ViewController* controller)
    : View(frame),
      controller_(controller),
      touches_(*this, host::RunLoop::current()),
      loop_(host::RunLoop::current()) {
  setMultipleTouchEnabled(true);
  setAutoScalesContent(true);
  const double scale = CTUtilities::scale();
  setContentScaleFactor(scale);
  eaglLayer_->setContentsScale(scale);
  layer().setOpaque(true);
  eaglLayer_->setOpaque(true);
  displayLinkSupported_ = compareSystemVersion("3.1") >= 0;
  animationFrameInterval_ = 1;
  startAnimation(false);
}

CTStageView::~CTStageView() {
  host::ui::NotificationCenter::defaultCenter().removeObserver(this);
  stopAnimation();
  // The player belongs to its host and may outlive the view: it must not keep a view that is gone.
  if (player_ && coreplayer::PlatformGlobals::isLivePlayer(player_) && player_->getStageView() == this)
    player_->attachStageView(nullptr);
}

// ---- the player

void CTStageView::setPlayer(CTPlayer* player) {
  player_ = player;
}

CTPlayer* CTStageView::ensurePlayer() {
  // A close that any entry found pending (a play tick's, the main-thread service's) destroyed the player.
  if (player_ && !coreplayer::PlatformGlobals::isLivePlayer(player_)) player_ = nullptr;
  if (player_) return player_;
  // The process's player host makes the platform player (and its globals) once and keeps it; the view
  // binds it to itself.
  SWFPlayer* host = SWFPlayer::instance(false);
  CTPlayer* player = host ? host->player() : nullptr;
  if (!player || !coreplayer::PlatformGlobals::isLivePlayer(player)) return nullptr;
  player_ = player;
  guarded([this, player] {
    player->setRunLoop(&loop_);
    player->setMovieParameters("");
    player->autoQuality = false;
    player->attachStageView(this);
  });
  return player_;
}

void CTStageView::destroyPlayer() {
  CTPlayer* player = std::exchange(player_, nullptr);
  if (!player || !coreplayer::PlatformGlobals::isLivePlayer(player)) return;
  SWFPlayer* host = SWFPlayer::current();
  if (host && host->player() == player) {
    host->closePlayer();
  } else {
    player->closeProtected();
  }
}

bool CTStageView::loadMovieWithURLString(const std::string& url) {
  displayContext_ = nullptr;
  CTPlayer* player = ensurePlayer();
  if (!player) return false;
  const bool loaded = player->loadMovie(url);
  if (!coreplayer::PlatformGlobals::isLivePlayer(player) && player_ == player) player_ = nullptr;
  return loaded;
}

void CTStageView::unloadMovie() {
  if (player_) {
    player_->unloadMovie();
    destroyPlayer();
  }
}

void CTStageView::pause() {
  if (player_) player_->pause();
}

void CTStageView::resume() {
  if (player_) player_->resume();
}

// ---- geometry

void CTStageView::setContentSize(const CGSize& size) {
  contentSize_ = size;
  sizeLayerToFit();
}

void CTStageView::setContentSize(int32_t width, int32_t height) {
  setContentSize(CGSize{double(width), double(height)});
  if (auto* host = dynamic_cast<StageHostView*>(superview())) host->updateLayout(false);
}

void CTStageView::setFrame(const CGRect& frame) {
  View::setFrame(frame);
  sizeLayerToFit();
}

void CTStageView::setBounds(const CGRect& bounds) {
  View::setBounds(bounds);
}

void CTStageView::sizeLayerToFit() {
  // Layer changes take effect at once here (there are no implicit layer animations to turn off).
  eaglLayer_->setBounds(contentSize_.width, contentSize_.height);
  const CGRect b = bounds();
  layerPosition_ = {b.width() / 2, b.height() / 2};
  if (autoScalesContent_) layerTransform_ = scaleTransform();
  View::setBounds(CGRect::make(0, 0, b.width(), b.height()));
}

CGSize CTStageView::scaleFactor() const {
  const CGRect& b = bounds();
  return {b.width() / contentSize_.width, b.height() / contentSize_.height};
}

CGAffineTransform CTStageView::scaleTransform() const {
  const CGSize f = scaleFactor();
  return CGAffineTransform::makeScale(f.width, f.height);
}

void CTStageView::boundsSize(double* width, double* height) const {
  *width = bounds().width();
  *height = bounds().height();
}

void CTStageView::contentSize(double* width, double* height) const {
  *width = contentSize_.width;
  *height = contentSize_.height;
}

bool CTStageView::isFullScreen() const {
  return ios::isFullScreen(static_cast<const host::ui::Responder*>(this));
}

void CTStageView::setAspectRatio(int32_t ratio) {
  ios::setAspectRatio(this, ratio);
}

int32_t CTStageView::orientation() const {
  return int32_t(ios::orientation(this));
}

void CTStageView::setOrientation(int32_t orientation) {
  ios::setOrientation(this, orientation);
}

int32_t CTStageView::pendingOrientation() const {
  return int32_t(ios::pendingOrientation(this));
}

bool CTStageView::autoOrients() const {
  return ios::autoOrients(this);
}

void CTStageView::setAutoOrients(bool autoOrients) {
  ios::setAutoOrients(this, autoOrients);
}

void CTStageView::setFullScreen(bool fullScreen) {
  ios::setFullScreen(this, fullScreen);
}

void CTStageView::setDisplayContext(coreplayer::DisplayContext* context) {
  displayContext_ = context;
  layer().setNeedsDisplay();
}

void CTStageView::didLoad() {
  setFrame(frame());
  host::ui::NotificationCenter::defaultCenter().post(kCTStageViewDidLoadNotification,
                                                     static_cast<const host::ui::View*>(this));
}

// ---- points

coreplayer::View* CTStageView::coreView() const {
  if (!player_ || !player_->mainDisplayList) return nullptr;
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player_->mainDisplayList.get());
  auto* view = list ? dynamic_cast<coreplayer::View*>(list->view()) : nullptr;
  return view && view->player() ? view : nullptr;
}

bool CTStageView::usingGPUFullScreenScaling(const coreplayer::View* view) {
  return view->displayList() && view->displayList()->fullScreenScaleFactor != 1.0f;
}

CGPoint CTStageView::convertPointToPlayerPoint(CGPoint q) const {
  if (!player_) return q;
  auto* stageView = dynamic_cast<const CTStageView*>(player_->getStageView());
  if (!stageView || !stageView->isFullScreen()) return q;
  const coreplayer::View* view = coreView();
  if (!view || usingGPUFullScreenScaling(view)) return q;
  const coreplayer::SRECT& source = view->player()->fullScreenSourceRect;
  if (source.isEmpty()) return q;
  CGRect window;
  if (!keyWindowBounds(&window)) return q;
  const double scale = CTUtilities::scale();
  double w = window.width() * scale;
  double h = window.height() * scale;
  if (isLandscape(statusBarOrientation())) std::swap(w, h);
  const float fx = float(w) / float(source.xmax - source.xmin);
  const float fy = float(h) / float(source.ymax - source.ymin);
  const float m = fx < fy ? fx : fy;
  return {std::round(float(q.x) / m), std::round(float(q.y) / m)};
}

CGPoint CTStageView::scaledPoint(CGPoint p) const {
  const double scale = CTUtilities::scale();
  const CGPoint q = convertPointToPlayerPoint({p.x * scale, p.y * scale});
  const CGSize f = scaleFactor();
  return {q.x / f.width, q.y / f.height};
}

void CTStageView::updateFullScreenRect() {
  // The root view: the view of the first controller up the chain that keeps the orientation state.
  host::ui::View* target = nullptr;
  for (const host::ui::Responder* r = this; r; r = r->nextResponder()) {
    auto* controller = dynamic_cast<const host::ui::ViewController*>(r);
    if (controller && dynamic_cast<const OrientationResponder*>(controller)) {
      target = const_cast<host::ui::ViewController*>(controller)->view().get();
      break;
    }
  }
  if (!target) return;
  CGRect keyBounds;
  const bool haveKey = keyWindowBounds(&keyBounds);
  CGRect r = compareSystemVersion("7.0") < 0 ? host::ui::Screen::mainScreen().applicationFrame() : keyBounds;
  r = transform().apply(r);
  const coreplayer::View* view = coreView();
  const coreplayer::SRECT source = view ? view->player()->fullScreenSourceRect : coreplayer::SRECT{};
  if (haveKey && view && isFullScreen() && !source.isEmpty()) {
    const double kw = keyBounds.width(), kh = keyBounds.height();
    const bool oldLandscape = systemVersionFloat() < 8.0f && isLandscape(statusBarOrientation());
    const float sourceWidth = float(source.xmax - source.xmin);
    const float sourceHeight = float(source.ymax - source.ymin);
    const float sx = float(kw) / sourceWidth;
    const float sy = float(kh) / sourceHeight;
    double x, y, width, height;
    if (sx >= sy) {
      width = std::round(sourceWidth * sy);
      x = (kw - width) / 2 + (oldLandscape ? r.origin.y : r.origin.x);
      y = oldLandscape ? r.origin.x : r.origin.y;
      height = oldLandscape ? r.size.width : r.size.height;
    } else {
      height = std::round(sourceHeight * sx);
      y = (kh - height) / 2 + (oldLandscape ? r.origin.x : r.origin.y);
      x = oldLandscape ? r.origin.y : r.origin.x;
      width = oldLandscape ? r.size.height : r.size.width;
    }
    if (oldLandscape) {
      std::swap(x, y);
      std::swap(width, height);
    }
    r = CGRect::make(x, y, width, height);
  }
  target->setFrame(r);
  if (auto* host = dynamic_cast<StageHostView*>(target)) host->updateLayout(true);
}

// ---- responder

host::ui::View* CTStageView::hitTest(CGPoint point, const host::ui::Event* event) {
  // Each stage web view hears whether the touch is its own, and where in the window it landed. Its
  // report may change the subviews (a script takes a web view off the stage): the walk is over a copy.
  const std::vector<std::shared_ptr<host::ui::View>> subs = subviews();
  for (const std::shared_ptr<host::ui::View>& sub : subs) {
    auto* web = dynamic_cast<host::web::WebView*>(sub.get());
    if (!web || web->tag() != host::web::kStageWebViewTag) continue;
    auto* controller = dynamic_cast<CTStageWebViewController*>(web->navigationDelegate());
    const bool inside = web->pointInside(convertPoint(point, web), event);
    if (!controller) continue;
    controller->pointInsideWebView(inside);
    controller->setTapPoint(inside ? convertPoint(point, nullptr) : CGPoint{});
  }
  return View::hitTest(point, event);
}

void CTStageView::touchesBegan(const host::ui::TouchSet& touches, const host::ui::Event&) {
  touches_.touchesBegan(touches);
}

void CTStageView::touchesMoved(const host::ui::TouchSet& touches, const host::ui::Event&) {
  touches_.touchesMoved(touches);
}

void CTStageView::touchesEnded(const host::ui::TouchSet& touches, const host::ui::Event&) {
  touches_.touchesEnded(touches);
}

void CTStageView::touchesCancelled(const host::ui::TouchSet& touches, const host::ui::Event&) {
  touches_.touchesEnded(touches);
}

// ---- mouse emulation and the records

void CTStageView::mouseDown(const host::ui::Touch& touch) {
  const CGPoint p = touches_.moviePointForTouch(touch);
  guarded([&] {
    if (player_) player_->emulateMouse(0, float(p.x), float(p.y));
  });
}

void CTStageView::mouseMove(const host::ui::Touch& touch) {
  const CGPoint p = touches_.moviePointForTouch(touch);
  guarded([&] {
    if (player_) player_->emulateMouse(2, float(p.x), float(p.y));
  });
}

void CTStageView::mouseUp(const host::ui::Touch& touch) {
  const CGPoint p = touches_.moviePointForTouch(touch);
  guarded([&] {
    if (player_) player_->emulateMouse(1, float(p.x), float(p.y));
  });
}

void CTStageView::doubleClick(const host::ui::Touch& touch) {
  const CGPoint p = touches_.moviePointForTouch(touch);
  guarded([&] {
    if (player_) player_->doubleClick(float(p.x), float(p.y));
  });
}

void CTStageView::dispatchTouch(const coreplayer::TouchEventData& touch) {
  if (ShellTrace::enabled()) {
    ShellTrace::line("touch phase=" + std::to_string(touch.stage) + " id=" + std::to_string(touch.id) +
                     " x=" + number(touch.x) + " y=" + number(touch.y));
  }
  if (player_) player_->dispatchTouch(touch);
}

void CTStageView::dispatchGesture(const coreplayer::GestureEventData& gesture) {
  if (ShellTrace::enabled()) {
    ShellTrace::line(std::string("gesture ") + (gesture.type ? gesture.type : "") +
                     " phase=" + std::to_string(gesture.phase) + " x=" + std::to_string(gesture.x) +
                     " y=" + std::to_string(gesture.y));
  }
  if (player_) player_->dispatchGesture(gesture);
}

// ---- the frame clock

void CTStageView::startAnimation(bool slow) {
  if (displayLink_ || animationTimer_) return;
  if (!slow && displayLinkSupported_) {
    displayLink_ =
        std::make_unique<host::DisplayLink>(loop_, [this](host::DisplayLink&) { displayTimerDraw(); });
    if (systemVersionFloat() >= 10.0f) {
      displayLink_->setPreferredFramesPerSecond(kFramesPerSecond);
    } else {
      displayLink_->setFrameInterval(int(animationFrameInterval_));
    }
    displayLink_->start();
    return;
  }
  const host::Period period =
      slow ? host::Period::seconds(kSlowTickSeconds * double(animationFrameInterval_))
           : host::Period{host::kNanosPerSecond * animationFrameInterval_, kFramesPerSecond};
  animationTimer_ = loop_.addPeriodicTimer(period, [this] { displayTimerDraw(); });
}

void CTStageView::stopAnimation() {
  if (displayLink_) {
    displayLink_->invalidate();
    displayLink_.reset();
  }
  if (animationTimer_) {
    loop_.cancelTimer(animationTimer_);
    animationTimer_ = 0;
  }
}

void CTStageView::restartAnimation(bool slow) {
  stopAnimation();
  startAnimation(slow);
}

void CTStageView::displayTimerDraw() {
  CTPlayer* player = ensurePlayer();
  if (!player) return;
  player->displayTick();
  // A close that the step's entry found pending destroyed the player.
  if (player_ == player && !coreplayer::PlatformGlobals::isLivePlayer(player)) player_ = nullptr;
}

void CTStageView::underlays(std::vector<StageUnderlay>* out) const {
  const host::ui::View* parent = superview();
  const host::ui::CGRect own = frame();
  if (!parent || own.size.width <= 0 || own.size.height <= 0) return;
  for (const std::shared_ptr<host::ui::View>& below : parent->subviews()) {
    if (below.get() == this) break;
    host::ui::Layer::Picture picture;
    if (below->isHidden() || !below->layer().picture(&picture)) continue;
    const host::ui::CGRect at = below->frame();
    out->push_back({picture.bgra, picture.width, picture.height, picture.bytesPerRow,
                    (at.origin.x - own.origin.x) / own.size.width,
                    (at.origin.y - own.origin.y) / own.size.height, at.size.width / own.size.width,
                    at.size.height / own.size.height});
  }
}

}  // namespace ios
