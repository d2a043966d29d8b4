// GameCenterAchievement: its six values (kept and answered only where the service is supported) and its
// image, loaded through an achievement context of its own, made on the first request and kept.
#include <cstring>
#include <limits>
#include <vector>

#include "extensions/gamecenter/script/script_support.h"
#include "gamecenter/gamecenter_achievement_ids.h"
#include "gamecenter/gamecenter_achievement_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"

namespace gamecenter_achievement::compiled {

namespace ids = gamecenter_achievement_ids;
namespace kit = game::kit;
using gamecenter_script::emptyString;
using gamecenter_script::text;
using korvex::Atom;
using korvex::EventDispatcherObject;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

bool supported(MethodFrame* frame) {
  return gamecenter_script::controllerSupported(
      frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterController, ids::kName_isSupported);
}

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullStringAtom;
}

korvex::String* stringField(EventDispatcherObject* self, uint32_t name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return emptyString(&frame);
  Atom value = kit::get(&frame, kit::atomOf(self), name);
  return korvex::isString(value) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(value)) : nullptr;
}

Atom contextCall(MethodFrame* frame, Atom context, std::initializer_list<Atom> args) {
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {context}, args);
  return korvex::aotCallValue(frame, kit::get(frame, context, ids::kName_call),
                              static_cast<int32_t>(argv.size()), argv.data());
}

}  // namespace

void GameCenterAchievement_construct(EventDispatcherObject* self, korvex::String* identifier,
                                     korvex::String* title, bool hidden, int32_t maximumPoints,
                                     korvex::String* achievedDescription,
                                     korvex::String* unachievedDescription, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_percentComplete,
           kit::numberAtom(&frame, std::numeric_limits<double>::quiet_NaN()));
  scripts_core::constructBase(env, me);
  if (!supported(&frame)) return;
  kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_identifier, stringAtom(identifier));
  kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_title, stringAtom(title));
  kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_hidden, korvex::booleanAtom(hidden));
  kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_maximumPoints,
           korvex::intToAtom(maximumPoints));
  kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_achievedDescription,
           stringAtom(achievedDescription));
  kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_unachievedDescription,
           stringAtom(unachievedDescription));
}

korvex::String* GameCenterAchievement_get_identifier(EventDispatcherObject* self, MethodEnv* env) {
  return stringField(self, ids::kName_GameCenterAchievement_private_m_identifier, env);
}

korvex::String* GameCenterAchievement_get_title(EventDispatcherObject* self, MethodEnv* env) {
  return stringField(self, ids::kName_GameCenterAchievement_private_m_title, env);
}

bool GameCenterAchievement_get_hidden(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return supported(&frame) &&
         kit::truthy(kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterAchievement_private_m_hidden));
}

int32_t GameCenterAchievement_get_maximumPoints(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return 0;
  return kit::toInt(kit::number(
      kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterAchievement_private_m_maximumPoints)));
}

korvex::String* GameCenterAchievement_get_achievedDescription(EventDispatcherObject* self, MethodEnv* env) {
  return stringField(self, ids::kName_GameCenterAchievement_private_m_achievedDescription, env);
}

korvex::String* GameCenterAchievement_get_unachievedDescription(EventDispatcherObject* self, MethodEnv* env) {
  return stringField(self, ids::kName_GameCenterAchievement_private_m_unachievedDescription, env);
}

void GameCenterAchievement_requestImage(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!supported(&frame)) return;
  Atom context = kit::get(&frame, me, ids::kName_GameCenterAchievement_private_m_extensionContext);
  if (korvex::isNullOrUndefined(context)) {
    context = kit::call(&frame, kit::global(&frame, ids::kName_vexil_external_ExtensionContext),
                        ids::kName_createExtensionContext,
                        {text(&frame, "com.quarnel.nex.gameCenter"), text(&frame, "gameCenterAchievement")});
    kit::set(&frame, me, ids::kName_GameCenterAchievement_private_m_extensionContext, context);
    kit::call(&frame, context, ids::kName_addEventListener,
              {text(&frame, "status"),
               kit::get(&frame, me, ids::kName_GameCenterAchievement_private_nativeEventHandler),
               korvex::kFalseAtom, korvex::intToAtom(0), korvex::kFalseAtom});
  }
  if (contextCall(&frame, context, {text(&frame, "getAuthenticated")}) != korvex::kTrueAtom) return;
  Atom identifier = kit::get(&frame, me, ids::kName_GameCenterAchievement_private_m_identifier);
  contextCall(&frame, context, {text(&frame, "requestImage"), identifier});
}

void GameCenterAchievement_private_nativeEventHandler(EventDispatcherObject* self, korvex::EventObject* event,
                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  Atom e = event ? kit::atomOf(event) : korvex::kNullObjectAtom;
  Atom code = kit::get(&frame, e, ids::kName_code);
  if (!korvex::isString(code)) return;
  auto* codeText = reinterpret_cast<korvex::String*>(korvex::atomPointer(code));
  Atom cls = kit::global(&frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent);
  if (codeText->equalsLatin1("achievementImageFailed")) {
    kit::call(&frame, me, ids::kName_dispatchEvent, {kit::construct(&frame, cls, {code})});
  } else if (codeText->equalsLatin1("achievementImageLoaded")) {
    Atom context = kit::get(&frame, me, ids::kName_GameCenterAchievement_private_m_extensionContext);
    Atom fetched = contextCall(&frame, context,
                               {text(&frame, "getEventData"), code, kit::get(&frame, e, ids::kName_level)});
    Atom out = korvex::aotAsType(&frame, fetched, cls);
    if (!korvex::isNullOrUndefined(out)) kit::call(&frame, me, ids::kName_dispatchEvent, {out});
  }
}

}  // namespace gamecenter_achievement::compiled
