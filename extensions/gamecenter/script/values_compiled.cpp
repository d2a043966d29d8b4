// The value classes: a player, a score and a match invitation keep what they are built with only where the
// service is supported, and answer it only there (empty texts, 0, false and null elsewhere).
#include "extensions/gamecenter/script/script_support.h"
#include "gamecenter/gamecenter_match_invite_ids.h"
#include "gamecenter/gamecenter_match_invite_natives.h"
#include "gamecenter/gamecenter_player_ids.h"
#include "gamecenter/gamecenter_player_natives.h"
#include "gamecenter/gamecenter_score_ids.h"
#include "gamecenter/gamecenter_score_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/lib/date_object.h"

namespace kit = game::kit;
using gamecenter_script::controllerSupported;
using gamecenter_script::emptyString;
using gamecenter_script::objectOrNull;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

korvex::String* stringOr(MethodFrame* frame, Atom value, korvex::String* otherwise) {
  return korvex::isString(value) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(value)) : otherwise;
}

Atom objectAtom(void* object) {
  return object ? kit::atomOf(object) : korvex::kNullObjectAtom;
}

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullStringAtom;
}

}  // namespace

namespace gamecenter_player::compiled {

namespace ids = gamecenter_player_ids;

namespace {
bool supported(MethodFrame* frame) {
  return controllerSupported(frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterController,
                             ids::kName_isSupported);
}
}  // namespace

void GameCenterPlayer_construct(korvex::ScriptObject* self, korvex::String* id, korvex::String* alias,
                                bool isFriend, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  scripts_core::constructBase(env, me);
  if (!supported(&frame)) return;
  kit::set(&frame, me, ids::kName_GameCenterPlayer_private_m_id, stringAtom(id));
  kit::set(&frame, me, ids::kName_GameCenterPlayer_private_m_alias, stringAtom(alias));
  kit::set(&frame, me, ids::kName_GameCenterPlayer_private_m_isFriend, korvex::booleanAtom(isFriend));
}

korvex::String* GameCenterPlayer_get_id(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return emptyString(&frame);
  return stringOr(&frame, kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterPlayer_private_m_id),
                  nullptr);
}

korvex::String* GameCenterPlayer_get_alias(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return emptyString(&frame);
  return stringOr(&frame, kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterPlayer_private_m_alias),
                  nullptr);
}

bool GameCenterPlayer_get_isFriend(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return supported(&frame) &&
         kit::truthy(kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterPlayer_private_m_isFriend));
}

}  // namespace gamecenter_player::compiled

namespace gamecenter_score::compiled {

namespace ids = gamecenter_score_ids;

namespace {
bool supported(MethodFrame* frame) {
  return controllerSupported(frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterController,
                             ids::kName_isSupported);
}
int32_t intField(korvex::ScriptObject* self, uint32_t name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return 0;
  return kit::toInt(kit::number(kit::get(&frame, kit::atomOf(self), name)));
}
}  // namespace

void GameCenterScore_construct(korvex::ScriptObject* self, int32_t value, korvex::String* formattedValue,
                               int32_t context, int32_t rank, korvex::DateObject* dateReported,
                               korvex::ScriptObject* player, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  scripts_core::constructBase(env, me);
  if (!supported(&frame)) return;
  kit::set(&frame, me, ids::kName_GameCenterScore_private_m_value, korvex::intToAtom(value));
  kit::set(&frame, me, ids::kName_GameCenterScore_private_m_formattedValue, stringAtom(formattedValue));
  kit::set(&frame, me, ids::kName_GameCenterScore_private_m_context, korvex::intToAtom(context));
  kit::set(&frame, me, ids::kName_GameCenterScore_private_m_rank, korvex::intToAtom(rank));
  kit::set(
      &frame, me, ids::kName_GameCenterScore_private_m_dateReported,
      dateReported ? static_cast<korvex::ScriptObject*>(dateReported)->toAtom() : korvex::kNullObjectAtom);
  kit::set(&frame, me, ids::kName_GameCenterScore_private_m_player, objectAtom(player));
}

int32_t GameCenterScore_get_value(korvex::ScriptObject* self, MethodEnv* env) {
  return intField(self, ids::kName_GameCenterScore_private_m_value, env);
}

korvex::String* GameCenterScore_get_formattedValue(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return emptyString(&frame);
  return stringOr(&frame,
                  kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterScore_private_m_formattedValue),
                  nullptr);
}

int32_t GameCenterScore_get_context(korvex::ScriptObject* self, MethodEnv* env) {
  return intField(self, ids::kName_GameCenterScore_private_m_context, env);
}

int32_t GameCenterScore_get_rank(korvex::ScriptObject* self, MethodEnv* env) {
  return intField(self, ids::kName_GameCenterScore_private_m_rank, env);
}

korvex::DateObject* GameCenterScore_get_dateReported(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return nullptr;
  return static_cast<korvex::DateObject*>(
      objectOrNull(kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterScore_private_m_dateReported)));
}

korvex::ScriptObject* GameCenterScore_get_player(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return nullptr;
  return objectOrNull(kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterScore_private_m_player));
}

}  // namespace gamecenter_score::compiled

namespace gamecenter_match_invite::compiled {

namespace ids = gamecenter_match_invite_ids;

namespace {
bool supported(MethodFrame* frame) {
  return controllerSupported(frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterController,
                             ids::kName_isSupported);
}
}  // namespace

void GameCenterMatchInvite_construct(korvex::ScriptObject* self, korvex::String* timestamp,
                                     korvex::ScriptObject* inviter, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  scripts_core::constructBase(env, me);
  if (!supported(&frame)) return;
  kit::set(&frame, me, ids::kName_GameCenterMatchInvite_private_m_timestamp, stringAtom(timestamp));
  kit::set(&frame, me, ids::kName_GameCenterMatchInvite_private_m_inviter, objectAtom(inviter));
}

korvex::ScriptObject* GameCenterMatchInvite_get_inviter(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return nullptr;
  return objectOrNull(
      kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterMatchInvite_private_m_inviter));
}

korvex::String* GameCenterMatchInvite_get_timestamp(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!supported(&frame)) return nullptr;
  return stringOr(&frame,
                  kit::get(&frame, kit::atomOf(self), ids::kName_GameCenterMatchInvite_private_m_timestamp),
                  nullptr);
}

}  // namespace gamecenter_match_invite::compiled
