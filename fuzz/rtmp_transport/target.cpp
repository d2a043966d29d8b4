// Fuzzes the transport's data path: the input is what the server sends after its handshake, cut into reads
// of at most one input buffer at every byte 0xFF. Messages are routed to the connection's queue, to a
// buffered stream (id 1) and a direct one (id 2), or kept early; user control events reach the streams and
// ping requests are answered. The transport's sender writes what it queued. Every input ends with the early
// messages within their bound, those of stream id 3 adopted by a stream that takes the id, and no fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/rtmp/connection/net_connection_io.h"
#include "net/rtmp/rtmp_message_queue.h"
#include "tests/net/rtmp/connection/transport_owner.h"
#include "tests/net/rtmp/recording_stream_channel.h"
#include "tests/net/rtmp/rtmp_test_support.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtmptest::FakeClock clock;
  clock.step = 7;
  NetConnectionIO io(&clock);
  testing::TransportOwner owner(io);
  RtmpMessageQueue commandQueue(&owner);
  NetStreamList streams;
  rtmptest::RecordingStreamChannel buffered(&owner), direct(&owner), later(&owner);
  buffered.id = 1;
  buffered.buffered = true;
  direct.id = 2;
  streams.add(&buffered);
  streams.add(&direct);
  io.attach(&commandQueue, &streams);
  commandQueue.registerWith(io.sender(), 10, 2);
  io.allowAppendEndTruncation(size > 0 && (data[0] & 1));

  const rtmptest::Bytes handshake = rtmptest::serverHandshake();
  for (size_t at = 0; at < handshake.size(); at += NetConnectionIO::kInputSize) {
    io.dispatchReceived(handshake.data() + at,
                        int32_t(std::min(handshake.size() - at, size_t(NetConnectionIO::kInputSize))));
  }
  std::vector<uint8_t> read;
  for (size_t i = 0; i <= size; i++) {
    if (i == size || data[i] == 0xFF || read.size() == size_t(NetConnectionIO::kInputSize)) {
      io.dispatchReceived(read.data(), int32_t(read.size()));
      read.clear();
      // The sender writes what the events queued, as far as the output buffer takes it.
      for (int step = 0; step < 64; step++) {
        bool progress = false;
        io.sender().sendStep(&progress);
        if (!progress) break;
      }
      check(io.outputLength() <= NetConnectionIO::kOutputCapacity);
      if (io.receiver().stopped()) break;
    } else {
      read.push_back(data[i]);
    }
  }
  check(io.earlyMessageCount() <= NetConnectionIO::kMaxEarlyMessages);

  // A stream that takes id 3 adopts every early message for it.
  later.id = 3;
  streams.add(&later);
  later.queue(NetStreamChannel::kData).streamIdAssigned();
  check(io.takeEarlyMessage(3) == nullptr);
  streams.remove(&later);
  io.detach();
  return 0;
}
