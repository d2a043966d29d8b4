// The player's time base and process measures: the monotonic millisecond counter (wrapping below 2^31) for
// frame timing and time-outs, microseconds of the media clock, the wall clock for dates, the local time
// zone's standard offset and daylight-saving shift, and the process's processor time. All read the clocks of
// clock.h, so they follow the virtual clock in headless runs.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Sets the origin of getElapsedMilliseconds to now, once (later calls change nothing).
void initTimeBase();
// The clock began a new time line (switched to or from virtual time): a base that was set moves to the
// new clock's present reading, so the counter starts again from 0 instead of reading the old clock's origin
// on the new one.
void restartTimeBase();
// Milliseconds since the time base, reduced below 2^31 (the counter wraps after about 24.8 days; consumers
// compare differences, with deadlines capped at 2147483647).
int32_t getElapsedMilliseconds();
// The counter's rule: `micros` since the base as milliseconds, reduced below 2^31, rounded to nearest with
// ties to even.
int32_t elapsedMillisecondsOf(int64_t micros);
// Microseconds of the media clock.
uint64_t getMicroseconds();
// Milliseconds since 1970.
double getUtcMilliseconds();
// The local time zone's standard offset from GMT at `timeMs` (milliseconds since 1970), in milliseconds:
// the whole offset less the daylight-saving shift. 0 when the zone cannot be determined.
double getTimeZoneOffsetMilliseconds(double timeMs);
// 3600000 when local time is in daylight-saving time at `timeMs`, else 0.
double getDaylightSavingMilliseconds(double timeMs);
// The process's user plus system time in seconds divided by the number of processors; 0 on failure.
double getProcessCpuTime();
// The four bytes of `code`, most significant first, stopping at a zero byte.
std::string fourCharCodeString(uint32_t code);

}  // namespace host
