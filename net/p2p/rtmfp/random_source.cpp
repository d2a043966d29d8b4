// `RandomSource` over the kernel's random source (which retries short reads).
#include "net/p2p/rtmfp/random_source.h"

#include "vm/gc/platform.h"

namespace rtmfp {

RandomSource::RandomSource() : draw_(QZgc::getRandomBytes) {}

bool RandomSource::getBytes(void* buffer, size_t length) {
  if (length == 0) return true;
  return buffer && draw_ && draw_(buffer, length);
}

}  // namespace rtmfp
