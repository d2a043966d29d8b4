// TlmMemoryStream: a byte stream in memory that is at the same time a reader and a writer over its own
// bytes. It is the ByteArray value, and the storage of an in-memory array's parts (tlm_array.h). A stream
// made over the caller's bytes does not grow and is transient for the encoder.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_reader.h"
#include "diag/telemetry/tlm_value.h"
#include "diag/telemetry/tlm_writer.h"

namespace diag {

class TlmMemoryStream final : public TlmCounted, public TlmAmfReader, public TlmAmfWriter {
 public:
  // Empty and growable.
  explicit TlmMemoryStream(TlmContext* context = nullptr) : TlmAmfReader(context), TlmAmfWriter(context) {}
  // Over bytes that belong to the caller: no context, not growable, every position at `length`.
  TlmMemoryStream(uint8_t* bytes, uint32_t length);
  ~TlmMemoryStream() override;

  TlmValueType valueType() const override { return kTlmByteArray; }

  // Writer: makes room, then copies at the write position; nothing when no room could be made.
  void write(const void* bytes, uint32_t length) override;
  // Reader: up to length - read position bytes.
  uint32_t read(void* bytes, uint32_t count) override;
  uint32_t available() const override { return length_ - readPosition_; }

  // Also forgets a marker that a reader had peeked at the old position.
  void setReadPosition(uint32_t p) {
    readPosition_ = p <= length_ ? p : length_;
    dropPeekedMarker();
  }
  void setWritePosition(uint32_t p) { writePosition_ = p <= length_ ? p : length_; }
  void reset();

  const uint8_t* data() const { return data_; }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t readPosition() const { return readPosition_; }
  uint32_t writePosition() const { return writePosition_; }
  bool growable() const { return growable_; }

 private:
  // The first bytes of a growable stream (an array's part mostly holds one small value) are kept in the
  // stream itself while the capacity fits them; the capacity grows by the same steps either way.
  static constexpr uint32_t kInlineBytes = 16;
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  uint32_t readPosition_ = 0;
  uint32_t writePosition_ = 0;
  bool growable_ = true;
  uint8_t inline_[kInlineBytes];
};

}  // namespace diag
