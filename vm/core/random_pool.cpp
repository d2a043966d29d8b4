// Random pool and cookies (see the header).
#include "vm/core/random_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vm/gc/platform.h"

namespace korvex {

namespace detail {
alignas(8) uint32_t gRandomPool[kRandomPoolSize / 4];
uint64_t gPointerCookie;
}  // namespace detail

bool readRandomBytes(void* buffer, size_t length) {
  // The memory manager's reader loops over getrandom until every byte is there: one call may deliver fewer
  // bytes than asked (large requests, signals), and a single short read must not end start-up.
  return QZgc::getRandomBytes(buffer, length);
}

void initRandomCookies() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!readRandomBytes(detail::gRandomPool, kRandomPoolSize)) {
      std::fputs("fatal: cannot read the random pool\n", stderr);
      std::abort();
    }
    std::memcpy(&detail::gPointerCookie, &detail::gRandomPool[4], sizeof detail::gPointerCookie);
  });
}

}  // namespace korvex
