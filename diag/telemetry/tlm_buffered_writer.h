// TlmBufferedWriter: the writer of a telemetry connection. Bytes collect in a buffer of fixed capacity in
// front of the owner's sink; only a full buffer, a chunk larger than the buffer or the owner's flush
// reaches the sink. The free part of the buffer is lent to the typed writers, which fill it in place. After
// each top-level value the connection's object table is emptied, so no object reference points into an
// earlier message.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_writer.h"

namespace diag {

class TlmOutputSink {
 public:
  virtual void write(const uint8_t* bytes, uint32_t length) = 0;

 protected:
  ~TlmOutputSink() = default;
};

class TlmBufferedWriter final : public TlmAmfWriter {
 public:
  static constexpr uint32_t kMinLength = 256;
  static constexpr uint32_t kMaxLength = 1048576;

  // A buffer of exactly `length` bytes.
  TlmBufferedWriter(TlmContext* context, TlmOutputSink* sink, uint32_t length);
  ~TlmBufferedWriter() override;

  void write(const void* bytes, uint32_t length) override;
  void valueFinished() override;

  // Remembers the request, then resizes to it clamped to 256 .. 1048576.
  void setBufferLength(int32_t length);
  uint32_t capacity() const { return capacity_; }
  int32_t requestedLength() const { return requestedLength_; }
  const uint8_t* pending() const { return buffer_; }
  uint32_t pendingCount() const { return static_cast<uint32_t>(roomStart() - buffer_); }
  // Hands the pending bytes to the sink.
  void flush();

 private:
  void resize(uint32_t length);
  // The buffer's bytes from `fill` on are the typed writers' room.
  void setFill(uint32_t fill) { lendRoom(buffer_ + fill, buffer_ + capacity_); }

  TlmOutputSink* sink_;
  uint8_t* buffer_;
  uint32_t capacity_;
  int32_t requestedLength_;
};

}  // namespace diag
