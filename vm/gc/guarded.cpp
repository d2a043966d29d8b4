// The integrity cookie and the memory fault of guarded values.
#include "vm/gc/guarded.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace QZgc {

namespace {

uint64_t makeCookie() {
  uint64_t cookie = 0;
  size_t got = 0;
  while (got < sizeof cookie) {
    ssize_t n = getrandom(reinterpret_cast<uint8_t*>(&cookie) + got, sizeof cookie - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else {
      // No random source: the clock still keeps the cookie from being a constant.
      cookie ^= static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull;
      break;
    }
  }
  return cookie | 1;
}

}  // namespace

void raiseMemoryFault() {
  std::fputs("fatal: memory integrity check failed\n", stderr);
  std::abort();
}

std::atomic<uint64_t> madeIntegrityCookie{0};

uint64_t makeIntegrityCookie() {
  static const uint64_t cookie = makeCookie();
  madeIntegrityCookie.store(cookie, std::memory_order_relaxed);
  return cookie;
}

}  // namespace QZgc
