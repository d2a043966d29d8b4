// The allocation traces: the event buffer and its flush, the stack store with its numbered groups, the
// object, part and block tables, and the collector notifications passed on to the replaced observer.
#include "diag/telemetry/sampler/telemetry_memory_sampler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/telemetry/tlm_sampler_records.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc.h"
#include "vm/gc/platform.h"
#include "vm/lib/vm_string.h"

namespace diag {

namespace {

// Sets a flag for the scope and gives it its old value back.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

uint32_t clampSize(size_t size) {
  return static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
}

}  // namespace

TelemetryMemorySampler::TelemetryMemorySampler(korvex::AvmCore* core, uint32_t chunkWords)
    : TelemetrySampler(core),
      QZgc::GCCallback(core ? core->gc() : nullptr),
      gc_(core ? core->gc() : nullptr),
      chunkWords_(std::max(chunkWords, 2 * kScratchWords)) {
  if (!QZgc::getRandomBytes(&idKey_, sizeof idKey_)) idKey_ = 0;
  idKey_ &= kIdMask;
  clearStackTable(1024);
  if (gc_) {
    previous_ = gc_->allocationObserver;
    gc_->allocationObserver = this;
  }
}

TelemetryMemorySampler::~TelemetryMemorySampler() {
  if (gc_ && gc_->allocationObserver == this) gc_->allocationObserver = previous_;
  disableScriptObjectTraces();
  disableAllAllocationTraces();
}

void TelemetryMemorySampler::sample() {
  FlagScope inSample(sampling_);
  TelemetrySampler::sample();
}

void TelemetryMemorySampler::flushSamples() {
  if (flushingSamples_) return;
  FlagScope flushing(flushingSamples_);
  TelemetrySampler::flushSamples();
}

void TelemetryMemorySampler::stop() {
  TelemetrySampler::stop();
  disableScriptObjectTraces();
  disableAllAllocationTraces();
}

uint64_t TelemetryMemorySampler::memoryFootprint() const {
  uint64_t bytes = TelemetrySampler::memoryFootprint() + (sizeof(*this) - sizeof(TelemetrySampler));
  if (events_) bytes += sizeof(EventBuffer);
  bytes += uint64_t{chunkWords_} * 4 * stackChunks_.size() + stackChunks_.capacity() * sizeof(uint32_t*);
  bytes += 16ull * (objectMap_.capacity() + aliasMap_.capacity() + internalBlocks_.capacity() +
                    accountingSizes_.capacity() + stackTable_.size());
  return bytes;
}

uint32_t* TelemetryMemorySampler::allocateStackChunk() {
  return static_cast<uint32_t*>(std::malloc(size_t{chunkWords_} * sizeof(uint32_t)));
}

// ---- categories

void TelemetryMemorySampler::enableScriptObjectTraces(TelemetrySession* session) {
  if (!session || !core()) return;
  adoptSession(session);
  if (scriptObjectTraces_) return;
  FlagScope own(busy_);
  uint32_t* chunk = allocateStackChunk();
  auto* events = chunk ? static_cast<EventBuffer*>(std::malloc(sizeof(EventBuffer))) : nullptr;
  if (!events) {
    std::free(chunk);
    return;
  }
  events->count = 0;
  stackChunks_.push_back(chunk);
  stackChunk_ = chunk;
  stackEnd_ = stackUnsent_ = kScratchWords;
  events_ = events;
  accountingCounter_ = nullptr;
  scriptObjectTraces_ = true;
}

void TelemetryMemorySampler::enableAllAllocationTraces(TelemetrySession* session, int32_t threshold) {
  if (!session) return;
  adoptSession(session);
  allAllocationTraces_ = true;
  threshold_ = threshold;
}

void TelemetryMemorySampler::disableScriptObjectTraces() {
  FlagScope own(busy_);
  scriptObjectTraces_ = false;
  objectMap_.reset(1024);
  aliasMap_.reset(16);
  accountingSizes_.reset(16);
  accountingCounter_ = nullptr;
  std::free(events_);
  events_ = nullptr;
  for (uint32_t* chunk : stackChunks_) std::free(chunk);
  stackChunks_.clear();
  stackChunk_ = nullptr;
  stackEnd_ = stackUnsent_ = 0;
  // The groups lived in the chunks: a new store numbers its stacks on from nextStackId_.
  clearStackTable(1024);
}

void TelemetryMemorySampler::disableAllAllocationTraces() {
  FlagScope own(busy_);
  allAllocationTraces_ = false;
  internalBlocks_.reset(16);
}

void TelemetryMemorySampler::beginAccounting(uint64_t* counter) {
  if (!scriptObjectTraces_) return;
  accountingCounter_ = counter;
  accountingSizes_.reset(16);
}

void TelemetryMemorySampler::endAccounting() {
  beginAccounting(nullptr);
}

// ---- the collector's notifications

void TelemetryMemorySampler::allocation(const void* block, size_t size) {
  if (previous_) previous_->allocation(block, size);
  if ((!allAllocationTraces_ && !accountingCounter_) || suppressed()) return;
  uint64_t key = reinterpret_cast<uintptr_t>(block);
  if (accountingCounter_) {
    FlagScope own(busy_);
    *accountingCounter_ += size;
    accountingSizes_.put(key, size);
    return;
  }
  if (size < static_cast<size_t>(std::max(threshold_, 0))) return;
  recordEvent(kInternalBlock, block, clampSize(size), 0, kInternalObjectType);
  FlagScope own(busy_);
  internalBlocks_.put(key, key);
}

void TelemetryMemorySampler::deallocation(const void* block, size_t size) {
  if (previous_) previous_->deallocation(block, size);
  uint64_t key = reinterpret_cast<uintptr_t>(block);
  if (key <= AddressIntMap::kDeletedKey) return;
  uint64_t object = objectMap_.lookup(key);
  uint64_t internal = internalBlocks_.lookup(key);
  FlagScope own(busy_);
  if (object == 0 && internal == 0) {
    if (accountingCounter_) {
      uint64_t recorded = accountingSizes_.lookup(key);
      *accountingCounter_ -= std::min(recorded, *accountingCounter_);
      removeFrom(accountingSizes_, key);
    }
    removeFrom(aliasMap_, key);
    return;
  }
  removeFrom(objectMap_, key);
  if (object != 0 && object != kSent && events_ && object <= events_->count)
    events_->events[object - 1].size = clampSize(size);
  removeFrom(internalBlocks_, key);
  TelemetrySession* s = session();
  if (s && s->active) {
    TlmDeallocationRecord record(s->now(), maskedId(block));
    s->writeRecord(kDeleteObjectMetric, &record, false);
  }
}

void TelemetryMemorySampler::type(const void* object, uintptr_t typeWord) {
  if (previous_) previous_->type(object, typeWord);
  recordEvent(kObjectCreated, object, 0, typeWord, nullptr);
}

void TelemetryMemorySampler::namedObjectCreated(const void* object, const char* name, size_t size) {
  if (previous_) previous_->namedObjectCreated(object, name, size);
  recordEvent(kNamedObject, object, clampSize(size), 0, name);
}

void TelemetryMemorySampler::resize(const void* object) {
  if (previous_) previous_->resize(object);
  if (!scriptObjectTraces_ || suppressed()) return;
  uint64_t key = reinterpret_cast<uintptr_t>(object);
  uint64_t owner = aliasMap_.lookup(key);
  if (owner == 0) owner = key;
  if (objectMap_.lookup(owner) == kSent) {
    auto* ownerObject = reinterpret_cast<korvex::ScriptRCObject*>(owner);
    recordEvent(kObjectResized, ownerObject, clampSize(ownerObject->bytesUsed()), 0, nullptr);
    flushAllocations();
  } else if (owner != key) {
    FlagScope own(busy_);
    removeFrom(aliasMap_, key);
  }
}

void TelemetryMemorySampler::linkPart(const void* owner, const void* part) {
  if (previous_) previous_->linkPart(owner, part);
  uint64_t ownerKey = reinterpret_cast<uintptr_t>(owner);
  uint64_t partKey = reinterpret_cast<uintptr_t>(part);
  if (partKey <= AddressIntMap::kDeletedKey || objectMap_.lookup(ownerKey) != kSent) return;
  FlagScope own(busy_);
  aliasMap_.put(partKey, ownerKey);
}

void TelemetryMemorySampler::presweep() {
  flushAllocations();
}

void TelemetryMemorySampler::prereap() {
  flushAllocations();
}

void TelemetryMemorySampler::prereapObject(void*) {
  flushAllocations();
}

// ---- events

void TelemetryMemorySampler::recordEvent(uint32_t kind, const void* object, uint32_t size, uintptr_t typeWord,
                                         const char* name) {
  uint64_t key = reinterpret_cast<uintptr_t>(object);
  if (!scriptObjectTraces_ || suppressed() || key <= AddressIntMap::kDeletedKey) return;
  FlagScope own(busy_);
  if (events_->count == kEventCapacity) flushAllocations();
  AllocationEvent event{};
  event.time = session()->now();
  if (!captureAllocationStack(event)) return;
  event.kind = kind;
  if (name) {
    std::strncpy(event.name, name, sizeof event.name - 1);
  } else {
    event.typeWord = typeWord;
  }
  event.object = key;
  event.size = size;
  if (kind == kObjectCreated || kind == kNamedObject) {
    objectMap_.put(key, events_->count + 1);
  }
  events_->events[events_->count++] = event;
}

bool TelemetryMemorySampler::captureAllocationStack(AllocationEvent& event) {
  uint32_t frames = captureFrames(frames_);
  if (frames == 0) {
    event.stackId = 0;
    return true;
  }
  uint32_t n = std::min(frames, kMaxFrames);
  uint32_t* group = stackChunk_;
  group[0] = n;
  for (uint32_t i = 0; i < n; i++) group[1 + i] = methodNumber(frames_[i]);
  if (frames > kMaxFrames) group[n] = kTruncatedMarker;
  uint32_t slot = 0;
  if (uint32_t id = findStack(group, slot)) {
    event.stackId = id;
    return true;
  }
  if (stackEnd_ + n + 1 > chunkWords_) {
    writeMethodNameMap();
    writeStackIdMap();
    uint32_t* chunk = allocateStackChunk();
    if (!chunk) {
      disableScriptObjectTraces();
      return false;
    }
    std::memcpy(chunk, stackChunk_, kScratchWords * sizeof(uint32_t));
    stackChunks_.push_back(chunk);
    stackChunk_ = chunk;
    stackEnd_ = stackUnsent_ = kScratchWords;
    group = chunk;
  }
  uint32_t* stored = stackChunk_ + stackEnd_;
  std::memcpy(stored, group, (n + 1) * sizeof(uint32_t));
  stackEnd_ += n + 1;
  event.stackId = nextStackId_++;
  enterStack(stored, event.stackId);
  return true;
}

uint32_t TelemetryMemorySampler::describeType(const AllocationEvent& event, char* text, size_t capacity) {
  auto* object = reinterpret_cast<korvex::ScriptRCObject*>(event.object);
  bool alive = objectMap_.lookup(event.object) != 0;
  uint32_t size = alive ? clampSize(object->bytesUsed()) : 0;
  if (!text) return size;
  std::string described;
  if (event.typeWord == korvex::ScriptRCObject::kStringType) {
    described = "[class String]";
  } else if (event.typeWord == korvex::ScriptRCObject::kNamespaceType) {
    described = "[class Namespace]";
  } else if (auto* vtable = reinterpret_cast<korvex::VTable*>(event.typeWord)) {
    korvex::Traits* traits = vtable->traits();
    if (korvex::String* name = traits ? traits->name() : nullptr) {
      korvex::StringUtf8Buffer utf8(name);
      described = "[object " + std::string(utf8.c_str(), utf8.length()) + "]";
    }
  }
  if (described.empty()) described = "[Unknown]";
  std::snprintf(text, capacity, "%s", described.c_str());
  return size;
}

void TelemetryMemorySampler::flushAllocations() {
  if (!events_ || !core() || events_->count == 0 || flushingEvents_) return;
  FlagScope flushing(flushingEvents_);
  FlagScope own(busy_);
  TelemetrySession* s = session();
  bool active = s && s->active;
  char type[512];
  for (uint32_t i = 0; i < events_->count; i++) {
    AllocationEvent& e = events_->events[i];
    uint64_t id = (e.object ^ idKey_) & kIdMask;
    switch (e.kind) {
      case kObjectCreated: {
        uint32_t measured = describeType(e, type, sizeof type);
        if (active) {
          TlmObjectAllocationRecord record(e.time, id, e.size ? e.size : measured, e.stackId, type);
          s->writeRecord(kNewObjectMetric, &record, false);
        }
        if (e.size == 0 && objectMap_.lookup(e.object) != 0) {
          objectMap_.put(e.object, kSent);
          auto* object = reinterpret_cast<korvex::ScriptRCObject*>(e.object);
          if (e.typeWord > korvex::ScriptRCObject::kNamespaceType)
            static_cast<korvex::ScriptObject*>(object)->traceDynamicProperties(this);
        }
        break;
      }
      case kObjectResized:
        if (active) {
          TlmReallocationRecord record(e.time, id, e.size, e.stackId);
          s->writeRecord(kUpdateObjectMetric, &record, false);
        }
        break;
      case kInternalBlock:
      case kNamedObject:
        if (active) {
          TlmObjectAllocationRecord record(e.time, id, e.size, e.stackId, e.name);
          s->writeRecord(kNewObjectMetric, &record, false);
        }
        if (e.kind == kInternalBlock && internalBlocks_.lookup(e.object) != 0)
          internalBlocks_.put(e.object, kSent);
        if (e.kind == kNamedObject && objectMap_.lookup(e.object) != 0) objectMap_.put(e.object, kSent);
        break;
    }
  }
  events_->count = 0;
  if (!flushingSamples_) {
    writeMethodNameMap();
    writeStackIdMap();
  }
}

void TelemetryMemorySampler::writeStackIdMap() {
  if (!stackChunk_ || stackEnd_ == stackUnsent_) return;
  TelemetrySession* s = session();
  if (s && s->active)
    s->writeUIntVector(".memory.stackIdMap", stackChunk_ + stackUnsent_, stackEnd_ - stackUnsent_);
  stackUnsent_ = stackEnd_;
}

// ---- tables

void TelemetryMemorySampler::removeFrom(AddressIntMap& map, uint64_t key) {
  if (!map.remove(key)) return;
  if (uint64_t{5} * map.live() < map.capacity()) map.rebuild(true);
}

uint32_t TelemetryMemorySampler::stackGroupHome(const uint32_t* group, uint32_t capacity) {
  uint32_t n = group[0], sum = 0;
  for (uint32_t i = 1; i <= n; i++) sum += group[i];
  return ((n << 29) | ((n ^ (sum * 64)) >> 3)) & (capacity - 1);
}

uint32_t TelemetryMemorySampler::findStack(const uint32_t* group, uint32_t& slot) const {
  uint32_t n = group[0];
  uint32_t mask = static_cast<uint32_t>(stackTable_.size()) - 1;
  uint32_t h = stackGroupHome(group, mask + 1);
  for (uint32_t step = 1; stackTable_[h].group; step++) {
    const uint32_t* g = stackTable_[h].group;
    if (g[0] == n && std::memcmp(g + 1, group + 1, n * sizeof(uint32_t)) == 0) {
      slot = h;
      return stackTable_[h].id;
    }
    h = (h + step) & mask;
  }
  slot = h;
  return 0;
}

void TelemetryMemorySampler::enterStack(const uint32_t* group, uint32_t id) {
  if (uint64_t{4} * (stackTableUsed_ + 1) >= uint64_t{3} * stackTable_.size()) {
    std::vector<StackEntry> old;
    old.swap(stackTable_);
    stackTable_.assign(old.size() * 2, StackEntry{nullptr, 0});
    for (const StackEntry& e : old) {
      if (!e.group) continue;
      uint32_t slot = 0;
      findStack(e.group, slot);
      stackTable_[slot] = e;
    }
  }
  uint32_t slot = 0;
  findStack(group, slot);
  stackTable_[slot] = StackEntry{group, id};
  stackTableUsed_++;
}

void TelemetryMemorySampler::clearStackTable(uint32_t capacity) {
  stackTable_.assign(capacity, StackEntry{nullptr, 0});
  stackTableUsed_ = 0;
}

}  // namespace diag
