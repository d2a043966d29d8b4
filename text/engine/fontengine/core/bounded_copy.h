// Byte copies that refuse to write past their destination.
#pragma once

#include <cstddef>

namespace fontengine {

// Copies count bytes and returns 0; -1 when either pointer is none, -2 when the destination holds fewer than
// count bytes. Nothing is copied on failure.
int copyBounded(void* destination, size_t destinationSize, const void* source, size_t count);

}  // namespace fontengine
