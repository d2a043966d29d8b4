// The sampler records' traits (made once per process) and their members as they are written.
#include "diag/telemetry/tlm_sampler_records.h"

#include "diag/telemetry/tlm_writer.h"

namespace diag {

namespace {

const char* const kSampleMembers[] = {"time", "numticks", "ticktimes", "callstack"};
const char* const kAllocationMembers[] = {"time", "id", "size", "stackid", "type"};
const char* const kReallocationMembers[] = {"time", "id", "size", "stackid"};
const char* const kDeallocationMembers[] = {"time", "id"};

TlmStaticTraits* sampleTraits() {
  static TlmStaticTraits traits("Sampler_sample", kSampleMembers, 4);
  return &traits;
}
TlmStaticTraits* allocationTraits() {
  static TlmStaticTraits traits(".memory.objectAllocation", kAllocationMembers, 5);
  return &traits;
}
TlmStaticTraits* reallocationTraits() {
  static TlmStaticTraits traits(".memory.reallocation", kReallocationMembers, 4);
  return &traits;
}
TlmStaticTraits* deallocationTraits() {
  static TlmStaticTraits traits(".memory.deallocation", kDeallocationMembers, 2);
  return &traits;
}

}  // namespace

TlmSamplerSampleRecord::TlmSamplerSampleRecord(uint64_t time, uint32_t numTicks, const double* tickTimes,
                                               uint32_t tickCount, const uint32_t* callStack, uint32_t depth)
    : TlmRecord(sampleTraits()),
      time(time),
      numTicks(numTicks),
      tickTimes(tickTimes),
      tickCount(tickCount),
      callStack(callStack),
      depth(depth) {}

void TlmSamplerSampleRecord::writeSealedMembers(TlmAmfWriter& w) {
  w.writeUint64(time);
  w.writeUint(numTicks);
  if (tickTimes) {
    TlmRecordValue::doubleVector(tickTimes, tickCount).write(w);
  } else {
    w.writeString(nullptr);
  }
  if (callStack) {
    TlmRecordValue::uintVector(callStack, depth).write(w);
  } else {
    w.writeString(nullptr);
  }
}

TlmObjectAllocationRecord::TlmObjectAllocationRecord(uint64_t time, uint64_t id, uint32_t size,
                                                     uint32_t stackId, const char* type)
    : TlmRecord(allocationTraits()), time(time), id(id), size(size), stackId(stackId), type(type) {}

void TlmObjectAllocationRecord::writeSealedMembers(TlmAmfWriter& w) {
  w.writeUint64(time);
  w.writeDouble(static_cast<double>(id));
  w.writeUint(size);
  w.writeUint(stackId);
  w.writeString(type);
}

TlmReallocationRecord::TlmReallocationRecord(uint64_t time, uint64_t id, uint32_t size, uint32_t stackId)
    : TlmRecord(reallocationTraits()), time(time), id(id), size(size), stackId(stackId) {}

void TlmReallocationRecord::writeSealedMembers(TlmAmfWriter& w) {
  w.writeUint64(time);
  w.writeDouble(static_cast<double>(id));
  w.writeUint(size);
  w.writeUint(stackId);
}

TlmDeallocationRecord::TlmDeallocationRecord(uint64_t time, uint64_t id)
    : TlmRecord(deallocationTraits()), time(time), id(id) {}

void TlmDeallocationRecord::writeSealedMembers(TlmAmfWriter& w) {
  w.writeUint64(time);
  w.writeDouble(static_cast<double>(id));
}

}  // namespace diag
