// The send flow over a test session on a fake clock: fragmenting, the chunks it writes, acknowledgements,
// time limits and abandonment, the buffer probe, closing and lingering, flow exceptions and finding a
// session.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "flow_test_session.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::MessageDeadlines;
using rtmfp::SendFlow;
using rtmfp::SendFragment;
using rtmfp_test::Chunk;
using rtmfp_test::fromHex;
using rtmfp_test::Packet;
using rtmfp_test::TestHost;
using rtmfp_test::TestSession;
using rtmfp_test::toHex;
using Bytes = std::vector<uint8_t>;

// A User Data chunk read back.
struct Data {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint64_t flowId = 0, sequence = 0, offset = 0;
  Bytes options;
  size_t dataLength = 0;
};

Data readData(const Chunk& chunk) {
  Data d;
  d.type = chunk.type;
  const uint8_t* at = chunk.body.data();
  const uint8_t* end = at + chunk.body.size();
  d.flags = *at++;
  if (chunk.type == rtmfp::chunk::kUserData) {
    at += rtmfp::decodeVlu(at, &d.flowId, end);
    at += rtmfp::decodeVlu(at, &d.sequence, end);
    at += rtmfp::decodeVlu(at, &d.offset, end);
  }
  if (d.flags & 0x80) {
    const uint8_t* start = at;
    while (*at != 0) {
      rtmfp::OptionView option;
      at += rtmfp::decodeOption(at, end, &option);
    }
    d.options.assign(start, at);
    ++at;
  }
  d.dataLength = static_cast<size_t>(end - at);
  return d;
}

std::vector<Data> dataChunks(const Packet& packet) {
  std::vector<Data> out;
  for (const Chunk& chunk : packet)
    if (chunk.type == rtmfp::chunk::kUserData || chunk.type == rtmfp::chunk::kNextUserData)
      out.push_back(readData(chunk));
  return out;
}

// The sequence numbers of the User Data chunks of a packet (a 0x11 chunk follows the one before it).
std::vector<uint64_t> sequences(const Packet& packet) {
  std::vector<uint64_t> out;
  for (const Data& d : dataChunks(packet))
    out.push_back(d.type == rtmfp::chunk::kUserData ? d.sequence : out.back() + 1);
  return out;
}

struct SendFixture {
  TestHost host;
  TestSession* session = new TestSession(&host);
  SendFlow* flow;

  explicit SendFixture(const char* optionsHex = nullptr, int32_t priority = 2) {
    rtmfp::ByteBuffer* options = nullptr;
    if (optionsHex) {
      Bytes bytes = fromHex(optionsHex);
      options = new rtmfp::ByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    flow = new SendFlow(&host, nullptr, nullptr, options, -1, priority);
    rtmfp::releaseObject(options);
    host.openSession = session;
    flow->start(nullptr, 0, 0, 0);
  }
  ~SendFixture() {
    session->closeFlows();
    flow->release();
    session->release();
  }
  void write(size_t n, const MessageDeadlines* deadlines = nullptr) {
    Bytes bytes(n, static_cast<uint8_t>(n));
    ASSERT_TRUE(flow->write(bytes.data(), static_cast<uint32_t>(n), deadlines));
  }
  void ack(uint64_t cumulative, const char* restHex = "", uint8_t type = rtmfp::chunk::kAckRanges,
           uint64_t window = 65536) {
    Bytes rest = fromHex(restHex);
    flow->onAck(type, window, cumulative, rest.data(), static_cast<uint32_t>(rest.size()));
  }
};

TEST(SendFlowTest, FragmentSizes) {
  struct Case {
    const char* options;
    size_t length;
    std::vector<std::pair<uint8_t, size_t>> fragments;  // flags and data bytes
  } cases[] = {
      {nullptr, 1164, {{0x00, 1164}}},
      {nullptr, 1165, {{0x10, 1164}, {0x20, 1}}},
      {nullptr, 0, {{0x00, 0}}},
      {nullptr, 2 * 1164 + 1, {{0x10, 1164}, {0x30, 1164}, {0x20, 1}}},
      // Five bytes of options (and their end marker) leave 1158.
      {"0400616263", 1158, {{0x80, 1158}}},
      {"0400616263", 1159, {{0x90, 1158}, {0x20, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SendFixture f(c.options);
    f.write(c.length);
    std::vector<std::pair<uint8_t, size_t>> seen;
    for (Packet p = f.session->transmit(); !p.empty(); p = f.session->transmit())
      for (const Data& d : dataChunks(p)) seen.push_back({d.flags, d.dataLength});
    EXPECT_EQ(seen, c.fragments);
  }
  // After the first acknowledgement the options are gone and a later write may use 1164 bytes again.
  SendFixture f("0400616263");
  f.write(10);
  f.write(10);
  f.session->transmit();
  EXPECT_TRUE(f.flow->hasOptions());
  // Queued and nothing acknowledged yet in this window: delivery quality 0; one fragment acknowledged: 1.
  EXPECT_EQ(f.flow->deliveryQuality(), 0.0);
  f.ack(1);
  EXPECT_FALSE(f.flow->hasOptions());
  EXPECT_EQ(f.flow->deliveryQuality(), 1.0);
  f.write(1164);
  std::vector<Data> chunks = dataChunks(f.session->transmit());
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].flags, 0x00);
  EXPECT_EQ(chunks[0].dataLength, 1164u);
}

TEST(SendFlowTest, ChunkLayout) {
  SendFixture f("0400616263");
  f.write(100);
  f.write(200);
  Packet packet = f.session->transmit();
  ASSERT_EQ(packet.size(), 2u);
  // 0x10: flags (options), flow id, sequence number, offset to the forward sequence number, the options
  // and their end, the data; then 0x11 for the next fragment: flags and data only, no options again.
  EXPECT_EQ(packet[0].type, rtmfp::chunk::kUserData);
  EXPECT_EQ(toHex(Bytes(packet[0].body.begin(), packet[0].body.begin() + 10)),
            "80"
            "02"
            "01"
            "01"
            "0400616263"
            "00");
  EXPECT_EQ(packet[0].body.size(), 10u + 100u);
  EXPECT_EQ(f.flow->flowId(), 2);
  EXPECT_EQ(packet[1].type, rtmfp::chunk::kNextUserData);
  EXPECT_EQ(packet[1].body.size(), 1u + 200u);
  EXPECT_EQ(packet[1].body[0], 0x00);
  EXPECT_EQ(f.flow->bytesInFlight(), 300u);

  // Lost and sent again in a new packet: the options lead it once more.
  f.session->loseInFlight();
  EXPECT_EQ(f.flow->bytesInFlight(), 0u);
  std::vector<Data> again = dataChunks(f.session->transmit());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].flags, 0x80);
  EXPECT_EQ(again[1].type, rtmfp::chunk::kNextUserData);

  // A flow of priority 4 or more marks its packets time critical.
  SendFixture urgent(nullptr, 5);
  urgent.write(10);
  urgent.session->transmit();
  EXPECT_TRUE(urgent.session->timeCritical);
}

TEST(SendFlowTest, Acknowledgements) {
  struct Case {
    const char* name;
    uint8_t type;
    uint64_t cumulative;
    const char* rest;
    std::vector<uint64_t> left;
  } cases[] = {
      {"bitmap 05 after 10", rtmfp::chunk::kAckBitmap, 10, "05", {11, 13, 15, 16}},
      {"bitmap ff after 4", rtmfp::chunk::kAckBitmap, 4, "ff", {5, 14, 15, 16}},
      {"ranges (0, 2) after 10", rtmfp::chunk::kAckRanges, 10, "0002", {11, 15, 16}},
      {"ranges (0, 0) (1, 1) after 2",
       rtmfp::chunk::kAckRanges,
       2,
       "00000101",
       {3, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"a range past what was sent is ignored",
       rtmfp::chunk::kAckRanges,
       10,
       "0063",
       {11, 12, 13, 14, 15, 16}},
      {"cumulative at the next number", rtmfp::chunk::kAckRanges, 17, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendFixture f("0400616263");
    for (int i = 0; i < 16; ++i) f.write(60);
    while (!f.session->transmit().empty()) {
    }
    ASSERT_EQ(f.flow->queuedFragments(), 16);
    f.ack(c.cumulative, c.rest, c.type);
    if (c.cumulative >= f.flow->nextSequenceNumber()) {
      // Ignored as a whole: nothing removed, the options still sent.
      EXPECT_EQ(f.flow->queuedFragments(), 16);
      EXPECT_TRUE(f.flow->hasOptions());
      continue;
    }
    EXPECT_FALSE(f.flow->hasOptions());
    f.session->loseInFlight();
    std::vector<uint64_t> resent;
    for (Packet p = f.session->transmit(); !p.empty(); p = f.session->transmit())
      for (uint64_t s : sequences(p)) resent.push_back(s);
    EXPECT_EQ(resent, c.left);
    EXPECT_EQ(f.flow->forwardSequenceNumber(), c.cumulative);
  }
}

TEST(SendFlowTest, TimeLimits) {
  {
    SCOPED_TRACE("not sent within 5 s: abandoned");
    SendFixture f;
    MessageDeadlines limits{5000, -2};
    f.session->packetLimit = 0;  // no room
    f.write(50, &limits);
    f.session->transmit();
    f.host.advance(5001);
    f.session->packetLimit = TestSession::kPacketSize;
    std::vector<Data> chunks = dataChunks(f.session->transmit());
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].flags & SendFragment::kAbandon, SendFragment::kAbandon);
    EXPECT_EQ(chunks[0].dataLength, 0u);
    EXPECT_EQ(f.flow->forwardSequenceNumber(), 1u);
  }
  {
    SCOPED_TRACE("sent within 5 s: resent until acknowledged");
    SendFixture f;
    MessageDeadlines limits{5000, -2};
    f.write(50, &limits);
    f.session->transmit();
    for (int round = 0; round < 3; ++round) {
      f.host.advance(60000);
      f.session->loseInFlight();
      std::vector<Data> chunks = dataChunks(f.session->transmit());
      ASSERT_EQ(chunks.size(), 1u);
      EXPECT_EQ(chunks[0].flags, 0x00);
      EXPECT_EQ(chunks[0].dataLength, 50u);
    }
  }
  {
    SCOPED_TRACE("one transmission only");
    SendFixture f;
    MessageDeadlines limits{1000, -1};
    f.write(50, &limits);
    f.session->transmit();
    f.host.advance(10);
    f.session->loseInFlight();
    std::vector<Data> chunks = dataChunks(f.session->transmit());
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].flags & SendFragment::kAbandon, SendFragment::kAbandon);
    EXPECT_EQ(chunks[0].dataLength, 0u);
  }
}

TEST(SendFlowTest, LeadingAbandonedFragmentsMoveTheForwardSequenceNumber) {
  struct Case {
    const char* name;
    std::vector<bool> limited;  // per message: 1 s to be sent, which passes before any is
    Data first;                 // the first chunk then written: sequence, offset, flags and data bytes
    int32_t queued;
  } cases[] = {
      // The first abandoned fragment leaves the queue; the second stays until the number is acknowledged.
      {"a later message carries the new number",
       {true, true, false},
       {.flags = 0x00, .sequence = 3, .offset = 1, .dataLength = 30},
       2},
      {"nothing else to send: the last abandoned one goes, without data",
       {true, true},
       {.flags = SendFragment::kAbandon, .sequence = 2, .offset = 0, .dataLength = 0},
       1},
  };
  const MessageDeadlines limits{1000, -2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendFixture f;
    f.session->packetLimit = 0;
    for (bool limited : c.limited) f.write(30, limited ? &limits : nullptr);
    f.session->transmit();
    f.host.advance(1001);
    f.session->packetLimit = TestSession::kPacketSize;
    std::vector<Data> chunks = dataChunks(f.session->transmit());
    ASSERT_GE(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].sequence, c.first.sequence);
    EXPECT_EQ(chunks[0].offset, c.first.offset);
    EXPECT_EQ(chunks[0].flags, c.first.flags);
    EXPECT_EQ(chunks[0].dataLength, c.first.dataLength);
    EXPECT_EQ(f.flow->queuedFragments(), c.queued);
    // Once nothing else is left, the kept abandoned fragment may follow in the same packet, without data.
    for (size_t i = 1; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].flags, SendFragment::kAbandon);
      EXPECT_EQ(chunks[i].dataLength, 0u);
    }
  }
}

TEST(SendFlowTest, BufferProbe) {
  for (uint32_t erto : {250u, 1500u}) {
    SCOPED_TRACE(erto);
    SendFixture f;
    f.session->ertoMs = erto;
    f.write(10);
    f.session->transmit();
    // The receiver keeps everything and has no room left.
    f.ack(0, "", rtmfp::chunk::kAckRanges, 0);
    EXPECT_TRUE(f.session->transmit().empty());
    const uint32_t start = f.host.now();
    f.host.advance(400000);
    std::vector<uint32_t> gaps;
    uint32_t previous = start;
    for (auto& [time, chunk] : f.session->singleChunks) {
      EXPECT_EQ(chunk.type, rtmfp::chunk::kBufferProbe);
      EXPECT_EQ(toHex(chunk.body), "02");
      gaps.push_back(time - previous);
      previous = time;
    }
    ASSERT_GE(gaps.size(), 12u);
    std::vector<uint32_t> expected = erto == 250 ? std::vector<uint32_t>{0, 1000, 1414, 1999, 2826, 3995}
                                                 : std::vector<uint32_t>{0, 1500, 2121, 2999, 4240, 5995};
    EXPECT_EQ(std::vector<uint32_t>(gaps.begin(), gaps.begin() + 6), expected);
    EXPECT_EQ(gaps.back(), 60000u);
    // Room again: the probing stops.
    f.ack(0, "", rtmfp::chunk::kAckRanges, 4096);
    size_t probes = f.session->singleChunks.size();
    f.host.advance(200000);
    EXPECT_EQ(f.session->singleChunks.size(), probes);
  }
}

TEST(SendFlowTest, CloseAndLinger) {
  {
    SCOPED_TRACE("last fragment still queued: it carries the final flag");
    SendFixture f;
    f.write(1165);
    f.flow->close();
    std::vector<uint8_t> flags;
    for (Packet p = f.session->transmit(); !p.empty(); p = f.session->transmit())
      for (const Data& d : dataChunks(p)) flags.push_back(d.flags);
    EXPECT_EQ(flags, (std::vector<uint8_t>{0x10, 0x21}));
    EXPECT_FALSE(f.flow->write(reinterpret_cast<const uint8_t*>("x"), 1, nullptr));
  }
  SendFixture f;
  f.write(10);
  f.session->transmit();
  f.flow->close();
  // The empty final fragment is abandoned from the start: it goes once everything before it is done, and
  // moves the forward sequence number to itself.
  EXPECT_TRUE(dataChunks(f.session->transmit()).empty());
  f.ack(1);
  std::vector<Data> chunks = dataChunks(f.session->transmit());
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].flags, SendFragment::kFinal | SendFragment::kAbandon);
  EXPECT_EQ(chunks[0].sequence, 2u);
  EXPECT_EQ(chunks[0].offset, 0u);
  EXPECT_EQ(chunks[0].dataLength, 0u);

  // Everything acknowledged: the flow lingers 130 s in its session's table, then leaves it.
  EXPECT_EQ(f.session->users, 1);
  f.ack(2);
  EXPECT_TRUE(f.flow->isLingering());
  EXPECT_EQ(f.session->users, 0);
  f.host.advance(129999);
  EXPECT_EQ(f.session->sendFlowCount(), 1);
  f.host.advance(1);
  EXPECT_EQ(f.session->sendFlowCount(), 0);
  EXPECT_EQ(f.flow->session(), nullptr);
}

TEST(SendFlowTest, FlowException) {
  SendFixture f;
  f.host.recorder().writableAnswers = 0;
  f.write(10);
  f.write(20);
  f.flow->onException(7);
  f.flow->onException(8);
  ASSERT_EQ(f.host.recorder().sendClosed.size(), 1u);
  EXPECT_EQ(f.host.recorder().sendClosed[0].second, 7u);
  EXPECT_FALSE(f.flow->isOpen());
  // Every queued message is abandoned: only the newest leading abandoned fragment goes, and it is the close.
  std::vector<Data> chunks = dataChunks(f.session->transmit());
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].flags & SendFragment::kAbandon, SendFragment::kAbandon);
  EXPECT_EQ(chunks[0].dataLength, 0u);
}

TEST(SendFlowTest, FindingASession) {
  TestHost host;
  auto* first = new TestSession(&host);
  auto* second = new TestSession(&host);
  first->open = second->open = false;
  host.openingSessions = {first, second};
  rtmfp::SocketAddress a, b;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  in.sin_port = htons(1);
  ASSERT_TRUE(a.assignSockaddr(reinterpret_cast<sockaddr*>(&in)));
  in.sin_port = htons(2);
  ASSERT_TRUE(b.assignSockaddr(reinterpret_cast<sockaddr*>(&in)));
  const rtmfp::SocketAddress* addresses[] = {&a, &b, &a};
  auto* flow = new SendFlow(&host, nullptr, nullptr, nullptr, 131072, 2);
  flow->setHandedToOwner();
  flow->start(addresses, 3, 100, 50);
  // Each address tried once, at its delay.
  EXPECT_EQ(host.candidateDelays, (std::vector<uint32_t>{100, 150}));
  EXPECT_FALSE(flow->write(reinterpret_cast<const uint8_t*>("x"), 1, nullptr));

  // A session nobody asked for is ignored; one of the candidates failing leaves the other.
  auto* stranger = new TestSession(&host);
  flow->onSessionOpened(stranger, nullptr, nullptr, nullptr);
  EXPECT_EQ(flow->session(), nullptr);
  flow->onSessionFailed(first);
  EXPECT_TRUE(host.recorder().sendClosed.empty());
  flow->onSessionFailed(second);
  ASSERT_EQ(host.recorder().sendClosed.size(), 1u);
  EXPECT_EQ(host.recorder().sendClosed[0].second, 0u);
  flow->onSessionFailed(second);
  EXPECT_EQ(host.recorder().sendClosed.size(), 1u);
  flow->release();

  // A candidate that opens is attached; the flow is then writable and its owner told so.
  host.openingSessions = {first};
  flow = new SendFlow(&host, nullptr, nullptr, nullptr, 100, 2);
  flow->start(addresses, 1, 0, 0);
  flow->wantWritable();
  first->open = true;
  flow->onSessionOpened(first, nullptr, nullptr, &a);
  EXPECT_EQ(flow->session(), first);
  EXPECT_EQ(first->users, 1);
  host.recorder().writableAnswers = 2;
  host.drainWork();
  EXPECT_EQ(host.recorder().writable, 3);
  // Past the send buffer limit the flow is not writable.
  Bytes big(200, 1);
  ASSERT_TRUE(flow->write(big.data(), 200, nullptr));
  EXPECT_FALSE(flow->isWritable());
  first->closeFlows();
  flow->release();
  for (TestSession* s : {first, second, stranger}) s->release();
}

}  // namespace
