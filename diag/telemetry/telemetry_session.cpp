// The telemetry session: start and stop, the writers with their filter and threshold rules, the flush
// policy, and the loop that decodes and dispatches the peer's requests.
#include "diag/telemetry/telemetry_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_request.h"
#include "platform/host/clock.h"
#include "vm/gc/platform.h"

namespace diag {

namespace {

uint64_t wallMillisecondsNow() {
  double ms = host::wallMilliseconds();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

}  // namespace

TelemetrySession::TelemetrySession(TelemetryTransport* transport) : transport_(transport) {
  if (lock_.init() != 0) QZgc::abortTooLargeAllocation();
  // Without the kernel's random bytes the mask would be guessable: end rather than send raw addresses.
  if (!QZgc::getRandomBytes(&addressMask_, sizeof addressMask_)) {
    std::fputs("fatal: cannot read the telemetry address key\n", stderr);
    std::abort();
  }
  addressMask_ &= (uint64_t{1} << 47) - 1;
  registerTelemetryCommands(*this);
  if (transport_) transport_->setListener(this);
}

TelemetrySession::~TelemetrySession() {
  if (transport_) transport_->setListener(nullptr);
  setActive(false);
  commandHandlers_.removeAll();
  lock_.destroy();
}

uint64_t TelemetrySession::now() {
  int64_t elapsed = host::monotonicNanos() - startNanos_;
  return elapsed > 0 ? static_cast<uint64_t>(elapsed / 1000) : 0;
}

void TelemetrySession::setActive(bool on) {
  host::CriticalSectionLock hold(lock_);
  if (active) {
    flush();
    if (transport_) transport_->close();
    active = false;
    encoder_.reset();
    decoder_.reset();
    connection_.reset();
    filter_.reset();
    writing_ = false;
  }
  if (!on) return;
  connection_.reset(tlmNew<Connection>());
  encoder_.reset(tlmNew<TlmBufferedWriter>(&connection_->context, this, 1024));
  decoder_.reset(tlmNew<TlmRingReader>(&connection_->context, this, 1024));
  filter_.reset(tlmNew<TlmMetricFilter>());
  startNanos_ = host::monotonicNanos();
  spanThreshold_ = 5;
  lastMarkTime_ = 0;
  lastFlushMs_ = wallMillisecondsNow();
  writing_ = false;
  active = true;
  if (transport_) transport_->connect();
  if (active) writeString(".tlm.version", "3,2");
  if (active) writeDouble(".tlm.meta", 0.0);
  if (active) writeDouble(".tlm.date", static_cast<double>(wallMillisecondsNow()));
}

bool TelemetrySession::beginWrite() {
  lock_.lock();
  if (!active || writing_) {
    lock_.unlock();
    return false;
  }
  writing_ = true;
  return true;
}

void TelemetrySession::endWrite() {
  writing_ = false;
  lock_.unlock();
}

bool TelemetrySession::passes(const char* name, bool dynamicName) {
  if (!filter_ || filter_->generation() == 0) return true;
  return dynamicName ? filter_->lookup(name) : filter_->isEnabled(name);
}

void TelemetrySession::writeMessage(TlmObject& record) {
  encoder_->writeObject(&record);
}

void TelemetrySession::writeValueRecord(const char* name, const TlmRecordValue& value, bool dynamicName) {
  if (!beginWrite()) return;
  if (passes(name, dynamicName)) {
    TlmValueRecord record({name, !dynamicName}, value);
    writeMessage(record);
  }
  endWrite();
}

void TelemetrySession::writeBool(const char* name, bool value) {
  writeValueRecord(name, TlmRecordValue::boolean(value), false);
}
void TelemetrySession::writeUInt(const char* name, uint32_t value) {
  writeValueRecord(name, TlmRecordValue::uint32(value), false);
}
void TelemetrySession::writeInt(const char* name, int32_t value) {
  writeValueRecord(name, TlmRecordValue::int32(value), false);
}
void TelemetrySession::writeDouble(const char* name, double value) {
  writeValueRecord(name, TlmRecordValue::number(value), false);
}
void TelemetrySession::writeString(const char* name, const char* value) {
  writeValueRecord(name, TlmRecordValue::text(value), false);
}
void TelemetrySession::writeUInt64(const char* name, uint64_t value) {
  writeValueRecord(name, TlmRecordValue::uint64(value), false);
}
void TelemetrySession::writeInt64(const char* name, int64_t value) {
  writeValueRecord(name, TlmRecordValue::int64(value), false);
}
void TelemetrySession::writeBytes(const char* name, const void* bytes, uint32_t length) {
  writeValueRecord(name, TlmRecordValue::bytes(bytes, length), false);
}
void TelemetrySession::writeUIntVector(const char* name, const uint32_t* elements, uint32_t count) {
  if (count > 0x3FFFFFFF) QZgc::abortTooLargeAllocation();
  writeValueRecord(name, TlmRecordValue::uintVector(elements, count), false);
}
void TelemetrySession::writeRecord(const char* name, TlmObject* record, bool dynamicName) {
  writeValueRecord(name, TlmRecordValue::record(record), dynamicName);
}
void TelemetrySession::writeVariant(const char* name, const TlmValue& value, bool dynamicName) {
  writeValueRecord(name, TlmRecordValue::variant(&value), dynamicName);
}

void TelemetrySession::writeTime(const char* name) {
  if (!beginWrite()) return;
  if (passes(name, false)) {
    uint64_t t = now();
    TlmTimeRecord record({name, true}, t - lastMarkTime_);
    lastMarkTime_ = t;
    writeMessage(record);
  }
  endWrite();
}

void TelemetrySession::writeSpanRecordValue(const char* name, uint64_t start, const TlmRecordValue& value,
                                            bool force, bool dynamicName) {
  if (!beginWrite()) return;
  if (passes(name, dynamicName)) {
    uint64_t t = now();
    if (force || t - start >= spanThreshold_) {
      TlmSpanRecord record({name, !dynamicName}, t - start, t - lastMarkTime_, value);
      lastMarkTime_ = t;
      writeMessage(record);
    }
  }
  endWrite();
}

void TelemetrySession::writeSpan(const char* name, uint64_t start, bool force, bool dynamicName) {
  writeSpanRecordValue(name, start, TlmRecordValue::none(), force, dynamicName);
}
void TelemetrySession::writeSpanRecord(const char* name, uint64_t start, TlmObject* record, bool force,
                                       bool dynamicName) {
  writeSpanRecordValue(name, start, TlmRecordValue::record(record), force, dynamicName);
}
void TelemetrySession::writeSpanVariant(const char* name, uint64_t start, const TlmValue& value, bool force,
                                        bool dynamicName) {
  writeSpanRecordValue(name, start, TlmRecordValue::variant(&value), force, dynamicName);
}
void TelemetrySession::writeSpanUInt(const char* name, uint64_t start, uint32_t value, bool force,
                                     bool dynamicName) {
  writeSpanRecordValue(name, start, TlmRecordValue::uint32(value), force, dynamicName);
}
void TelemetrySession::writeSpanInt(const char* name, uint64_t start, int32_t value, bool force,
                                    bool dynamicName) {
  writeSpanRecordValue(name, start, TlmRecordValue::int32(value), force, dynamicName);
}
void TelemetrySession::writeSpanString(const char* name, uint64_t start, const char* value, bool force,
                                       bool dynamicName) {
  writeSpanRecordValue(name, start, TlmRecordValue::text(value), force, dynamicName);
}

void TelemetrySession::write(const uint8_t* bytes, uint32_t length) {
  if (transport_) transport_->send(bytes, length);
}

void TelemetrySession::writeRaw(const uint8_t* bytes, uint32_t length) {
  if (transport_) transport_->send(bytes, length);
}

void TelemetrySession::flush() {
  host::CriticalSectionLock hold(lock_);
  if (!active) return;
  if (encoder_->pendingCount() > 0) {
    bool wasWriting = writing_;
    writing_ = true;
    encoder_->flush();
    writing_ = wasWriting;
  }
  if (transport_) transport_->flush();
  lastFlushMs_ = wallMillisecondsNow();
}

void TelemetrySession::sendTxTime() {
  host::CriticalSectionLock hold(lock_);
  if (!active || !transport_) return;
  if (filter_->generation() != 0 && !filter_->isEnabled(".tlm.txtime")) return;
  uint64_t t = transport_->takeSendTime();
  if (t != 0 && active) writeUInt64(".tlm.txtime", t);
}

void TelemetrySession::tick() {
  if (!active) return;
  processCommands();
  host::CriticalSectionLock hold(lock_);
  if (!active) return;
  bool everyTick = encoder_->pendingCount() > 0 && encoder_->requestedLength() <= 256;
  if (!everyTick && wallMillisecondsNow() - lastFlushMs_ < flushIntervalMs_) return;
  sendTxTime();
  flush();
}

void TelemetrySession::receive(const uint8_t* bytes, uint32_t length) {
  // Received bytes enter the ring under the lock: writers on other threads may be using the session.
  host::CriticalSectionLock hold(lock_);
  if (active && decoder_) decoder_->append(bytes, length);
}

void TelemetrySession::processCommands() {
  if (!active) return;
  TelemetrySpanScope scope(".tlm.commandtime", this);
  for (;;) {
    host::CriticalSectionLock hold(lock_);
    if (!active || !decoder_ || decoder_->available() == 0 || decoder_->stopped()) break;
    TlmObject* object = nullptr;
    if (!decoder_->parseNext(&object) || !object) break;
    if (auto* request = dynamic_cast<TlmRequest*>(object)) {
      request->retain();
      TelemetryRequestEnvelope envelope{request, this};
      dispatchTelemetryRequest(*this, envelope);
      request->release();
    }
    object->release();
  }
}

void TelemetrySession::sendResponse(TlmObject& record) {
  if (record.traits() != tlmMessageTraits(TlmMessageClass::kResponse)) return;
  if (!beginWrite()) return;
  writeMessage(record);
  endWrite();
}

uint32_t TelemetrySession::getBufferLength() {
  host::CriticalSectionLock hold(lock_);
  return active ? encoder_->capacity() : 0;
}

void TelemetrySession::setBufferLength(int32_t length) {
  host::CriticalSectionLock hold(lock_);
  if (active) encoder_->setBufferLength(length);
}

void TelemetrySession::setMetricEnabled(const char* pattern, bool enabled) {
  host::CriticalSectionLock hold(lock_);
  if (active) filter_->set(pattern, enabled);
}

bool TelemetrySession::isMetricEnabled(const char* name, bool cached) {
  host::CriticalSectionLock hold(lock_);
  if (!active) return false;
  if (filter_->generation() == 0) return true;
  return cached ? filter_->isEnabled(name) : filter_->lookup(name);
}

uint32_t TelemetrySession::memoryOverhead(uint32_t* transportBytes) {
  host::CriticalSectionLock hold(lock_);
  uint32_t transport = transport_ ? transport_->memoryFootprint() : 0;
  if (transportBytes) *transportBytes = transport;
  uint32_t bytes = sizeof(*this) + transport + 18 * static_cast<uint32_t>(commandHandlers_.entryCount());
  if (active) {
    bytes += sizeof(TlmBufferedWriter) + sizeof(TlmRingReader) + encoder_->capacity() + decoder_->capacity() +
             filter_->size() + connection_->writerTables.sizeEstimate() +
             connection_->readerTables.sizeEstimate();
  }
  return bytes;
}

}  // namespace diag
