#include "platform/ios/runtime/application_menu_host.h"

#include <new>

#include "player/core/player/core_player.h"
#include "vm/gc/gc.h"

namespace ios {

CTApplicationMenuHost* CTApplicationMenuHost::create(coreplayer::CorePlayer* owner) {
  constexpr uint32_t kFlags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize;
  return new (owner->gc->alloc(sizeof(CTApplicationMenuHost), kFlags)) CTApplicationMenuHost(owner);
}

}  // namespace ios
