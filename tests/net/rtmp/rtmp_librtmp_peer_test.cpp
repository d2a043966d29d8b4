// librtmp as a second chunk codec, over a socket pair: what our sender chunks, its RTMP_ReadPacket reads back
// whole, and what its RTMP_SendPacket writes, our receiver reads back whole.
#include <gtest/gtest.h>
#include <librtmp/rtmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "rtmp_test_support.h"

using namespace coreplayer;
using namespace rtmptest;

namespace {

struct Sent {
  uint8_t type;
  uint32_t streamId;
  uint32_t timestamp;
  Bytes payload;
  bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s) {
  return out << "type " << int(s.type) << " stream " << s.streamId << " time " << s.timestamp << " length "
             << s.payload.size();
}

// Audio, video and data on three chunk streams; timestamps that give every chunk format, some past 24 bits.
std::vector<Sent> sequence() {
  std::vector<Sent> out;
  const uint32_t times[] = {0, 40, 80, 120, 121, 0xFFFFFF, 0x01000010, 0x01000050, 0x01000090};
  int n = 0;
  for (uint32_t t : times) {
    for (uint8_t type : {uint8_t(8), uint8_t(9), uint8_t(18)}) {
      const size_t length = type == 9 ? 300 + 997 * (n % 5) : type == 8 ? 200 + 13 * (n % 3) : 90;
      Bytes payload(length);
      for (size_t i = 0; i < length; i++) payload[i] = uint8_t(n * 31 + i);
      out.push_back({type, 1, t, payload});
      n++;
    }
  }
  return out;
}

// Everything written to one end of a socket pair, read from the other by a thread until it closes.
class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  ~SocketPair() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int writer() const { return fds_[0]; }
  int reader() const { return fds_[1]; }
  void closeWriter() {
    close(fds_[0]);
    fds_[0] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Ours chunks, librtmp reads.
std::vector<Sent> throughLibrtmp(const std::vector<Sent>& messages, int32_t chunkSize) {
  FakeClock clock;
  ConnectedSender c(clock);
  // A Set Chunk Size of our own first; the sender applies it once it has gone out.
  if (chunkSize != rtmp::kDefaultChunkSize) {
    auto size = RtmpMessage::create(4);
    size->setType(rtmp::kSetChunkSize);
    rtmp::storeU32(size->payload(), uint32_t(chunkSize));
    size->setLength(4);
    c.sender.queueControl(std::move(size));
  }
  // One source per channel class, as a stream registers them.
  ListSource sources[3];
  for (const Sent& s : messages) {
    auto m = message(s.type, uint32_t(s.payload.size()), s.timestamp, s.streamId);
    std::memcpy(m->payload(), s.payload.data(), s.payload.size());
    sources[m->channelClass()].pending.push_back(std::move(m));
  }
  for (ListSource& s : sources) c.add(s);
  c.drain();

  SocketPair pair;
  std::thread feed([&] {
    size_t at = 0;
    while (at < c.sink.out.size()) {
      const ssize_t n = write(pair.writer(), c.sink.out.data() + at, c.sink.out.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    pair.closeWriter();
  });
  RTMP* r = RTMP_Alloc();
  RTMP_Init(r);
  r->m_sb.sb_socket = pair.reader();
  std::vector<Sent> read;
  RTMPPacket packet = {};
  while (read.size() < messages.size() && RTMP_ReadPacket(r, &packet)) {
    if (!RTMPPacket_IsReady(&packet)) continue;
    const uint8_t* body = reinterpret_cast<const uint8_t*>(packet.m_body);
    if (packet.m_packetType == rtmp::kSetChunkSize)
      r->m_inChunkSize = int(rtmp::loadU32(body));
    else
      read.push_back({packet.m_packetType, uint32_t(packet.m_nInfoField2), packet.m_nTimeStamp,
                      Bytes(body, body + packet.m_nBodySize)});
    RTMPPacket_Free(&packet);
  }
  feed.join();
  if (chunkSize > rtmp::kMaxAudioChunkSize) EXPECT_EQ(c.sender.outChunkSize(), chunkSize);
  // Closed without its socket (the pair closes it): that frees librtmp's channel tables.
  r->m_sb.sb_socket = -1;
  RTMP_Close(r);
  RTMP_Free(r);
  return read;
}

// librtmp chunks, ours reads.
std::vector<Sent> fromLibrtmp(const std::vector<Sent>& messages, int32_t chunkSize) {
  SocketPair pair;
  Bytes wire;
  std::thread drain([&] {
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = read(pair.reader(), buffer, sizeof buffer);
      if (n <= 0) break;
      wire.insert(wire.end(), buffer, buffer + n);
    }
  });
  RTMP* r = RTMP_Alloc();
  RTMP_Init(r);
  r->m_sb.sb_socket = pair.writer();
  auto send = [&](uint8_t type, int channel, uint32_t streamId, uint32_t time, const Bytes& payload,
                  bool first) {
    RTMPPacket packet = {};
    RTMPPacket_Alloc(&packet, uint32_t(payload.size()));
    packet.m_headerType = first ? RTMP_PACKET_SIZE_LARGE : RTMP_PACKET_SIZE_MEDIUM;
    packet.m_packetType = type;
    packet.m_nChannel = channel;
    packet.m_nTimeStamp = time;
    packet.m_nInfoField2 = int32_t(streamId);
    packet.m_nBodySize = uint32_t(payload.size());
    std::memcpy(packet.m_body, payload.data(), payload.size());
    const int sent = RTMP_SendPacket(r, &packet, 0);
    RTMPPacket_Free(&packet);
    return sent;
  };
  if (chunkSize != rtmp::kDefaultChunkSize) {
    EXPECT_TRUE(send(rtmp::kSetChunkSize, 2, 0, 0, u32(uint32_t(chunkSize)), true));
    r->m_outChunkSize = chunkSize;
  }
  bool seen[3] = {};
  for (const Sent& s : messages) {
    const int channel = s.type == 8 ? 4 : s.type == 9 ? 6 : 5;
    EXPECT_TRUE(send(s.type, channel, s.streamId, s.timestamp, s.payload, !seen[channel - 4]));
    seen[channel - 4] = true;
  }
  pair.closeWriter();
  drain.join();
  r->m_sb.sb_socket = -1;
  RTMP_Close(r);
  RTMP_Free(r);

  FakeClock clock;
  ConnectedReceiver receiver(clock);
  receiver.source.add(wire);
  std::vector<Sent> read;
  for (auto& m : receiver.readAll())
    read.push_back({m->type(), m->streamId(), m->timestamp(), payloadOf(*m)});
  EXPECT_FALSE(receiver.receiver.stopped());
  EXPECT_EQ(receiver.receiver.inChunkSize(), chunkSize);
  return read;
}

TEST(RtmpLibrtmpPeerTest, OurChunksReadBackByLibrtmp) {
  const std::vector<Sent> messages = sequence();
  for (int32_t chunkSize : {128, 4096}) {
    SCOPED_TRACE(chunkSize);
    const std::vector<Sent> read = throughLibrtmp(messages, chunkSize);
    // librtmp hands each chunk stream's messages in order; compare per type.
    for (uint8_t type : {uint8_t(8), uint8_t(9), uint8_t(18)}) {
      std::vector<Sent> want, got;
      for (const Sent& s : messages)
        if (s.type == type) want.push_back(s);
      for (const Sent& s : read)
        if (s.type == type) got.push_back(s);
      EXPECT_EQ(got, want) << int(type);
    }
    EXPECT_EQ(read.size(), messages.size());
  }
}

TEST(RtmpLibrtmpPeerTest, LibrtmpChunksReadBackByOurs) {
  const std::vector<Sent> messages = sequence();
  for (int32_t chunkSize : {128, 4096}) {
    SCOPED_TRACE(chunkSize);
    EXPECT_EQ(fromLibrtmp(messages, chunkSize), messages);
  }
}

}  // namespace
