// Clocks, time zone, plain memory, console, environment and the register spill of the VM (see the header).
#include "vm/core/platform_services.h"

#include <sys/time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "vm/gc/enter_frame.h"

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

namespace {
struct SpillCall {
  RegisterSpillFn fn;
  void* context;
};
}  // namespace

void withRegistersOnStack(RegisterSpillFn fn, void* context) {
  // The memory manager's spill forces the callee-saved registers into a frame below this one and passes the
  // stack pointer there: the "buffer" is the stack from that point up.
  SpillCall call{fn, context};
  QZgc::withRegistersOnStack(
      [](void* arg, uintptr_t stackPointer) {
        auto* c = static_cast<SpillCall*>(arg);
        c->fn(reinterpret_cast<void*>(stackPointer), c->context);
      },
      &call);
}

}  // namespace korvex
