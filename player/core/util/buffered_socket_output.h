// BufferedSocketOutput: the outgoing half of the player's socket kinds. Bytes written while the connection is
// coming up (modes 1 and 2) are queued in a ChunkedByteQueue and sent by `flush` once it is connected
// (mode 3); bytes written while closed (mode 0) are dropped. Each socket kind provides the platform write,
// the close and the notices to its script object.
//
// The asynchronous request base that owns a socket's life is not part of this folder yet; the two things
// this class needs of it (whether progress is reported, and cancel-and-release) are virtual hooks here.
#pragma once

#include <cstdint>

#include "player/core/util/chunked_byte_queue.h"

namespace coreplayer {

class BufferedSocketOutput {
 public:
  enum Mode : int32_t { kClosed = 0, kOpening = 1, kOpeningSecure = 2, kConnected = 3 };

  explicit BufferedSocketOutput(int32_t mode = kClosed) : mode_(mode) {}
  virtual ~BufferedSocketOutput() = default;
  BufferedSocketOutput(const BufferedSocketOutput&) = delete;
  BufferedSocketOutput& operator=(const BufferedSocketOutput&) = delete;

  // Append to the queue unless the mode is 0; false only when the queue could not take the bytes.
  bool writeString(const char* text);
  bool writeByte(uint8_t b);
  bool write(const void* data, uint32_t n);

  // In mode 3: hands the queued bytes to sendToSocket chunk by chunk until it writes less than asked.
  virtual void flush();
  // Mode changes with their notices; setMode(0) ends with cancelAndRelease, after which `this` may be gone.
  virtual void setMode(int32_t mode, int32_t arg);

  int32_t mode() const { return mode_; }
  int32_t modeWord() const { return modeWord_; }
  uint64_t totalSent() const { return totalSent_; }
  const ChunkedByteQueue& queue() const { return queue_; }

 protected:
  // The socket kind's operations.
  virtual void onConnectResult(bool failed, int32_t arg) = 0;
  virtual void onCloseNotice(int32_t flag, int32_t arg) = 0;
  virtual void reportProgress(uint64_t queued, uint64_t total) {
    (void)queued;
    (void)total;
  }
  // Writes to the platform socket: the bytes written, below 1 on error or when nothing could be written.
  virtual int64_t sendToSocket(const uint8_t* data, uint32_t n) = 0;
  virtual void closeConnection() = 0;
  // Hooks of the asynchronous request base.
  virtual bool suppressesProgress() const { return false; }
  virtual void cancelAndRelease() = 0;

 private:
  int32_t mode_;
  int32_t modeWord_ = 0;  // cleared whenever the output leaves mode 0
  ChunkedByteQueue queue_;
  uint64_t totalSent_ = 0;
};

}  // namespace coreplayer
