// The memory manager's thin face on the operating system: address-space reservation, commit, decommit and
// release, aligned allocation, private-memory and stack queries, thread keys, threads and condition
// variables, the monotonic clock, random bytes and the two formatted log-line writers. Every operation
// reports failure through its result and never aborts; the page heap decides what a failure means.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace QZgc {

constexpr size_t kPageSize = 4096;

// Address space. A reservation has no access and no swap charge until pages of it are committed.
void* reserveAddressSpace(void* hint, size_t size);
bool releaseAddressSpace(void* base, size_t size);
bool commitPages(void* base, size_t size);
bool decommitPages(void* base, size_t size);
// Faults committed pages in ahead of their first use (they read as zeroes); false when the system cannot.
bool populatePages(void* base, size_t size);
// Asks that the committed pages of the range not yet touched be backed by large pages where whole ones fit
// (fewer translation misses for a big table read at random); nothing happens where the system cannot.
void adviseLargePages(void* base, size_t size);
// Readable and writable pages of a mapping of their own (null when refused); released with
// releaseAddressSpace.
void* mapPages(size_t size);
// The mapping at base made newSize bytes long, in place or moved whole with its contents (null when refused:
// the old mapping then stays as it was).
void* resizePages(void* base, size_t oldSize, size_t newSize);
// The pages at from put in place of the committed pages at to, contents and all, without copying: from is
// then no longer mapped. False when refused: from is as it was, but the pages at to may be gone (the system
// can let go of them before it finds it cannot move), so they must be committed again before any use.
bool movePages(void* from, void* to, size_t size);
// Test hook: answers true to make a commit (commit true; also the pages resizePages adds and the pages
// movePages would replace) or decommit of the range fail before the system is asked. Null (the default)
// asks the system every time.
using CommitFailureHook = bool (*)(bool commit, void* base, size_t size);
void setCommitFailureHookForTesting(CommitFailureHook hook);
void* alignedAlloc(size_t size);
void alignedFree(void* p);
// The next random reservation hint: a page-aligned address in [64 GB, 68 GB).
void* randomAddressHint();

// Private resident pages of the whole process (4096-byte pages).
size_t getPrivatePages();
// The highest address of the calling thread's stack.
uintptr_t getStackTop();

using ThreadKey = pthread_key_t;
bool createThreadKey(ThreadKey* key);
void deleteThreadKey(ThreadKey key);

bool startThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument);
bool detachThread(pthread_t thread);
bool initThreadAttributes(pthread_attr_t* attributes);
bool setThreadStackSize(pthread_attr_t* attributes, size_t size);
// Relative wait of at most `milliseconds`; true when the wait timed out.
bool waitConditionTimed(pthread_cond_t* condition, pthread_mutex_t* mutex, uint32_t milliseconds);
void waitCondition(pthread_cond_t* condition, pthread_mutex_t* mutex);
void broadcastCondition(pthread_cond_t* condition);
void signalCondition(pthread_cond_t* condition);
// The relative timeout that waitConditionTimed turns `milliseconds` into.
void relativeTimeout(uint32_t milliseconds, int64_t* seconds, int64_t* nanoseconds);

// A full memory barrier on every thread of the process, as if each had run one at its current point
// (membarrier). enableProcessBarrier registers the process once; false where the system has none, and
// processBarrier must then not be called.
bool enableProcessBarrier();
void processBarrier();

// Monotonic clock.
uint64_t monotonicTicks();
uint64_t ticksPerSecond();

// Fills `size` bytes from the kernel's random source; false when the kernel refuses.
bool getRandomBytes(void* buffer, size_t size);

// Log output. Lines go to standard error unless a sink is installed (the VM installs its own).
using LogSink = void (*)(const char* text);
void setLogSink(LogSink sink);
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLineShort(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace QZgc
