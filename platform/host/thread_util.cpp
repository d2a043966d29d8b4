// Thread helpers over the Linux thread interfaces.
#include "platform/host/thread_util.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace host {

int getCpuCount() {
  static std::atomic<int> cached{0};
  int count = cached.load(std::memory_order_relaxed);
  if (count > 0) return count;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    count = CPU_COUNT(&set);
  } else {
    count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  }
  if (count < 1) count = 1;
  cached.store(count, std::memory_order_relaxed);
  return count;
}

void setCurrentThreadName(const char* name) {
  char shortName[16];
  std::strncpy(shortName, name ? name : "", sizeof shortName - 1);
  shortName[sizeof shortName - 1] = 0;
  pthread_setname_np(pthread_self(), shortName);
}

void sleepMilliseconds(uint32_t ms) {
  timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0) request = remaining;
}

void yieldThread() {
  sched_yield();
}

uint32_t currentThreadId() {
  return static_cast<uint32_t>(gettid());
}

}  // namespace host

namespace host {

uint64_t privateMemoryBytes() {
  // The summary of every region the kernel keeps (one read instead of a walk over the region list).
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (!f) return 0;
  uint64_t total = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::sscanf(line, "Private_Clean: %llu kB", &kb) == 1 ||
        std::sscanf(line, "Private_Dirty: %llu kB", &kb) == 1)
      total += uint64_t{kb} * 1024;
  }
  std::fclose(f);
  return total;
}

}  // namespace host
