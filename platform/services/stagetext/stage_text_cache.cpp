// The native text input's settings record.
#include "platform/services/stagetext/stage_text_cache.h"

#include "player/core/avm/player_avm_core.h"

namespace stagetext {

StageTextCache::StageTextCache(QZgc::GC* gc, const coreplayer::PlayerCompatibilityFlags* running)
    : QZgc::GCRoot(gc, this, sizeof(StageTextCache)) {
  if (running && running->has(kVisibleCompatibilityBit)) flags = kVisible;
}

StageTextCache::~StageTextCache() {
  third = nullptr;
  locale = nullptr;
  fontFamily = nullptr;
}

}  // namespace stagetext
