// C-string helpers of the player. Strings returned here come from the system allocator (QZgc::systemAlloc);
// the receiver frees them with QZgc::systemFree.
#pragma once

namespace coreplayer {

// A new copy of s; null for null.
char* duplicateString(const char* s);

}  // namespace coreplayer
