// The constructors of the stage text classes: StageTextInitOptions keeps its multi-line flag, the stage
// text's sprite takes its focus settings, and a StageText made without options gets new default ones
// (single-line) before its natives set it up. The sprite absorbs the player's own focus, key and
// soft-keyboard events on itself, and can forward another dispatcher's events as its StageText's.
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

#include <vector>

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

void listenWith(korvex::MethodEnv* env, Atom target, const char* type, Atom listener, int32_t priority = 0) {
  callPublic(
      env, target, "addEventListener",
      {net::text(env, type), listener, korvex::kFalseAtom, korvex::intToAtom(priority), korvex::kFalseAtom});
}

void listen(korvex::MethodEnv* env, korvex::ScriptObject* self, const char* type, uint32_t handler,
            int32_t priority) {
  listenWith(env, self->toAtom(), type, net::boundMethod(env, self, handler), priority);
}

// A new closure of method `methodIndex` over `scopeCount` scope values (the sprite, then an activation).
Atom closureOf(korvex::MethodEnv* env, int32_t methodIndex, int32_t scopeCount, const Atom* scopeValues,
               korvex::Traits* const* scopeTraits) {
  return reinterpret_cast<korvex::ScriptObject*>(
             korvex::aotNewFunction(env, methodIndex, scopeTraits, 0, scopeCount, scopeValues))
      ->toAtom();
}

// The sprite at the end of a soft-keyboard closure's scope chain.
coreplayer::StageTextImplObject* spriteOf(korvex::MethodEnv* env) {
  korvex::ScopeChain* scope = env->scope();
  return reinterpret_cast<coreplayer::StageTextImplObject*>(
      korvex::atomPointer(scope->getScope(scope->size() - 1)));
}

// The StageText kept in the activation at the end of a forwarding closure's scope chain.
Atom forwardedTo(korvex::MethodEnv* env) {
  korvex::ScopeChain* scope = env->scope();
  auto* activation =
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(scope->getScope(scope->size() - 1)));
  return activation->getSlotAtom(ids::kActivationSlot_StageTextImpl_addListenersForASImpl_st);
}

Atom eventClass(korvex::MethodEnv* env, int32_t index) {
  return static_cast<coreplayer::PlayerToplevel*>(env->toplevel())->platformClass(index)->toAtom();
}

// The received event's copy (built by `args`, the class first) dispatched from the StageText; the received
// event stops there, and with `refusable` it is prevented when the StageText's was.
void forward(korvex::MethodEnv* env, Atom event, std::vector<Atom> args, bool refusable) {
  korvex::MethodFrame frame(env->core(), env);
  if (korvex::isNullOrUndefined(event)) korvex::aotThrowNullReference(env);
  Atom copy = korvex::aotConstruct(&frame, args[0], int32_t(args.size()), args.data());
  Atom st = forwardedTo(env);
  if (korvex::isNullOrUndefined(st)) korvex::aotThrowNullReference(env);
  const bool delivered = korvex::AvmCore::toBoolean(callPublic(env, st, "dispatchEvent", {copy}));
  callPublic(env, event, "stopImmediatePropagation", {});
  if (refusable && !delivered) callPublic(env, event, "preventDefault", {});
}

// The constructor arguments of a received event's copy: the class, the event's type, bubbles false, the
// event's `fields` in order, then `rest`.
std::vector<Atom> copyOf(korvex::MethodEnv* env, Atom event, int32_t cls,
                         std::initializer_list<const char*> fields, std::initializer_list<Atom> rest = {}) {
  if (korvex::isNullOrUndefined(event)) korvex::aotThrowNullReference(env);
  std::vector<Atom> args{eventClass(env, cls), getPublic(env, event, "type"), korvex::kFalseAtom};
  for (const char* field : fields) args.push_back(getPublic(env, event, field));
  args.insert(args.end(), rest);
  return args;
}

// A FocusEvent's copy: direction "none".
std::vector<Atom> focusCopy(korvex::MethodEnv* env, Atom event) {
  return copyOf(env, event, ids::kClass_FocusEvent, {"cancelable", "relatedObject", "shiftKey", "keyCode"},
                {net::text(env, "none")});
}

// A KeyboardEvent's copy: the control and command keys up.
std::vector<Atom> keyCopy(korvex::MethodEnv* env, Atom event) {
  return copyOf(env, event, ids::kClass_KeyboardEvent,
                {"cancelable", "charCode", "keyCode", "keyLocation", "ctrlKey", "altKey", "shiftKey"},
                {korvex::kFalseAtom, korvex::kFalseAtom});
}

std::vector<Atom> softKeyboardCopy(korvex::MethodEnv* env, Atom event) {
  return copyOf(env, event, ids::kClass_SoftKeyboardEvent, {"cancelable", "relatedObject", "triggerType"});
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

// The player's focus-out of the sprite ends the native editing and becomes the StageText's "focusOut"; its
// soft-keyboard events stop at the sprite and reach the natives, which issue the StageText's own.
void StageTextImpl_private_addMyListeners(coreplayer::StageTextImplObject* self, korvex::MethodEnv* env) {
  listen(env, self, "focusOut", ids::kDisp_StageTextImpl_private_focusOutHandler, 0);
  korvex::Traits* traits[1] = {env->method()->declaringTraits()};
  const Atom scope[1] = {self->toAtom()};
  const struct {
    const char* type;
    int32_t method;
  } closures[] = {
      {"softKeyboardActivate", ids::kMethod_StageTextImpl_closure_softKeyboardActivated},
      {"softKeyboardActivating", ids::kMethod_StageTextImpl_closure_softKeyboardActivating},
      {"softKeyboardDeactivate", ids::kMethod_StageTextImpl_closure_softKeyboardDeactivated},
  };
  for (const auto& c : closures)
    listenWith(env, self->toAtom(), c.type, closureOf(env, c.method, 1, scope, traits));
}

void StageTextImpl_closure_softKeyboardActivated(Atom, coreplayer::SoftKeyboardEventObject* event,
                                                 korvex::MethodEnv* env) {
  if (!event) korvex::aotThrowNullReference(env);
  callPublic(env, event->toAtom(), "stopImmediatePropagation", {});
  natives::StageTextImpl_private_onNativeSoftKeyboardActivate(spriteOf(env));
}

void StageTextImpl_closure_softKeyboardActivating(Atom, coreplayer::SoftKeyboardEventObject* event,
                                                  korvex::MethodEnv* env) {
  if (!event) korvex::aotThrowNullReference(env);
  callPublic(env, event->toAtom(), "stopImmediatePropagation", {});
  if (natives::StageTextImpl_private_onNativeSoftKeyboardActivating(spriteOf(env)))
    callPublic(env, event->toAtom(), "preventDefault", {});
}

void StageTextImpl_closure_softKeyboardDeactivated(Atom, coreplayer::SoftKeyboardEventObject* event,
                                                   korvex::MethodEnv* env) {
  if (!event) korvex::aotThrowNullReference(env);
  callPublic(env, event->toAtom(), "stopImmediatePropagation", {});
  Atom trigger = getPublic(env, event->toAtom(), "triggerType");
  natives::StageTextImpl_private_onNativeSoftKeyboardDeactivate(spriteOf(env),
                                                                env->core()->atomToStringOrNull(trigger));
}

// Another dispatcher's focus, change, key and soft-keyboard events become the StageText's (copies that do
// not bubble); the sprite's own focus-out is no longer handled.
void StageTextImpl_addListenersForASImpl(coreplayer::StageTextImplObject* self,
                                         coreplayer::StageTextObject* st,
                                         coreplayer::EventDispatcherObject* obj, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  callPublic(
      env, self->toAtom(), "removeEventListener",
      {net::text(env, "focusOut"),
       net::boundMethod(env, self, ids::kDisp_StageTextImpl_private_focusOutHandler), korvex::kFalseAtom});
  if (!obj) korvex::aotThrowNullReference(env);
  korvex::ScriptObject* activation = korvex::aotNewActivation(env);
  activation->coerceAndSetSlot(ids::kActivationSlot_StageTextImpl_addListenersForASImpl_st,
                               st ? st->toAtom() : korvex::kNullObjectAtom);
  korvex::Traits* traits[2] = {env->method()->declaringTraits(), activation->traits()};
  const Atom scope[2] = {self->toAtom(), activation->toAtom()};
  const struct {
    const char* type;
    int32_t method;
  } forwards[] = {
      {"focusOut", ids::kMethod_StageTextImpl_closure_forwardFocus},
      {"focusIn", ids::kMethod_StageTextImpl_closure_forwardFocus},
      {"keyFocusChange", ids::kMethod_StageTextImpl_closure_forwardFocus},
      {"mouseFocusChange", ids::kMethod_StageTextImpl_closure_forwardRefusableFocus},
      {"change", ids::kMethod_StageTextImpl_closure_forwardChange},
      {"keyDown", ids::kMethod_StageTextImpl_closure_forwardKeyDown},
      {"keyUp", ids::kMethod_StageTextImpl_closure_forwardKeyUp},
      {"softKeyboardActivate", ids::kMethod_StageTextImpl_closure_forwardSoftKeyboard},
      {"softKeyboardDeactivate", ids::kMethod_StageTextImpl_closure_forwardSoftKeyboard},
      {"softKeyboardActivating", ids::kMethod_StageTextImpl_closure_forwardRefusableSoftKeyboard},
  };
  for (const auto& f : forwards)
    listenWith(env, obj->toAtom(), f.type, closureOf(env, f.method, 2, scope, traits));
}

void StageTextImpl_closure_forwardFocus(Atom, coreplayer::EventObject* event, korvex::MethodEnv* env) {
  const Atom e = event ? event->toAtom() : korvex::kNullObjectAtom;
  forward(env, e, focusCopy(env, e), false);
}

void StageTextImpl_closure_forwardRefusableFocus(Atom, coreplayer::EventObject* event,
                                                 korvex::MethodEnv* env) {
  const Atom e = event ? event->toAtom() : korvex::kNullObjectAtom;
  forward(env, e, focusCopy(env, e), true);
}

void StageTextImpl_closure_forwardChange(Atom, coreplayer::EventObject* event, korvex::MethodEnv* env) {
  const Atom e = event ? event->toAtom() : korvex::kNullObjectAtom;
  forward(env, e, copyOf(env, e, ids::kClass_Event, {"cancelable"}), false);
}

// The clipboard and select-all shortcuts (control with A, X, C or V) reach the dispatcher unchanged.
void StageTextImpl_closure_forwardKeyDown(Atom, coreplayer::KeyboardEventObject* event,
                                          korvex::MethodEnv* env) {
  if (!event) korvex::aotThrowNullReference(env);
  const Atom e = event->toAtom();
  const double code = korvex::AvmCore::toNumber(getPublic(env, e, "keyCode"));
  constexpr double kA = 65, kC = 67, kV = 86, kX = 88;
  if (korvex::AvmCore::toBoolean(getPublic(env, e, "ctrlKey")) &&
      (code == kA || code == kX || code == kC || code == kV))
    return;
  forward(env, e, keyCopy(env, e), true);
}

void StageTextImpl_closure_forwardKeyUp(Atom, coreplayer::KeyboardEventObject* event,
                                        korvex::MethodEnv* env) {
  const Atom e = event ? event->toAtom() : korvex::kNullObjectAtom;
  forward(env, e, keyCopy(env, e), false);
}

void StageTextImpl_closure_forwardSoftKeyboard(Atom, coreplayer::SoftKeyboardEventObject* event,
                                               korvex::MethodEnv* env) {
  const Atom e = event ? event->toAtom() : korvex::kNullObjectAtom;
  forward(env, e, softKeyboardCopy(env, e), false);
}

void StageTextImpl_closure_forwardRefusableSoftKeyboard(Atom, coreplayer::SoftKeyboardEventObject* event,
                                                        korvex::MethodEnv* env) {
  const Atom e = event ? event->toAtom() : korvex::kNullObjectAtom;
  forward(env, e, softKeyboardCopy(env, e), true);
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
