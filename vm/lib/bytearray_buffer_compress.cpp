// In-place compression and decompression of a byte array's bytes with zlib, raw deflate and LZMA. The old
// store is detached first and the result is written into a fresh one; whatever fails puts the old bytes,
// length, position and copy-on-write owner back before the error reaches the caller. The input is
// untrusted: every size read from it is checked before anything is allocated, and allocations may fail
// (MemoryError 1000) instead of ending the process.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "LzmaDec.h"
#include "LzmaEnc.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/lib/bytearray_buffer.h"

namespace korvex {

namespace {

constexpr uint32_t kLzmaHeader = 13;
constexpr uint32_t kInflateScratch = 8192;

void* lzmaAlloc(void*, size_t size) {
  return size ? QZgc::systemAlloc(size, 2) : nullptr;
}
void lzmaFree(void*, void* address) {
  QZgc::systemFree(address);
}
ISzAlloc gLzmaAllocator{lzmaAlloc, lzmaFree};

// The store as it was before the operation, kept aside while the new bytes are produced.
struct DetachedStore {
  uint8_t* array;
  bool copyOnWrite;
  uint32_t length;
  uint32_t capacity;
  uint32_t position;
  const void* owner;
};

}  // namespace

// Helpers with access to the record's innards, one set for all algorithms.
class ByteArrayCompression {
 public:
  explicit ByteArrayCompression(ByteArray* a) : a_(a) {}

  DetachedStore detach() {
    ByteArray::Buffer* b = a_->buffer_.get();
    DetachedStore d{b->array(),    b->isCopyOnWrite(), b->length(),
                    b->capacity(), a_->position_,      a_->copyOnWriteOwner_.get()};
    b->reset();
    a_->position_ = 0;
    a_->copyOnWriteOwner_ = nullptr;
    return d;
  }

  // Frees the new bytes and puts the old store back.
  void restore(const DetachedStore& d) {
    ByteArray::Buffer* b = a_->buffer_.get();
    releaseCurrent();
    b->setArray(d.array);
    b->setCapacity(d.capacity);
    b->setLength(d.length);
    b->setCopyOnWrite(d.copyOnWrite);
    a_->position_ = d.position;
    a_->copyOnWriteOwner_ = d.owner;
    a_->notifyObserver();
  }

  [[noreturn]] void restoreAndThrow(const DetachedStore& d, Exception* caught) {
    restore(d);
    a_->toplevel_->core()->throwException(caught);
  }

  [[noreturn]] void restoreAndThrowDecompression(const DetachedStore& d) {
    restore(d);
    a_->toplevel_->throwStreamError(StreamErrorClass::kIOError, kStreamDecompression);
  }

  // The new bytes are in place: subscribers hear of the change, the old owned block is freed.
  void finish(const DetachedStore& d) {
    ByteArray::Buffer* b = a_->buffer_.get();
    if (b->array() != d.array || b->length() != d.length) a_->notifySubscribers();
    if (d.array && !d.copyOnWrite && b->array() != d.array) a_->releaseOwnedBlock(d.array, d.capacity);
    a_->notifyObserver();
  }

  ByteArray::Buffer* buffer() { return a_->buffer_.get(); }
  void setPosition(uint32_t p) { a_->position_ = p; }

 private:
  void releaseCurrent() {
    ByteArray::Buffer* b = a_->buffer_.get();
    uint8_t* current = b->array();
    if (current && !b->isCopyOnWrite()) {
      if (a_->gc_ && b->capacity()) a_->gc_->signalExternalFree(b->capacity(), 0);
      QZgc::FixedMalloc::instance()->free(current);
    }
    b->reset();
  }

  ByteArray* a_;
};

namespace {

void refuseShared(ByteArray* a) {
  if (a->isSharedStore() || a->subscriberCount() > 0)
    a->toplevel()->throwStreamError(StreamErrorClass::kArgumentError, kStreamSharedRefused);
}

uint32_t clampRequest(uint64_t n) {
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

void compressZlib(ByteArray* a, ByteArrayCompression& c, const DetachedStore& d, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    c.restore(d);
    return;
  }
  Exception* caught = nullptr;
  if (!a->tryEnsureCapacity(clampRequest(deflateBound(&zs, d.length)), &caught)) {
    deflateEnd(&zs);
    c.restoreAndThrow(d, caught);
  }
  ByteArray::Buffer* b = c.buffer();
  zs.next_in = d.array;
  zs.avail_in = d.length;
  zs.next_out = a->checkedBuffer();
  zs.avail_out = b->capacity();
  int rc = deflate(&zs, Z_FINISH);
  auto produced = static_cast<uint32_t>(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    // Cannot happen with the bound's room; the bytes stay as they were rather than half-compressed.
    c.restore(d);
    return;
  }
  b->setLength(produced);
  c.setPosition(produced);
  c.finish(d);
}

void compressLzma(ByteArray* a, ByteArrayCompression& c, const DetachedStore& d) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 9;
  props.dictSize = 0x100000;
  props.lc = props.lp = props.pb = props.fb = -1;
  props.numThreads = 1;
  uint64_t trySize = std::max<uint64_t>(d.capacity, kLzmaHeader);
  SRes rc;
  size_t produced;
  for (;;) {
    Exception* caught = nullptr;
    if (!a->tryEnsureCapacity(clampRequest(trySize), &caught)) c.restoreAndThrow(d, caught);
    uint8_t* out = a->checkedBuffer();
    produced = c.buffer()->capacity() - kLzmaHeader;
    size_t propsSize = LZMA_PROPS_SIZE;
    rc = LzmaEncode(out + kLzmaHeader, &produced, d.array, d.length, &props, out, &propsSize, 0, nullptr,
                    &gLzmaAllocator, &gLzmaAllocator);
    trySize += d.capacity;
    if (rc != SZ_ERROR_OUTPUT_EOF) break;
  }
  ByteArray::Buffer* b = c.buffer();
  if (rc != SZ_OK || produced > b->capacity() - kLzmaHeader) {
    // The old bytes come back with their length; no error.
    c.restore(d);
    c.setPosition(d.length);
    return;
  }
  uint8_t* out = a->checkedBuffer();
  uint64_t size = d.length;
  for (int i = 0; i < 8; i++) out[5 + i] = static_cast<uint8_t>(size >> (8 * i));
  auto length = static_cast<uint32_t>(produced + kLzmaHeader);
  b->setLength(length);
  c.setPosition(length);
  c.finish(d);
}

void uncompressZlib(ByteArray* a, ByteArrayCompression& c, const DetachedStore& d, int windowBits) {
  Exception* caught = nullptr;
  if (!a->tryEnsureCapacity(d.capacity, &caught)) c.restoreAndThrow(d, caught);
  auto* scratch = static_cast<uint8_t*>(QZgc::FixedMalloc::instance()->alloc(kInflateScratch, 2));
  if (!scratch) {
    c.restore(d);
    a->throwMemoryError();
  }
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK) {
    QZgc::FixedMalloc::instance()->free(scratch);
    c.restoreAndThrowDecompression(d);
  }
  zs.next_in = d.array;
  zs.avail_in = d.length;
  int rc = Z_OK;
  try {
    while (rc == Z_OK) {
      zs.next_out = scratch;
      zs.avail_out = kInflateScratch;
      rc = inflate(&zs, Z_NO_FLUSH);
      uint32_t produced = kInflateScratch - zs.avail_out;
      if (produced) a->write(scratch, produced);
    }
  } catch (ScriptThrow&) {
    // Growing failed: the array keeps what was written so far; the inflater, the scratch block and the
    // detached old block are released rather than leaked.
    inflateEnd(&zs);
    QZgc::FixedMalloc::instance()->free(scratch);
    c.finish(d);
    throw;
  }
  inflateEnd(&zs);
  QZgc::FixedMalloc::instance()->free(scratch);
  if (rc != Z_STREAM_END) c.restoreAndThrowDecompression(d);
  c.setPosition(0);
  c.finish(d);
}

void uncompressLzma(ByteArray* a, ByteArrayCompression& c) {
  ByteArray::Buffer* b = c.buffer();
  uint32_t length = b->length();
  const uint8_t* in = b->array();
  if (length < kLzmaHeader || !in) return;
  uint32_t size = uint32_t{in[5]} | uint32_t{in[6]} << 8 | uint32_t{in[7]} << 16 | uint32_t{in[8]} << 24;
  if (in[9] | in[10] | in[11] | in[12]) a->throwMemoryError();
  DetachedStore d = c.detach();
  Exception* caught = nullptr;
  // The claimed size comes from the input: it is allocated through the may-fail path.
  if (!a->tryEnsureCapacity(size, &caught)) c.restoreAndThrow(d, caught);
  uint8_t dummy = 0;
  uint8_t* out = size ? a->checkedBuffer() : &dummy;
  size_t outLength = size;
  size_t inLength = d.length - kLzmaHeader;
  ELzmaStatus status;
  SRes rc = LzmaDecode(out, &outLength, d.array + kLzmaHeader, &inLength, d.array, LZMA_PROPS_SIZE,
                       LZMA_FINISH_ANY, &status, &gLzmaAllocator);
  if (rc != SZ_OK || outLength < size) c.restoreAndThrowDecompression(d);
  c.buffer()->setLength(size);
  c.setPosition(0);
  c.finish(d);
}

}  // namespace

void ByteArray::compress(CompressionAlgorithm algorithm) {
  refuseShared(this);
  if (length() == 0) return;
  ByteArrayCompression c(this);
  DetachedStore d = c.detach();
  switch (algorithm) {
    case CompressionAlgorithm::kZlib:
      compressZlib(this, c, d, 15);
      break;
    case CompressionAlgorithm::kDeflate:
      compressZlib(this, c, d, -15);
      break;
    case CompressionAlgorithm::kLzma:
      compressLzma(this, c, d);
      break;
  }
}

void ByteArray::uncompress(CompressionAlgorithm algorithm) {
  refuseShared(this);
  if (length() == 0) return;
  ByteArrayCompression c(this);
  if (algorithm == CompressionAlgorithm::kLzma) {
    uncompressLzma(this, c);
    return;
  }
  DetachedStore d = c.detach();
  uncompressZlib(this, c, d, algorithm == CompressionAlgorithm::kZlib ? 15 : -15);
}

}  // namespace korvex
