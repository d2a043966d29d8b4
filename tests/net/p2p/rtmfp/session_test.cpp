// The session on a fake clock between endpoints of the test: the round-trip estimate, the congestion
// window and the retransmission time-out by their rules, then through packets between two or three hosts
// (acknowledgement timing, the six-packet limit, loss after three acknowledgements, time-critical flags, the
// retransmit limit and keepalive, chunk handling, new flows, closing, mobility) and a transfer under loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/session.h"
#include "session_test_net.h"

namespace {

using rtmfp::ReceivedPacket;
using rtmfp::SendFlow;
using rtmfp::Session;
using rtmfp_test::Chunk;
using rtmfp_test::SentPacket;
using rtmfp_test::SessionTestHost;
using rtmfp_test::TestNet;
using Bytes = std::vector<uint8_t>;
namespace chunk = rtmfp::chunk;
namespace packet = rtmfp::packet;

// A send flow with "TC" metadata on an open session.
SendFlow* openFlow(SessionTestHost& host, Session* session, int32_t priority) {
  rtmfp::ByteBuffer options(nullptr, 0);
  rtmfp::appendOption(SendFlow::kUserMetadata, "TC\x04\x01", 4, &options);
  auto* flow = new SendFlow(&host, nullptr, nullptr, &options, -1, priority);
  EXPECT_TRUE(flow->attach(session));
  return flow;
}

void writeMessages(SendFlow* flow, int count, uint32_t size, uint8_t seed = 1) {
  for (int i = 0; i < count; ++i) {
    Bytes message(size, static_cast<uint8_t>(seed + i));
    ASSERT_TRUE(flow->write(message.data(), size, nullptr));
  }
}

bool isAck(const SentPacket& p) {
  return p.has(chunk::kAckBitmap) || p.has(chunk::kAckRanges);
}

// The sequence numbers of the user data a packet carries.
std::vector<uint64_t> dataSequences(const SentPacket& p) {
  std::vector<uint64_t> sequences;
  uint64_t sequence = 0;
  for (const Chunk& c : p.chunks) {
    if (c.type == chunk::kUserData) {
      const uint8_t* at = c.body.data() + 1;
      const uint8_t* end = c.body.data() + c.body.size();
      uint64_t flowId = 0;
      at += rtmfp::decodeVlu(at, &flowId, end);
      rtmfp::decodeVlu(at, &sequence, end);
      sequences.push_back(sequence);
    } else if (c.type == chunk::kNextUserData) {
      sequences.push_back(++sequence);
    }
  }
  return sequences;
}

ReceivedPacket echoPacket(uint32_t now, uint32_t ticksBehind) {
  ReceivedPacket p;
  p.flags = packet::kTimestampEcho;
  p.echo = static_cast<uint16_t>((now / 4) - ticksBehind);
  return p;
}

TEST(SessionRoundTrip, SamplesSetTheEstimateAndTheTimeout) {
  struct Case {
    std::vector<uint32_t> ticks;
    uint32_t rttVar, srtt;
    int32_t ertoBase;
    uint32_t erto;
  };
  const Case cases[] = {
      {{}, 0, 200, 3000, 3000},
      {{0}, 0, 1, 202, 250},
      {{25}, 50, 100, 501, 501},
      {{25, 50}, 62, 112, 561, 561},
      // 32767 ticks or more behind is no sample.
      {{0, 32767}, 0, 1, 202, 250},
      {{40000}, 0, 200, 3000, 3000},
      {{32766}, 65532, 131064, 131064 + 4 * 65532 + 201, 131064 + 4 * 65532 + 201},
  };
  for (const Case& c : cases) {
    TestNet net(2);
    Session* session = net.connect(0, 1).first;
    for (uint32_t t : c.ticks) session->updateRtt(echoPacket(net.now(), t), net.now());
    EXPECT_EQ(session->rttVar(), c.rttVar) << c.ticks.size();
    EXPECT_EQ(session->srtt(), c.srtt);
    EXPECT_EQ(session->ertoBase(), c.ertoBase);
    EXPECT_EQ(session->erto(), c.erto);
  }
}

TEST(SessionWindow, LossAndGrowthFollowTheQuietAndConservativeRules) {
  struct Step {
    int64_t inFlightBefore;
    bool loss;
  };
  struct Case {
    const char* name;
    bool ownTimeCritical;
    int32_t otherSenders;
    std::vector<Step> steps;
    uint64_t cwnd, ssthresh;
  };
  const Case cases[] = {
      {"loss below 67201 halves", false, 0, {{67200, true}}, 33600, 33600},
      {"quiet loss above keeps 7/8", false, 0, {{67201, true}}, 58800, 58800},
      {"conservative loss above halves", false, 1, {{67201, true}}, 33600, 33600},
      {"loss floor", false, 0, {{4000, true}}, 3072, 3072},
      {"own time-critical loss keeps 7/8", true, 0, {{4000, true}}, 3500, 3500},
      {"quiet slow start, capped at 1500", false, 0, {{4000, false}}, 4572, 0x3fffffff},
      {"conservative below threshold steps by 24", false, 1, {{10000, false}}, 3072 + 52 * 24, 0x3fffffff},
      {"own time-critical below threshold: a quarter", true, 0, {{4000, false}}, 3072 + 1001, 0x3fffffff},
      {"quiet avoidance steps by 48", false, 0, {{67200, true}, {40000, false}}, 33600 + 19 * 48, 33600},
      {"window above the bytes in flight stays", false, 0, {{1000, false}}, 3072, 0x3fffffff},
  };
  for (const Case& c : cases) {
    TestNet net(2);
    Session* session = net.connect(0, 1).first;
    if (c.ownTimeCritical) session->markTimeCriticalSend(net.now());
    net.host(0).tcSenders += c.otherSenders;
    for (const Step& s : c.steps) session->updateWindow(s.inFlightBefore, s.loss);
    EXPECT_EQ(session->cwnd(), c.cwnd) << c.name;
    EXPECT_EQ(session->ssthresh(), c.ssthresh) << c.name;
    net.host(0).tcSenders -= c.otherSenders;
  }
}

TEST(SessionRetransmit, TimeoutsInARowGrowTheTimeoutUpToTenSeconds) {
  TestNet net(2);
  Session* session = net.connect(0, 1).first;
  session->updateRtt(echoPacket(net.now(), 0), net.now());
  ASSERT_EQ(session->erto(), 250u);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 20; ++i) {
    session->onRetransmitTimeout();
    seen.push_back(session->erto());
  }
  EXPECT_EQ(seen[0], 354u);
  EXPECT_EQ(seen[1], 501u);
  EXPECT_EQ(seen[2], 709u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), 10000u);
  // Nothing in flight: the window restarts at 3072, the threshold at least 3/4 of the old window.
  EXPECT_EQ(session->cwnd(), 3072u);
  EXPECT_EQ(session->packetsSinceAck(), 0u);
}

// A warm flow from host 0 to host 1: its first message (which the receiver acknowledges at once, being a new
// flow) has been acknowledged and the link is quiet.
struct WarmFlow {
  explicit WarmFlow(int priority = 2, uint32_t latency = 10) : net(2, latency) {
    auto sessions = net.connect(0, 1);
    near = sessions.first;
    far = sessions.second;
    flow = openFlow(net.host(0), near, priority);
    writeMessages(flow, 1, 100);
    net.advance(1000);
  }
  ~WarmFlow() { flow->release(); }
  std::vector<const SentPacket*> sentBy(int host, uint32_t from) const {
    std::vector<const SentPacket*> out;
    for (const SentPacket& p : net.log)
      if (p.host == host && !rtmfp::isBefore(p.time, from)) out.push_back(&p);
    return out;
  }
  TestNet net;
  Session* near;
  Session* far;
  SendFlow* flow;
};

TEST(SessionAcks, EverySecondPacketIsAcknowledgedAtOnceAndASingleOneAfter200Ms) {
  for (int packets : {1, 2}) {
    WarmFlow w;
    ASSERT_EQ(w.net.host(1).recorder().messages.size(), 1u);
    const uint32_t start = w.net.now();
    writeMessages(w.flow, packets, 1000);
    w.net.advance(1000);
    std::vector<const SentPacket*> acks;
    for (const SentPacket* p : w.sentBy(1, start))
      if (isAck(*p)) acks.push_back(p);
    ASSERT_FALSE(acks.empty());
    // Sent at `start`, received 10 ms later.
    EXPECT_EQ(acks[0]->time - start, packets == 2 ? 10u : 210u) << packets;
    EXPECT_EQ(w.net.host(1).recorder().messages.size(), 1u + packets);
  }
}

TEST(SessionAcks, AtMostSixPacketsOfDataLeaveBetweenAcknowledgements) {
  WarmFlow w;
  // The window opens during one busy transfer (a quiet retransmission time-out would restart it).
  writeMessages(w.flow, 200, 1000);
  w.net.advance(80);
  ASSERT_GT(w.near->cwnd(), 7u * 1032);
  // From now on no acknowledgement leaves host 1; those already on the way still arrive.
  w.net.dropIf = [](const SentPacket& p, int) { return p.host == 1; };
  const size_t cut = w.net.log.size();
  w.net.advance(100);  // less than the retransmission time-out
  uint32_t lastAck = 0;
  for (size_t i = 0; i < cut; ++i)
    if (w.net.log[i].host == 1 && isAck(w.net.log[i])) lastAck = w.net.log[i].time + 10;
  auto dataSince = [&w](uint32_t time) {
    int n = 0;
    for (const SentPacket& p : w.net.log)
      n += p.host == 0 && p.has(chunk::kUserData) && !rtmfp::isBefore(p.time, time) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(dataSince(lastAck), 6);
  EXPECT_EQ(w.near->packetsSinceAck(), 6u);
  // The retransmission timer lets data go again.
  w.net.advance(w.near->erto() + 100);
  EXPECT_GT(dataSince(lastAck), 6);
}

TEST(SessionAcks, TheThirdAcknowledgementOfALaterPacketDeclaresAFragmentLost) {
  WarmFlow w;
  for (int i = 0; i < 5; ++i) {
    writeMessages(w.flow, 10, 1000);
    w.net.advance(500);
  }
  // The next data packet of host 0 is lost.
  int lostIndex = -1;
  w.net.dropIf = [&lostIndex](const SentPacket& p, int index) {
    if (lostIndex >= 0 || p.host != 0 || !p.has(chunk::kUserData)) return false;
    lostIndex = index;
    return true;
  };
  const uint32_t start = w.net.now();
  writeMessages(w.flow, 8, 1000);
  w.net.advance(200);
  ASSERT_GE(lostIndex, 0);
  const uint64_t lost = dataSequences(w.net.log[lostIndex]).at(0);
  // Acknowledgements that reached host 0 before the lost fragment went again.
  int acksBefore = -1, acks = 0;
  for (size_t i = lostIndex + 1; i < w.net.log.size(); ++i) {
    const SentPacket& p = w.net.log[i];
    if (p.host == 1 && isAck(p)) ++acks;
    if (p.host == 0) {
      auto sequences = dataSequences(p);
      if (std::find(sequences.begin(), sequences.end(), lost) != sequences.end()) {
        acksBefore = acks;
        break;
      }
    }
    ASSERT_LT(p.time - start, 200u);
  }
  // Each acknowledgement is delivered 10 ms after it was sent, and the resend follows its arrival.
  EXPECT_EQ(acksBefore, 3);
  EXPECT_EQ(w.net.host(1).recorder().messages.size(), 1u + 50 + 8);
}

TEST(SessionTimeCritical, TimeCriticalDataAndTheReverseNotification) {
  TestNet net(3);
  auto ab = net.connect(0, 1);
  auto cb = net.connect(2, 1);
  SendFlow* critical = openFlow(net.host(0), ab.first, 5);
  SendFlow* plain = openFlow(net.host(2), cb.first, 2);
  const uint32_t start = net.now();
  for (int i = 0; i < 5; ++i) {
    writeMessages(critical, 2, 500);
    writeMessages(plain, 2, 500);
    net.advance(100);
  }
  int criticalData = 0, plainData = 0, reverseToA = 0, reverseToC = 0, toC = 0;
  for (const SentPacket& p : net.log) {
    if (rtmfp::isBefore(p.time, start)) continue;
    if (p.host == 0 && p.has(chunk::kUserData)) criticalData += (p.flags & packet::kTimeCritical) ? 1 : -1000;
    if (p.host == 2 && p.has(chunk::kUserData)) plainData += (p.flags & packet::kTimeCritical) ? -1000 : 1;
    if (p.host == 1 && p.toPort == net.host(0).address()->port() && (p.flags & packet::kTimeCriticalReverse))
      ++reverseToA;
    if (p.host == 1 && p.toPort == net.host(2).address()->port()) {
      ++toC;
      reverseToC += (p.flags & packet::kTimeCriticalReverse) ? 1 : 0;
    }
  }
  EXPECT_GT(criticalData, 0);
  EXPECT_GT(plainData, 0);
  EXPECT_EQ(reverseToA, 0);
  EXPECT_GT(toC, 0);
  EXPECT_EQ(reverseToC, toC);
  EXPECT_TRUE(ab.second->isReceivingTimeCritical());
  EXPECT_EQ(net.host(1).tcReceivers, 1);
  // 800 ms after the last time-critical packet both counts are back at 0.
  net.advance(1000);
  EXPECT_EQ(net.host(1).tcReceivers, 0);
  EXPECT_EQ(net.host(0).tcSenders, 0);
  critical->release();
  plain->release();
}

// The limit is tested when the retransmission timer fires, so the session closes at the first firing once
// it has passed (at most the longest time-out, 10 s, later).
int countPings(const TestNet& net) {
  int n = 0;
  for (const SentPacket& p : net.log) n += p.host == 0 && p.has(chunk::kPing) ? 1 : 0;
  return n;
}

uint32_t lastPing(const TestNet& net) {
  uint32_t time = 0;
  for (const SentPacket& p : net.log)
    if (p.host == 0 && p.has(chunk::kPing)) time = p.time;
  return time;
}

TEST(SessionRetransmit, ABlackHoleClosesTheSessionAfterTheRetransmitLimitWithoutKeepalives) {
  WarmFlow w;
  w.near->setRetransmitLimit(2000);
  w.near->setKeepalivePeriod(500);
  w.net.dropIf = [](const SentPacket&, int) { return true; };
  const uint32_t start = w.net.now();
  writeMessages(w.flow, 3, 1000);
  w.net.advance(1999);
  EXPECT_EQ(w.near->state(), Session::kOpen);
  w.net.advance(10001);
  EXPECT_EQ(w.near->state(), Session::kNearClose);
  for (const SentPacket* p : w.sentBy(0, start)) EXPECT_FALSE(p->has(chunk::kPing));
}

TEST(SessionKeepalive, AQuietSessionPingsAndAnUnansweredPingEndsIt) {
  TestNet net(2);
  net.host(0).keepalivePeriodMs = 1000;
  net.host(0).retransmitLimitMs = 3000;
  auto sessions = net.connect(0, 1);
  net.advance(1500);
  EXPECT_EQ(countPings(net), 1);
  // Answered, the ping keeps the session open; the next ones go unanswered.
  net.dropIf = [](const SentPacket& p, int) { return p.host == 1; };
  net.advance(4500);
  ASSERT_EQ(countPings(net), 2);
  const uint32_t unanswered = lastPing(net);
  net.advanceTo(unanswered + 2999);
  EXPECT_EQ(sessions.first->state(), Session::kOpen);
  EXPECT_GT(countPings(net), 2);  // resent with the retransmission timer
  net.advanceTo(unanswered + 3000 + 10000);
  EXPECT_EQ(sessions.first->state(), Session::kNearClose);
}

// A packet of chunks to a host's session from an address.
void deliver(SessionTestHost& host, uint32_t sessionId, uint8_t flags, const std::vector<Chunk>& chunks,
             uint16_t fromPort) {
  SentPacket p;
  p.flags = flags;
  p.farSessionId = sessionId;
  p.chunks = chunks;
  rtmfp::SocketAddress* from = rtmfp_test::loopbackAddress(fromPort);
  TestNet::deliverTo(host, p, from);
  from->release();
}

int countSent(const TestNet& net, int host, uint8_t type, size_t fromIndex = 0) {
  int n = 0;
  for (size_t i = fromIndex; i < net.log.size(); ++i) n += net.log[i].host == host && net.log[i].has(type);
  return n;
}

TEST(SessionReceive, PacketsOfTheWrongModeAreDropped) {
  struct Case {
    bool initiator;
    uint8_t mode;
    bool answered;
  };
  const Case cases[] = {
      {true, packet::kModeResponder, true},
      {true, packet::kModeInitiator, false},
      {false, packet::kModeInitiator, true},
      {false, packet::kModeResponder, false},
      {true, 0, false},
      {true, packet::kModeStartup, false},
  };
  for (const Case& c : cases) {
    TestNet net(2);
    net.connect(0, 1);
    const int host = c.initiator ? 0 : 1;
    const uint32_t id = c.initiator ? 11 : 10;
    const size_t before = net.log.size();
    deliver(net.host(host), id, c.mode, {{chunk::kPing, {1, 2, 3}}}, net.host(1 - host).address()->port());
    EXPECT_EQ(countSent(net, host, chunk::kPingReply, before), c.answered ? 1 : 0)
        << c.initiator << " " << int(c.mode);
  }
}

TEST(SessionReceive, ANextUserDataChunkWithoutUserDataEndsThePacketAfterItsAcknowledgements) {
  WarmFlow w;
  // The receiver's acknowledgement of the next message is held back and replayed with a stray 0x11 and a
  // Ping after it.
  w.net.dropIf = [](const SentPacket& p, int) { return p.host == 1; };
  writeMessages(w.flow, 2, 500);
  w.net.advance(300);
  const SentPacket* ack = nullptr;
  for (const SentPacket& p : w.net.log)
    if (p.host == 1 && isAck(p)) ack = &p;
  ASSERT_NE(ack, nullptr);
  ASSERT_GT(w.near->bytesInFlight(), 0);
  std::vector<Chunk> chunks = ack->chunks;
  chunks.push_back({chunk::kNextUserData, {0x00, 'x'}});
  chunks.push_back({chunk::kPing, {7}});
  const size_t before = w.net.log.size();
  deliver(w.net.host(0), 11, packet::kModeResponder, chunks, w.net.host(1).address()->port());
  EXPECT_EQ(w.near->bytesInFlight(), 0);
  EXPECT_EQ(countSent(w.net, 0, chunk::kPingReply, before), 0);
}

// A User Data chunk opening flow `flowId` with "TC" metadata and an extra option.
Chunk newFlowChunk(uint64_t flowId, int64_t extraOption) {
  rtmfp::ByteBuffer body(nullptr, 0);
  uint8_t flags = 0x80;  // options, a whole message
  body.appendBytes(&flags, 1);
  rtmfp::appendVlu(flowId, &body);
  rtmfp::appendVlu(1, &body);
  rtmfp::appendVlu(1, &body);
  rtmfp::appendOption(SendFlow::kUserMetadata, "TC\x04\x01", 4, &body);
  if (extraOption >= 0) rtmfp::appendOption(static_cast<uint64_t>(extraOption), "z", 1, &body);
  uint8_t end = 0;
  body.appendBytes(&end, 1);
  body.appendBytes("hello", 5);
  return {chunk::kUserData, Bytes(body.data(), body.data() + body.length())};
}

TEST(SessionReceive, NewFlowsAreOfferedOrRejectedByTheirOptions) {
  struct Case {
    int64_t extraOption;
    bool flowDelegate;
    bool offered;
  };
  const Case cases[] = {
      {-1, true, true}, {5, true, false}, {9000, true, true}, {-1, false, false}, {0x0a, true, false},
  };
  for (const Case& c : cases) {
    TestNet net(2);
    net.connect(0, 1);
    net.host(1).withFlowDelegate = c.flowDelegate;
    deliver(net.host(1), 10, packet::kModeInitiator, {newFlowChunk(3, c.extraOption)},
            net.host(0).address()->port());
    net.advance(50);
    EXPECT_EQ(net.host(1).recorder().incoming.size(), c.offered ? 1u : 0u) << c.extraOption;
    EXPECT_EQ(net.host(1).recorder().messages.size(), c.offered ? 1u : 0u) << c.extraOption;
    // A rejected flow is reported to its sender.
    EXPECT_EQ(countSent(net, 1, chunk::kFlowException) > 0, !c.offered) << c.extraOption;
  }
}

TEST(SessionReceive, ASessionHoldsAtMost256ReceiveFlows) {
  TestNet net(2);
  auto sessions = net.connect(0, 1);
  for (uint64_t id = 1; id <= 300; ++id)
    deliver(net.host(1), 10, packet::kModeInitiator, {newFlowChunk(id, -1)}, net.host(0).address()->port());
  EXPECT_EQ(net.host(1).recorder().incoming.size(), 256u);
  EXPECT_LE(sessions.second->receiveFlowCount(), 300);
  net.advance(50);
  EXPECT_GT(countSent(net, 1, chunk::kFlowException), 0);
}

TEST(SessionClose, ACloseRequestFromTheFarAddressLingersAndIsAnsweredEachTime) {
  TestNet net(2);
  auto sessions = net.connect(0, 1);
  const uint16_t farPort = net.host(0).address()->port();
  // From another address: refused, and the Ping after it is not read.
  deliver(net.host(1), 10, packet::kModeInitiator, {{chunk::kSessionCloseRequest, {}}, {chunk::kPing, {1}}},
          4321);
  EXPECT_EQ(sessions.second->state(), Session::kOpen);
  EXPECT_EQ(countSent(net, 1, chunk::kPingReply), 0);
  net.dropIf = [](const SentPacket&, int) { return true; };
  for (int i = 0; i < 3; ++i) {
    deliver(net.host(1), 10, packet::kModeInitiator, {{chunk::kSessionCloseRequest, {}}}, farPort);
    EXPECT_EQ(sessions.second->state(), Session::kFarCloseLinger);
    EXPECT_EQ(countSent(net, 1, chunk::kSessionCloseAck), i + 1);
    net.advance(1000);
  }
  net.advance(19000 - 3000 - 1);
  EXPECT_EQ(net.host(1).sessions.count(10), 1u);
  net.advance(1);
  EXPECT_EQ(net.host(1).sessions.count(10), 0u);
}

TEST(SessionClose, AnIdleSessionClosesAndRepeatsItsCloseRequestUntilTheLimit) {
  TestNet net(2);
  net.host(1).idleLimitMs = 1000000;
  auto sessions = net.connect(0, 1);
  net.dropIf = [](const SentPacket&, int) { return true; };
  const uint32_t start = net.now();
  net.advance(300000 - 1);
  EXPECT_EQ(sessions.first->state(), Session::kOpen);
  net.advance(1);
  EXPECT_EQ(sessions.first->state(), Session::kNearClose);
  net.advance(90000 - 1);
  std::vector<uint32_t> requests;
  for (const SentPacket& p : net.log)
    if (p.host == 0 && p.has(chunk::kSessionCloseRequest)) requests.push_back(p.time - start - 300000);
  ASSERT_EQ(requests.size(), 18u);
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i], 5000 * i);
  EXPECT_EQ(net.host(0).sessions.count(11), 1u);
  net.advance(1);
  EXPECT_EQ(net.host(0).sessions.count(11), 0u);
}

TEST(SessionClose, AnAcknowledgedCloseEndsBothSides) {
  TestNet net(2);
  auto sessions = net.connect(0, 1);
  sessions.first->retain();
  sessions.second->retain();
  sessions.first->close(Session::CloseKind::kLocal);
  net.advance(100);
  EXPECT_EQ(sessions.first->state(), Session::kClosed);
  EXPECT_EQ(sessions.second->state(), Session::kFarCloseLinger);
  EXPECT_TRUE(net.host(0).sessions.empty());
  sessions.first->release();
  sessions.second->release();
}

TEST(SessionMobility, ANewAddressIsCheckedOnceASecondAndTakenAfterAMatchingReply) {
  WarmFlow w;
  w.net.advance(1500);
  w.net.host(0).setAddress(2000);
  const size_t before = w.net.log.size();
  for (int i = 0; i < 4; ++i) {
    writeMessages(w.flow, 1, 200);
    w.net.advance(100);
  }
  int checks = 0;
  for (size_t i = before; i < w.net.log.size(); ++i)
    checks += w.net.log[i].host == 1 && w.net.log[i].has(chunk::kPing) && w.net.log[i].toPort == 2000;
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(w.net.host(1).addressChanges, 1);
  EXPECT_EQ(w.far->farAddress()->port(), 2000);
  EXPECT_EQ(w.net.host(1).recorder().messages.size(), 5u);
}

TEST(SessionMobility, RepliesAreRefusedWhenReplayedOrOlderThan132Seconds) {
  struct Case {
    uint32_t age;
    bool replay;
    int changes;
  };
  const Case cases[] = {{0, false, 1}, {132, false, 1}, {133, false, 0}, {0, true, 1}};
  for (const Case& c : cases) {
    TestNet net(2);
    auto sessions = net.connect(0, 1);
    net.advance(1500);
    // Host 1 sees a packet from a new address and checks it; the check is captured, not delivered.
    net.dropIf = [](const SentPacket& p, int) { return p.host == 1; };
    deliver(net.host(1), 10, packet::kModeInitiator, {{chunk::kPingReply, {}}}, 2000);
    const SentPacket* check = nullptr;
    for (const SentPacket& p : net.log)
      if (p.host == 1 && p.has(chunk::kPing)) check = &p;
    ASSERT_NE(check, nullptr);
    Bytes message = check->chunks[0].body;
    net.dropIf = nullptr;
    net.advance(c.age * 1000);
    const int replies = c.replay ? 2 : 1;
    for (int i = 0; i < replies; ++i)
      deliver(net.host(1), 10, packet::kModeInitiator, {{chunk::kPingReply, message}}, 2000);
    net.advance(10);
    EXPECT_EQ(net.host(1).addressChanges, c.changes) << c.age << " " << c.replay;
    // The reply counts only from the address it checked.
    if (c.changes) EXPECT_EQ(sessions.second->farAddress()->port(), 2000);
  }
}

TEST(SessionTransfer, MessagesArriveExactAndInOrderUnderSeededLoss) {
  TestNet net(2, 15);
  auto sessions = net.connect(0, 1);
  SendFlow* flow = openFlow(net.host(0), sessions.first, 2);
  std::mt19937 random(7);
  net.dropIf = [&random](const SentPacket&, int) { return random() % 10 == 0; };
  std::vector<Bytes> written;
  for (int i = 0; i < 60; ++i) {
    Bytes message(random() % 6000 + 1);
    for (uint8_t& b : message) b = static_cast<uint8_t>(random());
    ASSERT_TRUE(flow->write(message.data(), static_cast<uint32_t>(message.size()), nullptr));
    written.push_back(message);
    net.advance(20);
  }
  net.advance(20000);
  const auto& messages = net.host(1).recorder().messages;
  ASSERT_EQ(messages.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) EXPECT_TRUE(messages[i].bytes == written[i]) << i;
  EXPECT_FALSE(net.dropped.empty());
  EXPECT_EQ(sessions.first->bytesInFlight(), 0);
  flow->release();
}

}  // namespace
