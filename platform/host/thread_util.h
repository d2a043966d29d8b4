// Small thread helpers of the platform layer: processor count, naming the calling thread, sleeping, yielding
// the calling thread's id for log lines and the process's private memory.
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
// The bytes of memory private to this process (clean and dirty private pages of all its regions), 0 when
// the system does not say.
uint64_t privateMemoryBytes();

}  // namespace host
