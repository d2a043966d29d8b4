// Pins the process's local time zone for a test: TZ set and tzset called on construction, the previous
// TZ (or its absence) restored on destruction. The zones are POSIX rule strings, which need no zone files.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tarro_testing {

// One hour east of UTC, no daylight saving (POSIX offsets count west).
inline constexpr const char* kZoneEastOne = "UTC-1";
// Five hours west of UTC, no daylight saving.
inline constexpr const char* kZoneEST = "EST5";
// One hour east with daylight saving from the last Sunday of March 02:00 to the last Sunday of October
// 03:00 local time.
inline constexpr const char* kZoneCET = "CET-1CEST,M3.5.0,M10.5.0/3";

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace tarro_testing
