// The constructors of the stage text classes: StageTextInitOptions keeps its multi-line flag, the stage
// text's sprite takes its focus settings, and a StageText made without options gets new default ones
// (single-line) before its natives set it up.
#include "player/core/avm/player_toplevel.h"
#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/public_members.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

void StageTextInitOptions_construct(coreplayer::StageTextInitOptionsObject* self, bool multiline,
                                    korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::StageTextInitOptions_set_multiline(self, multiline);
}

namespace {

// Keyboard.MENU, BACK and SEARCH: the keys a stage text hands on to the stage.
constexpr uint32_t kMenuKey = 16777234, kBackKey = 16777238, kSearchKey = 16777247;

bool isStageKey(korvex::MethodEnv* env, coreplayer::KeyboardEventObject* event) {
  if (!event) korvex::aotThrowNullReference(env);
  const double code = korvex::AvmCore::toNumber(getPublic(env, event->toAtom(), "keyCode"));
  return code == kMenuKey || code == kBackKey || code == kSearchKey;
}

void listen(korvex::MethodEnv* env, korvex::ScriptObject* self, const char* type, uint32_t handler,
            int32_t priority) {
  callPublic(env, self->toAtom(), "addEventListener",
             {net::text(env, type), net::boundMethod(env, self, handler), korvex::kFalseAtom,
              korvex::intToAtom(priority), korvex::kFalseAtom});
}

}  // namespace

// The sprite of a stage text: no focus rectangle, out of the tab order's numbering but tab-enabled; it
// refuses key-focus changes and hands the back, menu and search keys to the stage before any other listener
// of its own hears them.
void StageTextImpl_construct(coreplayer::StageTextImplObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::InteractiveObject_set_focusRect(self, korvex::kFalseAtom);
  natives::InteractiveObject_set_tabIndex(self, -1);
  natives::InteractiveObject_set_tabEnabled(self, true);
  constexpr int32_t kFirst = 2147483647;
  listen(env, self, "keyFocusChange", ids::kDisp_StageTextImpl_private_onKeyFocusChange, 0);
  listen(env, self, "keyDown", ids::kDisp_StageTextImpl_private_onKeyDown, kFirst);
  listen(env, self, "keyUp", ids::kDisp_StageTextImpl_private_onKeyUp, kFirst);
  StageTextImpl_private_addMyListeners(self, env);
}

// The player's focus-out of the sprite ends the native editing and becomes the StageText's "focusOut".
void StageTextImpl_private_addMyListeners(coreplayer::StageTextImplObject* self, korvex::MethodEnv* env) {
  listen(env, self, "focusOut", ids::kDisp_StageTextImpl_private_focusOutHandler, 0);
}

void StageTextImpl_private_focusOutHandler(coreplayer::StageTextImplObject* self,
                                           coreplayer::EventObject* event, korvex::MethodEnv* env) {
  if (!event) korvex::aotThrowNullReference(env);
  callPublic(env, event->toAtom(), "stopImmediatePropagation", {});
  natives::StageTextImpl_private_onNativeFocusOut(self);
}

void StageTextImpl_private_onFullScreenEvent(coreplayer::StageTextImplObject* self, coreplayer::EventObject*,
                                             korvex::MethodEnv*) {
  natives::StageTextImpl_private_onNativeDisplayStateChangeForStage(self);
}

// On the sprite's stage (TypeError 1009 without one).
void StageTextImpl_addFullScreenListeners(coreplayer::StageTextImplObject* self, korvex::MethodEnv* env) {
  Atom stage = getPublic(env, self->toAtom(), "stage");
  if (korvex::isNullOrUndefined(stage)) korvex::aotThrowNullReference(env);
  callPublic(env, stage, "addEventListener",
             {net::text(env, "fullScreen"),
              net::boundMethod(env, self, ids::kDisp_StageTextImpl_private_onFullScreenEvent),
              korvex::kFalseAtom, korvex::intToAtom(0), korvex::kFalseAtom});
}

void StageTextImpl_removeFullScreenListeners(coreplayer::StageTextImplObject* self, korvex::MethodEnv* env) {
  Atom stage = getPublic(env, self->toAtom(), "stage");
  if (korvex::isNullOrUndefined(stage)) korvex::aotThrowNullReference(env);
  callPublic(
      env, stage, "removeEventListener",
      {net::text(env, "fullScreen"),
       net::boundMethod(env, self, ids::kDisp_StageTextImpl_private_onFullScreenEvent), korvex::kFalseAtom});
}

void StageTextImpl_private_onKeyFocusChange(coreplayer::StageTextImplObject*, coreplayer::EventObject* event,
                                            korvex::MethodEnv* env) {
  if (!event) korvex::aotThrowNullReference(env);
  callPublic(env, event->toAtom(), "preventDefault", {});
}

void StageTextImpl_private_onKeyDown(coreplayer::StageTextImplObject* self,
                                     coreplayer::KeyboardEventObject* event, korvex::MethodEnv* env) {
  if (!isStageKey(env, event)) return;
  coreplayer::StageObject* stage = natives::DisplayObject_get_stage(self);
  bool prevented = true;
  if (stage)
    prevented = korvex::AvmCore::toBoolean(
                    callPublic(env, stage->toAtom(), "dispatchEvent", {event->toAtom()})) == false;
  callPublic(env, event->toAtom(), "stopImmediatePropagation", {});
  if (prevented) callPublic(env, event->toAtom(), "preventDefault", {});
}

void StageTextImpl_private_onKeyUp(coreplayer::StageTextImplObject* self,
                                   coreplayer::KeyboardEventObject* event, korvex::MethodEnv* env) {
  if (!isStageKey(env, event)) return;
  if (coreplayer::StageObject* stage = natives::DisplayObject_get_stage(self))
    callPublic(env, stage->toAtom(), "dispatchEvent", {event->toAtom()});
  callPublic(env, event->toAtom(), "stopImmediatePropagation", {});
}

void StageText_construct(coreplayer::StageTextObject* self,
                         coreplayer::StageTextInitOptionsObject* initOptions, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (!initOptions) {
    korvex::ClassClosure* cls = static_cast<coreplayer::PlayerToplevel*>(env->toplevel())
                                    ->platformClass(ids::kClass_StageTextInitOptions);
    Atom argv[1] = {cls->toAtom()};
    initOptions = reinterpret_cast<coreplayer::StageTextInitOptionsObject*>(
        korvex::atomPointer(cls->construct(0, argv)));
  }
  scripts_core::constructBase(env, self->toAtom());
  natives::StageText_private_init(self, initOptions);
}

}  // namespace scripts_platform::compiled
