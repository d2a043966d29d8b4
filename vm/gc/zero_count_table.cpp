// The zero-count table and its reaper. Entries are added at the top of the main area; the reaper takes them
// from the top down, so objects that destructors release during a reap are reaped by the same loop. Objects
// the stack or root memory designates are pinned: they go to the pinned list, which becomes the table when
// the reap ends. While a reap runs, pinned page k sits in block-table slot 2047 - k, so that a count word's
// index names its entry wherever it is; the indices are renumbered when the pinned pages become the table.
#include "vm/gc/zero_count_table.h"

#include "diag/telemetry.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/platform.h"
#include "vm/gc/rc_object.h"
#include "vm/gc/root_memory.h"
#include "vm/gc/zero_count_reap.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace QZgc {

namespace {

constexpr uint32_t kBlockTablePages = ZeroCountTable::kMaxBlocks * sizeof(void*) / kGCBlockSize;

inline RCObject* rc(void* object) {
  return static_cast<RCObject*>(static_cast<GCObject*>(object));
}

}  // namespace

void ZeroCountTable::init(GC* gc, bool enabled) {
  gc_ = gc;
  enabled_ = enabled;
  entryLoop_ = &ZeroCountTable::visitEntries<VirtualDestroy>;
#if defined(__x86_64__)
  __builtin_cpu_init();
  wideLanes_ = __builtin_cpu_supports("avx2") != 0;
#endif
  blocks_ = static_cast<void***>(gc->allocBlock(kBlockTablePages, 0, GCHeap::kExpand | GCHeap::kZero));
  if (!enabled) return;  // top == limit: every addition takes the out-of-line path, which does nothing
  void** b = static_cast<void**>(gc->allocBlock(1, 0, GCHeap::kExpand));
  blocks_[0] = b;
  blockCursor_ = 1;
  main_ = {b, b, b + kEntriesPerBlock, 0};
}

void ZeroCountTable::destroy() {
  if (!blocks_) return;
  for (uint32_t i = 0; i < kMaxBlocks; i++) {
    if (blocks_[i]) cachePage(reinterpret_cast<void**>(blocks_[i]));
    blocks_[i] = nullptr;
  }
  releaseCachedPages();
  gc_->policy().removePages(kBlockTablePages);
  gc_->heap()->freePages(0, blocks_);
  blocks_ = nullptr;
  main_ = stagingArea_ = Area{};
  blockCursor_ = 0;
}

void** ZeroCountTable::takePage() {
  if (void** p = cache_) {
    cache_ = static_cast<void**>(p[0]);
    return p;
  }
  return static_cast<void**>(gc_->allocBlock(1, 0, GCHeap::kExpand | GCHeap::kCanFail));
}

void ZeroCountTable::cachePage(void** page) {
  page[0] = cache_;
  cache_ = page;
}

void ZeroCountTable::releaseCachedPages() {
  while (void** p = cache_) {
    cache_ = static_cast<void**>(p[0]);
    gc_->policy().removePages(1);
    gc_->heap()->freePages(0, p);
  }
}

bool ZeroCountTable::addBlock(Area& area) {
  const uint32_t index = area.count / kEntriesPerBlock;
  if (area.count + kEntriesPerBlock > kMaxEntries || index + pinnedPages_ >= kMaxBlocks) return false;
  void** page = takePage();
  if (!page) return false;
  blocks_[index] = reinterpret_cast<void**>(page);
  blockCursor_ = index + 1;
  area = {page, page, page + kEntriesPerBlock, area.count};
  return true;
}

void ZeroCountTable::addEntry(void* object, uint32_t* word, bool mayReap) {
  if (!enabled_) return;
  // The sweep is about to reclaim an unmarked object: it is not entered.
  if (gc_->isSweeping() && (*bitsOf(object) & kFreeItem) != kMarked) return;
  for (;;) {
    Area& area = staging_ ? stagingArea_ : main_;
    if (area.top < area.limit) {
      *area.top++ = object;
      *word = (*word & keepMask()) | (area.count++ << rc_word::kIndexShift) | rc_word::kInTable;
      return;
    }
    if (mayReap && !reaping_ && !staging_ &&
        (blocksAllowed_ == 0 || area.count + kEntriesPerBlock > kMaxEntries)) {
      reap(true);
      blocksAllowed_ = gc_->policy().mayReap() ? 1 : 0;
      if (area.top < area.limit) continue;
    }
    // At the table's maximum, or without a page, the object is left out (the sweep still reclaims it).
    if (!addBlock(area)) return;
    if (blocksAllowed_) blocksAllowed_--;
  }
}

void ZeroCountTable::beginStaging() {
  staging_ = 1;
  stagingArea_ = main_;
  main_.top = main_.limit;
}

void ZeroCountTable::endStaging() {
  if (!staging_) return;
  main_ = stagingArea_;
  stagingArea_ = Area{};
  staging_ = 0;
}

void ZeroCountTable::abandon() {
  endStaging();
  if (reaping_) reenterPinned();
  reaping_ = 0;
}

// An abandoned reap: the objects already moved to the pinned list go back into the main area, and the
// pinned pages to the cache, so that no count word keeps an index into a page that is no longer the table's.
void ZeroCountTable::reenterPinned() {
  reaping_ = 0;
  void** page = pinnedHead_;
  for (uint32_t k = 0; page; k++) {
    void** next = static_cast<void**>(page[0]);
    blocks_[kMaxBlocks - 1 - k] = nullptr;
    for (uint32_t i = 1; i < kEntriesPerBlock; i++) {
      void* o = page[i];
      if (!o || (page == pinnedTail_ && page + i >= pinnedTop_)) continue;
      uint32_t& w = rc(o)->composite_;
      w &= ~(rc_word::kInTable | rc_word::kIndexMask | rc_word::kPinned);
      if ((w & rc_word::kCountMask) == 1) addEntry(o, &w, false);
    }
    cachePage(page);
    page = next;
  }
  pinnedHead_ = pinnedTail_ = pinnedTop_ = pinnedLimit_ = nullptr;
  pinnedCount_ = pinnedPages_ = 0;
}

bool ZeroCountTable::appendPinned(void* object, uint32_t* word) {
  if (pinnedTop_ == pinnedLimit_) {
    // The pinned pages share the block table with the main area's blocks.
    void** page = blockCursor_ + pinnedPages_ + 1 < kMaxBlocks ? takePage() : nullptr;
    if (!page) return false;
    page[0] = nullptr;
    if (pinnedTail_) {
      pinnedTail_[0] = page;
    } else {
      pinnedHead_ = page;
    }
    pinnedTail_ = page;
    pinnedTop_ = page + 1;
    pinnedLimit_ = page + kEntriesPerBlock;
    blocks_[kMaxBlocks - 1 - pinnedPages_] = page;
    pinnedPages_++;
  }
  const uint32_t index =
      (kMaxBlocks - pinnedPages_) * kEntriesPerBlock + static_cast<uint32_t>(pinnedTop_ - pinnedTail_);
  *pinnedTop_++ = object;
  pinnedCount_++;
  // The pinned bit stays until the pinned list becomes the table: an object that a destructor references
  // and releases again during this reap re-enters the main area still pinned, and is pinned again.
  *word = (*word & (rc_word::kCountMask | rc_word::kSticky | rc_word::kUnused | rc_word::kPinned)) |
          (index << rc_word::kIndexShift) | rc_word::kInTable;
  return true;
}

void ZeroCountTable::installPinned() {
  for (uint32_t i = 0; i < blockCursor_; i++) {
    if (blocks_[i]) cachePage(reinterpret_cast<void**>(blocks_[i]));
    blocks_[i] = nullptr;
  }
  // The pinned pages leave their slots at the top first: with more than 1024 of them the two ranges meet.
  for (uint32_t k = 0; k < pinnedPages_; k++) blocks_[kMaxBlocks - 1 - k] = nullptr;
  uint32_t k = 0;
  void** last = nullptr;
  for (void** page = pinnedHead_; page; k++) {
    void** next = static_cast<void**>(page[0]);
    page[0] = nullptr;
    blocks_[k] = page;
    const uint32_t used = page == pinnedTail_ ? static_cast<uint32_t>(pinnedTop_ - page) : kEntriesPerBlock;
    for (uint32_t i = 1; i < used; i++) {
      if (void* o = page[i]) {
        uint32_t& w = rc(o)->composite_;
        w = (w & ~(rc_word::kIndexMask | rc_word::kPinned)) |
            ((k * kEntriesPerBlock + i) << rc_word::kIndexShift);
      }
    }
    last = page;
    page = next;
  }
  blockCursor_ = k;
  const uint32_t used = static_cast<uint32_t>(pinnedTop_ - last);
  main_ = {last, pinnedTop_, last + kEntriesPerBlock, (k - 1) * kEntriesPerBlock + used};
  pinnedHead_ = pinnedTail_ = pinnedTop_ = pinnedLimit_ = nullptr;
  pinnedCount_ = pinnedPages_ = 0;
}

// Most words of a stack lie outside the collector's address range (small numbers, code and stack
// addresses): a single unsigned compare against the range, which pinning does not change, passes over them.
// The range's ends are page addresses, so a word lies in it exactly when the word with its low three bits
// cleared does. Sixteen words are tested with one branch where the processor has 256-bit integer lanes,
// then four words with one branch; the words of a group that has a hit are tested one by one.
__attribute__((no_sanitize("address", "thread"))) void ZeroCountTable::pinRange(const uintptr_t* from,
                                                                                const uintptr_t* to) {
  const uintptr_t lowest = gc_->pageMap().lowest(), highest = gc_->pageMap().highest();
  if (highest <= lowest) return;
  const uintptr_t span = highest - lowest;
  // As a number, so that four answers combine without branches.
  auto inRange = [&](uintptr_t word) -> uint32_t { return word - lowest < span; };
  const uintptr_t* p = from;
#if defined(__x86_64__)
  if (wideLanes_) p = pinRangeWide(p, to, lowest, span);
#endif
  for (; to - p >= 4; p += 4) {
    const uintptr_t a = p[0], b = p[1], c = p[2], d = p[3];
    if (__builtin_expect(inRange(a) | inRange(b) | inRange(c) | inRange(d), 0)) {
      if (inRange(a)) pinWord(a);
      if (inRange(b)) pinWord(b);
      if (inRange(c)) pinWord(c);
      if (inRange(d)) pinWord(d);
    }
  }
  for (; p < to; p++)
    if (__builtin_expect(inRange(*p), 0)) pinWord(*p);
}

#if defined(__x86_64__)
namespace {

// The lanes of four words at q that lie in the range (all ones) or not (zero); base and limit as below.
__attribute__((target("avx2"), always_inline, no_sanitize("address", "thread"))) inline __m256i wordsInRange(
    const uintptr_t* q, __m256i base, __m256i limit) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  return _mm256_cmpgt_epi64(limit, _mm256_sub_epi64(w, base));
}

}  // namespace

// The groups of sixteen words; answers where the remaining words begin. The unsigned test word - lowest <
// span is a signed one once both sides have their top bit flipped, and flipping the difference's top bit is
// subtracting lowest with its top bit flipped.
__attribute__((target("avx2"), no_sanitize("address", "thread"))) const uintptr_t*
ZeroCountTable::pinRangeWide(const uintptr_t* p, const uintptr_t* to, uintptr_t lowest, uintptr_t span) {
  constexpr uintptr_t kTop = uintptr_t{1} << 63;
  const __m256i base = _mm256_set1_epi64x(static_cast<int64_t>(lowest ^ kTop));
  const __m256i limit = _mm256_set1_epi64x(static_cast<int64_t>(span ^ kTop));
  for (; to - p >= 16; p += 16) {
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(wordsInRange(p, base, limit), wordsInRange(p + 4, base, limit)),
                        _mm256_or_si256(wordsInRange(p + 8, base, limit), wordsInRange(p + 12, base, limit)));
    if (__builtin_expect(!_mm256_testz_si256(any, any), 0)) {
      for (int k = 0; k < 16; k++)
        if (p[k] - lowest < span) pinWord(p[k]);
    }
  }
  return p;
}
#endif

// A stack word may point at an object that is allocated but whose constructor has not run yet (its count
// word is still zero and stays unpinned): the type check of the sanitizer's vptr test does not hold there.
__attribute__((no_sanitize("vptr"))) void ZeroCountTable::pinWord(uintptr_t word) {
  uintptr_t a = word & ~uintptr_t{7};
  if (gc_->pageMap().kindOf(a) == kPageNone) return;
  void* object = gc_->findObjectStart(reinterpret_cast<void*>(a));
  if (!object || !blockHeaderOf(object)->rcObject) return;
  if ((*bitsOf(object) & kFreeItem) == kFreeItem) return;
  uint32_t& w = static_cast<RCObject*>(static_cast<GCObject*>(object))->composite_;
  if (w) w |= rc_word::kPinned;
}

void ZeroCountTable::scanStackFrom(void* arg, uintptr_t stackPointer) {
  auto* t = static_cast<ZeroCountTable*>(arg);
  t->pinRange(reinterpret_cast<const uintptr_t*>(stackPointer & ~uintptr_t{7}),
              reinterpret_cast<const uintptr_t*>(getStackTop()));
}

void ZeroCountTable::pin(bool scanStack) {
  if (scanStack) withRegistersOnStack(&ZeroCountTable::scanStackFrom, this);
  for (RootMemoryRecord* r = gc_->rootMemory_; r; r = r->nextMemory_) {
    auto* from = static_cast<const uintptr_t*>(r->memory_);
    pinRange(from, from + r->size_ / sizeof(uintptr_t));
  }
}

void ZeroCountTable::reap(bool scanStack) {
  if (gc_->isSweeping() || reaping_ || main_.count == 0) return;
  reaping_ = 1;
  uint32_t reaped = 0;
  uint64_t reapedBytes = 0;
  const uint64_t start = monotonicTicks();
  const uint64_t pagesBefore = gc_->policy().pagesOwned();
  {
    TelemetrySpanScope span(".gc.Reap", gc_->telemetry);
    gc_->policy().onEvent(CollectionPolicy::kReapBegin);
    pin(scanStack);
    for (GCCallback* c = gc_->callbacks_; c;) {
      GCCallback* next = c->next_;
      c->prereap();
      c = next;
    }
    pinnedHead_ = pinnedTail_ = pinnedTop_ = pinnedLimit_ = nullptr;
    pinnedCount_ = pinnedPages_ = 0;

    const ReapTally tally = (this->*entryLoop_)();
    reaped = tally.objects;
    reapedBytes = tally.bytes;
    if (pinnedCount_ != 0) installPinned();

    for (GCCallback* c = gc_->callbacks_; c;) {
      GCCallback* next = c->next_;
      c->postreap();
      c = next;
    }
  }
  if (reaped && gc_->heap()->config().verbose) {
    const uint64_t now = monotonicTicks();
    const double tps = static_cast<double>(ticksPerSecond());
    const uint64_t pagesAfter = gc_->policy().pagesOwned();
    const uint32_t freed = pagesBefore > pagesAfter ? static_cast<uint32_t>(pagesBefore - pagesAfter) : 0;
    logLine("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n", reaped,
            static_cast<uint32_t>(reapedBytes / 1024), freed, freed * 4,
            static_cast<double>(now - start) * 1000.0 / tps,
            static_cast<double>(now - gc_->createTime_) / tps);
  }
  reaping_ = 0;
  gc_->policy().onEvent(CollectionPolicy::kReapEnd);
}

}  // namespace QZgc
