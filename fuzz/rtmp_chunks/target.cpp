// Fuzzes the RTMP receiver: the input's first byte chooses whether the server's handshake comes from the
// input too or is given (the input then holds chunks alone), and every further byte 0xFF cuts the input into
// the reads the receiver gets. The receiver's events reach a sender as on a connection (its control messages
// applied), and the sender then writes whatever it queued. Every input ends with the receiver stopped or
// waiting for more, the messages in progress within their bound, and no fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/rtmp/rtmp_protocol.h"
#include "net/rtmp/rtmp_receiver.h"
#include "net/rtmp/rtmp_sender.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class Clock : public RtmpClock {
 public:
  uint32_t currentTimeMs() override { return now += 7; }
  uint32_t now = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Clock clock;
  RtmpSender sender(&clock);
  RtmpReceiver receiver(&clock);
  size_t written = 0;
  sender.setWriter([&](const uint8_t*, int32_t n) {
    written += size_t(n);
    return n;
  });
  receiver.setEventCallback([&](RtmpEvent& e) {
    if (e.number != rtmp::kEventUserControl) sender.handleEvent(e);
  });
  bool progress = false;
  sender.sendStep(&progress);

  // The reads: the given handshake first when the input holds chunks alone, then the input's pieces.
  std::vector<std::vector<uint8_t>> reads;
  if (data[0] & 1) {
    std::vector<uint8_t> handshake(1 + 2 * rtmp::kHandshakeBlockSize, 0);
    handshake[0] = rtmp::kProtocolVersion;
    reads.push_back(handshake);
  }
  std::vector<uint8_t> piece;
  for (size_t i = 1; i <= size; i++) {
    if (i == size || data[i] == 0xFF) {
      reads.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(data[i]);
    }
  }
  for (const std::vector<uint8_t>& bytes : reads) {
    size_t at = 0;
    receiver.setReader([&](uint8_t* buffer, int32_t count, bool* more) {
      const int32_t n = int32_t(std::min<size_t>(size_t(count), bytes.size() - at));
      if (n > 0) std::memcpy(buffer, bytes.data() + at, size_t(n));
      at += size_t(n);
      *more = at < bytes.size();
      return n;
    });
    for (int guard = 0; guard < 1 << 20; guard++) {
      bool more = false;
      std::unique_ptr<RtmpMessage> m = receiver.receiveStep(&more);
      if (m) check(m->length() <= rtmp::kMaxIncomingMessage && m->capacity() >= m->length());
      if (!m || receiver.stopped()) break;
    }
    check(receiver.inProgressBytes() <= rtmp::kMaxInProgressBytes);
    receiver.maybeAcknowledge(1);
    // The sender writes what the events queued (acknowledgements, window sizes, C2), one chunk a step.
    for (int step = 0; step < 256; step++) {
      sender.sendStep(&progress);
      if (!progress) break;
    }
    if (receiver.stopped()) break;
  }
  check(sender.outChunkSize() >= 1);
  return 0;
}
