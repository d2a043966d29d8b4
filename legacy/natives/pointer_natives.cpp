// Class 5, the pointer's visibility: 0 shows and 1 hides it through the player's own rule
// (`CorePlayer::setPointerVisible`: a hide the player defers is only recorded as pending). Both answer 1
// when the pointer was visible before the call, else 0; other indexes do nothing.
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyPointerClass = 5;
enum PointerMethod : uint64_t { kPointerShow = 0, kPointerHide = 1 };

}  // namespace

void legacyPointerNative(NativeCallInfo& call) {
  if (!call.player || (call.index != kPointerShow && call.index != kPointerHide)) return;
  const bool wasVisible = !call.player->pointerHidden;
  call.player->setPointerVisible(call.index == kPointerShow);
  call.result = intAtom(wasVisible ? 1 : 0);
}

namespace {
const bool pointerRegistered = registerLegacyNativeClass(kLegacyPointerClass, &legacyPointerNative);
}  // namespace

}  // namespace coreplayer
