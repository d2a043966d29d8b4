// The sampler's pseudo-frames around the player's own work ("[enter-frame]", "[tincan]", the pointer
// entries' "[mouseEvent]", "[touchEvent]" and "[gestureEvent]"): for the extent of a scope, a named frame is
// the innermost of the VM core's script call stack, so that samples taken meanwhile are attributed to it.
// Without a VM core, or without a sampler on it, the scope does nothing.
#pragma once

#include <optional>

#include "player/core/player/player_parts.h"
#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/sampler.h"

namespace coreplayer {

class SamplerFrameScope {
 public:
  SamplerFrameScope(PlayerVm* vm, const char* name) {
    korvex::AvmCore* core = vm ? vm->scriptCore() : nullptr;
    // The node lives in this scope on the stack, where the collector's scan keeps its interned name alive.
    if (core && core->sampler) frame_.emplace(core, core->sampler->fakeFunctionName(name));
  }
  SamplerFrameScope(const SamplerFrameScope&) = delete;
  SamplerFrameScope& operator=(const SamplerFrameScope&) = delete;

 private:
  std::optional<korvex::CallStackNode> frame_;
};

}  // namespace coreplayer
