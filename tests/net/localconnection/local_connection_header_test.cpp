// Local-connection headers: each protocol version's layout read back as written, malformed headers
// dropped, and the receiver's domain decision for the cases that decide between allowing and refusing.
#include "net/localconnection/local_connection_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/rtmp/big_endian_stream.h"

namespace coreplayer {
namespace {

std::vector<uint8_t> written(const LocalConnectionHeader& h) {
  BigEndianStream out;
  out.initWriter();
  writeLocalConnectionHeader(out, h);
  return std::vector<uint8_t>(out.data, out.data + out.position);
}

LocalConnectionHeader header(int32_t version, const std::string& domain = "a.example", int32_t sandbox = 0) {
  LocalConnectionHeader h;
  h.format = headerFormatOfVersion(version);
  h.target = "a.example:chat";
  h.domain = domain;
  h.exact = true;
  h.https = true;
  h.sandbox = sandbox;
  h.version = 10;
  h.localPath = "/home/u/m.swf";
  h.method = "hello";
  return h;
}

TEST(LocalConnectionHeader, EachVersionsLayoutReadsBackAsWritten) {
  struct Case {
    int32_t version;
    int32_t format;
    int32_t sandbox;
  };
  for (const Case& c : std::vector<Case>{{0, 6, 0}, {1, 6, 0}, {2, 7, 0}, {3, 8, 0}, {3, 8, 1}, {4, 9, 2}}) {
    const LocalConnectionHeader h = header(c.version, "a.example", c.sandbox);
    EXPECT_EQ(h.format, c.format) << c.version;
    std::vector<uint8_t> bytes = written(h);
    const size_t headerLength = bytes.size();
    bytes.insert(bytes.end(), {0, 0x40, 0, 0, 0, 0, 0, 0, 0});  // one argument: the number 2
    LocalConnectionHeader got;
    ASSERT_TRUE(readLocalConnectionHeader(bytes.data(), uint32_t(bytes.size()), &got)) << c.version;
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.target, h.target);
    EXPECT_EQ(got.domain, h.domain);
    EXPECT_EQ(got.method, "hello");
    EXPECT_EQ(got.argumentsAt, int32_t(headerLength));
    EXPECT_EQ(got.exact, c.format >= 7);
    EXPECT_EQ(got.https, c.format >= 7);
    EXPECT_EQ(got.sandbox, c.format >= 8 ? c.sandbox : 0);
    EXPECT_EQ(got.version, c.format >= 8 ? 10 : 0);
    EXPECT_EQ(got.localPath, c.format >= 8 && c.sandbox == 1 ? h.localPath : "");
  }
  // An application's domain makes the sender an application.
  const std::vector<uint8_t> app = written(header(3, "app#com.example.game"));
  LocalConnectionHeader got;
  ASSERT_TRUE(readLocalConnectionHeader(app.data(), uint32_t(app.size()), &got));
  EXPECT_EQ(got.sandbox, 5);
}

TEST(LocalConnectionHeader, MalformedHeadersAreDropped) {
  const std::vector<uint8_t> good = written(header(3));
  LocalConnectionHeader got;
  // Cut anywhere inside the header.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(readLocalConnectionHeader(good.data(), uint32_t(n), &got)) << n;
  // A string whose length runs past the bytes, a number where the domain stands, a sandbox that is no
  // count.
  std::vector<uint8_t> longName = {2, 0xFF, 0xFF, 'a'};
  EXPECT_FALSE(readLocalConnectionHeader(longName.data(), uint32_t(longName.size()), &got));
  std::vector<uint8_t> numberDomain = {2, 0, 1, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 'm'};
  EXPECT_FALSE(readLocalConnectionHeader(numberDomain.data(), uint32_t(numberDomain.size()), &got));
  LocalConnectionHeader negative = header(3);
  negative.sandbox = -1;
  const std::vector<uint8_t> bytes = written(negative);
  EXPECT_FALSE(readLocalConnectionHeader(bytes.data(), uint32_t(bytes.size()), &got));
  EXPECT_FALSE(readLocalConnectionHeader(nullptr, 0, &got));
}

LocalConnectionReceiverContext remoteReceiver() {
  LocalConnectionReceiverContext c;
  c.present = true;
  c.url = "http://www.a.example/r.swf";
  c.host = "www.a.example";
  c.version = 10;
  c.exactDomain = "www.a.example";
  c.superDomain = "a.example";
  return c;
}

// Receivers without a deciding method: a version-3 message of a sender that uses no exact domains is
// compared by superdomain with the receiver's own.
TEST(LocalConnectionDomainDecision, WithoutAMethodOnlyTheReceiversOwnDomainIsAllowed) {
  const LocalConnectionReceiverContext receiver = remoteReceiver();
  struct Case {
    const char* domain;
    int32_t sandbox;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{{"www.a.example", 0, true},
                                         {"img.a.example", 0, true},
                                         {"www.b.example", 0, false},
                                         {"localhost", 0, false},
                                         {"www.a.example", 3, true},  // local-trusted senders
                                         {"www.a.example", 1, false}}) {
    LocalConnectionHeader h = header(3, c.domain, c.sandbox);
    h.exact = false;
    const LocalConnectionDomainChoice choice = chooseDomainMethod(receiver, h);
    EXPECT_STREQ(choice.method, "allowDomain");
    LocalConnectionDelivery report;
    EXPECT_EQ(allowsSender(receiver, h, choice, std::nullopt, &report), c.allowed) << c.domain << c.sandbox;
    EXPECT_FALSE(report.securityReport);
  }
}

TEST(LocalConnectionDomainDecision, TheMethodsAnswerAndTheSandboxPairsDecide) {
  LocalConnectionReceiverContext receiver = remoteReceiver();
  LocalConnectionHeader h = header(3, "www.b.example");
  h.exact = false;
  LocalConnectionDomainChoice choice = chooseDomainMethod(receiver, h);
  EXPECT_EQ(choice.domain, "b.example") << "an old-style receiver is handed the superdomain";
  LocalConnectionDelivery report;
  EXPECT_TRUE(allowsSender(receiver, h, choice, true, &report));
  EXPECT_FALSE(allowsSender(receiver, h, choice, false, &report));

  // A local-with-file sender to a remote receiver is refused with a report of the sender's path.
  LocalConnectionHeader local = header(3, "localhost", 1);
  local.exact = false;
  choice = chooseDomainMethod(receiver, local);
  EXPECT_FALSE(allowsSender(receiver, local, choice, true, &report));
  EXPECT_TRUE(report.securityReport);
  EXPECT_EQ(report.accessorText, "/home/u/m.swf");
  EXPECT_EQ(report.targetText, "www.a.example");
  EXPECT_FALSE(report.targetIsLocal);
  // A local-with-file and a local-with-network side never meet, whatever the method says.
  receiver.sandbox = 2;
  EXPECT_FALSE(allowsSender(receiver, local, chooseDomainMethod(receiver, local), true, &report));
}

TEST(LocalConnectionDomainDecision, AnInsecureMessageToASecureReceiverAsksAllowInsecureDomain) {
  LocalConnectionReceiverContext receiver = remoteReceiver();
  receiver.url = "https://www.a.example/r.swf";
  receiver.exactDomains = true;
  LocalConnectionHeader h = header(3, "www.a.example");
  h.https = false;
  LocalConnectionDomainChoice choice = chooseDomainMethod(receiver, h);
  EXPECT_STREQ(choice.method, "allowInsecureDomain");
  EXPECT_TRUE(choice.insecure);
  LocalConnectionDelivery report;
  EXPECT_FALSE(allowsSender(receiver, h, choice, std::nullopt, &report)) << "no such method: refused";
  EXPECT_TRUE(allowsSender(receiver, h, choice, true, &report));
  h.https = true;
  choice = chooseDomainMethod(receiver, h);
  EXPECT_STREQ(choice.method, "allowDomain");
  EXPECT_FALSE(choice.insecure);
  EXPECT_TRUE(allowsSender(receiver, h, choice, std::nullopt, &report)) << "its own exact domain";
}

}  // namespace
}  // namespace coreplayer
