// The RTMP chunk engine against librtmp on the same stream: one MiB of audio and video messages chunked into
// a socket pair that a thread drains (our sender through a 64 KiB send buffer, RTMP_SendPacket), and the same
// stream read back from a socket pair that a thread feeds (our receiver through a 64 KiB receive buffer,
// RTMP_ReadPacket), at chunk sizes 128 and 4096.
#include <benchmark/benchmark.h>
#include <librtmp/rtmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/compare.h"
#include "net/rtmp/rtmp_protocol.h"
#include "net/rtmp/rtmp_receiver.h"
#include "net/rtmp/rtmp_sender.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

class ZeroClock : public RtmpClock {
 public:
  uint32_t currentTimeMs() override { return 0; }
};

struct Media {
  uint8_t type;
  uint32_t timestamp;
  Bytes payload;
};

// One MiB: video frames of 4 KiB and audio frames of 400 bytes, 40 ms and 23 ms apart.
const std::vector<Media>& media() {
  static const std::vector<Media> all = [] {
    std::vector<Media> out;
    size_t total = 0;
    for (uint32_t i = 0; total < (1u << 20); i++) {
      const bool video = i % 3 != 2;
      Bytes payload(video ? 4096 : 400);
      for (size_t k = 0; k < payload.size(); k++) payload[k] = uint8_t(i + k);
      total += payload.size();
      out.push_back({uint8_t(video ? 9 : 8), video ? i * 40 : i * 23, std::move(payload)});
    }
    return out;
  }();
  return all;
}

class Pair {
 public:
  Pair() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pair() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int i) {
    if (fds_[i] >= 0) close(fds_[i]);
    fds_[i] = -1;
  }
  int fd(int i) const { return fds_[i]; }

 private:
  int fds_[2];
};

bool writeAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, bytes, n);
    if (w <= 0) return false;
    bytes += w;
    n -= size_t(w);
  }
  return true;
}

// A thread that reads one end until it closes.
std::thread drainer(int fd) {
  return std::thread([fd] {
    uint8_t buffer[65536];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
}

// A sender past its handshake with the chunk size set, writing through a 64 KiB buffer.
struct OurSender {
  OurSender(int32_t chunkSize, int fd) : sender(&clock), fd(fd) {
    sender.setWriter([this](const uint8_t* b, int32_t n) {
      if (buffer.size() + size_t(n) > kBuffer) flush();
      buffer.insert(buffer.end(), b, b + n);
      return n;
    });
    bool progress = false;
    sender.sendStep(&progress);
    RtmpEvent s1;
    s1.number = rtmp::kEventS1Received;
    Bytes block(rtmp::kHandshakeBlockSize);
    s1.block = block.data();
    sender.handleEvent(s1);
    sender.sendStep(&progress);
    if (chunkSize != rtmp::kDefaultChunkSize) {
      auto size = RtmpMessage::create(4);
      size->setType(rtmp::kSetChunkSize);
      rtmp::storeU32(size->payload(), uint32_t(chunkSize));
      size->setLength(4);
      sender.queueControl(std::move(size));
    }
    for (auto& s : streams) {
      auto chunkStream = std::make_unique<RtmpChunkStream>();
      chunkStream->setSource(&s);
      sender.addChunkStream(std::move(chunkStream), 10, 0);
    }
  }
  void flush() {
    writeAll(fd, buffer.data(), buffer.size());
    buffer.clear();
  }
  // Chunks every message of the list and flushes.
  void send(const std::vector<Media>& list) {
    for (const Media& m : list) {
      auto message = RtmpMessage::create(uint32_t(m.payload.size()));
      message->append(m.payload.data(), uint32_t(m.payload.size()));
      message->setType(m.type);
      message->setTimestamp(m.timestamp);
      message->setStreamId(1);
      streams[m.type == 8 ? 0 : 1].list.append(std::move(message));
    }
    for (;;) {
      bool progress = false;
      sender.sendStep(&progress);
      if (!progress) break;
    }
    flush();
  }
  struct Queue : RtmpMessageSource {
    std::unique_ptr<RtmpMessage> pullMessage(int32_t, uint32_t* streamId, uint32_t* timestamp) override {
      auto next = list.takeFirst();
      if (next) {
        *streamId = next->streamId();
        *timestamp = next->timestamp();
      }
      return next;
    }
    RtmpMessageList list;
  };
  static constexpr size_t kBuffer = 65536;
  ZeroClock clock;
  RtmpSender sender;
  Queue streams[2];
  Bytes buffer;
  int fd;
};

void sendPeer(RTMP* r, const std::vector<Media>& list) {
  bool seen[2] = {};
  for (const Media& m : list) {
    RTMPPacket packet = {};
    RTMPPacket_Alloc(&packet, uint32_t(m.payload.size()));
    const int k = m.type == 8 ? 0 : 1;
    packet.m_headerType = seen[k] ? RTMP_PACKET_SIZE_MEDIUM : RTMP_PACKET_SIZE_LARGE;
    seen[k] = true;
    packet.m_packetType = m.type;
    packet.m_nChannel = 4 + k;
    packet.m_nTimeStamp = m.timestamp;
    packet.m_nInfoField2 = 1;
    packet.m_nBodySize = uint32_t(m.payload.size());
    std::memcpy(packet.m_body, m.payload.data(), m.payload.size());
    RTMP_SendPacket(r, &packet, 0);
    RTMPPacket_Free(&packet);
  }
}

RTMP* peerOn(int fd, int32_t chunkSize) {
  RTMP* r = RTMP_Alloc();
  RTMP_Init(r);
  r->m_sb.sb_socket = fd;
  r->m_outChunkSize = chunkSize;
  r->m_inChunkSize = chunkSize;
  return r;
}

void peerFree(RTMP* r) {
  r->m_sb.sb_socket = -1;
  RTMP_Close(r);
  RTMP_Free(r);
}

void BM_Send(benchmark::State& state) {
  const int32_t chunkSize = int32_t(state.range(0));
  const std::vector<Media>& list = media();
  tarro::bench::compareWithPeer(
      state,
      [&] {
        Pair pair;
        std::thread drain = drainer(pair.fd(1));
        {
          OurSender ours(chunkSize, pair.fd(0));
          ours.send(list);
        }
        pair.closeEnd(0);
        drain.join();
      },
      [&] {
        Pair pair;
        std::thread drain = drainer(pair.fd(1));
        RTMP* r = peerOn(pair.fd(0), chunkSize);
        sendPeer(r, list);
        peerFree(r);
        pair.closeEnd(0);
        drain.join();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
}

// The wire form of the list at a chunk size, after a server handshake: what the receive side reads.
Bytes wire(int32_t chunkSize, bool withHandshake) {
  Pair pair;
  Bytes out;
  std::thread collect([&] {
    uint8_t buffer[65536];
    for (ssize_t n; (n = read(pair.fd(1), buffer, sizeof buffer)) > 0;)
      out.insert(out.end(), buffer, buffer + n);
  });
  {
    RTMP* r = peerOn(pair.fd(0), rtmp::kDefaultChunkSize);
    RTMPPacket packet = {};
    RTMPPacket_Alloc(&packet, 4);
    packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
    packet.m_packetType = rtmp::kSetChunkSize;
    packet.m_nChannel = 2;
    packet.m_nBodySize = 4;
    rtmp::storeU32(reinterpret_cast<uint8_t*>(packet.m_body), uint32_t(chunkSize));
    RTMP_SendPacket(r, &packet, 0);
    RTMPPacket_Free(&packet);
    r->m_outChunkSize = chunkSize;
    sendPeer(r, media());
    peerFree(r);
  }
  pair.closeEnd(0);
  collect.join();
  if (withHandshake) {
    Bytes handshake(1 + 2 * rtmp::kHandshakeBlockSize, 0);
    handshake[0] = rtmp::kProtocolVersion;
    out.insert(out.begin(), handshake.begin(), handshake.end());
  }
  return out;
}

void BM_Receive(benchmark::State& state) {
  const int32_t chunkSize = int32_t(state.range(0));
  const Bytes ours = wire(chunkSize, true);
  const Bytes theirs = wire(chunkSize, false);
  const size_t count = media().size();
  size_t oursRead = 0, theirsRead = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        Pair pair;
        std::thread feed([&] {
          writeAll(pair.fd(0), ours.data(), ours.size());
          pair.closeEnd(0);
        });
        ZeroClock clock;
        RtmpReceiver receiver(&clock);
        Bytes buffer(65536);
        size_t at = 0, end = 0;
        bool ended = false;
        receiver.setReader([&](uint8_t* b, int32_t n, bool* more) {
          if (at == end && !ended) {
            const ssize_t got = read(pair.fd(1), buffer.data(), buffer.size());
            at = 0;
            end = got > 0 ? size_t(got) : 0;
            ended = got <= 0;
          }
          const int32_t give = int32_t(std::min(size_t(n), end - at));
          std::memcpy(b, buffer.data() + at, size_t(give));
          at += size_t(give);
          *more = at < end;
          return give;
        });
        size_t n = 0;
        while (n < count && !receiver.stopped()) {
          bool more = false;
          if (receiver.receiveStep(&more))
            n++;
          else if (ended)
            break;
        }
        oursRead = n;
        feed.join();
      },
      [&] {
        Pair pair;
        std::thread feed([&] {
          writeAll(pair.fd(0), theirs.data(), theirs.size());
          pair.closeEnd(0);
        });
        RTMP* r = peerOn(pair.fd(1), rtmp::kDefaultChunkSize);
        RTMPPacket packet = {};
        size_t n = 0;
        while (n < count && RTMP_ReadPacket(r, &packet)) {
          if (!RTMPPacket_IsReady(&packet)) continue;
          if (packet.m_packetType == rtmp::kSetChunkSize)
            r->m_inChunkSize = int(rtmp::loadU32(reinterpret_cast<uint8_t*>(packet.m_body)));
          else
            n++;
          RTMPPacket_Free(&packet);
        }
        theirsRead = n;
        peerFree(r);
        feed.join();
      });
  if (oursRead != count || theirsRead != count) state.SkipWithError("a side did not read every message");
  state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
}

}  // namespace

BENCHMARK(BM_Send)->Arg(128)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receive)->Arg(128)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
