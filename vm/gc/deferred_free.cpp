// Deferred frees. Inside a MemProtectScope, FixedMalloc releases are appended to the thread's batch instead
// of being carried out; every 1024 deferrals or 100000 bytes the batch is swept: the thread's stack (with
// the callee-saved registers spilled onto it) is scanned conservatively and every entry that some stack word
// still points into is kept for a later sweep, the rest are released. The outermost scope's end releases
// everything without a scan.
#include <algorithm>
#include <cstring>
#include <new>

#include "diag/telemetry.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/platform.h"

namespace QZgc {

namespace {

DeferredFreeBatch::Entry* newEntries(uint32_t capacity) {
  return new (std::nothrow) DeferredFreeBatch::Entry[capacity];
}

FixedMalloc* ownerOf(const DeferredFreeBatch::Entry& e) {
  return reinterpret_cast<FixedMalloc*>(e.owner & ~uintptr_t(1));
}

struct ScanArgs {
  DeferredFreeBatch* batch;
};

// Marks every entry that a word between the stack pointer and the stack top points into. The stack holds
// ASan redzones and words of dead frames, so the scan must not be instrumented.
__attribute__((no_sanitize("address"))) void scanStack(void* arg, uintptr_t sp) {
  DeferredFreeBatch* batch = static_cast<ScanArgs*>(arg)->batch;
  DeferredFreeBatch::Entry* entries = batch->entries;
  uint32_t n = batch->count;
  if (n == 0) return;
  uintptr_t low = reinterpret_cast<uintptr_t>(entries[0].pointer);
  uintptr_t high = reinterpret_cast<uintptr_t>(entries[n - 1].pointer) + entries[n - 1].size;
  for (uintptr_t at = sp & ~uintptr_t(7); at + 8 <= batch->stackTop; at += 8) {
    uintptr_t word = *reinterpret_cast<const volatile uintptr_t*>(at);
    if (word < low || word >= high) continue;
    // The last entry whose pointer is at or below the word.
    uint32_t lo = 0, hi = n;
    while (hi - lo > 1) {
      uint32_t mid = (lo + hi) / 2;
      if (reinterpret_cast<uintptr_t>(entries[mid].pointer) <= word)
        lo = mid;
      else
        hi = mid;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(entries[lo].pointer);
    if (word >= start && word < start + entries[lo].size) entries[lo].owner |= 1;
  }
}

}  // namespace

__attribute__((noinline, no_sanitize("address"))) void withRegistersOnStack(void (*fn)(void*, uintptr_t),
                                                                            void* arg) {
  // Forces every callee-saved register into this frame, which lies below the caller's frames.
  __builtin_unwind_init();
  volatile uintptr_t marker = 0;
  fn(arg, reinterpret_cast<uintptr_t>(&marker));
  asm volatile("" ::: "memory");
}

namespace {

void deleteBatch(DeferredFreeBatch* batch) {
  delete[] batch->entries;
  delete batch;
}

// The batch of the thread's last outermost scope, emptied, kept for its next one: an entry into the runtime
// then allocates nothing. A batch that grew is not kept. The thread's end deletes the spare; entries made
// after that (the process's exit handlers run after the main thread's end) keep none.
thread_local bool spareRetired = false;
struct SpareBatch {
  DeferredFreeBatch* batch = nullptr;
  ~SpareBatch() {
    if (batch) deleteBatch(batch);
    batch = nullptr;
    spareRetired = true;
  }
};
thread_local SpareBatch spareBatch;

}  // namespace

DeferredFreeBatch* MemProtectScope::currentBatch() {
  GCHeap* heap = GCHeap::instance();
  if (!heap || !heap->batchKeyCreated_) return nullptr;
  return heap->threadBatch();
}

MemProtectScope::MemProtectScope(uintptr_t stackTop) {
  GCHeap* heap = GCHeap::instance();
  if (!heap || !heap->batchKeyCreated_) return;
  DeferredFreeBatch* batch = currentBatch();
  if (!batch && !spareRetired && spareBatch.batch) {
    batch = spareBatch.batch;
    spareBatch.batch = nullptr;
    batch->stackTop = stackTop ? stackTop : getStackTop();
    heap->setThreadBatch(batch);
  } else if (!batch) {
    batch = new (std::nothrow) DeferredFreeBatch;
    if (!batch) heap->abortOutOfMemory(false);
    batch->entries = newEntries(kInitialCapacity);
    if (!batch->entries) {
      delete batch;
      heap->abortOutOfMemory(false);
    }
    batch->capacity = kInitialCapacity;
    batch->stackTop = stackTop ? stackTop : getStackTop();
    heap->setThreadBatch(batch);
  }
  batch->nesting += 1;
}

MemProtectScope::~MemProtectScope() {
  DeferredFreeBatch* batch = currentBatch();
  if (!batch) return;
  if (--batch->nesting > 0) return;
  GCHeap::instance()->setThreadBatch(nullptr);
  flushAll(batch);
  if (!spareRetired && !spareBatch.batch && batch->capacity == kInitialCapacity) {
    spareBatch.batch = batch;
    return;
  }
  deleteBatch(batch);
}

void MemProtectScope::suspend(DeferredFreeBatch** holder) {
  *holder = currentBatch();
  if (*holder) GCHeap::instance()->setThreadBatch(nullptr);
}

void MemProtectScope::resume(DeferredFreeBatch** holder) {
  if (*holder) GCHeap::instance()->setThreadBatch(*holder);
  *holder = nullptr;
}

void MemProtectScope::deferFree(DeferredFreeBatch* batch, void* pointer, FixedMalloc* fixedMalloc) {
  if (batch->count >= batch->capacity || batch->bytes >= kSweepBytes) {
    EnterFrame* frame = EnterFrame::current();
    CollectorLink* gc = frame ? frame->collector() : nullptr;
    if (gc && gc->heldByCallingThread()) {
      TelemetrySpanScope span(".memprotect.Sweep", gc->telemetry);
      sweep(batch);
    } else {
      sweep(batch);
    }
  }
  size_t size = (reinterpret_cast<uintptr_t>(pointer) & 4095) != 0 ? FixedAlloc::blockOf(pointer)->itemSize
                                                                   : fixedMalloc->largeSize(pointer);
  if (batch->count >= batch->capacity) {
    uint32_t capacity = batch->capacity * 2;
    DeferredFreeBatch::Entry* grown = newEntries(capacity);
    if (!grown) GCHeap::instance()->abortOutOfMemory(false);
    std::memcpy(grown, batch->entries, batch->count * sizeof(DeferredFreeBatch::Entry));
    delete[] batch->entries;
    batch->entries = grown;
    batch->capacity = capacity;
  }
  batch->entries[batch->count++] = {pointer, size, reinterpret_cast<uintptr_t>(fixedMalloc)};
  // Saturates: one large release may exceed what the counter holds, and any such value forces a sweep.
  uint64_t bytes = uint64_t(batch->bytes) + size;
  batch->bytes = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

void MemProtectScope::sweep(DeferredFreeBatch* batch) {
  auto* begin = batch->entries;
  auto* end = begin + batch->count;
  std::sort(begin, end, [](const auto& a, const auto& b) { return a.pointer < b.pointer; });
  end = std::unique(begin, end, [](const auto& a, const auto& b) { return a.pointer == b.pointer; });
  batch->count = uint32_t(end - begin);

  ScanArgs args{batch};
  withRegistersOnStack(scanStack, &args);

  uint32_t kept = 0;
  for (uint32_t i = 0; i < batch->count; i++) {
    DeferredFreeBatch::Entry e = batch->entries[i];
    if (e.owner & 1) {
      e.owner &= ~uintptr_t(1);
      batch->entries[kept++] = e;
    } else {
      ownerOf(e)->releaseNow(e.pointer);
    }
  }
  batch->count = kept;
  batch->bytes = 0;
}

void MemProtectScope::flushAll(DeferredFreeBatch* batch) {
  // Most entries release nothing.
  if (batch->count == 0) {
    batch->bytes = 0;
    return;
  }
  // Releases of the same pointer twice in one scope release it once.
  auto* begin = batch->entries;
  auto* end = begin + batch->count;
  std::sort(begin, end, [](const auto& a, const auto& b) { return a.pointer < b.pointer; });
  end = std::unique(begin, end, [](const auto& a, const auto& b) { return a.pointer == b.pointer; });
  for (auto* e = begin; e != end; e++) ownerOf(*e)->releaseNow(e->pointer);
  batch->count = 0;
  batch->bytes = 0;
}

}  // namespace QZgc
