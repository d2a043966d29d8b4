// The VM's small face onto the operating system: wall-clock time, the local time zone and daylight saving,
// plain memory from the system allocator, console output, environment variables, and the register spill that
// makes a blocked thread's live pointers visible to a stack scan. These are plain functions without state
// (the console hook aside); the random pool and the timer thread have files of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Wall-clock milliseconds since 1970: seconds * 1000 + microseconds / 1000 of the time of day.
uint64_t currentTimeMillis();

// The same instant as a double, (microseconds / 10^6 + seconds) * 1000 with the fraction dropped.
double currentTimeMillisDouble();

// The local zone's standard offset from UTC in milliseconds (daylight saving is not included; the date code
// adds daylightSavingAdjustment for the instant it converts).
double localTimeZoneOffset();

// 3600000.0 when local time at `timeMs` (milliseconds since 1970) is daylight-saving time, else 0. Instants
// that are not finite or lie outside what the system calendar can convert answer 0.
double daylightSavingAdjustment(double timeMs);

// The system allocator's allocate and free, for the collector's system allocation and other services.
void* platformAlloc(size_t size);
void platformFree(void* p);

// Where consoleWrite sends its text when set; null (standard output) by default.
using ConsoleOutputHook = void (*)(const char* text);
void setConsoleOutputHook(ConsoleOutputHook hook);
void consoleWrite(const char* text);

// The environment variable's value, or null when it is not set.
const char* getEnvironment(const char* name);

// Calls fn(buffer, context) after the callee-saved registers of the calling thread have been stored into
// `buffer`, a block on this function's own frame, so that a thread blocking inside fn leaves every live
// pointer where a conservative scan of its stack finds it.
using RegisterSpillFn = void (*)(void* buffer, void* context);
void withRegistersOnStack(RegisterSpillFn fn, void* context);

}  // namespace korvex
