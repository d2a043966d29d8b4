// The connection writer's buffer: when bytes go to the sink, and how it is resized.
#include "diag/telemetry/tlm_buffered_writer.h"

#include <cstring>

#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_tables.h"

namespace diag {

TlmBufferedWriter::TlmBufferedWriter(TlmContext* context, TlmOutputSink* sink, uint32_t length)
    : TlmAmfWriter(context), sink_(sink), capacity_(length), requestedLength_(static_cast<int32_t>(length)) {
  if (length == 0xFFFFFFFFu) QZgc::abortTooLargeAllocation();
  buffer_ = static_cast<uint8_t*>(QZgc::systemAlloc(length ? length : 1));
  setFill(0);
  emptyObjectsAfterEachValue();
}

TlmBufferedWriter::~TlmBufferedWriter() {
  tlmFree(buffer_);
}

void TlmBufferedWriter::flush() {
  const uint32_t fill = pendingCount();
  if (fill > 0) sink_->write(buffer_, fill);
  setFill(0);
}

void TlmBufferedWriter::write(const void* bytes, uint32_t length) {
  const uint32_t fill = pendingCount();
  if (capacity_ - fill >= length) {
    std::memcpy(buffer_ + fill, bytes, length);
    setFill(fill + length);
    return;
  }
  flush();
  if (length > capacity_) {
    sink_->write(static_cast<const uint8_t*>(bytes), length);
  } else {
    std::memcpy(buffer_, bytes, length);
    setFill(length);
  }
}

// Only a writer without a connection's tables gets here: with them, the typed writers empty the table.
void TlmBufferedWriter::valueFinished() {
  if (TlmWriterTables* t = writerTables()) t->clearObjects();
}

void TlmBufferedWriter::setBufferLength(int32_t length) {
  requestedLength_ = length;
  uint32_t n = length < static_cast<int32_t>(kMinLength) ? kMinLength : static_cast<uint32_t>(length);
  resize(n > kMaxLength ? kMaxLength : n);
}

void TlmBufferedWriter::resize(uint32_t n) {
  if (n == capacity_) return;
  if (n < capacity_ && pendingCount() >= n && pendingCount() > 0) flush();
  const uint32_t fill = pendingCount();
  uint8_t* fresh = static_cast<uint8_t*>(QZgc::systemAlloc(n));
  if (fill) std::memcpy(fresh, buffer_, fill);
  tlmFree(buffer_);
  buffer_ = fresh;
  capacity_ = n;
  setFill(fill);
}

}  // namespace diag
