// The constructors and handlers of the stage web view classes: StageWebView hands its arguments to its
// natives; the web view's sprite is focusable, keeps the keyboard focus on itself, and passes the device's
// back, menu and search keys on to the stage before any other listener of its own hears them.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/public_members.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

namespace {

// Keyboard.BACK, MENU and SEARCH.
constexpr double kBack = 16777238, kMenu = 16777234, kSearch = 16777247;

// The event, or TypeError 1009.
korvex::Atom eventAtom(korvex::MethodEnv* env, korvex::ScriptObject* event) {
  if (!event) korvex::aotThrowNullReference(env);
  return event->toAtom();
}

bool isDeviceKey(korvex::MethodEnv* env, korvex::Atom event) {
  const double code = korvex::AvmCore::toNumber(getPublic(env, event, "keyCode"));
  return code == kBack || code == kMenu || code == kSearch;
}

void addHandler(korvex::MethodEnv* env, coreplayer::StageWebViewImplObject* self, const char* type,
                uint32_t handler, int32_t priority) {
  callPublic(env, self->toAtom(), "addEventListener",
             {net::text(env, type), net::boundMethod(env, self, handler), korvex::kFalseAtom,
              korvex::intToAtom(priority), korvex::kFalseAtom});
}

}  // namespace

void StageWebView_construct(coreplayer::StageWebViewObject* self, bool useNative,
                            bool mediaPlaybackRequiresUserAction, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::StageWebView_private_init(self, useNative, mediaPlaybackRequiresUserAction);
}

void StageWebViewImpl_construct(coreplayer::StageWebViewImplObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::InteractiveObject_set_focusRect(self, korvex::kFalseAtom);
  natives::InteractiveObject_set_tabIndex(self, -1);
  natives::InteractiveObject_set_tabEnabled(self, true);
  constexpr int32_t kFirst = 2147483647;
  addHandler(env, self, "keyFocusChange", ids::kDisp_StageWebViewImpl_private_onKeyFocusChange, 0);
  addHandler(env, self, "focusOut", ids::kDisp_StageWebViewImpl_private_onFocusOut, 0);
  addHandler(env, self, "keyDown", ids::kDisp_StageWebViewImpl_private_onKeyDown, kFirst);
  addHandler(env, self, "keyUp", ids::kDisp_StageWebViewImpl_private_onKeyUp, kFirst);
}

// The tab key does not take the focus away from the web view.
void StageWebViewImpl_private_onKeyFocusChange(coreplayer::StageWebViewImplObject*,
                                               coreplayer::EventObject* event, korvex::MethodEnv* env) {
  callPublic(env, eventAtom(env, event), "preventDefault", {});
}

// Focus moving into the sprite's own children comes back to the sprite; moving anywhere else is the web
// view's focus-out.
void StageWebViewImpl_private_onFocusOut(coreplayer::StageWebViewImplObject* self,
                                         coreplayer::EventObject* event, korvex::MethodEnv* env) {
  const korvex::Atom e = eventAtom(env, event);
  const korvex::Atom related = getPublic(env, e, "relatedObject");
  if (!korvex::isNullOrUndefined(related) &&
      korvex::AvmCore::toBoolean(callPublic(env, self->toAtom(), "contains", {related}))) {
    const korvex::Atom stage = getPublic(env, self->toAtom(), "stage");
    if (!korvex::isNullOrUndefined(stage)) setPublic(env, stage, "focus", self->toAtom());
    return;
  }
  natives::StageWebViewImpl_private_onNativeFocusOut(self);
}

// A device key goes to the stage's listeners instead of the sprite's others; it stays unprevented only
// when it reached the stage and no listener there prevented it.
void StageWebViewImpl_private_onKeyDown(coreplayer::StageWebViewImplObject* self,
                                        coreplayer::KeyboardEventObject* event, korvex::MethodEnv* env) {
  const korvex::Atom e = eventAtom(env, event);
  if (!isDeviceKey(env, e)) return;
  const korvex::Atom stage = getPublic(env, self->toAtom(), "stage");
  bool delivered = false;
  if (!korvex::isNullOrUndefined(stage))
    delivered = korvex::AvmCore::toBoolean(callPublic(env, stage, "dispatchEvent", {e}));
  callPublic(env, e, "stopImmediatePropagation", {});
  if (!delivered) callPublic(env, e, "preventDefault", {});
}

void StageWebViewImpl_private_onKeyUp(coreplayer::StageWebViewImplObject* self,
                                      coreplayer::KeyboardEventObject* event, korvex::MethodEnv* env) {
  const korvex::Atom e = eventAtom(env, event);
  if (!isDeviceKey(env, e)) return;
  const korvex::Atom stage = getPublic(env, self->toAtom(), "stage");
  if (!korvex::isNullOrUndefined(stage)) callPublic(env, stage, "dispatchEvent", {e});
  callPublic(env, e, "stopImmediatePropagation", {});
}

}  // namespace scripts_platform::compiled
