// Small thread helpers of the platform layer: processor count, naming the calling thread, sleeping, yielding
// and the calling thread's id for log lines.
#pragma once

#include <cstdint>

namespace host {

// The processors this process may run on, at least 1; computed on the first call and cached.
int getCpuCount();
// Names the calling thread. The kernel keeps only the first 15 bytes; the full name stays with the thread
// object that set it.
void setCurrentThreadName(const char* name);
void sleepMilliseconds(uint32_t ms);
void yieldThread();
// The kernel's id of the calling thread.
uint32_t currentThreadId();

}  // namespace host
