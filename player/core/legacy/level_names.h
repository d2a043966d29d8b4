// Level names of the legacy engine's target paths: "_level" (or "_vexil") and a number name a layer of
// the player, and the pseudo-level 15999 is "_global".
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

inline constexpr int32_t kGlobalPseudoLevel = 15999;
// Levels above this one are reached only from trusted root content.
inline constexpr int32_t kMaxUntrustedLevel = 2130706428;
// The most characters of one segment of a target or variable path that are read.
inline constexpr size_t kMaxPathSegment = 127;

// The level number of text, or -1 when it is not a level name. The prefix compares exactly when the
// current movie is case-sensitive, else ignoring ASCII case. Unless skipFormatTest, the rest must be an
// optional '-', digits with at most one '.', and at most one '/' as its last character. The number is the
// decimal integer at the start of the rest (no digits read as 0).
int32_t parseLevelName(const char* text, bool skipFormatTest, bool caseSensitive);

// Appends "_global" for the pseudo-level, else "_level" and the decimal number.
void formatLevelName(VexilString& out, int32_t level);

}  // namespace coreplayer
