// TelemetrySampler: tells the telemetry peer where script time goes. A tick thread of its own ticks every
// millisecond and sets the core's sample due flag; at its next safe point the core calls `sample`, which
// copies the script call stack (at most 128 methods, innermost first) as method numbers, together with the
// session times of the ticks since the previous sample. Samples collect in a fixed buffer and go out in
// batches as ".sampler.sample" records, with the names of newly numbered methods (".sampler.methodNameMap",
// the k-th zero-terminated name for number k) and the tick statistics (median, average and maximum
// interval).
//
// Every buffer of a running sampler is made by `start`: sampling allocates nothing. The tick thread and the
// core's thread share the pending ticks, the ring of tick times and the tick pool under `lock_`; the
// statistics are atomics, written by the tick thread and read by the flush without the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "diag/telemetry/address_int_map.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "platform/host/threads/critical_section.h"
#include "platform/host/threads/safe_thread.h"
#include "vm/core/avm_core.h"

namespace diag {

class TelemetrySampler : public korvex::TelemetryStackSampler {
 public:
  static constexpr uint32_t kMaxFrames = 128;
  static constexpr uint32_t kTruncatedMarker = 0xFFFFFFFFu;
  static constexpr uint32_t kRecordCapacity = 1000;
  static constexpr uint32_t kTickCapacity = 10000;
  static constexpr uint32_t kHistogramBins = 5000;
  static constexpr uint64_t kTickPeriodMicros = 1000;
  static constexpr uint64_t kFlushIntervalMicros = 1000000;

  // One buffered sample: the method numbers innermost first, their count, the ticks it stands for and its
  // session time.
  struct SampleRecord {
    uint32_t methodIds[kMaxFrames];
    uint32_t frameCount;
    uint32_t numTicks;
    uint64_t time;
  };

  // A sampler of the core's script stack, attached to the core (`core` may be null: then it never samples).
  explicit TelemetrySampler(korvex::AvmCore* core);
  virtual ~TelemetrySampler();
  TelemetrySampler(const TelemetrySampler&) = delete;
  TelemetrySampler& operator=(const TelemetrySampler&) = delete;

  // Called by the core on its own thread while the due flag is set.
  void sample() override;
  // Sends the buffered samples, the new method names and the statistics (dropped without an active
  // session; the statistics still advance).
  virtual void flushSamples();
  // Ends the tick thread and drops the buffer and the samples in it; the method numbers stay.
  virtual void stop();
  virtual uint64_t memoryFootprint() const;

  // Starts ticking into `session`; nothing when it is null or the sampler runs already. Without the tick
  // thread the caller drives `tick` itself.
  void start(TelemetrySession* session, bool withTickThread = true);
  // The script frames the core's capture counts (at most 128, 129 when the chain is deeper; 0 without a
  // core).
  uint32_t callDepth();
  // One tick: on the tick thread, or from a test under the virtual clock.
  void tick();

  bool running() const { return running_; }
  uint32_t recordCount() const { return buffer_ ? buffer_->recordCount : 0; }
  uint32_t tickPoolCount() const { return buffer_ ? buffer_->tickPoolCount : 0; }

 protected:
  korvex::AvmCore* core() const { return core_; }
  TelemetrySession* session() const { return session_; }
  // Takes `session` when the sampler has none yet.
  void adoptSession(TelemetrySession* session) {
    if (!session_) session_ = session;
  }
  // The number of a method of a captured stack: a new method gets the next number, and its name goes into
  // the next ".sampler.methodNameMap".
  uint32_t methodNumber(korvex::MethodInfo* method);
  // Captures the core's method-frame chain into `frames` (innermost first, at most kMaxFrames): the frame
  // count, kMaxFrames + 1 when the chain is deeper.
  uint32_t captureFrames(korvex::MethodInfo** frames);
  // Sends the names of the methods numbered since the last call (dropped without an active session).
  void writeMethodNameMap();

 private:
  struct SampleBuffer {
    SampleRecord records[kRecordCapacity];
    uint32_t recordCount;
    double tickPool[kTickCapacity];  // session microseconds, exact below 2^53, as the records carry them
    uint32_t tickPoolCount;
  };
  // The tick thread's side: the statistics and the ring of the latest tick times.
  struct Ticker {
    std::atomic<uint64_t> tickCount{0};
    std::atomic<uint64_t> minInterval{0};
    std::atomic<uint64_t> maxInterval{0};
    std::atomic<uint64_t> histogram[kHistogramBins] = {};
    uint64_t ring[kTickCapacity] = {};
    uint32_t ringIndex = 0;
  };

  void captureStack(SampleRecord& record);
  void pollWorker();
  // Moves the last `count` ring times into the tick pool (lock held).
  void takeTickTimes(uint32_t count);
  uint64_t median() const;
  static void tickThreadEntry(void* self);

  korvex::AvmCore* core_;
  TelemetrySession* session_ = nullptr;
  TlmMemoryStream methodNameMap_;
  AddressIntMap methodIds_{16};
  uint32_t nextMethodId_ = 1;
  korvex::MethodInfo* frameScratch_[kMaxFrames] = {};
  SampleBuffer* buffer_ = nullptr;
  bool running_ = false;
  host::PlatformCriticalSection lock_;
  uint32_t pendingTicks_ = 0;
  uint64_t lastMedian_ = 0;
  uint64_t lastFlushTime_ = 0;
  uint64_t lastFlushTickCount_ = 0;
  std::unique_ptr<Ticker> ticker_;
  std::atomic<uint64_t> tickPeriod_{0};
  std::unique_ptr<host::TSafeThread> tickThread_;
};

}  // namespace diag
