// TlmRingReader: the reader of a telemetry connection's input. Bytes from the socket are appended to a ring
// buffer; each step of the message loop (parseNext) decodes whole top-level values out of it. A value that
// is not complete yet fails with error 2 and is undone (the ring positions and the strings and traits it
// entered go back to the last commit point), to be decoded again from its first byte when more bytes are
// there. Malformed input, a value that cannot be made, or input past the bounds of tlm_wire.h sets the stop
// flag: no further commands are decoded on the connection. The ring grows while a value is incomplete, up
// to kTlmMaxValueBytes; a value that does not fit that stops the input.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_reader.h"

namespace diag {

class TlmObject;
class TlmRingReader;

// The owner's notice that the ring is full (the session drains it by running its message loop).
class TlmRingListener {
 public:
  virtual void ringFull(TlmRingReader& ring) = 0;

 protected:
  ~TlmRingListener() = default;
};

class TlmRingReader final : public TlmAmfReader {
 public:
  TlmRingReader(TlmContext* context, TlmRingListener* listener, uint32_t length);
  ~TlmRingReader() override;

  // All `count` bytes from the read position, or none when fewer are held.
  uint32_t read(void* bytes, uint32_t count) override;
  uint32_t available() const override { return byteCount_ - taken(); }

  // Bytes that arrived from the peer. When they do not all fit, the listener is told; if the ring is
  // still full then, the input stops and the rest is dropped.
  void append(const uint8_t* bytes, uint32_t count);
  // One step of the message loop: top-level values are decoded until an object was read (one reference
  // for the caller in *out) or a value failed. True when an object was read.
  bool parseNext(TlmObject** out);

  bool stopped() const { return stopped_; }
  uint32_t capacity() const { return capacity_; }

 private:
  void grow();
  // The held bytes from the read position up to the end of the buffer are lent to the readers. What they
  // took since the lending (taken) is counted back into the positions by takeBack, before any of the
  // ring's own operations, which lend the window anew when they are done.
  uint32_t taken() const { return static_cast<uint32_t>(windowStart() - lent_); }
  void takeBack();
  void lend();

  TlmRingListener* listener_;
  uint8_t* buffer_;
  const uint8_t* lent_ = nullptr;
  uint32_t capacity_;
  uint32_t readPosition_ = 0;
  uint32_t writePosition_ = 0;
  uint32_t byteCount_ = 0;
  uint32_t savedReadPosition_ = 0;
  uint32_t savedByteCount_ = 0;
  bool stopped_ = false;
};

}  // namespace diag
