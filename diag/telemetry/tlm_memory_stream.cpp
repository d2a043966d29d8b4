// The in-memory byte stream: growth of its buffer, and the reader and writer over its bytes.
#include "diag/telemetry/tlm_memory_stream.h"

#include <cstring>

namespace diag {

TlmMemoryStream::TlmMemoryStream(uint8_t* bytes, uint32_t length)
    : TlmAmfReader(nullptr),
      TlmAmfWriter(nullptr),
      data_(bytes),
      length_(length),
      capacity_(length),
      readPosition_(length),
      writePosition_(length),
      growable_(false) {}

TlmMemoryStream::~TlmMemoryStream() {
  if (growable_ && data_ != inline_) tlmFree(data_);
}

void TlmMemoryStream::write(const void* bytes, uint32_t n) {
  if (n == 0) return;
  uint64_t end = uint64_t{writePosition_} + n;
  // A growable stream grows when its capacity is not above the end of the write.
  if (growable_ ? capacity_ <= end : capacity_ < end) {
    if (!growable_) return;
    uint64_t grown = uint64_t{capacity_} * 2 + 2;
    if (grown < end) grown = end;
    if (grown >= 0xFFFFFFFFu) QZgc::abortTooLargeAllocation();
    if (grown > kInlineBytes || data_ != inline_) {
      uint8_t* fresh = grown <= kInlineBytes
                           ? inline_
                           : static_cast<uint8_t*>(QZgc::systemAlloc(static_cast<size_t>(grown)));
      if (length_) std::memcpy(fresh, data_, length_);
      if (data_ != inline_) tlmFree(data_);
      data_ = fresh;
    }
    capacity_ = static_cast<uint32_t>(grown);
  }
  std::memcpy(data_ + writePosition_, bytes, n);
  writePosition_ += n;
  if (writePosition_ > length_) length_ = writePosition_;
}

uint32_t TlmMemoryStream::read(void* bytes, uint32_t count) {
  uint32_t n = available() < count ? available() : count;
  if (n) std::memcpy(bytes, data_ + readPosition_, n);
  readPosition_ += n;
  return n;
}

void TlmMemoryStream::reset() {
  length_ = 0;
  readPosition_ = 0;
  writePosition_ = 0;
  resetCounts();
}

}  // namespace diag
