// The Keyboard queries, answered by the platform player, and KeyboardEvent's request for a frame after the
// event (the keyboard builder clears it once the event was delivered).
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

namespace {

constexpr int32_t kCapsLockKey = 20;
constexpr int32_t kNumLockKey = 144;
constexpr uint32_t kAlphanumericKeyboard = 0x1;
constexpr uint32_t kKeypad = 0x2;

using coreplayer::coreOf;

coreplayer::CorePlayer* playerOf(korvex::ScriptObject* object) {
  return coreOf(object)->player();
}

}  // namespace

bool Keyboard_static_get_capsLock(coreplayer::KeyboardClass* self) {
  coreplayer::CorePlayer* player = playerOf(self);
  return player && player->isKeyToggled(kCapsLockKey);
}

bool Keyboard_static_get_numLock(coreplayer::KeyboardClass* self) {
  coreplayer::CorePlayer* player = playerOf(self);
  return player && player->isKeyToggled(kNumLockKey);
}

bool Keyboard_static_get_hasVirtualKeyboard(coreplayer::KeyboardClass* self) {
  coreplayer::CorePlayer* player = playerOf(self);
  return player && player->hasVirtualKeyboard();
}

korvex::String* Keyboard_static_get_physicalKeyboardType(coreplayer::KeyboardClass* self) {
  coreplayer::CorePlayer* player = playerOf(self);
  const uint32_t bits = player ? player->keyboardTypeBits() : 0;
  const char* name = (bits & kAlphanumericKeyboard) ? "alphanumeric" : (bits & kKeypad) ? "keypad" : "none";
  return coreOf(self)->internConstantString(name);
}

// Whether the calling code may reach the content that received the last key.
bool Keyboard_static_isAccessible(coreplayer::KeyboardClass* self) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  QZgc::GCObject* caller = toplevel->currentSecurityContextOrThrow();
  coreplayer::CorePlayer* player = playerOf(self);
  QZgc::GCObject* keyContent = player ? player->lastKey.securityContext : nullptr;
  if (!keyContent) return true;
  return coreplayer::eventHooksOf(coreOf(self)).security->checkDomainAccess(caller, keyContent, false);
}

void KeyboardEvent_updateAfterEvent(coreplayer::KeyboardEventObject* self) {
  coreplayer::requestUpdateAfterEvent(self);
}

}  // namespace scripts_platform::natives
