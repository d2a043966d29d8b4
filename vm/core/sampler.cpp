// Sample buffer writing, the per-millisecond stack samples, allocation records and the buffer-full callback.
#include "vm/core/sampler.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/interval_clock.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {
uint64_t monotonicMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
constexpr size_t kMegabyte = 1024 * 1024;
}  // namespace

Sampler::Sampler(AvmCore* core)
    : GCRoot(core->gc(), this, sizeof(Sampler), kExactRoot), core_(core), now_(monotonicMicros) {
  core->gc()->allocationObserver = this;
  // Allocations take the due samples through the core.
  core->gc()->setAllocationCheck(&sampleDue_);
  core->sampler = this;
}

Sampler::~Sampler() {
  stopSampling();
  if (core_->gc()->allocationObserver == this) core_->gc()->allocationObserver = nullptr;
  core_->gc()->setAllocationCheck(nullptr);
  if (core_->sampler == this) core_->sampler = nullptr;
  // A telemetry sampler of the core has allocations watch its due flag again.
  if (core_->telemetrySampler()) core_->attachTelemetrySampler(core_->telemetrySampler());
  for (String*& name : pseudoNames_) {
    if (isReleasable(name)) name->decrementRef();
    name = nullptr;
  }
}

String* Sampler::fakeFunctionName(const char* name) {
  String* s = core_->internStringLatin1(name);
  if (sampleDue()) sampleCheck();
  return s;
}

String* Sampler::registerPseudoFrameName(const char* name) {
  String* s = core_->internStringLatin1(name);
  if (!allowed_) return s;
  for (String* known : pseudoNames_)
    if (known == s) return s;
  s->incrementRef();
  pseudoNames_.push_back(s);
  return s;
}

void Sampler::startSampling() {
  if (!allowed_ || active_) return;
  if (!buffer_) {
    size_t want = (callback_ ? 16 : 256) * kMegabyte;
    for (; want >= kMegabyte; want /= 2) {
      buffer_ = static_cast<uint8_t*>(std::malloc(want));
      if (buffer_) break;
    }
    if (!buffer_) {
      allowed_ = false;
      return;
    }
    bufferSize_ = want;
    write_ = buffer_;
  }
  active_ = true;
  lastSampleTime_ = now_();
  if (!clock_ && ownTicker_) clock_ = IntervalClock::create(1, &sampleDue_);
}

void Sampler::stopSampling() {
  if (!allowed_) return;
  std::free(buffer_);
  buffer_ = write_ = lastAllocation_ = nullptr;
  bufferSize_ = 0;
  IntervalClock::destroy(clock_);
  clock_ = nullptr;
  active_ = false;
  sampleCount_ = 0;
  lastSampleTime_ = 0;
  slots_.clear();
  generation_++;
}

void Sampler::endSampling() {
  // Unlike stopSampling the samples stay readable until they are cleared.
  IntervalClock::destroy(clock_);
  clock_ = nullptr;
  active_ = false;
}

void Sampler::clearSamples() {
  write_ = buffer_;
  lastAllocation_ = nullptr;
  slots_.clear();
  sampleCount_ = 0;
  lastSampleTime_ = 0;
  generation_++;
}

size_t Sampler::neededBytes() const {
  return 80 + (core_->callStack ? 32 * size_t(core_->callStack->depth()) : 0);
}

bool Sampler::makeRoom(bool mayCallBack) {
  size_t needed = neededBytes();
  size_t left = bufferSize_ - bytesWritten();
  QZgc::GC* gc = core_->gc();
  if (callback_ && mayCallBack && !inCallback_ && (left < needed || (left - needed) < bufferSize_ / 3) &&
      !gc->isSweeping()) {
    inCallback_ = true;
    pauseSampling();
    bool again = false;
    {
      ExceptionFrame frame(core_);
      try {
        again = callback_();
      } catch (const ScriptThrow&) {
        frame.beginCatch();
        again = false;
      }
    }
    if (again)
      startSampling();
    else
      endSampling();
    inCallback_ = false;
  }
  if (!buffer_ || !active_) return false;
  if (needed <= bufferSize_ - bytesWritten()) return true;
  endSampling();
  return false;
}

void Sampler::write64(uint64_t v) {
  std::memcpy(write_, &v, 8);
  write_ += 8;
}

void Sampler::align8() {
  size_t n = bytesWritten();
  write_ = buffer_ + ((n + 7) & ~size_t{7});
}

void Sampler::writeHeader(uint64_t time, uint32_t kind) {
  write64(time);
  std::memcpy(write_, &kind, 4);
  write_ += 4;
  if (kind == kDeallocation) return;
  uint32_t depth = core_->callStack ? static_cast<uint32_t>(core_->callStack->depth()) : 0;
  std::memcpy(write_, &depth, 4);
  write_ += 4;
  for (const CallStackNode* n = core_->callStack; n; n = n->next()) {
    StackTraceElement e{};
    if (n->nativeMarker()) {
      e.method = 1;
      e.name = n->nativeMarker();
    } else {
      e.method = reinterpret_cast<uintptr_t>(n->info());
      e.name = reinterpret_cast<uintptr_t>(n->pseudoName());
      e.file = n->file();
    }
    e.line = n->line();
    std::memcpy(write_, &e, sizeof e);
    write_ += sizeof e;
  }
  align8();
}

void Sampler::sampleCheck() {
  if (!active_) return;
  uint64_t now = now_();
  if (sampleDue() && core_->callStack) {
    int64_t n = lastSampleTime_ ? static_cast<int64_t>(now - lastSampleTime_) / 1000 : 0;
    if (n <= 0) n = 1;
    for (int64_t k = n; k >= 1; k--) {
      if (!makeRoom(true)) break;
      writeHeader(now - uint64_t(k - 1) * 1000, kStackSample);
      sampleCount_++;
    }
  }
  sampleDue_.store(0, std::memory_order_release);
  if (lastSampleTime_) lastSampleTime_ = now - ((now - lastSampleTime_) % 1000);
}

uint64_t Sampler::recordAllocation(const void* address, size_t size, bool mayCallBack, bool force) {
  if (!active_ || !(allocationSampling_ || force)) return 0;
  if (!makeRoom(mayCallBack)) return 0;
  lastAllocation_ = write_;
  writeHeader(now_(), kAllocation);
  uint64_t id = nextId_++;
  ids_[reinterpret_cast<uintptr_t>(address)] = id;
  write64(id);
  write64(reinterpret_cast<uintptr_t>(address));
  write64(kUnknownType);
  write64(size);
  sampleCount_++;
  return id;
}

uint64_t Sampler::recordAllocationType(const void* address, uintptr_t typeWord) {
  if (!active_) return 0;
  if (!allocationSampling_) {
    allocationSampling_ = true;
    uint64_t made = recordAllocation(address, 0);
    allocationSampling_ = false;
    if (!made) return 0;
  }
  if (!lastAllocation_) return 0;
  // The last allocation record is rewritten in place with the current stack; it keeps its id and size.
  // A stack of another depth would not fit the record's place (it would overwrite the records after it,
  // or run past the buffer): then the record keeps the stack it was made with.
  uint8_t* end = write_;
  uint32_t depth = 0;
  std::memcpy(&depth, lastAllocation_ + 12, 4);
  const uint8_t* fields = lastAllocation_ + 16 + 32 * size_t(depth);
  uint64_t id, size;
  std::memcpy(&id, fields, 8);
  std::memcpy(&size, fields + 24, 8);
  uint64_t time;
  std::memcpy(&time, lastAllocation_, 8);
  const uint32_t currentDepth = core_->callStack ? static_cast<uint32_t>(core_->callStack->depth()) : 0;
  if (currentDepth == depth) {
    write_ = lastAllocation_;
    writeHeader(time, kTypedAllocation);
  } else {
    const uint32_t kind = kTypedAllocation;
    std::memcpy(lastAllocation_ + 8, &kind, 4);
    write_ = lastAllocation_ + 16 + 32 * size_t(depth);
  }
  write64(id);
  slots_[reinterpret_cast<uintptr_t>(address)] = write_;
  write64(reinterpret_cast<uintptr_t>(address));
  write64(typeWord);
  write64(size);
  write_ = end;
  return id;
}

void Sampler::recordDeallocation(const void* address, size_t size) {
  uintptr_t key = reinterpret_cast<uintptr_t>(address);
  auto id = ids_.find(key);
  if (id == ids_.end()) return;
  if (active_ && makeRoom(false)) {
    writeHeader(now_(), kDeallocation);
    write64(id->second);
    write64(size);
    align8();
    sampleCount_++;
  }
  auto slot = slots_.find(key);
  if (buffer_ && slot != slots_.end()) {
    std::memset(slot->second, 0, 8);
    slots_.erase(slot);
  }
  ids_.erase(key);
}

void Sampler::presweep() {
  if (!buffer_) return;
  QZgc::GC* gc = core_->gc();
  // Records as writeHeader and the record writers lay them out: time, kind, then (but for deallocations)
  // the depth and its frames, then the kind's fields; each record padded to 8 bytes.
  const uint8_t* p = buffer_;
  const uint8_t* const end = write_;
  while (end - p >= 16) {
    uint32_t kind;
    std::memcpy(&kind, p + 8, 4);
    if (kind == kDeallocation) {
      p += 32;
      continue;
    }
    uint32_t depth;
    std::memcpy(&depth, p + 12, 4);
    const size_t length = 16 + 32 * size_t(depth) + (kind == kStackSample ? 0 : 32);
    if (length > size_t(end - p)) break;
    const uint8_t* fields = p + 16 + 32 * size_t(depth);
    p += length;
    if (kind != kTypedAllocation) continue;
    uint64_t typeWord;
    std::memcpy(&typeWord, fields + 16, 8);
    // A toplevel recorded with its low tag bits, or a traits pointer: the collected object it names.
    void* type = reinterpret_cast<void*>(uintptr_t(typeWord) & ~uintptr_t{7});
    if (type && gc->containerOfSlot(type) == type) gc->resurrect(type);
  }
  if (gc->overflowed()) endSampling();
}

bool Sampler::gcTrace(QZgc::GC* gc, size_t) {
  for (String* name : pseudoNames_) gc->markItem(name);
  if (memberEnumeratorVTable_) gc->markItem(memberEnumeratorVTable_);
  if (sampleIteratorVTable_) gc->markItem(sampleIteratorVTable_);
  return false;
}

void Sampler::allocation(const void* address, size_t size) {
  if (allowed_) recordAllocation(address, size);
}

void Sampler::deallocation(const void* address, size_t size) {
  recordDeallocation(address, size);
}

void Sampler::type(const void* address, uintptr_t typeWord) {
  if (allowed_) recordAllocationType(address, typeWord);
}

}  // namespace korvex
