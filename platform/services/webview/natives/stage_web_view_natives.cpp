// The natives of the stage web view classes: StageWebView over its platform web view (PlatformWebViewIOS,
// which the installed web engine makes, or none): the usable check, the viewport in stage pixels, the stage
// it sits on through its sprite, focus and drawing, the deferred dispose, and the platform's reports as
// the StageWebView's events; the sprite's native focus-out.
#include <cmath>
#include <string>

#include "natives/display/bitmap_objects.h"
#include "natives/display/display_object.h"
#include "natives/display/stage_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/view/view.h"
#include "natives/instance_glue.h"
#include "platform/host/web/web_engine.h"
#include "platform/services/webview/platform_web_view_ios.h"
#include "platform/services/webview/stage_web_view_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "render/soft/bitmap_core.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace {

using coreplayer::SRECT;
using coreplayer::StageWebViewObject;

constexpr int32_t kInvalidParameter = 2004, kIndexOutOfBounds = 2006;
constexpr int32_t kNotAvailableInThisContext = 3731;
constexpr uint32_t kLoadError = 3228;
// Content recorded below this version always waits for the user before playing media.
constexpr int32_t kMediaPlaybackChoiceVersion = 69;
constexpr double kMaxEdge = 8191, kMinEdge = -8192, kMaxSize = 8192;

coreplayer::PlayerAvmCore* coreOf(korvex::ScriptObject* object) {
  return static_cast<coreplayer::PlayerAvmCore*>(object->core());
}

korvex::String* utf8String(korvex::ScriptObject* object, const std::string& text) {
  return coreOf(object)->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

std::string utf8Of(korvex::String* s) {
  korvex::StringUtf8Buffer text(s);
  return std::string(text.c_str(), size_t(text.length()));
}

coreplayer::StageObject* stageOf(StageWebViewObject* self) {
  return self->impl ? scripts_platform::natives::DisplayObject_get_stage(self->impl) : nullptr;
}

// The display host of the stage the sprite is on.
coreplayer::View* displayHostOf(StageWebViewObject* self) {
  coreplayer::SObject* node = self->impl && stageOf(self) ? self->impl->node() : nullptr;
  auto* list = node ? dynamic_cast<coreplayer::PlayerDisplayList*>(node->getWindow()) : nullptr;
  return list ? dynamic_cast<coreplayer::View*>(list->view()) : nullptr;
}

// The script side of one StageWebView: the platform web view's reports become its events, none once it was
// disposed.
class StageWebViewClient final : public coreplayer::CoreWebViewClient {
 public:
  explicit StageWebViewClient(StageWebViewObject* owner) : owner_(owner) {}

  coreplayer::View* view() override { return displayHostOf(owner_); }
  bool locationChanging(const std::string& url) override {
    if (owner_->disposed) return false;
    return owner_->dispatchLocationChangeEvent(intern("locationChanging"), false, true,
                                               utf8String(owner_, url));
  }
  void locationChanged() override {
    if (owner_->disposed || !owner_->platformView) return;
    const std::string location = owner_->platformView->location().value_or("");
    owner_->dispatchLocationChangeEvent(intern("locationChange"), false, false, utf8String(owner_, location));
  }
  void loadError(const std::string& text, uint32_t errorId) override {
    if (owner_->disposed) return;
    owner_->dispatchErrorEvent(intern("error"), false, false, utf8String(owner_, text),
                               int32_t(errorId ? errorId : kLoadError));
  }
  void complete() override {
    if (!owner_->disposed) coreplayer::dispatchSimpleEvent(owner_, intern("complete"), false, false);
  }
  void focusIn(int direction) override { focus("focusIn", direction); }
  void focusOut(int direction) override { focus("focusOut", direction); }

 private:
  korvex::String* intern(const char* text) const { return coreOf(owner_)->internConstantString(text); }
  void focus(const char* type, int direction) {
    if (owner_->disposed) return;
    const char* name = direction == coreplayer::kWebFocusNone     ? "none"
                       : direction == coreplayer::kWebFocusTop    ? "top"
                       : direction == coreplayer::kWebFocusBottom ? "bottom"
                                                                  : nullptr;
    owner_->dispatchFocusEvent(intern(type), false, false, name ? intern(name) : nullptr);
  }

  StageWebViewObject* owner_;
};

// The platform web view, or ArgumentError 2004 before a successful init and after dispose.
coreplayer::PlatformWebView& usable(StageWebViewObject* self) {
  if (!self->platformView || self->disposed) self->toplevel()->throwArgumentError(kInvalidParameter);
  return *self->platformView;
}

// The sprite leaves its stage, the web view the stage's view.
void leaveStage(StageWebViewObject* self, coreplayer::StageObject* stage) {
  self->platformView->detach();
  scripts_platform::natives::DisplayObjectContainer_removeChild(stage, self->impl);
}

// The dispose timer's work: the web view leaves its stage and is torn down (it deletes itself).
void teardown(StageWebViewObject* self) {
  if (coreplayer::PlatformWebView* view = self->platformView) {
    if (coreplayer::StageObject* stage = stageOf(self))
      coreplayer::runDroppingErrors(self->core(), [&] { leaveStage(self, stage); });
    if (self->impl) self->impl->webView = nullptr;
    self->impl = nullptr;
    self->platformView = nullptr;
    view->close();
  }
  if (coreplayer::PlayerCallbackTimer* timer = self->disposeTimer) {
    timer->function = nullptr;
    timer->argument = 0;
    timer->holder = nullptr;
    self->disposeTimer = nullptr;
  }
}

void teardownLater(uintptr_t self) {
  teardown(reinterpret_cast<StageWebViewObject*>(self));
}

}  // namespace

namespace coreplayer {

korvex::ScriptObject* createStageWebViewInstance(korvex::ScriptObject* classObject) {
  CorePlayer* player = coreOf(classObject)->player();
  if (!player || !player->isRootPlayer())
    classObject->toplevel()->throwIllegalOperationError(kNotAvailableInThisContext);
  auto* self = static_cast<StageWebViewObject*>(korvex::createInstanceOf<StageWebViewObject>(classObject));
  self->client = std::make_unique<StageWebViewClient>(self);
  coreOf(classObject)->checkPermission("html");
  return self;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

bool StageWebView_static_get_isSupported(coreplayer::StageWebViewClass* self) {
  coreplayer::CorePlayer* player = coreOf(self)->player();
  return player && player->isRootPlayer() && host::web::WebEngine::installed() != nullptr;
}

void StageWebView_private_init(StageWebViewObject* self, bool, bool mediaPlaybackRequiresUserAction) {
  coreplayer::CorePlayer* player = coreOf(self)->player();
  const bool requiresUserAction =
      mediaPlaybackRequiresUserAction || (player && player->maxSwfVersion < kMediaPlaybackChoiceVersion);
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* implClass = toplevel->platformClass(scripts_platform_ids::kClass_StageWebViewImpl);
  korvex::Atom argv[1] = {korvex::kNullObjectAtom};
  auto* impl = reinterpret_cast<coreplayer::StageWebViewImplObject*>(
      korvex::atomPointer(implClass->createAndInitialize(
          &korvex::createInstanceOf<coreplayer::StageWebViewImplObject>, 0, argv)));
  self->impl.setIn(self, impl);
  impl->setFlag(coreplayer::DisplayObject::kFollowsStageView, true);
  if (!self->client) self->client = std::make_unique<StageWebViewClient>(self);
  self->platformView =
      webview::PlatformWebViewIOS::create(coreOf(self), self->client.get(), requiresUserAction);
}

void StageWebView_loadURL(StageWebViewObject* self, korvex::String* url) {
  if (!url) self->toplevel()->throwNullArgumentError("url");
  usable(self).loadURL(utf8Of(url));
}

void StageWebView_loadString(StageWebViewObject* self, korvex::String* text, korvex::String* mimeType) {
  if (!text) self->toplevel()->throwNullArgumentError("text");
  if (!mimeType) self->toplevel()->throwNullArgumentError("mimeType");
  usable(self).loadString(utf8Of(text), utf8Of(mimeType));
}

void StageWebView_stop(StageWebViewObject* self) {
  usable(self).stop();
}

void StageWebView_reload(StageWebViewObject* self) {
  usable(self).reload();
}

void StageWebView_historyBack(StageWebViewObject* self) {
  usable(self).historyBack();
}

void StageWebView_historyForward(StageWebViewObject* self) {
  usable(self).historyForward();
}

korvex::String* StageWebView_get_location(StageWebViewObject* self) {
  const std::optional<std::string> location = usable(self).location();
  return location ? utf8String(self, *location) : nullptr;
}

korvex::String* StageWebView_get_title(StageWebViewObject* self) {
  const std::optional<std::string> title = usable(self).title();
  return title ? utf8String(self, *title) : nullptr;
}

bool StageWebView_get_isHistoryBackEnabled(StageWebViewObject* self) {
  return usable(self).isHistoryBackEnabled();
}

bool StageWebView_get_isHistoryForwardEnabled(StageWebViewObject* self) {
  return usable(self).isHistoryForwardEnabled();
}

coreplayer::RectangleObject* StageWebView_get_viewPort(StageWebViewObject* self) {
  const SRECT& r = usable(self).viewPort();
  if (r.xmin == 0 && r.xmax == 0 && r.ymin == 0 && r.ymax == 0) return nullptr;
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
  return scripts_platform::geom::newInstanceOf(
      cls, {double(r.xmin), double(r.ymin), double(r.xmax - r.xmin), double(r.ymax - r.ymin)});
}

void StageWebView_set_viewPort(StageWebViewObject* self, coreplayer::RectangleObject* rectangle) {
  coreplayer::PlatformWebView& view = usable(self);
  SRECT next{0, 0, 0, 0};
  if (rectangle) {
    const double* f = scripts_platform::geom::fields(rectangle);
    const double x = f[0], y = f[1], width = f[2], height = f[3];
    for (double v : {x, y, width, height})
      if (!std::isfinite(v)) self->toplevel()->throwArgumentError(kInvalidParameter);
    // The bounds hold for the values as given, before rounding.
    if (width >= kMaxSize || height >= kMaxSize || x < kMinEdge || x > kMaxEdge || y < kMinEdge ||
        y > kMaxEdge)
      self->toplevel()->throwArgumentError(kIndexOutOfBounds);
    const auto rx = int32_t(std::nearbyint(x)), ry = int32_t(std::nearbyint(y));
    const auto rw = int32_t(std::nearbyint(width)), rh = int32_t(std::nearbyint(height));
    if (rx == SRECT::kEmpty || rw < 0 || rh < 0) self->toplevel()->throwArgumentError(kInvalidParameter);
    next = SRECT{rx, rx + rw, ry, ry + rh};
  }
  const SRECT& now = view.viewPort();
  if (next.xmin == now.xmin && next.xmax == now.xmax && next.ymin == now.ymin && next.ymax == now.ymax)
    return;
  view.setViewPort(next);
}

coreplayer::StageObject* StageWebView_get_stage(StageWebViewObject* self) {
  usable(self);
  return stageOf(self);
}

void StageWebView_set_stage(StageWebViewObject* self, coreplayer::StageObject* stage) {
  coreplayer::PlatformWebView& view = usable(self);
  coreplayer::StageObject* current = stageOf(self);
  if (stage == current) return;
  if (current) {
    leaveStage(self, current);
    if (!stage) {
      self->impl->webView = nullptr;
      return;
    }
  } else {
    self->impl->webView.setIn(self->impl, self);
  }
  DisplayObjectContainer_addChild(stage, self->impl);
  if (coreplayer::SObject* node = stage->node()) node->setDirty(coreplayer::SObject::kChanged);
  view.attach(displayHostOf(self));
}

void StageWebView_dispose(StageWebViewObject* self) {
  usable(self);
  self->disposed = true;
  // The page keeps showing until the next timer pass; without a timer list (or a free id) it goes at once.
  if (!coreplayer::deferCallback(coreOf(self)->player(), nullptr, &teardownLater,
                                 reinterpret_cast<uintptr_t>(self), &self->disposeTimerId,
                                 &self->disposeTimer))
    teardown(self);
}

void StageWebView_assignFocus(StageWebViewObject* self, korvex::String* direction) {
  coreplayer::PlatformWebView& view = usable(self);
  if (!direction) self->toplevel()->throwNullArgumentError("direction");
  const SRECT& port = view.viewPort();
  if (!stageOf(self) || port.xmax == port.xmin || port.ymax == port.ymin) return;
  int code = 0;
  if (direction->equalsLatin1("bottom"))
    code = coreplayer::kWebFocusBottom;
  else if (direction->equalsLatin1("top"))
    code = coreplayer::kWebFocusTop;
  else if (direction->equalsLatin1("none"))
    code = coreplayer::kWebFocusNone;
  else
    self->toplevel()->throwArgumentError(kInvalidParameter);
  view.assignFocus(code);
}

void StageWebView_drawViewPortToBitmapData(StageWebViewObject* self, coreplayer::BitmapDataObject* bitmap) {
  if (!bitmap) self->toplevel()->throwNullArgumentError("bitmap");
  coreplayer::PlatformWebView& view = usable(self);
  const SRECT& port = view.viewPort();
  if (BitmapData_get_width(bitmap) != port.xmax - port.xmin ||
      BitmapData_get_height(bitmap) != port.ymax - port.ymin)
    self->toplevel()->throwArgumentError(kInvalidParameter);
  view.drawViewPortToBitmapData(bitmap->bitmapCore());
}

bool StageWebView_get_mediaPlaybackRequiresUserAction(StageWebViewObject* self) {
  return usable(self).mediaPlaybackRequiresUserAction();
}

void StageWebView_set_mediaPlaybackRequiresUserAction(StageWebViewObject* self, bool value) {
  usable(self).setMediaPlaybackRequiresUserAction(value);
}

void StageWebViewImpl_private_onNativeFocusOut(coreplayer::StageWebViewImplObject* self) {
  StageWebViewObject* owner = self->webView;
  if (owner && owner->platformView) owner->platformView->nativeFocusOut();
}

}  // namespace scripts_platform::natives
