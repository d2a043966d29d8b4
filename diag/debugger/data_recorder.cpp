// The debugger's byte buffer: appends at the end, growing first by the message buffer's rule.
#include "diag/debugger/data_recorder.h"

#include <cstdlib>
#include <cstring>

#include "vm/gc/enter_frame.h"

namespace diag {

DataRecorder::DataRecorder()
    : data_(static_cast<uint8_t*>(std::calloc(kInitialCapacity, 1))), capacity_(kInitialCapacity) {
  if (!data_) QZgc::abortTooLargeAllocation();
}

DataRecorder::~DataRecorder() {
  std::free(data_);
}

void DataRecorder::reserve(size_t n) {
  if (uint64_t{static_cast<uint32_t>(length_)} + n <= static_cast<uint64_t>(capacity_)) return;
  // The growth is computed from the written length, not the capacity, so a buffer that was consumed down
  // grows no faster than what it holds.
  uint64_t grown = uint64_t{n} + 2 * uint64_t{static_cast<uint32_t>(length_)} + 8192;
  if (n > INT32_MAX || grown > INT32_MAX) QZgc::abortTooLargeAllocation();
  auto* block = static_cast<uint8_t*>(std::calloc(grown, 1));
  if (!block) QZgc::abortTooLargeAllocation();
  std::memcpy(block, data_, capacity_);
  std::free(data_);
  data_ = block;
  capacity_ = static_cast<int32_t>(grown);
}

void DataRecorder::appendU8(uint8_t value) {
  reserve(1);
  data_[length_++] = value;
}

void DataRecorder::appendU16(uint16_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  appendBytes(bytes, 2);
}

void DataRecorder::appendU32(uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  appendBytes(bytes, 4);
}

void DataRecorder::appendU64(uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  appendBytes(bytes, 8);
}

void DataRecorder::appendBytes(const void* bytes, size_t count) {
  reserve(count);
  if (count) std::memcpy(data_ + length_, bytes, count);
  length_ += static_cast<int32_t>(count);
}

void DataRecorder::appendCString(const char* text) {
  if (!text) return appendU8(0);
  appendBytes(text, std::strlen(text) + 1);
}

void DataRecorder::appendString(std::string_view text) {
  reserve(text.size() + 1);
  appendBytes(text.data(), text.size());
  appendU8(0);
}

void DataRecorder::patchU32(int32_t offset, uint32_t value) {
  if (offset < 0 || offset > length_ - 4) return;
  for (int i = 0; i < 4; ++i) data_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void DataRecorder::consume(int32_t n) {
  if (n <= 0) return;
  if (n > length_) n = length_;
  std::memmove(data_, data_ + n, length_ - n);
  length_ -= n;
}

void DataRecorder::clear() {
  std::memset(data_, 0, capacity_);
  length_ = 0;
}

}  // namespace diag
