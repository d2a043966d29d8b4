// ByteStream: the byte-stream interface that the player's network, file, socket and telemetry code share.
// Two kinds implement it: ChunkedByteQueue (a producer/consumer queue in 64 KB chunks) and MediaSourceReader
// (a positioned reader over a media source). Operations a kind has no use for answer 0 or do nothing.
#pragma once

#include <cstdint>

namespace coreplayer {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Appends n bytes; false when memory (or the source) refused them.
  virtual bool write(const void* data, uint32_t n) = 0;
  virtual bool skip(uint32_t n) = 0;
  // The queue: nothing to read; the reader: its position passed the size.
  virtual bool atEnd() const = 0;
  virtual int64_t available() const = 0;
  virtual void setLimit(int64_t n) = 0;
  virtual uint64_t size() const = 0;
  // Copies up to n bytes to dst and answers how many; with `peek` the read position stays.
  virtual uint32_t read(void* dst, uint32_t n, bool peek) = 0;
  virtual void reset(int32_t arg) = 0;
  virtual void seek(uint64_t position) = 0;
  virtual uint64_t position() const = 0;
};

}  // namespace coreplayer
