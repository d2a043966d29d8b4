// The natives of Multitouch: the player's input mode by name, what the device supports (touch points, the
// gesture names, touch and gesture events) and the touch-to-mouse mapping. The mode is the platform player's
// (`CorePlayer::getInputMode`, `setInputMode`); the mapping is the player's pointer dispatch's
// (player/core/player/mouse_dispatch.h), which also answers for the device.
#include <iterator>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_pointer.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kNullArgumentError = 2007;

// The input modes by number.
constexpr const char* kInputModes[] = {"none", "touchPoint", "gesture"};

PointerDispatcher* pointerOf(korvex::ScriptObject* self) {
  CorePlayer* player = playerCoreOf(self)->player();
  auto* pointer = player ? dynamic_cast<PlayerPointer*>(player->pointerInput.get()) : nullptr;
  return pointer ? &pointer->dispatcher() : nullptr;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::MultitouchClass;

korvex::String* Multitouch_static_get_inputMode(MultitouchClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  const int32_t mode = player ? player->getInputMode() : 0;
  if (mode < 0 || mode >= int32_t(std::size(coreplayer::kInputModes)))
    self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "inputMode");
  return self->core()->internConstantString(coreplayer::kInputModes[mode]);
}

void Multitouch_static_set_inputMode(MultitouchClass* self, korvex::String* value) {
  if (!value) self->toplevel()->throwTypeErrorWithName(coreplayer::kNullArgumentError, "inputMode");
  uint8_t mode = 0;
  while (mode < std::size(coreplayer::kInputModes) && !value->equalsLatin1(coreplayer::kInputModes[mode]))
    mode++;
  if (mode >= std::size(coreplayer::kInputModes))
    self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "inputMode");
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  if (!player || player->getInputMode() == mode) return;
  // The platform's mode change: out of the current mode, then into the new one (which it may refuse).
  player->setInputMode(0);
  player->setInputMode(mode);
}

bool Multitouch_static_get_supportsTouchEvents(MultitouchClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  return player && player->isRootPlayer() && (player->supportedInputModes() & 1) != 0;
}

bool Multitouch_static_get_supportsGestureEvents(MultitouchClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  return player && player->isRootPlayer() && (player->supportedInputModes() & 2) != 0;
}

korvex::ObjectVectorObject* Multitouch_static_get_supportedGestures(MultitouchClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  const std::vector<const char*> names = player ? player->supportedGestures() : std::vector<const char*>{};
  if (names.empty()) return nullptr;
  korvex::Toplevel* toplevel = self->toplevel();
  auto* vector = static_cast<korvex::ObjectVectorObject*>(
      korvex::VectorClass::newVector(toplevel, toplevel->stringClass(), uint32_t(names.size())));
  for (uint32_t i = 0; i < names.size(); i++)
    vector->setUintProperty(i, self->core()->newStringLatin1(names[i])->toAtom());
  return vector;
}

int32_t Multitouch_static_get_maxTouchPoints(MultitouchClass* self) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  return player ? player->maxTouchPoints() : 0;
}

bool Multitouch_static_get_mapTouchToMouse(MultitouchClass* self) {
  coreplayer::PointerDispatcher* pointer = coreplayer::pointerOf(self);
  return pointer && pointer->mapTouchToMouse;
}

void Multitouch_static_set_mapTouchToMouse(MultitouchClass* self, bool value) {
  if (coreplayer::PointerDispatcher* pointer = coreplayer::pointerOf(self)) pointer->mapTouchToMouse = value;
}

}  // namespace scripts_platform::natives
