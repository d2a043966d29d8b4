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
}

TlmBufferedWriter::~TlmBufferedWriter() {
  tlmFree(buffer_);
}

void TlmBufferedWriter::flush() {
  if (fill_ > 0) sink_->write(buffer_, fill_);
  fill_ = 0;
}

void TlmBufferedWriter::write(const void* bytes, uint32_t length) {
  if (capacity_ - fill_ >= length) {
    std::memcpy(buffer_ + fill_, bytes, length);
    fill_ += length;
    return;
  }
  flush();
  if (length > capacity_) {
    sink_->write(static_cast<const uint8_t*>(bytes), length);
  } else {
    std::memcpy(buffer_, bytes, length);
    fill_ = length;
  }
}

void TlmBufferedWriter::valueFinished() {
  if (context() && context()->writerTables) context()->writerTables->clearObjects();
}

void TlmBufferedWriter::setBufferLength(int32_t length) {
  requestedLength_ = length;
  uint32_t n = length < static_cast<int32_t>(kMinLength) ? kMinLength : static_cast<uint32_t>(length);
  resize(n > kMaxLength ? kMaxLength : n);
}

void TlmBufferedWriter::resize(uint32_t n) {
  if (n == capacity_) return;
  if (n < capacity_ && fill_ >= n && fill_ > 0) flush();
  uint8_t* fresh = static_cast<uint8_t*>(QZgc::systemAlloc(n));
  if (fill_) std::memcpy(fresh, buffer_, fill_);
  tlmFree(buffer_);
  buffer_ = fresh;
  capacity_ = n;
}

}  // namespace diag
