// The TURN client against a scripted STUN server of the test on the fake clock: the Allocate request's
// attributes, the refresh schedule that the granted lifetime sets, giving up, Send and Data indications with
// their XOR addresses, releasing an allocation, and which datagrams are taken.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "instance_test_net.h"
#include "net/p2p/rtmfp/turn_client.h"

namespace {

using rtmfp::SocketAddress;
using rtmfp::TurnClient;
using rtmfp_test::InstanceNet;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kServerPort = 3478;

uint16_t be16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void put16(Bytes* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void put32(Bytes* out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One STUN message as the test reads it: type, transaction bytes and attributes by type.
struct Message {
  uint32_t time = 0;
  uint16_t type = 0;
  Bytes header;
  std::multimap<uint16_t, Bytes> attributes;
  Bytes raw;
  bool has(uint16_t t) const { return attributes.count(t) != 0; }
  Bytes get(uint16_t t) const { return attributes.find(t)->second; }
};

Message parse(const uint8_t* data, uint32_t length, uint32_t time) {
  Message m;
  m.time = time;
  m.raw.assign(data, data + length);
  m.type = be16(data);
  m.header.assign(data, data + 20);
  EXPECT_EQ(be16(data + 2), length - 20);
  EXPECT_EQ((length - 20) % 4, 0u);
  for (uint32_t at = 20; at + 4 <= length;) {
    const uint16_t n = be16(data + at + 2);
    m.attributes.emplace(be16(data + at), Bytes(data + at + 4, data + at + 4 + n));
    // Padding is zero.
    for (uint32_t p = n; p % 4; ++p) EXPECT_EQ(data[at + 4 + p], 0) << "padding";
    at += 4 + ((n + 3) & ~3u);
  }
  return m;
}

// An attribute of the server's answer, padded.
void attribute(Bytes* out, uint16_t type, const Bytes& value) {
  put16(out, type);
  put16(out, static_cast<uint16_t>(value.size()));
  out->insert(out->end(), value.begin(), value.end());
  while (out->size() % 4) out->push_back(0);
}

// The XOR form of an IPv4 address, written independently of the client.
Bytes xorIpv4(const char* dotted, uint16_t port) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  const uint32_t host = ntohl(a.s_addr) ^ TurnClient::kMagicCookie;
  Bytes v = {0, 1};
  put16(&v, static_cast<uint16_t>(port ^ 0x2112));
  put32(&v, host);
  return v;
}

// A message with the header's type and transaction, the given attributes, and its length field.
Bytes answer(uint16_t type, const Bytes& transactionOf, const Bytes& attributes) {
  Bytes out;
  put16(&out, type);
  put16(&out, static_cast<uint16_t>(attributes.size()));
  put32(&out, TurnClient::kMagicCookie);
  out.insert(out.end(), transactionOf.begin() + 8, transactionOf.begin() + 20);
  out.insert(out.end(), attributes.begin(), attributes.end());
  return out;
}

SocketAddress* ipv6Address(const char* text, uint16_t port) {
  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(port);
  inet_pton(AF_INET6, text, &in6.sin6_addr);
  auto* address = new SocketAddress();
  address->assignSockaddr(reinterpret_cast<sockaddr*>(&in6));
  return address;
}

class Recorder : public rtmfp::TurnClientDelegate {
 public:
  explicit Recorder(InstanceNet* net) : net_(net) {}
  void allocated(TurnClient*, void*) override { ++allocations; }
  void allocationFailed(TurnClient*, void*) override { failures.push_back(net_->now()); }
  void received(TurnClient*, void*, const uint8_t* data, uint32_t length,
                const SocketAddress* source) override {
    packets.emplace_back(data, data + length);
    sources.push_back(source->port());
  }
  void sendToServer(TurnClient*, void*, const uint8_t* data, uint32_t length,
                    const SocketAddress* server) override {
    EXPECT_EQ(server->port(), kServerPort);
    sent.push_back(parse(data, length, net_->now()));
  }
  std::vector<Message> ofType(uint16_t type) const {
    std::vector<Message> out;
    for (const Message& m : sent)
      if (m.type == type) out.push_back(m);
    return out;
  }

  int allocations = 0;
  std::vector<uint32_t> failures;
  std::vector<Bytes> packets;
  std::vector<uint16_t> sources;
  std::vector<Message> sent;

 private:
  InstanceNet* net_;
};

struct Fixture {
  InstanceNet net{1};
  Recorder recorder{&net};
  SocketAddress* server = rtmfp_test::loopbackAddress(kServerPort);
  TurnClient* client = new TurnClient(net.end(0).instance(), &recorder, nullptr);
  uint32_t start = net.now();

  ~Fixture() {
    client->stop();
    client->release();
    server->release();
  }
  void deliver(const Bytes& bytes, const SocketAddress* from = nullptr) {
    client->onDatagram(bytes.data(), static_cast<uint32_t>(bytes.size()), from ? from : server);
  }
  // Starts and answers the first Allocate with the relayed address 127.0.0.1:50000 and the lifetime, if any.
  void allocate(const Bytes* lifetime = nullptr) {
    ASSERT_TRUE(client->start(server, AF_INET));
    net.advance(0);
    ASSERT_FALSE(recorder.sent.empty());
    Bytes attributes;
    attribute(&attributes, TurnClient::kXorRelayedAddress, xorIpv4("127.0.0.1", 50000));
    if (lifetime) attribute(&attributes, TurnClient::kLifetime, *lifetime);
    deliver(answer(TurnClient::kAllocateSuccess, recorder.sent.back().header, attributes));
  }
};

TEST(TurnClientTest, TheAllocateRequestCarriesTransportFamilyAndSoftware) {
  const std::string longText(1025, 'x');
  struct Case {
    const char* name;
    int family;
    const char* software;
    bool accepted;
    bool sendsSoftware;
  };
  const Case cases[] = {
      {"IPv4 with software", AF_INET, "Quarnel Vexil Player; 1.0", true, true},
      {"IPv6 without software", AF_INET6, nullptr, true, false},
      {"software too long", AF_INET, longText.c_str(), false, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.client->setSoftware(c.software), c.accepted) << c.name;
    ASSERT_TRUE(f.client->start(f.server, c.family)) << c.name;
    f.net.advance(0);
    ASSERT_EQ(f.recorder.sent.size(), 1u) << c.name;
    const Message& m = f.recorder.sent[0];
    EXPECT_EQ(m.type, TurnClient::kAllocate) << c.name;
    EXPECT_EQ(Bytes(m.header.begin() + 4, m.header.begin() + 8), (Bytes{0x21, 0x12, 0xA4, 0x42}));
    // The transaction identifier: the counter's upper 32 bits, then all 64.
    EXPECT_EQ(Bytes(m.header.begin() + 8, m.header.begin() + 12),
              Bytes(m.header.begin() + 12, m.header.begin() + 16));
    ASSERT_TRUE(m.has(TurnClient::kRequestedTransport)) << c.name;
    EXPECT_EQ(m.get(TurnClient::kRequestedTransport), (Bytes{17, 0, 0, 0})) << c.name;
    EXPECT_EQ(m.has(TurnClient::kRequestedAddressFamily), c.family == AF_INET6) << c.name;
    if (c.family == AF_INET6) EXPECT_EQ(m.get(TurnClient::kRequestedAddressFamily), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(m.has(TurnClient::kSoftware), c.sendsSoftware) << c.name;
    if (c.sendsSoftware) {
      const Bytes text = m.get(TurnClient::kSoftware);
      EXPECT_EQ(std::string(text.begin(), text.end()), c.software);
    }
  }
  Fixture f;
  EXPECT_FALSE(f.client->start(f.server, AF_UNIX));
  EXPECT_FALSE(f.client->start(nullptr, AF_INET));
}

TEST(TurnClientTest, TheGrantedLifetimeSchedulesTheRefresh) {
  struct Case {
    const char* name;
    bool hasLifetime;
    uint32_t seconds;
    uint32_t refreshAfter;
  };
  const Case cases[] = {
      {"600 s", true, 600, 526000},
      {"a day, capped at an hour", true, 86400, 3151000},
      {"no lifetime", false, 0, 1000},
  };
  for (const Case& c : cases) {
    Fixture f;
    Bytes lifetime;
    put32(&lifetime, c.seconds);
    f.allocate(c.hasLifetime ? &lifetime : nullptr);
    EXPECT_EQ(f.recorder.allocations, 1) << c.name;
    EXPECT_TRUE(f.client->isAllocated());
    SocketAddress relayed;
    ASSERT_TRUE(f.client->relayedAddress(&relayed));
    EXPECT_EQ(relayed.port(), 50000);
    f.net.advance(c.refreshAfter - 1);
    EXPECT_TRUE(f.recorder.ofType(TurnClient::kRefresh).empty()) << c.name;
    f.net.advance(1);
    ASSERT_EQ(f.recorder.ofType(TurnClient::kRefresh).size(), 1u) << c.name;
    // Unanswered, the Refresh is repeated every 5 s.
    f.net.advance(5000);
    EXPECT_EQ(f.recorder.ofType(TurnClient::kRefresh).size(), 2u) << c.name;
    // No further Allocate once allocated.
    EXPECT_EQ(f.recorder.ofType(TurnClient::kAllocate).size(), 1u) << c.name;
  }
}

TEST(TurnClientTest, WithoutAnAnswerTheClientGivesUpAfter39Seconds) {
  Fixture f;
  ASSERT_TRUE(f.client->start(f.server, AF_INET));
  f.net.advance(38999);
  std::vector<uint32_t> times;
  for (const Message& m : f.recorder.ofType(TurnClient::kAllocate)) times.push_back(m.time - f.start);
  EXPECT_EQ(times, (std::vector<uint32_t>{0, 5000, 10000, 15000, 20000, 25000, 30000, 35000}));
  EXPECT_TRUE(f.recorder.failures.empty());
  const Message last = f.recorder.sent.back();
  f.net.advance(1);
  ASSERT_EQ(f.recorder.failures.size(), 1u);
  EXPECT_EQ(f.recorder.failures[0] - f.start, 39000u);
  f.net.advance(20000);
  EXPECT_EQ(f.recorder.sent.size(), times.size());
  // An answer that comes late finds no request running.
  Bytes attributes;
  attribute(&attributes, TurnClient::kXorRelayedAddress, xorIpv4("127.0.0.1", 50000));
  f.deliver(answer(TurnClient::kAllocateSuccess, last.header, attributes));
  EXPECT_EQ(f.recorder.allocations, 0);
  // The owner starts again, towards the next server.
  ASSERT_TRUE(f.client->start(f.server, AF_INET));
  f.net.advance(0);
  EXPECT_EQ(f.recorder.ofType(TurnClient::kAllocate).size(), times.size() + 1);
}

TEST(TurnClientTest, SendIndicationsCarryTheXorPeerAddressAndPaddedData) {
  Fixture f;
  const Bytes payload = {1, 2, 3, 4, 5};
  SocketAddress* peer4 = rtmfp_test::loopbackAddress(40000);
  EXPECT_FALSE(f.client->sendTo(payload.data(), 5, peer4)) << "not allocated";
  f.allocate();
  ASSERT_TRUE(f.client->sendTo(payload.data(), 5, peer4));
  Message m = f.recorder.sent.back();
  EXPECT_EQ(m.type, TurnClient::kSendIndication);
  EXPECT_EQ(m.get(TurnClient::kXorPeerAddress), xorIpv4("127.0.0.1", 40000));
  EXPECT_EQ(m.get(TurnClient::kData), payload);
  // DATA's 5 bytes and 3 zero bytes end the message.
  EXPECT_EQ(Bytes(m.raw.end() - 12, m.raw.end()), (Bytes{0x00, 0x13, 0x00, 0x05, 1, 2, 3, 4, 5, 0, 0, 0}));

  // IPv6: the address is masked by the cookie and the transaction identifier.
  SocketAddress* peer6 = ipv6Address("2001:db8::7", 40001);
  ASSERT_TRUE(f.client->sendTo(payload.data(), 5, peer6));
  m = f.recorder.sent.back();
  const Bytes x = m.get(TurnClient::kXorPeerAddress);
  ASSERT_EQ(x.size(), 20u);
  EXPECT_EQ(x[1], 2);
  EXPECT_EQ(be16(&x[2]) ^ 0x2112, 40001);
  Bytes address(16);
  for (int i = 0; i < 16; ++i) address[i] = x[4 + i] ^ m.header[4 + i];
  EXPECT_EQ(Bytes(address.begin(), address.end()), Bytes(peer6->addressBytes(), peer6->addressBytes() + 16));

  // Too long, or a length without bytes.
  Bytes big(TurnClient::kMaxPayload + 1);
  EXPECT_FALSE(f.client->sendTo(big.data(), static_cast<uint32_t>(big.size()), peer4));
  EXPECT_FALSE(f.client->sendTo(nullptr, 3, peer4));
  EXPECT_TRUE(f.client->sendTo(nullptr, 0, peer4));
  peer4->release();
  peer6->release();
}

TEST(TurnClientTest, WhichDatagramsReachTheEndpoint) {
  Fixture f;
  f.allocate();
  const Bytes rtmfpPacket = {0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  Bytes data;
  attribute(&data, TurnClient::kXorPeerAddress, xorIpv4("127.0.0.1", 40000));
  attribute(&data, TurnClient::kData, {9, 8, 7});
  const Bytes indication = answer(TurnClient::kDataIndication, f.recorder.sent.back().header, data);
  Bytes shortHeader = answer(TurnClient::kDataIndication, f.recorder.sent.back().header, {});
  shortHeader[3] = 8;  // says 8 bytes follow; none do
  Bytes overrun = indication;
  overrun[20 + 3] = 200;  // the first attribute runs past the message
  Bytes failed;
  attribute(&failed, TurnClient::kErrorCode, {0, 0, 4, 37});
  Bytes errorAnswer = answer(TurnClient::kDataIndication, f.recorder.sent.back().header, data);
  errorAnswer.insert(errorAnswer.end(), failed.begin(), failed.end());
  errorAnswer[3] = static_cast<uint8_t>(errorAnswer.size() - 20);
  SocketAddress* stranger = rtmfp_test::loopbackAddress(9999);
  struct Case {
    const char* name;
    const Bytes* bytes;
    const SocketAddress* from;
    Bytes expected;  // empty: dropped
    uint16_t source;
  };
  const Case cases[] = {
      {"an RTMFP packet passes unchanged", &rtmfpPacket, f.server, rtmfpPacket, kServerPort},
      {"a Data indication gives its data from the peer", &indication, f.server, {9, 8, 7}, 40000},
      {"from another source than the server", &indication, stranger, {}, 0},
      {"a header whose length does not fit", &shortHeader, f.server, {}, 0},
      {"an attribute past the end", &overrun, f.server, {}, 0},
      {"an error code", &errorAnswer, f.server, {}, 0},
  };
  for (const Case& c : cases) {
    f.recorder.packets.clear();
    f.recorder.sources.clear();
    f.deliver(*c.bytes, c.from);
    if (c.expected.empty()) {
      EXPECT_TRUE(f.recorder.packets.empty()) << c.name;
    } else {
      ASSERT_EQ(f.recorder.packets.size(), 1u) << c.name;
      EXPECT_EQ(f.recorder.packets[0], c.expected) << c.name;
      EXPECT_EQ(f.recorder.sources[0], c.source) << c.name;
    }
  }
  // A success for a transaction never sent is not taken: the refresh schedule stays.
  Bytes forged = f.recorder.sent.back().header;
  forged[19] ^= 0x55;
  Bytes lifetime;
  put32(&lifetime, 600);
  Bytes attributes;
  attribute(&attributes, TurnClient::kLifetime, lifetime);
  f.deliver(answer(TurnClient::kRefreshSuccess, forged, attributes));
  f.net.advance(1000);
  EXPECT_EQ(f.recorder.ofType(TurnClient::kRefresh).size(), 1u);
  stranger->release();
}

TEST(TurnClientTest, StartingAgainOrStoppingReleasesTheAllocation) {
  Fixture f;
  f.allocate();
  const size_t before = f.recorder.sent.size();
  ASSERT_TRUE(f.client->start(f.server, AF_INET));
  f.net.advance(0);
  ASSERT_EQ(f.recorder.sent.size(), before + 2);
  const Message& release = f.recorder.sent[before];
  EXPECT_EQ(release.type, TurnClient::kRefresh);
  ASSERT_TRUE(release.has(TurnClient::kLifetime));
  EXPECT_EQ(release.get(TurnClient::kLifetime), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(f.recorder.sent[before + 1].type, TurnClient::kAllocate);
  EXPECT_FALSE(f.client->isAllocated());
  SocketAddress relayed;
  EXPECT_FALSE(f.client->relayedAddress(&relayed));

  f.allocate();
  f.client->stop();
  EXPECT_EQ(f.recorder.sent.back().type, TurnClient::kRefresh);
  EXPECT_TRUE(f.recorder.sent.back().has(TurnClient::kLifetime));
  EXPECT_FALSE(f.client->start(f.server, AF_INET)) << "closed for good";
}

}  // namespace
