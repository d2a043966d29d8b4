// The received-byte ring and the message loop's step with its commit points.
#include "diag/telemetry/tlm_ring_reader.h"

#include <cstring>

#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_tables.h"

namespace diag {

TlmRingReader::TlmRingReader(TlmContext* context, TlmRingListener* listener, uint32_t length)
    : TlmAmfReader(context), listener_(listener), capacity_(length) {
  if (length == 0xFFFFFFFFu) QZgc::abortTooLargeAllocation();
  if (capacity_ == 0) capacity_ = 1;
  buffer_ = static_cast<uint8_t*>(QZgc::systemAlloc(capacity_));
  lend();
}

void TlmRingReader::takeBack() {
  const uint32_t n = taken();
  // The window ends at the end of the buffer at the latest: one wrap at most, to 0.
  readPosition_ = readPosition_ + n == capacity_ ? 0 : readPosition_ + n;
  byteCount_ -= n;
  lent_ = windowStart();
}

void TlmRingReader::lend() {
  const uint32_t run = capacity_ - readPosition_ < byteCount_ ? capacity_ - readPosition_ : byteCount_;
  lent_ = buffer_ + readPosition_;
  lendWindow(lent_, lent_ + run);
}

TlmRingReader::~TlmRingReader() {
  tlmFree(buffer_);
}

uint32_t TlmRingReader::read(void* bytes, uint32_t count) {
  takeBack();
  if (count > byteCount_) {
    lend();
    return 0;
  }
  uint8_t* out = static_cast<uint8_t*>(bytes);
  uint32_t first = capacity_ - readPosition_ < count ? capacity_ - readPosition_ : count;
  std::memcpy(out, buffer_ + readPosition_, first);
  if (first < count) std::memcpy(out + first, buffer_, count - first);
  // The position stays below the capacity and count is at most the bytes held: one wrap at most.
  uint32_t position = readPosition_ + count;
  readPosition_ = position >= capacity_ ? position - capacity_ : position;
  byteCount_ -= count;
  lend();
  return count;
}

void TlmRingReader::append(const uint8_t* bytes, uint32_t count) {
  while (count > 0 && !stopped_) {
    takeBack();
    uint32_t room = capacity_ - byteCount_;
    uint32_t n = room < count ? room : count;
    for (uint32_t i = 0; i < n;) {
      uint32_t run = capacity_ - writePosition_ < n - i ? capacity_ - writePosition_ : n - i;
      std::memcpy(buffer_ + writePosition_, bytes + i, run);
      writePosition_ = writePosition_ + run == capacity_ ? 0 : writePosition_ + run;
      i += run;
    }
    byteCount_ += n;
    bytes += n;
    count -= n;
    lend();
    if (count == 0) return;
    if (listener_) listener_->ringFull(*this);
    takeBack();
    if (byteCount_ == capacity_) stopped_ = true;
    lend();
  }
}

void TlmRingReader::grow() {
  // One top-level value never needs more than the bound: a peer that sends more stops its input.
  if (capacity_ >= kTlmMaxValueBytes) {
    stopped_ = true;
    return;
  }
  uint32_t fresh = capacity_ * 2 < kTlmMaxValueBytes ? capacity_ * 2 : kTlmMaxValueBytes;
  uint8_t* buffer = static_cast<uint8_t*>(QZgc::systemAlloc(fresh));
  takeBack();
  uint32_t held = byteCount_;
  read(buffer, held);
  tlmFree(buffer_);
  buffer_ = buffer;
  capacity_ = fresh;
  readPosition_ = 0;
  writePosition_ = held % capacity_;
  byteCount_ = held;
  savedReadPosition_ = 0;
  savedByteCount_ = held;
  lend();
}

bool TlmRingReader::parseNext(TlmObject** out) {
  *out = nullptr;
  TlmReaderTables* tables = context() ? context()->readerTables : nullptr;
  if (tables) tables->mark();
  takeBack();
  savedReadPosition_ = readPosition_;
  savedByteCount_ = byteCount_;
  bool read = false;
  bool succeeded = false;
  while (!read && !stopped_) {
    uint8_t marker;
    bool ok = peekMarker(&marker);
    if (ok) {
      if (marker == kTlmObject) {
        ok = readObject(out);
        read = ok && *out;
      } else {
        ok = skipValue();
      }
    }
    if (errorCode() == kTlmErrorMalformed || errorCode() == kTlmErrorNoInstance) stopped_ = true;
    takeBack();
    if (ok) {
      succeeded = true;
      if (tables) tables->mark();
      savedReadPosition_ = readPosition_;
      savedByteCount_ = byteCount_;
    } else {
      if (tables) tables->rollback();
      readPosition_ = savedReadPosition_;
      byteCount_ = savedByteCount_;
      dropPeekedMarker();
      lend();
    }
    if (tables) tables->clearObjects();
    if (!ok) break;
  }
  takeBack();
  if (!succeeded && !stopped_ && byteCount_ == capacity_) grow();
  if (!stopped_) clearError();
  return read;
}

}  // namespace diag
