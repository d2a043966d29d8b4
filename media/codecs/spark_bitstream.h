// The bit cursor of the Spark decoder and encoder: most significant bit first, every read bounded by the
// packet (a read past its end sets status 4 and consumes nothing), every write by the buffer (status 2).
// The status keeps the most recent failure until it is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/codecs/spark_tables.h"
#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {

struct SparkBitstream {
  uint32_t end = 0;       // reader: valid bits; writer: the next bit to write
  uint32_t position = 0;  // reader: the next bit to read
  uint8_t* buffer = nullptr;
  bool ownsBuffer = false;
  uint32_t length = 0;    // bytes
  int64_t remaining = 0;  // writer: bits still free
  int32_t status = 0;

  void attachReader(const uint8_t* data, uint32_t bytes) {
    buffer = const_cast<uint8_t*>(data);
    length = bytes;
    end = bytes > UINT32_MAX / 8 ? UINT32_MAX & ~7u : bytes * 8;
    position = 0;
    status = 0;
  }
  uint32_t bitsLeft() const { return end - position; }
  // The next 32 bits from the position, zeros past the end; never loads a byte outside the buffer.
  uint32_t peek32() const {
    const uint32_t byte = position >> 3, shift = position & 7;
    uint64_t w = 0;
    if (size_t(byte) + 8 <= length) {
      std::memcpy(&w, buffer + byte, 8);
      return uint32_t((__builtin_bswap64(w) << shift) >> 32);
    }
    {
      for (uint32_t i = 0; i < 5; i++) w = w << 8 | (byte + i < length ? buffer[byte + i] : 0);
    }
    return uint32_t(w >> (8 - shift));
  }
  uint32_t readBits(int32_t n) {
    if (n <= 0) return 0;
    if (bitsLeft() < uint32_t(n)) {
      status = kCodecReadPastEnd;
      return 0;
    }
    const uint32_t v = peek32() >> (32 - n);
    position += uint32_t(n);
    return v;
  }
  int32_t readSigned(int32_t n) {
    const uint32_t v = readBits(n);
    return int32_t(v << (32 - n)) >> (32 - n);
  }
  // A code of `tree`; false (status 12 or 4, nothing consumed, *value unchanged) when none can be read.
  bool readCode(const spark::SparkVlcTable& tree, int32_t* value) {
    const uint32_t w = peek32();
    const spark::VlcEntry* e = tree.node(0) + (w >> 24);
    for (int32_t level = 1; e->child && level < 4; level++)
      e = tree.node(e->child - 1) + ((w >> (24 - 8 * level)) & 0xFF);
    if (e->length == 0 || e->child) {
      status = kCodecInvalidData;
      return false;
    }
    if (e->length > bitsLeft()) {
      status = kCodecReadPastEnd;
      return false;
    }
    position += e->length;
    *value = e->value;
    return true;
  }
  int32_t takeStatus() {
    const int32_t s = status;
    status = 0;
    return s;
  }

  // Writer over `bytes` bytes from bit `start`, keeping 24 bits spare as the format's writers do.
  void attachWriter(uint8_t* out, uint32_t bytes, uint32_t start = 0) {
    buffer = out;
    length = bytes;
    end = start;
    position = 0;
    remaining = int64_t{bytes} * 8 - start - 24;
    status = 0;
  }
  void writeBits(uint32_t value, int32_t n) {
    if (n <= 0) return;
    if (remaining < n) {
      status = kCodecWriterFull;
      remaining = 0;
      return;
    }
    for (int32_t i = n - 1; i >= 0; i--) {
      const uint32_t bit = (value >> i) & 1;
      uint8_t& b = buffer[end >> 3];
      const uint32_t mask = 0x80u >> (end & 7);
      b = uint8_t(bit ? b | mask : b & ~mask);
      end++;
    }
    remaining -= n;
  }
  void writeCode(const spark::VlcCode& c) { writeBits(c.bits, c.length); }
  // Zero bits up to the next byte boundary.
  void padToByte() {
    if (end & 7) writeBits(0, int32_t(8 - (end & 7)));
  }
};

}  // namespace coreplayer::vcodec
