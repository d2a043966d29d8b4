// C-string copies from the system allocator.
#include "player/core/util/cstring.h"

#include <cstring>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

char* duplicateString(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(QZgc::systemAlloc(n));
  std::memcpy(copy, s, n);
  return copy;
}

}  // namespace coreplayer
