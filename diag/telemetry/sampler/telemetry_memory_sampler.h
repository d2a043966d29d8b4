// TelemetryMemorySampler: the telemetry sampler of a core whose telemetry allows allocation traces. It
// samples script stacks as TelemetrySampler does and reports the life of memory to the peer:
// - "alloctraces": every script object created (class, size and the call stack that made it, as
//   ".memory.newObject"), resized (".memory.updateObject", for the owner of a grown dynamic-property table)
//   and released (".memory.deleteObject");
// - "allalloctraces": every collector block of at least the threshold size that nothing else describes, as
//   "[Internal Object]", and its release.
// Creation stacks are stored once as groups [n, method numbers…] and sent as numbered groups
// (".memory.stackIdMap"); records name a stack by its number. Creations wait in a buffer of 1000 events
// that goes out before the collector sweeps or reaps (pending events may name objects about to die) and at
// each flush of the player; releases go out at once.
//
// The sampler is the collector's allocation observer while it lives and passes every notification on to
// the observer it replaced, which it puts back at its destruction. Ids sent to the peer are addresses XOR
// a random key of the sampler, cut to 47 bits (one object keeps one id, below 2^53 as a double). All
// operations run on the core's thread; flags keep the sampler's own work, and that inside a sample or a
// flush of samples, out of the traces.
#pragma once

#include <cstdint>
#include <vector>

#include "diag/telemetry/address_int_map.h"
#include "diag/telemetry/sampler/telemetry_sampler.h"
#include "vm/gc/alloc_observer.h"
#include "vm/gc/gc_callback.h"

namespace diag {

class TelemetryMemorySampler : public TelemetrySampler,
                               private QZgc::AllocationObserver,
                               private QZgc::GCCallback {
 public:
  static constexpr uint32_t kEventCapacity = 1000;
  static constexpr uint32_t kChunkWords = 300000;
  static constexpr uint32_t kScratchWords = kMaxFrames + 1;
  static constexpr int32_t kDefaultThreshold = 1024;
  static constexpr uint64_t kIdMask = (uint64_t{1} << 47) - 1;
  static constexpr const char* kInternalObjectType = "[Internal Object]";

  // Registers with the core's collector as allocation observer and phase callback.
  explicit TelemetryMemorySampler(korvex::AvmCore* core) : TelemetryMemorySampler(core, kChunkWords) {}
  ~TelemetryMemorySampler() override;

  void sample() override;
  void flushSamples() override;
  // Stops the stack sampling and both traces.
  void stop() override;
  uint64_t memoryFootprint() const override;

  // "alloctraces": nothing without a session or when it runs already; a failed allocation leaves it off.
  void enableScriptObjectTraces(TelemetrySession* session);
  // "allalloctraces" with its smallest reported block size.
  void enableAllAllocationTraces(TelemetrySession* session, int32_t threshold);
  void disableScriptObjectTraces();
  void disableAllAllocationTraces();
  // Sends the pending creations and resizes, then the new method names and stack groups.
  void flushAllocations();
  // Measures what the collector allocates while set (only while "alloctraces" runs): `counter` grows by
  // each new block's size and shrinks by it when the block goes.
  void beginAccounting(uint64_t* counter);
  void endAccounting();
  // A renderer object entering the memory account under its category's name (kind 3 of the events).
  void namedObjectCreated(const void* object, const char* name, size_t size) override;
  // Told by the collector and the accounts when a block or object goes.
  void deallocation(const void* block, size_t size) override;

  bool scriptObjectTraces() const { return scriptObjectTraces_; }
  bool allAllocationTraces() const { return allAllocationTraces_; }
  int32_t threshold() const { return threshold_; }
  uint32_t pendingEvents() const { return events_ ? events_->count : 0; }
  uint32_t stackChunkCount() const { return static_cast<uint32_t>(stackChunks_.size()); }
  // The home slot of a stack group [n, method numbers…] in a table of `capacity` slots (a power of two).
  static uint32_t stackGroupHome(const uint32_t* group, uint32_t capacity);
  // The id under which the peer sees `address`.
  uint64_t maskedId(const void* address) const {
    return (reinterpret_cast<uintptr_t>(address) ^ idKey_) & kIdMask;
  }

 protected:
  // Stack store chunks of `chunkWords` words (more than kScratchWords; tests fill smaller ones).
  TelemetryMemorySampler(korvex::AvmCore* core, uint32_t chunkWords);
  // One stack store chunk, or null (tests inject failures).
  virtual uint32_t* allocateStackChunk();

 private:
  enum EventKind : uint32_t { kObjectCreated = 0, kObjectResized = 1, kInternalBlock = 2, kNamedObject = 3 };
  struct AllocationEvent {
    uint32_t kind;
    union {
      uintptr_t typeWord;
      char name[32];
    };
    uint64_t object;
    uint32_t size;  // 0: measured at the flush
    uint32_t stackId;
    uint64_t time;
  };
  struct EventBuffer {
    AllocationEvent events[kEventCapacity];
    uint32_t count;
  };
  // Stack groups by content: {group, number}, open addressing with triangular probing.
  struct StackEntry {
    const uint32_t* group;
    uint32_t id;
  };
  static constexpr uint64_t kSent = ~uint64_t{0};

  // ---- the collector's side
  void allocation(const void* block, size_t size) override;
  void type(const void* object, uintptr_t typeWord) override;
  void resize(const void* object) override;
  void linkPart(const void* owner, const void* part) override;
  void presweep() override;
  void prereap() override;
  void prereapObject(void* object) override;

  bool suppressed() const { return busy_ || flushingSamples_ || sampling_; }
  void recordEvent(uint32_t kind, const void* object, uint32_t size, uintptr_t typeWord, const char* name);
  // The creation stack's number into event.stackId; false when tracing had to be switched off.
  bool captureAllocationStack(AllocationEvent& event);
  // The type text of an event's object into `text` (kObjectCreated only) and the object's measured size.
  uint32_t describeType(const AllocationEvent& event, char* text, size_t capacity);
  void writeStackIdMap();
  void removeFrom(AddressIntMap& map, uint64_t key);
  uint32_t findStack(const uint32_t* group, uint32_t& slot) const;
  void enterStack(const uint32_t* group, uint32_t id);
  void clearStackTable(uint32_t capacity);

  QZgc::AllocationObserver* previous_ = nullptr;
  QZgc::GC* gc_;
  EventBuffer* events_ = nullptr;
  bool busy_ = false, flushingEvents_ = false, flushingSamples_ = false, sampling_ = false;
  AddressIntMap objectMap_{1024};
  AddressIntMap aliasMap_{16};
  AddressIntMap internalBlocks_{16};
  AddressIntMap accountingSizes_{16};
  bool scriptObjectTraces_ = false, allAllocationTraces_ = false;
  int32_t threshold_ = kDefaultThreshold;
  const uint32_t chunkWords_;
  uint32_t* stackChunk_ = nullptr;
  uint32_t stackEnd_ = 0, stackUnsent_ = 0;  // word positions in the current chunk
  std::vector<StackEntry> stackTable_;
  uint32_t stackTableUsed_ = 0;
  std::vector<uint32_t*> stackChunks_;
  uint32_t nextStackId_ = 1;
  uint64_t* accountingCounter_ = nullptr;
  uint64_t idKey_ = 0;
  korvex::MethodInfo* frames_[kMaxFrames] = {};
};

}  // namespace diag
