// MediaSourceReader: a positioned byte stream over a media source. The media code owns the source and makes
// the adapter over it; the reader opens the adapter and moves its bytes. Reads and writes go through the
// adapter at the running transfer total, while `position` and `size` are the stream's own bookkeeping.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/util/byte_stream.h"

namespace coreplayer {

// The media code's adapter over one source (open, position at a byte offset, read, write, reset).
class MediaSourceAdapter {
 public:
  virtual ~MediaSourceAdapter() = default;
  virtual bool open() = 0;
  virtual bool setPosition(uint64_t offset) = 0;
  // Bytes moved, or a negative value on error.
  virtual int64_t read(void* dst, uint32_t n) = 0;
  virtual int64_t write(const void* data, uint32_t n) = 0;
  virtual void reset(int32_t arg) = 0;
};

class MediaSourceReader : public ByteStream {
 public:
  // Takes the adapter made over the source and opens it.
  explicit MediaSourceReader(std::unique_ptr<MediaSourceAdapter> adapter);

  bool write(const void* data, uint32_t n) override;
  bool skip(uint32_t n) override;
  bool atEnd() const override { return size_ < position_; }
  int64_t available() const override { return static_cast<int64_t>(size_ - position_); }
  void setLimit(int64_t n) override { limit_ = n; }
  uint64_t size() const override { return size_; }
  uint32_t read(void* dst, uint32_t n, bool peek) override;
  void reset(int32_t arg) override;
  void seek(uint64_t position) override;
  uint64_t position() const override { return position_; }

  void setSize(uint64_t size) { size_ = size; }
  uint64_t transferred() const { return transferred_; }
  int64_t limit() const { return limit_; }
  bool opened() const { return opened_; }

 private:
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  int64_t limit_ = -1;
  std::unique_ptr<MediaSourceAdapter> adapter_;
  uint64_t transferred_ = 0;
  bool opened_ = false;
};

}  // namespace coreplayer
