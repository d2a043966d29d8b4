// Buffered socket output: queueing by mode, the flush loop over the queue's contiguous runs, and the mode
// changes that tell the socket kind (and through it the script object) of connects, failures and closes.
#include "player/core/util/buffered_socket_output.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

bool BufferedSocketOutput::write(const void* data, uint32_t n) {
  if (mode_ == kClosed) return true;  // a closed socket drops what it is given
  return queue_.write(data, n);
}

bool BufferedSocketOutput::writeString(const char* text) {
  return write(text, static_cast<uint32_t>(std::strlen(text)));
}

bool BufferedSocketOutput::writeByte(uint8_t b) {
  return write(&b, 1);
}

void BufferedSocketOutput::flush() {
  if (mode_ != kConnected || queue_.isEmpty()) return;
  uint64_t sentNow = 0;
  while (!queue_.isEmpty()) {
    uint32_t n = 0;
    const uint8_t* run = queue_.contiguousReadable(&n);
    int64_t written = sendToSocket(run, n);
    if (written < 1) break;  // an error or a full socket: the bytes stay queued
    auto taken = static_cast<uint32_t>(std::min<int64_t>(written, n));
    queue_.skip(taken);
    totalSent_ += taken;
    sentNow += taken;
    if (taken < n) break;
  }
  if (sentNow == 0) return;
  reportProgress(suppressesProgress() ? 0 : static_cast<uint64_t>(queue_.available()), totalSent_);
}

void BufferedSocketOutput::setMode(int32_t mode, int32_t arg) {
  if (mode == mode_) return;
  int32_t old = mode_;
  if (old == kClosed) modeWord_ = 0;
  switch (mode) {
    case kClosed:
      mode_ = kClosed;
      if (old != kConnected) {
        onConnectResult(true, arg);  // the connection never came up
      } else if (!(arg & 1)) {
        onCloseNotice(0, arg);
      }
      closeConnection();
      cancelAndRelease();
      return;
    case kConnected:
      mode_ = kConnected;
      onConnectResult(false, 0);
      return;
    default:
      mode_ = mode;
      return;
  }
}

}  // namespace coreplayer
