// The records of the samplers: "Sampler_sample" (one buffered sample of the script call stack) and the
// three memory records (an allocation, a resize, a release of the script heap). Each lives on the
// sender's stack for one write and goes out as the value of a `.value` message under its metric name
// (kSampleMetric and the memory metrics below). What the pointers name belongs to the sender; `id` is the
// object's address as the sender gives it (masked for the peer) and is written as a double.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_records.h"

namespace diag {

inline constexpr const char* kSampleMetric = ".sampler.sample";
inline constexpr const char* kNewObjectMetric = ".memory.newObject";
inline constexpr const char* kUpdateObjectMetric = ".memory.updateObject";
inline constexpr const char* kDeleteObjectMetric = ".memory.deleteObject";

// "Sampler_sample" {time, numticks, ticktimes, callstack}: tick times a fixed Vector.<Number> or null when
// the pointer is null; the call stack a fixed Vector.<uint> (empty at depth 0), or null without a pointer.
class TlmSamplerSampleRecord final : public TlmRecord {
 public:
  TlmSamplerSampleRecord(uint64_t time, uint32_t numTicks, const double* tickTimes, uint32_t tickCount,
                         const uint32_t* callStack, uint32_t depth);
  void writeSealedMembers(TlmAmfWriter& writer) override;

  uint64_t time;
  uint32_t numTicks;
  const double* tickTimes;
  uint32_t tickCount;
  const uint32_t* callStack;
  uint32_t depth;
};

// ".memory.objectAllocation" {time, id, size, stackid, type}; type null when absent.
class TlmObjectAllocationRecord final : public TlmRecord {
 public:
  TlmObjectAllocationRecord(uint64_t time, uint64_t id, uint32_t size, uint32_t stackId, const char* type);
  void writeSealedMembers(TlmAmfWriter& writer) override;

  uint64_t time;
  uint64_t id;
  uint32_t size;
  uint32_t stackId;
  const char* type;
};

// ".memory.reallocation" {time, id, size, stackid}.
class TlmReallocationRecord final : public TlmRecord {
 public:
  TlmReallocationRecord(uint64_t time, uint64_t id, uint32_t size, uint32_t stackId);
  void writeSealedMembers(TlmAmfWriter& writer) override;

  uint64_t time;
  uint64_t id;
  uint32_t size;
  uint32_t stackId;
};

// ".memory.deallocation" {time, id}.
class TlmDeallocationRecord final : public TlmRecord {
 public:
  TlmDeallocationRecord(uint64_t time, uint64_t id);
  void writeSealedMembers(TlmAmfWriter& writer) override;

  uint64_t time;
  uint64_t id;
};

}  // namespace diag
