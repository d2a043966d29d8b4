// ChunkedByteQueue: holds bytes between a producer and a consumer without moving them. The bytes live in a
// singly linked list of chunks taken from the fixed allocator in 64 KB steps; readPos and writePos are
// offsets from the start of the first chunk. A chunk that has been read to its end is moved to the back and
// reused for writing. A process-wide counter holds the usable bytes of all chunks of all queues.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/core/util/byte_stream.h"

namespace coreplayer {

class ChunkedByteQueue : public ByteStream {
 public:
  static constexpr uint32_t kChunkHeader = 12;   // next pointer and usable size, packed
  static constexpr uint32_t kChunkStep = 65536;  // chunk sizes, header included, are multiples of this
  static constexpr uint32_t kMinimumGrowth = 8192;

  ChunkedByteQueue() = default;
  ~ChunkedByteQueue() override { releaseAll(); }
  ChunkedByteQueue(const ChunkedByteQueue&) = delete;
  ChunkedByteQueue& operator=(const ChunkedByteQueue&) = delete;

  // False when memory runs out (or the queue would pass 4 GB); the bytes already queued stay.
  bool write(const void* data, uint32_t n) override;
  // False when fewer than n bytes are queued; taking exactly what is queued resets the queue.
  bool skip(uint32_t n) override;
  bool atEnd() const override { return isEmpty(); }
  bool isEmpty() const { return readPos_ == writePos_; }
  int64_t available() const override { return writePos_ - readPos_; }
  // 0 (or a negative value) means no limit. The limit only caps how far capacity doubles; one write that
  // needs more still gets it.
  void setLimit(int64_t n) override;
  uint64_t size() const override { return 0; }
  uint32_t read(void* dst, uint32_t n, bool peek) override;
  // Empties the queue; a queue above 8192 bytes of capacity also returns its chunks.
  void reset(int32_t arg = 0) override;
  void seek(uint64_t) override {}
  uint64_t position() const override { return 0; }
  void releaseAll();

  // The first contiguous run of queued bytes (up to the end of the chunk that holds readPos).
  const uint8_t* contiguousReadable(uint32_t* n) const;
  uint32_t capacity() const { return capacity_; }
  int32_t limit() const { return limit_; }
  static uint64_t totalChunkBytes() { return chunkBytes_.load(std::memory_order_relaxed); }

 private:
  struct Chunk;
  bool grow(uint32_t n);
  void rotateConsumedChunks();
  void moveFirstChunkToBack();

  Chunk* first_ = nullptr;
  Chunk* last_ = nullptr;
  uint32_t capacity_ = 0;
  int32_t limit_ = -1;
  uint32_t readPos_ = 0;
  uint32_t writePos_ = 0;
  // Queues live on several threads (sockets, file streams, telemetry), so the shared total is atomic.
  static std::atomic<uint64_t> chunkBytes_;
};

}  // namespace coreplayer
