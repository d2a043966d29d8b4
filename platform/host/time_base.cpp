// Time base over the host clocks, time zones through the C library's local time, processor time through
// getrusage.
#include "platform/host/time_base.h"

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cmath>

#include "platform/host/clock.h"
#include "platform/host/thread_util.h"

namespace host {
namespace {

std::atomic<uint64_t> gTimeBase{0};
std::atomic<bool> gTimeBaseSet{false};
std::atomic<double> gCpuTimeScale{0};

bool localTimeAt(double timeMs, tm* out) {
  if (!std::isfinite(timeMs)) return false;
  double seconds = std::floor(timeMs / 1000.0);
  if (seconds < -9.0e15 || seconds > 9.0e15) return false;
  time_t t = static_cast<time_t>(seconds);
  tzset();
  return localtime_r(&t, out) != nullptr;
}

}  // namespace

uint64_t getMicroseconds() {
  return static_cast<uint64_t>(monotonicNanos() / 1000);
}

void initTimeBase() {
  bool expected = false;
  if (gTimeBaseSet.compare_exchange_strong(expected, true)) gTimeBase.store(getMicroseconds());
}

void restartTimeBase() {
  if (gTimeBaseSet.load()) gTimeBase.store(getMicroseconds());
}

int32_t getElapsedMilliseconds() {
  return elapsedMillisecondsOf(static_cast<int64_t>(getMicroseconds()) -
                               static_cast<int64_t>(gTimeBase.load()));
}

int32_t elapsedMillisecondsOf(int64_t micros) {
  double elapsed = static_cast<double>(micros) * 0.001;
  // The remainder of a value already in [0, 2^31) is the value itself: the common case skips fmod.
  if (!(elapsed >= 0 && elapsed < 2147483648.0)) {
    elapsed = std::fmod(elapsed, 2147483648.0);
    if (elapsed < 0) elapsed += 2147483648.0;
  }
  // Rounded to nearest with ties to even (the default rounding mode).
  double rounded = std::nearbyint(elapsed);
  if (rounded >= 2147483648.0) rounded -= 2147483648.0;
  return static_cast<int32_t>(rounded);
}

double getUtcMilliseconds() {
  return wallMilliseconds();
}

double getDaylightSavingMilliseconds(double timeMs) {
  tm local{};
  if (!localTimeAt(timeMs, &local)) return 0;
  return local.tm_isdst > 0 ? 3600000.0 : 0.0;
}

double getTimeZoneOffsetMilliseconds(double timeMs) {
  tm local{};
  if (!localTimeAt(timeMs, &local)) return 0;
  double whole = static_cast<double>(local.tm_gmtoff) * 1000.0;
  return whole - (local.tm_isdst > 0 ? 3600000.0 : 0.0);
}

double getProcessCpuTime() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  double scale = gCpuTimeScale.load(std::memory_order_relaxed);
  if (scale == 0) {
    // Every thread that gets here first computes the same value, so a plain store is enough.
    scale = 0.000001 / getCpuCount();
    gCpuTimeScale.store(scale, std::memory_order_relaxed);
  }
  double micros =
      (static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_stime.tv_sec)) * 1e6 +
      static_cast<double>(usage.ru_utime.tv_usec) + static_cast<double>(usage.ru_stime.tv_usec);
  return micros * scale;
}

std::string fourCharCodeString(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((code >> shift) & 0xFF);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace host
