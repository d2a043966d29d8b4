#include "text/engine/fontengine/core/bounded_copy.h"

#include <cstring>

namespace fontengine {

int copyBounded(void* destination, size_t destinationSize, const void* source, size_t count) {
  if (!destination || !source) return -1;
  if (destinationSize < count) return -2;
  std::memmove(destination, source, count);
  return 0;
}

}  // namespace fontengine
