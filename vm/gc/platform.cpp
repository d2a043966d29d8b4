// Linux implementation of the memory manager's platform primitives (see platform.h). Reservations are
// anonymous PROT_NONE mappings with MAP_NORESERVE, so reserving large ranges costs neither memory nor swap
// charge; committing maps the range read-write at exactly its address; decommitting maps it again without
// access, which hands the memory back to the kernel while the addresses stay reserved.
#include "vm/gc/platform.h"

#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "vm/gc/spin_lock.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace QZgc {

namespace {

constexpr int kReserveFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

// Reservations are spread from 64 GB upwards. Under AddressSanitizer that range is its shadow gap, where the
// kernel would refuse every hint and pack regions against other mappings, leaving no room to grow them in
// place; there the hints start in the high application range instead.
#if defined(__SANITIZE_ADDRESS__)
#define QZGC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZGC_ASAN 1
#endif
#endif
#ifdef QZGC_ASAN
constexpr uintptr_t kHintBase = uintptr_t(0x500000000000);
#else
constexpr uintptr_t kHintBase = uintptr_t(1) << 36;
#endif

// Bob Jenkins's small noncryptographic generator; only spreads reservations over the address space.
struct HintGenerator {
  uint32_t a, b, c, d;
  static uint32_t rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
  uint32_t next() {
    uint32_t e = a - rot(b, 27);
    a = b ^ rot(c, 17);
    b = c + d;
    c = d + e;
    d = e + a;
    return d;
  }
  void seed(uint32_t s) {
    a = 0xf1ea5eed;
    b = c = d = s;
    for (int i = 0; i < 20; i++) next();
  }
};

SpinLock hintLock;
HintGenerator hintGenerator;
bool hintSeeded = false;

void clearHintLock() {
  hintLock.clear();
}

std::atomic<LogSink> logSink{nullptr};

void emit(const char* text) {
  LogSink sink = logSink.load(std::memory_order_acquire);
  if (sink) {
    sink(text);
  } else {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

}  // namespace

void* randomAddressHint() {
  hintLock.lock();
  if (!hintSeeded) {
    int local = 0;
    hintGenerator.seed(static_cast<uint32_t>(getpid()) ^
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&local)));
    hintSeeded = true;
    std::atexit(clearHintLock);
  }
  uint32_t v = hintGenerator.next();
  hintLock.unlock();
  return reinterpret_cast<void*>((uintptr_t(v) & ~uintptr_t(0xFFF)) + kHintBase);
}

void* reserveAddressSpace(void* hint, size_t size) {
  if (size == 0) return nullptr;
  if (hint == nullptr) {
    void* p = mmap(randomAddressHint(), size, PROT_NONE, kReserveFlags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  void* p = mmap(hint, size, PROT_NONE, kReserveFlags | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (p != hint) {
    // A kernel that does not know MAP_FIXED_NOREPLACE treats the address as a plain hint.
    munmap(p, size);
    return nullptr;
  }
  return p;
}

bool releaseAddressSpace(void* base, size_t size) {
  return munmap(base, size) == 0;
}

namespace {

std::atomic<CommitFailureHook> commitFailureHook{nullptr};

bool hookRefuses(bool commit, void* base, size_t size) {
  CommitFailureHook hook = commitFailureHook.load(std::memory_order_acquire);
  return hook && hook(commit, base, size);
}

}  // namespace

void setCommitFailureHookForTesting(CommitFailureHook hook) {
  commitFailureHook.store(hook, std::memory_order_release);
}

bool commitPages(void* base, size_t size) {
  if (hookRefuses(true, base, size)) return false;
  void* p = mmap(base, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  return p == base;
}

bool decommitPages(void* base, size_t size) {
  if (hookRefuses(false, base, size)) return false;
  void* p = mmap(base, size, PROT_NONE, kReserveFlags | MAP_FIXED, -1, 0);
  return p == base;
}

bool populatePages(void* base, size_t size) {
  return madvise(base, size, MADV_POPULATE_WRITE) == 0;
}

void adviseLargePages(void* base, size_t size) {
  constexpr uintptr_t kLarge = uintptr_t{1} << 21;
  uintptr_t from = (reinterpret_cast<uintptr_t>(base) + kLarge - 1) & ~(kLarge - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(base) + size) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void* mapPages(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void* resizePages(void* base, size_t oldSize, size_t newSize) {
  if (newSize > oldSize && hookRefuses(true, static_cast<char*>(base) + oldSize, newSize - oldSize))
    return nullptr;
  void* p = mremap(base, oldSize, newSize, MREMAP_MAYMOVE);
  return p == MAP_FAILED ? nullptr : p;
}

bool movePages(void* from, void* to, size_t size) {
  if (hookRefuses(true, to, size)) return false;
  return mremap(from, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, to) == to;
}

void* alignedAlloc(size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, kPageSize, size) != 0) return nullptr;
  return p;
}

void alignedFree(void* p) {
  std::free(p);
}

size_t getPrivatePages() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long v = 0;
    if (std::sscanf(line, "Private_Clean: %llu kB", &v) == 1 ||
        std::sscanf(line, "Private_Dirty: %llu kB", &v) == 1)
      kb += v;
  }
  std::fclose(f);
  return static_cast<size_t>(kb * 1024 / kPageSize);
}

// A thread's stack does not move while it runs, so each thread asks once: on the main thread the question
// reads the process's memory map.
uintptr_t getStackTop() {
  thread_local uintptr_t top = 0;
  if (top) return top;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  top = reinterpret_cast<uintptr_t>(base) + size;
  return top;
}

bool createThreadKey(ThreadKey* key) {
  return pthread_key_create(key, nullptr) == 0;
}
void deleteThreadKey(ThreadKey key) {
  pthread_key_delete(key);
}

bool startThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument) {
  return pthread_create(thread, attributes, entry, argument) == 0;
}
bool detachThread(pthread_t thread) {
  return pthread_detach(thread) == 0;
}
bool initThreadAttributes(pthread_attr_t* attributes) {
  return pthread_attr_init(attributes) == 0;
}
bool setThreadStackSize(pthread_attr_t* attributes, size_t size) {
  return pthread_attr_setstacksize(attributes, size) == 0;
}

void relativeTimeout(uint32_t milliseconds, int64_t* seconds, int64_t* nanoseconds) {
  *seconds = milliseconds / 1000;
  *nanoseconds = int64_t(milliseconds % 1000) * 1000000;
}

bool waitConditionTimed(pthread_cond_t* condition, pthread_mutex_t* mutex, uint32_t milliseconds) {
  // pthread conditions wait for an absolute time; the relative wait is added to the clock they use.
  int64_t s, ns;
  relativeTimeout(milliseconds, &s, &ns);
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec += s;
  t.tv_nsec += ns;
  if (t.tv_nsec >= 1000000000) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000;
  }
  return pthread_cond_timedwait(condition, mutex, &t) == ETIMEDOUT;
}
void waitCondition(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  pthread_cond_wait(condition, mutex);
}
void broadcastCondition(pthread_cond_t* condition) {
  pthread_cond_broadcast(condition);
}
void signalCondition(pthread_cond_t* condition) {
  pthread_cond_signal(condition);
}

bool enableProcessBarrier() {
  // Registered once per process; the answer stays.
  static const bool registered =
      syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  return registered;
}

void processBarrier() {
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) {
    logLineShort("Inconsistent heap state: %s\n", "process barrier failed");
    std::abort();
  }
}

uint64_t monotonicTicks() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

uint64_t ticksPerSecond() {
  return 1000000000u;
}

bool getRandomBytes(void* buffer, size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void setLogSink(LogSink sink) {
  logSink.store(sink, std::memory_order_release);
}

void logLine(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  emit(buffer);
}

void logLineShort(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  emit(buffer);
}

}  // namespace QZgc
