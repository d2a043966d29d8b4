// Small helpers of the View's input handlers: a flag set for the life of a handler, and the root movie's
// version that several input rules depend on.
#pragma once

#include <cstdint>

#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

// Sets a flag (to `value`) for the life of a handler, and clears it after.
class FlagScope {
 public:
  explicit FlagScope(bool& flag, bool value = true) : flag_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

// The SWF version of the player's root movie (0 without one).
inline int32_t rootVersion(CorePlayer* player) {
  ScriptPlayer* root = player->rootMovie();
  return root ? int32_t(root->swfVersion) : 0;
}

}  // namespace coreplayer
