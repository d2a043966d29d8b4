// `RandomSource`: key material and nonces from the kernel's random source. A failed draw fails; there is no
// weaker fallback, and callers fail the key generation that asked for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class RandomSource : public RefObject {
 public:
  using DrawFn = bool (*)(void* buffer, size_t length);
  // The kernel source; tests hand in a draw that fails.
  RandomSource();
  explicit RandomSource(DrawFn draw) : draw_(draw) {}

  virtual bool getBytes(void* buffer, size_t length);

 private:
  DrawFn draw_;
};

}  // namespace rtmfp
