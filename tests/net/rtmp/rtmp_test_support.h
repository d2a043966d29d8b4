// What the engine's tests share: a clock the test sets, a byte sink for the sender and a byte source for the
// receiver, and helpers that write chunks by hand and run a sender into a receiver.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/rtmp/rtmp_clock.h"
#include "net/rtmp/rtmp_message.h"
#include "net/rtmp/rtmp_protocol.h"
#include "net/rtmp/rtmp_receiver.h"
#include "net/rtmp/rtmp_sender.h"

namespace rtmptest {

using Bytes = std::vector<uint8_t>;

class FakeClock : public coreplayer::RtmpClock {
 public:
  uint32_t currentTimeMs() override {
    const uint32_t t = now;
    now += step;
    return t;
  }
  uint32_t now = 0;
  // Added after every reading, for tests that need time to pass between two readings.
  uint32_t step = 0;
};

// Collects what the sender writes; `room` limits each write (negative: no limit).
struct Sink {
  int32_t write(const uint8_t* bytes, int32_t count) {
    const int32_t n = room < 0 ? count : std::min(count, room);
    out.insert(out.end(), bytes, bytes + n);
    return n;
  }
  void attach(coreplayer::RtmpSender& sender) {
    sender.setWriter([this](const uint8_t* b, int32_t n) { return write(b, n); });
  }
  Bytes out;
  int32_t room = -1;
};

// Feeds the receiver from a buffer, at most `piece` bytes a read (0: as asked).
struct Source {
  int32_t read(uint8_t* buffer, int32_t count, bool* more) {
    int32_t n = std::min<int32_t>(count, int32_t(in.size() - at));
    if (piece > 0) n = std::min(n, piece);
    if (n > 0) std::memcpy(buffer, in.data() + at, size_t(n));
    at += size_t(n);
    *more = at < in.size();
    return n;
  }
  void attach(coreplayer::RtmpReceiver& receiver) {
    receiver.setReader([this](uint8_t* b, int32_t n, bool* more) { return read(b, n, more); });
  }
  void add(const Bytes& bytes) { in.insert(in.end(), bytes.begin(), bytes.end()); }
  Bytes in;
  size_t at = 0;
  int32_t piece = 0;
};

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes u32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// The server's handshake: S0 03, S1 (time 0x11223344) and S2.
inline Bytes serverHandshake() {
  Bytes out(1 + 2 * coreplayer::rtmp::kHandshakeBlockSize);
  out[0] = 3;
  for (size_t i = 1; i < out.size(); i++) out[i] = uint8_t(i * 7);
  out[1] = 0x11, out[2] = 0x22, out[3] = 0x33, out[4] = 0x44;
  return out;
}

// A format 0 chunk written by hand: one-byte basic header (id < 64), the full message header and the payload.
inline Bytes format0Chunk(int32_t csid, uint32_t timestamp, uint8_t type, uint32_t streamId,
                          const Bytes& payload, uint32_t length = UINT32_MAX) {
  if (length == UINT32_MAX) length = uint32_t(payload.size());
  Bytes out = {
      uint8_t(csid),         uint8_t(timestamp >> 16), uint8_t(timestamp >> 8), uint8_t(timestamp),
      uint8_t(length >> 16), uint8_t(length >> 8),     uint8_t(length),         type,
      uint8_t(streamId),     uint8_t(streamId >> 8),   uint8_t(streamId >> 16), uint8_t(streamId >> 24)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes controlChunk(uint8_t type, const Bytes& payload) {
  return format0Chunk(coreplayer::rtmp::kControlChunkStream, 0, type, 0, payload);
}

inline std::unique_ptr<coreplayer::RtmpMessage> message(uint8_t type, uint32_t length, uint32_t timestamp = 0,
                                                        uint32_t streamId = 1, uint8_t fill = 0) {
  auto m = coreplayer::RtmpMessage::create(length);
  m->setType(type);
  m->setTimestamp(timestamp);
  m->setStreamId(streamId);
  for (uint32_t i = 0; i < length; i++) m->payload()[i] = uint8_t(fill + i);
  m->setLength(length);
  return m;
}

inline Bytes payloadOf(const coreplayer::RtmpMessage& m) {
  return Bytes(m.payload(), m.payload() + m.length());
}

// A source of the tests' own messages; `always` answers with a fresh message every time.
class ListSource : public coreplayer::RtmpMessageSource {
 public:
  std::unique_ptr<coreplayer::RtmpMessage> pullMessage(int32_t, uint32_t* streamId,
                                                       uint32_t* timestamp) override {
    std::unique_ptr<coreplayer::RtmpMessage> next;
    if (always) {
      next = message(coreplayer::rtmp::kVideo, 16);
    } else if (!pending.empty()) {
      next = std::move(pending.front());
      pending.erase(pending.begin());
    }
    if (next) {
      *streamId = next->streamId();
      *timestamp = next->timestamp();
    }
    return next;
  }
  std::vector<std::unique_ptr<coreplayer::RtmpMessage>> pending;
  bool always = false;
};

// A sender past its handshake, writing into a sink.
struct ConnectedSender {
  explicit ConnectedSender(FakeClock& clock) : sender(&clock) {
    sink.attach(sender);
    bool progress = false;
    sender.sendStep(&progress);
    coreplayer::RtmpEvent s1;
    s1.number = coreplayer::rtmp::kEventS1Received;
    Bytes block(coreplayer::rtmp::kHandshakeBlockSize);
    s1.block = block.data();
    sender.handleEvent(s1);
    sender.sendStep(&progress);
    sink.out.clear();
  }
  // Registers a stream pulling from `source`.
  coreplayer::RtmpChunkStream* add(coreplayer::RtmpMessageSource& source, int32_t weight = 10,
                                   int32_t sourceClass = 2) {
    auto stream = std::make_unique<coreplayer::RtmpChunkStream>();
    stream->setSource(&source);
    return sender.addChunkStream(std::move(stream), weight, sourceClass);
  }
  // Steps until the sender has nothing more to write; the messages it finished.
  std::vector<std::unique_ptr<coreplayer::RtmpMessage>> drain() {
    std::vector<std::unique_ptr<coreplayer::RtmpMessage>> done;
    for (;;) {
      bool progress = false;
      auto m = sender.sendStep(&progress);
      if (m) done.push_back(std::move(m));
      if (!progress) return done;
    }
  }
  coreplayer::RtmpSender sender;
  Sink sink;
};

// A receiver past the server's handshake, reading from a source, with the events it raised.
struct ConnectedReceiver {
  explicit ConnectedReceiver(FakeClock& clock) : receiver(&clock) {
    source.attach(receiver);
    receiver.setEventCallback([this](coreplayer::RtmpEvent& e) {
      events.push_back(e.number);
      if (e.ownedMessage) acks.push_back(coreplayer::rtmp::loadU32(e.ownedMessage->payload()));
      if (onEvent) onEvent(e);
    });
    source.add(serverHandshake());
    bool more = false;
    receiver.receiveStep(&more);
    events.clear();
  }
  // Every message the bytes added so far give.
  std::vector<std::unique_ptr<coreplayer::RtmpMessage>> readAll() {
    std::vector<std::unique_ptr<coreplayer::RtmpMessage>> out;
    while (!receiver.stopped()) {
      bool more = false;
      auto m = receiver.receiveStep(&more);
      if (!m) break;
      out.push_back(std::move(m));
    }
    return out;
  }
  coreplayer::RtmpReceiver receiver;
  Source source;
  std::vector<int32_t> events;
  std::vector<uint32_t> acks;
  std::function<void(coreplayer::RtmpEvent&)> onEvent;
};

// The clock of a run against a real peer: real milliseconds since it was made (any thread may read it).
class SteadyClock : public coreplayer::RtmpClock {
 public:
  uint32_t currentTimeMs() override {
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The connect command: "connect", transaction 1, { app: "live", tcUrl: "rtmp://127.0.0.1/live",
// objectEncoding: 0 }.
inline const Bytes kLiveConnect = {
    0x02, 0x00, 0x07, 'c',  'o', 'n', 'n',  'e',  'c',  't', 0x00, 0x3F, 0xF0, 0,    0,    0,   0,   0,   0,
    0x03, 0x00, 0x03, 'a',  'p', 'p', 0x02, 0x00, 0x04, 'l', 'i',  'v',  'e',  0x00, 0x05, 't', 'c', 'U', 'r',
    'l',  0x02, 0x00, 0x15, 'r', 't', 'm',  'p',  ':',  '/', '/',  '1',  '2',  '7',  '.',  '0', '.', '0', '.',
    '1',  '/',  'l',  'i',  'v', 'e', 0x00, 0x0E, 'o',  'b', 'j',  'e',  'c',  't',  'E',  'n', 'c', 'o', 'd',
    'i',  'n',  'g',  0x00, 0,   0,   0,    0,    0,    0,   0,    0,    0x00, 0x00, 0x09};

}  // namespace rtmptest
