// Endpoints of this program in process on one fake clock: the handshake (IHello, RHello, IIKeying,
// RIKeying), its timers and losses, cookies and their epochs, simultaneous open, Redirects, the far
// identity, the receive path's session IDs, an IHello's bytes decrypted by the openssl command, the transmit
// scheduler, waiting and shutdown.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "instance_test_net.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/internet_checksum.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::SendFlow;
using rtmfp::Session;
using rtmfp_test::Datagram;
using rtmfp_test::InstanceNet;
using Bytes = std::vector<uint8_t>;

// The decrypted plaintext of a start-up datagram (default key), or empty.
Bytes startupPlain(rtmfp::CryptoProfile& profile, const Datagram& d) {
  Bytes out(d.bytes.size());
  uint32_t n = 0;
  if (d.bytes.size() < 4 ||
      !profile.decodePacket(nullptr, d.bytes.data() + 4, static_cast<uint32_t>(d.bytes.size() - 4),
                            out.data(), static_cast<uint32_t>(out.size()), &n))
    return {};
  out.resize(n);
  return out;
}

// The first chunk type of a start-up datagram (0 when it is not one).
uint8_t startupChunk(rtmfp::CryptoProfile& profile, const Datagram& d) {
  Bytes plain = startupPlain(profile, d);
  if (plain.size() < 4 || (plain[0] & 3) != 3) return 0;
  return plain[3];
}

std::vector<uint32_t> timesOf(InstanceNet& net, int from, uint8_t type) {
  std::vector<uint32_t> times;
  for (const Datagram& d : net.log)
    if (d.from == from && startupChunk(net.end(from).profile(), d) == type) times.push_back(d.time);
  return times;
}

TEST(InstanceHandshake, TwoEndpointsOpenAndAFlowOpenedBeforeTheSessionAttachesAndDelivers) {
  InstanceNet net(2);
  const Bytes peer = net.end(1).peerEpd();
  SendFlow* flow = net.end(0).openFlowTo(net.end(1).address(), &peer);
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->session(), nullptr);
  net.advance(1000);
  ASSERT_NE(flow->session(), nullptr);
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_TRUE(flow->write(message.data(), static_cast<uint32_t>(message.size()), nullptr));
  net.advance(1000);
  Session* a = net.end(0).openSession();
  Session* b = net.end(1).openSession();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a->isKeyed() && b->isKeyed());
  EXPECT_TRUE(a->isInitiator());
  EXPECT_FALSE(b->isInitiator());
  EXPECT_EQ(a->farSessionId(), b->nearSessionId());
  EXPECT_EQ(b->farSessionId(), a->nearSessionId());
  ASSERT_EQ(net.end(1).recorder().messages.size(), 1u);
  EXPECT_EQ(net.end(1).recorder().messages[0].bytes, message);
  // Each end names the other by the far certificate's peer ID.
  rtmfp::EndpointDiscriminator named;
  ASSERT_TRUE(named.fromSession(a));
  const Bytes peerId(peer.end() - 32, peer.end());
  EXPECT_EQ(Bytes(named.fingerprint()->data(), named.fingerprint()->data() + named.fingerprint()->length()),
            peerId);
  EXPECT_FALSE(named.fromSession(nullptr));
  EXPECT_EQ(named.fingerprint(), nullptr);
  // One of each handshake chunk.
  EXPECT_EQ(timesOf(net, 0, 0x30).size(), 1u);
  EXPECT_EQ(timesOf(net, 1, 0x70).size(), 1u);
  EXPECT_EQ(timesOf(net, 0, 0x38).size(), 1u);
  EXPECT_EQ(timesOf(net, 1, 0x78).size(), 1u);
  flow->release();
}

// A flow from end 0 to end 1 by peer ID and address.
SendFlow* openTowards(InstanceNet& net, int from, int to) {
  const Bytes peer = net.end(to).peerEpd();
  return net.end(from).openFlowTo(net.end(to).address(), &peer);
}

int sessionsOf(InstanceNet& net, int end) {
  return net.end(end).instance()->sessionCount();
}

TEST(InstanceHandshake, IHellosFollowTheirScheduleAndTheHandshakeGivesUpAt95Seconds) {
  InstanceNet net(2);
  net.dropIf = [](const Datagram& d, int) { return d.from == 0; };
  const uint32_t start = net.now();
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(94999);
  std::vector<uint32_t> hellos = timesOf(net, 0, 0x30);
  ASSERT_GE(hellos.size(), 5u);
  const uint32_t expected[] = {0, 1500, 4500, 9000, 15000};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(hellos[i] - start, expected[i]) << i;
  EXPECT_TRUE(flow->isOpen());
  EXPECT_EQ(sessionsOf(net, 0), 1);
  net.advance(1);
  EXPECT_EQ(sessionsOf(net, 0), 0);
  EXPECT_FALSE(flow->isOpen());
  ASSERT_EQ(net.end(0).recorder().sendClosed.size(), 1u);
  EXPECT_EQ(net.end(0).recorder().sendClosed[0].second, 0u);
  flow->release();
}

TEST(InstanceHandshake, LostKeyingChunksAreResentAndMakeOneSession) {
  struct Case {
    uint8_t lost;
    int copiesLost;
  };
  for (const Case c : {Case{0x38, 2}, Case{0x78, 1}}) {
    InstanceNet net(2);
    int lost = 0;
    net.dropIf = [&net, &lost, c](const Datagram& d, int) {
      if (lost < c.copiesLost && startupChunk(net.end(d.from).profile(), d) == c.lost) return ++lost > 0;
      return false;
    };
    SendFlow* flow = openTowards(net, 0, 1);
    net.advance(10000);
    EXPECT_NE(net.end(0).openSession(), nullptr) << int(c.lost);
    EXPECT_NE(net.end(1).openSession(), nullptr);
    EXPECT_EQ(sessionsOf(net, 1), 1);
    std::vector<uint32_t> keying = timesOf(net, 0, 0x38);
    ASSERT_EQ(keying.size(), 1u + c.copiesLost);
    // Resent 1.5 s and then 3 s later.
    EXPECT_EQ(keying[1] - keying[0], 1500u);
    if (c.copiesLost == 2) EXPECT_EQ(keying[2] - keying[1], 3000u);
    // A lost RIKeying comes again, the same bytes, for the repeated IIKeying.
    std::vector<Bytes> answers;
    for (const Datagram& d : net.log)
      if (d.from == 1 && startupChunk(net.end(1).profile(), d) == 0x78)
        answers.push_back(startupPlain(net.end(1).profile(), d));
    ASSERT_EQ(answers.size(), c.lost == 0x78 ? 2u : 1u);
    if (answers.size() == 2)
      EXPECT_TRUE(std::equal(answers[0].begin() + 3, answers[0].end(), answers[1].begin() + 3));
    flow->release();
  }
}

// The plaintext of the first datagram of the end with the chunk type, and its index in the log.
Bytes firstPlain(InstanceNet& net, int from, uint8_t type, int* index = nullptr) {
  for (size_t i = 0; i < net.log.size(); ++i) {
    const Datagram& d = net.log[i];
    if (d.from == from && startupChunk(net.end(from).profile(), d) == type) {
      if (index) *index = static_cast<int>(i);
      return startupPlain(net.end(from).profile(), d);
    }
  }
  return {};
}

// The answers of end 1 to an IIKeying of end 0 changed by `edit` (plaintext: flags, timestamp, chunk header,
// body), delivered after `delay` ms.
std::vector<uint8_t> answersTo(std::function<void(Bytes*)> edit, uint32_t delay) {
  InstanceNet net(2);
  net.dropIf = [&net](const Datagram& d, int) {
    return d.from == 0 && startupChunk(net.end(0).profile(), d) == 0x38;
  };
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(100);
  Bytes keying = firstPlain(net, 0, 0x38);
  flow->close();
  flow->release();
  net.end(0).instance()->shutdown(Session::CloseKind::kAbort);
  net.dropIf = [](const Datagram& d, int) { return d.from == 0; };
  net.advance(delay);
  edit(&keying);
  const size_t before = net.log.size();
  net.inject(1, InstanceNet::sealStartup(net.end(0).profile(), keying), net.end(0).address()->port());
  std::vector<uint8_t> types;
  for (size_t i = before; i < net.log.size(); ++i)
    if (net.log[i].from == 1) types.push_back(startupChunk(net.end(1).profile(), net.log[i]));
  return types;
}

TEST(InstanceResponder, CookiesAreCheckedByEpochNonceAndSessionId) {
  struct Case {
    const char* name;
    uint32_t delay;
    std::function<void(Bytes*)> edit;
    std::vector<uint8_t> answers;
  };
  // Body: 4-byte initiator session ID, then VLU 64 and the cookie (digest, then the 32-byte nonce).
  const size_t body = 6, cookie = body + 4 + 1;
  const Case cases[] = {
      {"fresh", 0, [](Bytes*) {}, {0x78}},
      {"previous epoch", 75000, [](Bytes*) {}, {0x78}},
      {"two epochs ago", 150000, [](Bytes*) {}, {0x79}},
      {"not our nonce", 0, [](Bytes* k) { (*k)[cookie + 40] ^= 1; }, {}},
      {"changed digest", 0, [](Bytes* k) { (*k)[cookie + 3] ^= 1; }, {0x79}},
      {"initiator session 0",
       0,
       [](Bytes* k) { std::fill(k->begin() + body, k->begin() + body + 4, 0); },
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(answersTo(c.edit, c.delay), c.answers) << c.name;
}

TEST(InstanceResponder, StartupPacketsOfAnotherModeAreIgnored) {
  for (uint8_t mode : {1, 2, 3}) {
    InstanceNet net(2);
    net.dropIf = [](const Datagram& d, int) { return d.from == 0; };
    SendFlow* flow = openTowards(net, 0, 1);
    net.advance(10);
    Bytes hello = firstPlain(net, 0, 0x30);
    hello[0] = static_cast<uint8_t>((hello[0] & ~3) | mode);
    const size_t before = net.log.size();
    net.inject(1, InstanceNet::sealStartup(net.end(0).profile(), hello), net.end(0).address()->port());
    size_t answers = 0;
    for (size_t i = before; i < net.log.size(); ++i) answers += net.log[i].from == 1;
    EXPECT_EQ(answers, mode == 3 ? 1u : 0u) << int(mode);
    flow->release();
  }
}

TEST(InstanceResponder, ACookieChangeRebuildsTheKeyingWithTheSameComponent) {
  InstanceNet net(2);
  // The responder's epoch ends soon after its cookie is made; the IIKeyings are lost until two epochs later.
  net.advance(74500);
  const uint32_t start = net.now();
  net.dropIf = [&net, start](const Datagram& d, int) {
    return d.from == 0 && startupChunk(net.end(0).profile(), d) == 0x38 && d.time - start < 76000;
  };
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(90000);
  ASSERT_NE(net.end(0).openSession(), nullptr);
  EXPECT_EQ(timesOf(net, 1, 0x79).size(), 1u);
  // The last IIKeying before the change and the one after it carry the same key component.
  std::vector<Bytes> keyings;
  for (const Datagram& d : net.log)
    if (d.from == 0 && startupChunk(net.end(0).profile(), d) == 0x38)
      keyings.push_back(startupPlain(net.end(0).profile(), d));
  ASSERT_GE(keyings.size(), 2u);
  auto component = [](const Bytes& plain) {
    const uint8_t* at = plain.data() + 6 + 4;
    const uint8_t* end = plain.data() + plain.size();
    uint32_t n = 0;
    for (int field = 0; field < 2; ++field) {
      int v = rtmfp::decodeVluLength(at, &n, end);
      at += v + n;
    }
    int v = rtmfp::decodeVluLength(at, &n, end);
    return Bytes(at + v, at + v + n);
  };
  EXPECT_EQ(component(keyings.front()), component(keyings.back()));
  EXPECT_NE(keyings.front(), keyings.back());
  flow->release();
}

TEST(InstanceHandshake, SimultaneousOpenEndsInOneSessionEachWay) {
  InstanceNet net(2);
  SendFlow* a = openTowards(net, 0, 1);
  SendFlow* b = openTowards(net, 1, 0);
  net.advance(20000);
  EXPECT_EQ(sessionsOf(net, 0), 1);
  EXPECT_EQ(sessionsOf(net, 1), 1);
  ASSERT_NE(net.end(0).openSession(), nullptr);
  ASSERT_NE(net.end(1).openSession(), nullptr);
  EXPECT_EQ(net.end(0).openSession()->farSessionId(), net.end(1).openSession()->nearSessionId());
  // The higher identity is the responder of the one session.
  const bool zeroHigher =
      net.end(0).profile().compareWithOwnCertificate(&net.end(1).profile().ownCertificate()) > 0;
  EXPECT_EQ(net.end(0).openSession()->isInitiator(), !zeroHigher);
  EXPECT_NE(a->session(), nullptr);
  EXPECT_NE(b->session(), nullptr);
  a->release();
  b->release();
}

TEST(InstanceHandshake, APeerIdIsTakenOnlyFromAnEndThatHoldsItsStaticKey) {
  for (bool ephemeral : {false, true}) {
    InstanceNet net(2, 10, {false, ephemeral});
    SendFlow* flow = openTowards(net, 0, 1);
    net.advance(10000);
    EXPECT_EQ(net.end(0).openSession() != nullptr, !ephemeral) << ephemeral;
    net.advance(90000);
    EXPECT_EQ(flow->isOpen(), !ephemeral);
    flow->release();
  }
}

// An answer flow names the flow it answers (return association); that flow has written its command already,
// and the answer is still taken. One naming a flow that was closed is rejected.
TEST(InstanceFlows, AnAnswerToAFlowThatHasWrittenIsTaken) {
  for (bool closeFirst : {false, true}) {
    InstanceNet net(2);
    SendFlow* command = openTowards(net, 0, 1);
    net.advance(1000);
    const Bytes ask = {'a'};
    ASSERT_TRUE(command->write(ask.data(), 1, nullptr));
    net.advance(100);
    ASSERT_EQ(net.end(1).recorder().incoming.size(), 1u);
    rtmfp::ReceiveFlow* asked = net.end(1).recorder().incoming[0];
    rtmfp::ByteBuffer options(nullptr, 0);
    rtmfp::appendOption(SendFlow::kUserMetadata, "TC\x04\x00", 4, &options);
    SendFlow* answer = net.end(1).instance()->openFlowOnSession(asked, &options, -1, 7, nullptr);
    ASSERT_NE(answer, nullptr);
    ASSERT_TRUE(answer->associateReturn(asked));
    if (closeFirst) command->close();
    const Bytes reply = {'r'};
    ASSERT_TRUE(answer->write(reply.data(), 1, nullptr));
    net.advance(1000);
    // A rejected answer is never offered.
    ASSERT_EQ(net.end(0).recorder().incoming.size(), closeFirst ? 0u : 1u) << closeFirst;
    if (!closeFirst) EXPECT_EQ(net.end(0).recorder().incoming[0]->returnFlow(), command);
    EXPECT_EQ(net.end(0).recorder().messages.size(), closeFirst ? 0u : 1u) << closeFirst;
    answer->release();
    command->release();
  }
}

// A session that no flow wants any more stops opening at once, instead of saying hello for 95 s.
TEST(InstanceOpening, AFlowClosedBeforeAnyAnswerEndsItsSession) {
  InstanceNet net(2);
  const uint32_t start = net.now();
  net.dropIf = [](const Datagram& d, int) { return d.from == 1; };
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(100);
  EXPECT_EQ(sessionsOf(net, 0), 1);
  flow->close();
  EXPECT_EQ(sessionsOf(net, 0), 0);
  net.advance(20000);
  for (uint32_t time : timesOf(net, 0, 0x30)) EXPECT_EQ(time - start, 0u);
  flow->release();
}

// Two flows towards one peer, by its hostname and by its peer ID: when the first session is about to be keyed
// and turns out to reach the peer the second one is opening to, the second flow takes it and its own session
// (wanted by no one now) is aborted, so each end has one session and both flows deliver.
TEST(InstanceOpening, ASessionAboutToBeKeyedIsTakenByTheFlowsOfItsPeer) {
  InstanceNet net(2, 10, {}, "peer.test");
  rtmfp::EndpointDiscriminator byName;
  byName.setHostname("peer.test");
  rtmfp::ByteBuffer encoded(nullptr, 0);
  ASSERT_TRUE(byName.encode(&encoded));
  const Bytes named(encoded.data(), encoded.data() + encoded.length());
  SendFlow* first = net.end(0).openFlowTo(net.end(1).address(), &named);
  net.advance(1);
  SendFlow* second = openTowards(net, 0, 1);
  EXPECT_EQ(sessionsOf(net, 0), 2);
  net.advance(3000);
  EXPECT_EQ(sessionsOf(net, 0), 1);
  EXPECT_EQ(sessionsOf(net, 1), 1);
  ASSERT_NE(first->session(), nullptr);
  EXPECT_EQ(first->session(), second->session());
  EXPECT_EQ(timesOf(net, 0, 0x38).size(), 1u);
  const Bytes one = {'1'}, two = {'2'};
  EXPECT_TRUE(first->write(one.data(), 1, nullptr));
  EXPECT_TRUE(second->write(two.data(), 1, nullptr));
  net.advance(1000);
  EXPECT_EQ(net.end(1).recorder().messages.size(), 2u);
  first->release();
  second->release();
}

TEST(InstanceHandshake, ACertificateAcceptedByHostnameReplacesTheExpectedDiscriminator) {
  InstanceNet net(2, 10, {}, "peer.test");
  rtmfp::EndpointDiscriminator wanted;
  wanted.setHostname("peer.test");
  rtmfp::ByteBuffer encoded(nullptr, 0);
  ASSERT_TRUE(wanted.encode(&encoded));
  const Bytes epd(encoded.data(), encoded.data() + encoded.length());
  SendFlow* flow = net.end(0).openFlowTo(net.end(1).address(), &epd);
  net.advance(2000);
  Session* session = net.end(0).openSession();
  ASSERT_NE(session, nullptr);
  const Bytes own = net.end(1).peerEpd();
  ASSERT_NE(session->farEpd(), nullptr);
  EXPECT_EQ(Bytes(session->farEpd()->data(), session->farEpd()->data() + session->farEpd()->length()), own);
  flow->release();
}

TEST(InstanceWire, AnIHelloDecryptsWithTheDefaultKeyToItsFields) {
  InstanceNet net(2);
  net.dropIf = [](const Datagram&, int) { return true; };
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(10);
  const Datagram& d = net.log.at(0);
  const uint8_t* key = rtmfp::CryptoProfile::defaultSessionKey();
  const std::string plain =
      rtmfp_test::opensslDecrypt(Bytes(d.bytes.begin() + 4, d.bytes.end()), Bytes(key, key + 16));
  ASSERT_FALSE(plain.empty());
  const Bytes bytes = rtmfp_test::fromHex(plain);
  // The checksum over what follows it, flags 0x0B, the timestamp (now / 4).
  std::vector<uint8_t> rest(bytes.begin() + 2, bytes.end());
  const uint16_t sum = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  EXPECT_EQ(sum, rtmfp::internetChecksum(rest.data(), rest.size()));
  EXPECT_EQ(bytes[2], 0x0b);
  EXPECT_EQ(bytes[3] << 8 | bytes[4], static_cast<int>((d.time / 4) & 0xffff));
  // Chunk 0x30: the EPD with its length, then the 16-byte tag; 0xff padding after.
  const Bytes epd = net.end(1).peerEpd();
  EXPECT_EQ(bytes[5], 0x30);
  const size_t length = static_cast<size_t>(bytes[6] << 8 | bytes[7]);
  EXPECT_EQ(length, 1 + epd.size() + 16);
  EXPECT_EQ(bytes[8], epd.size());
  EXPECT_TRUE(std::equal(epd.begin(), epd.end(), bytes.begin() + 9));
  for (size_t i = 8 + length; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xff) << i;
  EXPECT_EQ(bytes.size() % 16, 0u);
  // Session ID 0, scrambled with the first two words of the encrypted part.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.bytes[i], d.bytes[4 + i] ^ d.bytes[8 + i]);
  flow->release();
}

// An end in keying: its RIKeying answers are lost.
struct Keying {
  Keying() : net(2) {
    net.dropIf = [this](const Datagram& d, int) {
      return d.from == 1 && startupChunk(net.end(1).profile(), d) == 0x78;
    };
    flow = openTowards(net, 0, 1);
    net.advance(100);
    for (uint32_t id = 1; id < 8; ++id)
      if (Session* s = net.end(0).instance()->sessionById(id)) session = s;
  }
  ~Keying() { flow->release(); }
  InstanceNet net;
  SendFlow* flow;
  Session* session = nullptr;
};

TEST(InstanceWire, DatagramsFindTheirSessionByTheScrambledId) {
  Keying k;
  ASSERT_NE(k.session, nullptr);
  ASSERT_EQ(k.session->state(), Session::kKeyingSent);
  const uint32_t id = k.session->nearSessionId();
  const uint16_t from = k.net.end(1).address()->port();
  struct Case {
    Bytes bytes;
    bool held;
  };
  const uint8_t b0 = static_cast<uint8_t>(id);
  const uint8_t b7 = static_cast<uint8_t>(b0 ^ 7), b1 = static_cast<uint8_t>(b0 ^ 1);
  const Case cases[] = {
      {{b0, 0, 0}, false},                         // shorter than 4 bytes
      {{b0, 0, 0, 0}, true},                       // 4 bytes: the missing words count as zero
      {{0, 0, 0, 0, 7, 0, 0, 0, b7, 0, 0}, true},  // 11 bytes
      {{b1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 9}, true},
      {{static_cast<uint8_t>(b0 + 9), 0, 0, 0}, false},  // no such session
  };
  for (const Case& c : cases) {
    const int32_t before = k.session->heldPackets().count();
    k.net.inject(0, c.bytes, from);
    EXPECT_EQ(k.session->heldPackets().count() - before, c.held ? 1 : 0) << c.bytes.size();
  }
  // An ID of 0 goes to the start-up session even when the datagram is long: a sealed IHello is answered.
  Bytes hello = firstPlain(k.net, 0, 0x30);
  const size_t before = k.net.log.size();
  k.net.inject(1, InstanceNet::sealStartup(k.net.end(0).profile(), hello), k.net.end(0).address()->port());
  ASSERT_GT(k.net.log.size(), before);
  EXPECT_EQ(startupChunk(k.net.end(1).profile(), k.net.log[before]), 0x70);
}

TEST(InstanceResponder, AFloodOfHellosQueuesABoundedNumberOfAnswers) {
  InstanceNet net(2);
  net.dropIf = [](const Datagram&, int) { return true; };
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(10);
  const Bytes hello = InstanceNet::sealStartup(net.end(0).profile(), firstPlain(net, 0, 0x30));
  // Delivered without a transmit opportunity in between, each from another port.
  for (int i = 0; i < 1500; ++i) net.end(1).deliver(hello, static_cast<uint16_t>(10000 + i));
  EXPECT_EQ(net.end(1).instance()->startup()->queued(), rtmfp::StartupSession::kMaxQueued);
  net.settle();
  EXPECT_EQ(net.end(1).instance()->startup()->queued(), 0);
  flow->release();
}

TEST(InstanceWire, AtMostTwelveStartupPacketsAreHeldDuringKeying) {
  Keying k;
  ASSERT_EQ(k.session->state(), Session::kKeyingSent);
  const uint8_t b0 = static_cast<uint8_t>(k.session->nearSessionId());
  for (uint8_t i = 0; i < 13; ++i) k.net.inject(0, {b0, 0, 0, 0, i, i, i, i, i, i, i, i, i}, 2001);
  const rtmfp::HandleList& held = k.session->heldPackets();
  ASSERT_EQ(held.count(), 12);
  auto* first = static_cast<rtmfp::ByteBuffer*>(held.first());
  EXPECT_EQ(first->data()[12], 1);
}

TEST(InstanceOpening, RedirectsAddCandidatesUpTo24AndAreReadWhole) {
  struct Case {
    int addresses;
    bool cutShort;
    int32_t candidates;
  };
  for (const Case c :
       {Case{30, false, 24}, Case{0, false, 2}, Case{3, true, 1}, Case{3, false, 4}, Case{-1, false, 1}}) {
    InstanceNet net(2);
    net.dropIf = [](const Datagram&, int) { return true; };
    SendFlow* flow = openTowards(net, 0, 1);
    net.advance(10);
    Session* session = nullptr;
    for (uint32_t id = 1; id < 8; ++id)
      if (Session* s = net.end(0).instance()->sessionById(id)) session = s;
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->candidateCount(), 1);
    Bytes hello = firstPlain(net, 0, 0x30);
    const Bytes tag(hello.end() - 16 - 0, hello.end());
    // Redirect: VLU tag length, tag, then addresses (flags, 4 bytes, port).
    Bytes body = {16};
    size_t epdAt = 6 + 1 + hello[6];
    Bytes helloTag(hello.begin() + static_cast<long>(epdAt), hello.begin() + static_cast<long>(epdAt) + 16);
    body.insert(body.end(), helloTag.begin(), helloTag.end());
    // -1: a multicast, a broadcast and an unspecified address, none of which is taken.
    for (const char* text : {"224.0.0.1", "255.255.255.255", "0.0.0.0"}) {
      if (c.addresses >= 0) break;
      rtmfp::SocketAddress* a = rtmfp_test::loopbackAddress(3000);
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      v4.sin_port = htons(3000);
      inet_pton(AF_INET, text, &v4.sin_addr);
      a->assignSockaddr(reinterpret_cast<sockaddr*>(&v4));
      uint8_t encoded[19];
      int n = a->encode(encoded);
      body.insert(body.end(), encoded, encoded + n);
      a->release();
    }
    for (int i = 0; i < c.addresses; ++i) {
      rtmfp::SocketAddress* a = rtmfp_test::loopbackAddress(static_cast<uint16_t>(3000 + i));
      uint8_t encoded[19];
      int n = a->encode(encoded);
      body.insert(body.end(), encoded, encoded + n);
      a->release();
    }
    if (c.cutShort) body.resize(body.size() - 2);
    Bytes plain = {
        0x0b, 0, 0, 0x71, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    plain.insert(plain.end(), body.begin(), body.end());
    net.inject(0, InstanceNet::sealStartup(net.end(0).profile(), plain), 4000);
    EXPECT_EQ(session->candidateCount(), c.candidates) << c.addresses << " " << c.cutShort;
    flow->release();
  }
}

// A session of the scheduler's tests: it answers every opportunity the same and records its turns.
class Answering : public rtmfp::SessionBase {
 public:
  Answering(int answer, std::vector<int>* turns, int name) : answer_(answer), turns_(turns), name_(name) {}
  int transmit(int32_t, int32_t) override {
    turns_->push_back(name_);
    return answer_;
  }

 private:
  int answer_;
  std::vector<int>* turns_;
  int name_;
};

TEST(InstanceScheduler, PrioritiesGoFirstAndOnePriorityTakesTurns) {
  struct Case {
    std::vector<std::pair<int, int>> sessions;  // (priority, answer)
    std::vector<int> turns;
  };
  const Case cases[] = {
      {{{3, 2}, {3, 2}}, {0, 1, 0, 1, 0, 1}},
      {{{7, 2}, {2, 2}}, {0, 0, 0, 0, 0, 0}},
      {{{2, 2}, {7, 2}}, {1, 1, 1, 1, 1, 1}},
      // A session with nothing to send leaves its ring; the next is asked in the same opportunity.
      {{{5, 0}, {5, 2}}, {0, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    InstanceNet net(1);
    rtmfp::RtmfpInstance* instance = net.end(0).instance();
    std::vector<int> turns;
    std::vector<Answering*> sessions;
    for (size_t i = 0; i < c.sessions.size(); ++i) {
      sessions.push_back(new Answering(c.sessions[i].second, &turns, static_cast<int>(i)));
      ASSERT_TRUE(instance->scheduleOn(sessions.back(), c.sessions[i].first, net.end(0).interfaceId()));
    }
    for (int i = 0; i < 6; ++i) instance->transmit(net.end(0).interfaceId());
    EXPECT_EQ(turns, c.turns);
    for (auto* s : sessions) s->release();
  }
  InstanceNet net(1);
  auto* session = new Answering(2, nullptr, 0);
  EXPECT_FALSE(net.end(0).instance()->scheduleOn(session, 8, net.end(0).interfaceId()));
  EXPECT_FALSE(net.end(0).instance()->scheduleOn(session, -1, net.end(0).interfaceId()));
  session->release();
}

TEST(InstanceScheduler, AChunkForEveryInterfaceLeavesOncePerInterface) {
  InstanceNet net(2);
  rtmfp::RtmfpInstance* instance = net.end(0).instance();
  const int32_t second = instance->addInterface(rtmfp::InterfaceScheduler::kIpv6);
  ASSERT_GT(second, 0);
  instance->startup()->enqueue(0x01, nullptr, 0, nullptr, 0, -1, net.end(1).address(), true);
  net.advance(10);
  EXPECT_EQ(net.log.size(), 2u);
}

TEST(InstanceTimers, WaitTimeIsTheTimeToTheNextTimerAndZeroWhenOverdue) {
  InstanceNet net(1);
  rtmfp::RtmfpInstance* instance = net.end(0).instance();
  // The seconds counter's timer is always there.
  EXPECT_EQ(instance->waitTime(true), 1000u);
  net.clock().now += 400;
  EXPECT_EQ(instance->waitTime(true), 600u);
  net.clock().now += 5000;
  EXPECT_EQ(instance->waitTime(true), 0u);
  instance->runTimers();
  EXPECT_EQ(instance->secondsTick(), 1u);
}

TEST(InstanceFlows, AFlowOnAnotherFlowsSessionAndKeepalivesOnANetworkChange) {
  InstanceNet net(2);
  SendFlow* first = openTowards(net, 0, 1);
  rtmfp::ByteBuffer options(nullptr, 0);
  rtmfp::appendOption(SendFlow::kUserMetadata, "TC\x04\x02", 4, &options);
  EXPECT_EQ(net.end(0).instance()->openFlowOnSession(first, &options, -1, 3, nullptr), nullptr);
  net.advance(1000);
  SendFlow* second = net.end(0).instance()->openFlowOnSession(first, &options, -1, 3, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->session(), first->session());
  const Bytes message = {1, 2, 3};
  ASSERT_TRUE(second->write(message.data(), 3, nullptr));
  net.advance(1000);
  ASSERT_EQ(net.end(1).recorder().messages.size(), 1u);
  EXPECT_EQ(net.end(1).recorder().messages[0].bytes, message);
  // A probe is a Ping from every open session, answered by the far end.
  const size_t before = net.log.size();
  net.end(0).instance()->probeOpenSessions();
  net.advance(100);
  EXPECT_EQ(net.log.size() - before, 2u);
  first->release();
  second->release();
}

TEST(InstanceFlows, OpenSessionsAreFoundByPeerIdUntilTheyClose) {
  InstanceNet net(2);
  SendFlow* first = openTowards(net, 0, 1);
  net.advance(1000);
  Session* a = net.end(0).openSession();
  Session* b = net.end(1).openSession();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const Bytes epd1 = net.end(1).peerEpd();
  const Bytes epd0 = net.end(0).peerEpd();
  const Bytes id1(epd1.end() - 32, epd1.end());
  const Bytes id0(epd0.end() - 32, epd0.end());
  rtmfp::RtmfpInstance* zero = net.end(0).instance();
  EXPECT_EQ(zero->findSessionByPeerId(id1.data(), 32), a);
  EXPECT_EQ(net.end(1).instance()->findSessionByPeerId(id0.data(), 32), b);
  Bytes other = id1;
  other[31] ^= 1;
  EXPECT_EQ(zero->findSessionByPeerId(other.data(), 32), nullptr);
  EXPECT_EQ(zero->findSessionByPeerId(id1.data(), 31), nullptr);
  EXPECT_EQ(zero->findSessionByPeerId(id0.data(), 32), nullptr);
  // A flow to the peer ID alone attaches to the open session at once.
  SendFlow* byId =
      zero->openFlow(nullptr, 0, 0, epd1.data(), static_cast<uint32_t>(epd1.size()), nullptr, -1, 3, nullptr);
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->session(), a);
  // A closed session is no longer found, and a new flow waits for a new session.
  a->close(Session::CloseKind::kLocal);
  EXPECT_EQ(zero->findSessionByPeerId(id1.data(), 32), nullptr);
  SendFlow* later =
      zero->openFlow(nullptr, 0, 0, epd1.data(), static_cast<uint32_t>(epd1.size()), nullptr, -1, 3, nullptr);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->session(), nullptr);
  first->release();
  byId->release();
  later->release();
}

TEST(InstanceTimers, AnHourWithoutTransmissionMakesTheQuietestSessionPing) {
  InstanceNet net(2);
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(1000);
  Session* session = net.end(0).openSession();
  ASSERT_NE(session, nullptr);
  // A message gives the far session a user (its receive flow), so that neither side closes when idle.
  const uint8_t byte = 1;
  ASSERT_TRUE(flow->write(&byte, 1, nullptr));
  net.advance(1000);
  // The sessions' own keepalives are out of the way; only the endpoint's hour counts.
  session->setKeepalivePeriod(100000000);
  net.end(1).openSession()->setKeepalivePeriod(100000000);
  const uint32_t quiet = net.now();
  net.advance(3600000 - 1100);
  const size_t before = net.log.size();
  net.advance(3600000);
  std::vector<uint32_t> pings;
  for (size_t i = before; i < net.log.size(); ++i)
    if (net.log[i].from == 0) pings.push_back(net.log[i].time - quiet);
  ASSERT_FALSE(pings.empty());
  EXPECT_GE(pings[0], 3600000u - 1100);
  EXPECT_LE(pings[0], 3600000u);
  flow->release();
}

TEST(InstanceWork, APostedObjectLivesUntilItsReleaseRunsAndTheContextReachesTheHost) {
  struct Watched : rtmfp::RefObject {
    explicit Watched(bool* gone) : gone(gone) {}
    ~Watched() override { *gone = true; }
    bool* gone;
  };
  InstanceNet net(1);
  bool gone = false;
  int context = 0;
  auto* object = new Watched(&gone);
  net.end(0).instance()->postWork(rtmfp::work::kRelease, object, &context);
  EXPECT_EQ(net.end(0).lastWorkContext, &context);
  object->release();
  EXPECT_FALSE(gone);
  net.settle();
  EXPECT_TRUE(gone);
}

TEST(InstanceShutdown, ClosedIsReportedOnceTheLastSessionHasLeft) {
  InstanceNet net(2);
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(1000);
  ASSERT_NE(net.end(0).openSession(), nullptr);
  net.end(0).instance()->shutdown(Session::CloseKind::kLocal);
  net.settle();
  EXPECT_EQ(net.end(0).closedCount, 0);
  EXPECT_EQ(sessionsOf(net, 0), 1);
  // The far end acknowledges the close request: the session leaves, then the endpoint reports.
  net.advance(100);
  EXPECT_EQ(sessionsOf(net, 0), 0);
  EXPECT_EQ(net.end(0).closedCount, 1);
  EXPECT_EQ(openTowards(net, 0, 1), nullptr);
  flow->release();
}

// A session still saying hello has no far end to tell: shutdown aborts it and reports at once, rather than
// lingering with close requests.
TEST(InstanceShutdown, ASessionStillOpeningIsAbortedByShutdown) {
  InstanceNet net(2);
  net.dropIf = [](const Datagram& d, int) { return d.from == 1; };
  SendFlow* flow = openTowards(net, 0, 1);
  net.advance(100);
  ASSERT_EQ(sessionsOf(net, 0), 1);
  net.end(0).instance()->shutdown(Session::CloseKind::kLocal);
  net.settle();
  EXPECT_EQ(sessionsOf(net, 0), 0);
  EXPECT_EQ(net.end(0).closedCount, 1);
  flow->release();
}

}  // namespace
