// Random pool and cookies (see the header).
#include "vm/core/random_pool.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace korvex {

namespace detail {
alignas(8) uint32_t gRandomPool[kRandomPoolSize / 4];
uint64_t gPointerCookie;
}  // namespace detail

bool readRandomBytes(void* buffer, size_t length) {
  // getrandom may return fewer bytes than asked (large requests, signals) and may be interrupted before the
  // entropy pool is ready: keep asking until everything has been delivered or a real error comes back.
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t n = getrandom(out + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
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
