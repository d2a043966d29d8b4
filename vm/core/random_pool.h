// The process-wide random pool: 4096 bytes from the system's random source, read once at start-up, and the
// cookies taken from it. The guarded lists and the byte-array buffers each read their own 32-bit word of the
// pool in place; the 64-bit pointer cookie is copied out into its own variable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

constexpr size_t kRandomPoolSize = 4096;

// Fills buffer with `length` random bytes; true when every byte was delivered.
bool readRandomBytes(void* buffer, size_t length);

// Fills the pool and sets the cookies; ends the process when the pool cannot be filled. Only the first call
// does anything: every guarded length in the process is combined with these words, so they never change once
// set. Call it before the first VM object is made.
void initRandomCookies();

namespace detail {
extern uint32_t gRandomPool[kRandomPoolSize / 4];
extern uint64_t gPointerCookie;
}  // namespace detail

// The cookie of every guarded list's check copy.
inline uint32_t listCookie() {
  return detail::gRandomPool[1];
}

// The cookie of the byte-array buffer check words (a different word of the pool).
inline uint32_t byteArrayCookie() {
  return detail::gRandomPool[2];
}

// The cookie that other subsystems combine with their guarded sizes and pointers.
inline uint64_t pointerCookie() {
  return detail::gPointerCookie;
}

// The domain memory's guard cookies: one for addresses, one for the 32-bit size, and one that hides where
// the guard record itself lies.
inline uint64_t domainAddressCookie() {
  return uint64_t{detail::gRandomPool[8]} | uint64_t{detail::gRandomPool[9]} << 32;
}
inline uint32_t domainSizeCookie() {
  return detail::gRandomPool[10];
}
inline uint64_t domainGuardCookie() {
  return uint64_t{detail::gRandomPool[12]} | uint64_t{detail::gRandomPool[13]} << 32;
}

}  // namespace korvex
