#include "diag/telemetry/sampler/telemetry_sampler.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "diag/telemetry/tlm_sampler_records.h"
#include "vm/gc/enter_frame.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/worker_isolate.h"

namespace diag {

namespace {

constexpr uint64_t kNoMinimum = std::numeric_limits<uint64_t>::max();

// The calling thread's entry record, detached while the sampler writes to the session (its allocations
// are none of the script heap's business) and put back afterwards.
class DetachedEntryRecord {
 public:
  DetachedEntryRecord() : saved_(QZgc::EnterFrame::detachCurrent()) {}
  ~DetachedEntryRecord() { QZgc::EnterFrame::restoreCurrent(saved_); }
  DetachedEntryRecord(const DetachedEntryRecord&) = delete;
  DetachedEntryRecord& operator=(const DetachedEntryRecord&) = delete;

 private:
  QZgc::EnterFrame* saved_;
};

}  // namespace

TelemetrySampler::TelemetrySampler(korvex::AvmCore* core) : core_(core), ticker_(std::make_unique<Ticker>()) {
  lock_.init();
  if (core_) core_->attachTelemetrySampler(this);
}

TelemetrySampler::~TelemetrySampler() {
  stop();
  if (core_ && core_->telemetrySampler() == this) core_->attachTelemetrySampler(nullptr);
  lock_.destroy();
}

void TelemetrySampler::start(TelemetrySession* session, bool withTickThread) {
  session_ = session;
  if (!session_ || running_) return;
  buffer_ = static_cast<SampleBuffer*>(std::malloc(sizeof(SampleBuffer)));
  if (!buffer_) return;
  buffer_->recordCount = 0;
  buffer_->tickPoolCount = 0;
  lastMedian_ = 0;
  lastFlushTime_ = session_->now();
  lastFlushTickCount_ = 0;
  if (core_) core_->clearSampleDue();
  pendingTicks_ = 0;
  Ticker& t = *ticker_;
  t.tickCount.store(0, std::memory_order_relaxed);
  t.ring[0] = session_->now();
  t.ringIndex = 1;
  t.minInterval.store(kNoMinimum, std::memory_order_relaxed);
  t.maxInterval.store(0, std::memory_order_relaxed);
  for (std::atomic<uint64_t>& bin : t.histogram) bin.store(0, std::memory_order_relaxed);
  running_ = true;
  if (!withTickThread) return;
  tickPeriod_.store(kTickPeriodMicros, std::memory_order_release);
  tickThread_ = std::make_unique<host::TSafeThread>();
  tickThread_->start(&TelemetrySampler::tickThreadEntry, this, 0, "telemetry sampler");
}

void TelemetrySampler::tickThreadEntry(void* self) {
  auto* sampler = static_cast<TelemetrySampler*>(self);
  for (;;) {
    uint64_t period = sampler->tickPeriod_.load(std::memory_order_acquire);
    if (period == 0) return;
    timespec pause{static_cast<time_t>(period / 1000000), static_cast<long>(period % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    if (sampler->tickPeriod_.load(std::memory_order_acquire) == 0) return;
    sampler->tick();
  }
}

void TelemetrySampler::tick() {
  host::CriticalSectionLock hold(lock_);
  Ticker& t = *ticker_;
  if (t.ringIndex == 0) return;  // never started: no ring to measure against
  if (core_) core_->setSampleDue();
  pendingTicks_++;
  t.tickCount.fetch_add(1, std::memory_order_relaxed);
  uint64_t now = session_ ? session_->now() : 0;
  uint64_t last = t.ring[t.ringIndex - 1];
  if (t.ringIndex == kTickCapacity) t.ringIndex = 0;
  t.ring[t.ringIndex++] = now;
  // A new session restarts the clock: the interval across it is not measured.
  if (now < last) return;
  uint64_t d = now - last;
  if (d < t.minInterval.load(std::memory_order_relaxed)) t.minInterval.store(d, std::memory_order_relaxed);
  if (d > t.maxInterval.load(std::memory_order_relaxed)) t.maxInterval.store(d, std::memory_order_relaxed);
  t.histogram[std::min<uint64_t>(d, kHistogramBins - 1)].fetch_add(1, std::memory_order_relaxed);
}

void TelemetrySampler::takeTickTimes(uint32_t count) {
  const Ticker& t = *ticker_;
  uint32_t from = (t.ringIndex + kTickCapacity - count) % kTickCapacity;
  for (uint32_t i = 0; i < count; i++)
    buffer_->tickPool[buffer_->tickPoolCount++] = double(t.ring[(from + i) % kTickCapacity]);
}

void TelemetrySampler::sample() {
  if (!core_) return;
  bool inScript = core_->runsScriptMethod();
  lock_.lock();
  if (!inScript || !buffer_) {
    core_->clearSampleDue();
    pendingTicks_ = 0;
    lock_.unlock();
    return;
  }
  uint32_t n = pendingTicks_;
  core_->clearSampleDue();
  pendingTicks_ = 0;
  uint32_t k = std::min(n, kTickCapacity);
  if (buffer_->tickPoolCount + k > kTickCapacity) {
    lock_.unlock();
    flushSamples();
    pollWorker();
    lock_.lock();
    n += pendingTicks_;
    pendingTicks_ = 0;
    core_->clearSampleDue();
    k = std::min(n, kTickCapacity);
  }
  takeTickTimes(k);
  lock_.unlock();
  SampleRecord& record = buffer_->records[buffer_->recordCount++];
  captureStack(record);
  record.numTicks = n;
  record.time = session_->now();
  if (buffer_->recordCount == kRecordCapacity) {
    flushSamples();
    pollWorker();
  }
  if (record.time - lastFlushTime_ > kFlushIntervalMicros) {
    flushSamples();
    pollWorker();
  }
}

void TelemetrySampler::captureStack(SampleRecord& record) {
  uint32_t frames = captureFrames(frameScratch_);
  uint32_t stored = std::min(frames, kMaxFrames);
  for (uint32_t i = 0; i < stored; i++) record.methodIds[i] = methodNumber(frameScratch_[i]);
  record.frameCount = stored;
  if (frames > kMaxFrames) record.methodIds[kMaxFrames - 1] = kTruncatedMarker;
}

uint32_t TelemetrySampler::captureFrames(korvex::MethodInfo** frames) {
  return core_ ? static_cast<uint32_t>(core_->methodFrameMethods(frames, kMaxFrames)) : 0;
}

uint32_t TelemetrySampler::methodNumber(korvex::MethodInfo* m) {
  uint64_t key = reinterpret_cast<uintptr_t>(m);
  uint32_t id = static_cast<uint32_t>(methodIds_.lookup(key));
  if (id != 0) return id;
  id = nextMethodId_++;
  methodIds_.put(key, id);
  korvex::StringUtf8Buffer name(core_->methodNameString(m), korvex::StringUtf8Buffer::kBorrowSevenBit);
  methodNameMap_.write(name.bytes(), static_cast<uint32_t>(name.length()));
  methodNameMap_.write("", 1);
  return id;
}

uint32_t TelemetrySampler::callDepth() {
  return captureFrames(frameScratch_);
}

void TelemetrySampler::flushSamples() {
  if (!buffer_ || !core_ || !session_) return;
  uint64_t previous = lastFlushTime_;
  lastFlushTime_ = session_->now();
  if (buffer_->recordCount == 0) return;
  DetachedEntryRecord detached;
  bool active = session_->active;
  uint32_t cursor = 0;
  for (uint32_t i = 0; i < buffer_->recordCount; i++) {
    const SampleRecord& r = buffer_->records[i];
    uint32_t k = std::min(r.numTicks, kTickCapacity);
    if (active) {
      TlmSamplerSampleRecord out(r.time, r.numTicks, k ? buffer_->tickPool + cursor : nullptr, k, r.methodIds,
                                 r.frameCount);
      session_->writeRecord(kSampleMetric, &out, false);
    }
    cursor += k;
  }
  buffer_->recordCount = 0;
  buffer_->tickPoolCount = 0;
  writeMethodNameMap();
  uint64_t med = median();
  if (med != 0 && med != lastMedian_) {
    if (active) session_->writeUInt64(".sampler.medianInterval", med);
    lastMedian_ = med;
  }
  uint64_t tickCount = ticker_->tickCount.load(std::memory_order_relaxed);
  uint64_t ticks = tickCount - lastFlushTickCount_;
  lastFlushTickCount_ = tickCount;
  // A new session restarts the clock: the time before it is not counted.
  uint64_t elapsed = lastFlushTime_ >= previous ? lastFlushTime_ - previous : 0;
  uint64_t average = ticks ? elapsed / ticks : 0;
  if (active) {
    session_->writeUInt64(".sampler.averageInterval", average);
    session_->writeUInt64(".sampler.maxInterval", ticker_->maxInterval.load(std::memory_order_relaxed));
  }
  ticker_->maxInterval.store(0, std::memory_order_relaxed);
}

uint64_t TelemetrySampler::median() const {
  const Ticker& t = *ticker_;
  uint64_t count = t.tickCount.load(std::memory_order_relaxed);
  if (count <= 100) return 1000;
  uint64_t half = count / 2, sum = 0;
  uint64_t from = std::min<uint64_t>(t.minInterval.load(std::memory_order_relaxed), kHistogramBins - 1);
  for (uint64_t bin = from; bin < kHistogramBins; bin++) {
    sum += t.histogram[bin].load(std::memory_order_relaxed);
    if (sum >= half) return bin;
  }
  return 0;
}

void TelemetrySampler::writeMethodNameMap() {
  if (methodNameMap_.length() == 0 || !session_) return;
  if (session_->active)
    session_->writeBytes(".sampler.methodNameMap", methodNameMap_.data(), methodNameMap_.length());
  methodNameMap_.reset();
}

void TelemetrySampler::pollWorker() {
  korvex::WorkerIsolate* isolate = core_->workerIsolate();
  if (!isolate || isolate->isPrimordial()) return;
  session_->writeTime(".player.workerpoll");
  if (session_->transport()) session_->transport()->tick();
}

void TelemetrySampler::stop() {
  if (running_) {
    tickPeriod_.store(0, std::memory_order_release);
    if (tickThread_) tickThread_->stop(host::TSafeThread::kDestructorStopMs);
    tickThread_.reset();
    std::free(buffer_);
    buffer_ = nullptr;
    running_ = false;
  }
  if (core_) core_->clearSampleDue();
}

uint64_t TelemetrySampler::memoryFootprint() const {
  uint64_t bytes = sizeof(*this) + sizeof(Ticker);
  bytes += sizeof(TlmMemoryStream) + methodNameMap_.capacity();
  if (buffer_) bytes += sizeof(SampleBuffer);
  return bytes + 16ull * methodIds_.capacity();
}

}  // namespace diag
