// Clocks, time zone, plain memory, console, environment and the register spill of the VM (see the header).
#include "vm/core/platform_services.h"

#include <sys/time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace korvex {

uint64_t currentTimeMillis() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return uint64_t(tv.tv_sec) * 1000 + uint64_t(tv.tv_usec) / 1000;
}

double currentTimeMillisDouble() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return std::trunc((double(tv.tv_usec) / 1e6 + double(tv.tv_sec)) * 1000.0);
}

double localTimeZoneOffset() {
  time_t now = time(nullptr);
  tm local;
  tm utc;
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  // Both broken-down times go back through the local calendar: the UTC one carries tm_isdst 0, so the
  // difference is the zone's standard offset whatever the season.
  return double(mktime(&local) - mktime(&utc)) * 1000.0;
}

double daylightSavingAdjustment(double timeMs) {
  // A script date can hold any double (NaN, infinities); converting one outside time_t's range is undefined.
  double seconds = std::trunc(timeMs / 1000.0);
  if (!(std::fabs(seconds) < 0x1p62)) return 0;
  time_t t = time_t(seconds);
  tm local;
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_isdst > 0 ? 3600000.0 : 0;
}

void* platformAlloc(size_t size) {
  return std::malloc(size);
}

void platformFree(void* p) {
  std::free(p);
}

namespace {
// Set by the embedder, possibly from another thread than the one that writes.
std::atomic<ConsoleOutputHook> gConsoleHook{nullptr};
}  // namespace

void setConsoleOutputHook(ConsoleOutputHook hook) {
  gConsoleHook.store(hook, std::memory_order_release);
}

void consoleWrite(const char* text) {
  if (ConsoleOutputHook hook = gConsoleHook.load(std::memory_order_acquire)) {
    hook(text);
    return;
  }
  std::fputs(text, stdout);
}

const char* getEnvironment(const char* name) {
  return std::getenv(name);
}

// Kept out of line and out of the address sanitizer's reach: the spill area must be on this very frame, and a
// scan of it reads words that are not objects.
__attribute__((noinline, no_sanitize("address"))) void withRegistersOnStack(RegisterSpillFn fn,
                                                                            void* context) {
  struct SpillArea {
    void* context;
    uintptr_t registers[16];
  } area;
  area.context = context;
  __builtin_unwind_init();
#if defined(__x86_64__)
  asm volatile(
      "movq %%rbx, 0(%0)\n\t"
      "movq %%rbp, 8(%0)\n\t"
      "movq %%r12, 16(%0)\n\t"
      "movq %%r13, 24(%0)\n\t"
      "movq %%r14, 32(%0)\n\t"
      "movq %%r15, 40(%0)\n\t"
      :
      : "r"(area.registers)
      : "memory");
#elif defined(__aarch64__)
  asm volatile(
      "stp x19, x20, [%0, #0]\n\t"
      "stp x21, x22, [%0, #16]\n\t"
      "stp x23, x24, [%0, #32]\n\t"
      "stp x25, x26, [%0, #48]\n\t"
      "stp x27, x28, [%0, #64]\n\t"
      "stp x29, x30, [%0, #80]\n\t"
      :
      : "r"(area.registers)
      : "memory");
#endif
  fn(area.registers, area.context);
  // Keeps the frame (and so the spill area) alive until fn has returned.
  asm volatile("" : : "r"(&area) : "memory");
}

}  // namespace korvex
