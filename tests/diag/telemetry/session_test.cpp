// The telemetry session over a fake transport: its first messages, the span threshold and the flush policy
// on the virtual clock, the peer's commands with their replies, the end of a connection, re-entrant writes,
// and the structured records.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/tlm_array.h"
#include "platform/host/clock.h"
#include "tests/diag/telemetry/session_world.h"
#include "tests/diag/telemetry/tlm_test_support.h"

namespace {

using namespace diag;
using tlmtest::Bytes;
using tlmtest::FakeTransport;
using tlmtest::hex;
using tlmtest::hexOf;
using tlmtest::Message;
using tlmtest::Peer;
using tlmtest::SessionWorld;

int32_t errorCode(const Message& reply) {
  auto* error = static_cast<TlmGenericObject*>(reply.member("error")->asCounted());
  return error ? error->sealedValue(0).asInt() : 0;
}

TEST(TelemetrySession, StartSendsVersionMetaAndDate) {
  SessionWorld w;
  EXPECT_EQ(w.transport.connects, 1);
  EXPECT_TRUE(w.transport.sends.empty()) << "buffered until the first flush";
  w.session.flush();
  Bytes all = w.transport.sent();
  ASSERT_GE(all.size(), 39u);
  EXPECT_EQ(hexOf(Bytes(all.begin(), all.begin() + 39)),
            "0A 23 0D 2E 76 61 6C 75 65 09 6E 61 6D 65 0B 76 61 6C 75 65 06 19 2E 74 6C 6D 2E 76 65 72 73 69 "
            "6F 6E 06 07 33 2C 32");
  std::vector<Message> m = w.peer.decode(all);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].name, ".tlm.meta");
  EXPECT_EQ(m[2].name, ".tlm.date");
  EXPECT_EQ(m[2].member("value")->asDouble(), 1.0e12);
}

TEST(TelemetrySession, SpanThreshold) {
  SessionWorld w;
  w.drain();
  uint64_t start = w.session.now();
  host::VirtualClock::advanceBy(4000);
  w.session.writeSpan(".rend.update", start, false, false);
  EXPECT_EQ(w.session.lastMarkTime(), 0u);
  w.session.writeSpan(".rend.forced", start, true, false);
  EXPECT_EQ(w.session.lastMarkTime(), 4u);
  w.request(".spanThreshold.set", {TlmValue::integer(0)}, 1);
  w.session.writeSpan(".rend.zero", w.session.now(), false, false);
  std::vector<Message> m = w.drain();
  std::vector<std::string> names;
  for (const Message& x : m) names.push_back(x.cls + " " + x.name);
  // At threshold 0 the command loop's own span goes out too.
  EXPECT_EQ(names, (std::vector<std::string>{".span .rend.forced", ".response ", ".span .tlm.commandtime",
                                             ".span .rend.zero"}));
  EXPECT_EQ(m[0].member("span")->asInt(), 4);
  EXPECT_EQ(m[0].member("delta")->asInt(), 4);
}

TEST(TelemetrySession, ScopeOpenedBeforeTheStartSpansTheWholeSession) {
  host::ScopedVirtualClock clock(0, 1.0e12);
  FakeTransport transport;
  TelemetrySession session(&transport);
  {
    TelemetrySpanScope scope(".early", &session);
    session.setActive(true);
    host::VirtualClock::advanceBy(20000);
  }
  session.flush();
  Peer peer;
  std::vector<Message> m = peer.decode(transport.sent());
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[3].name, ".early");
  EXPECT_EQ(m[3].member("span")->asInt(), 20);
  EXPECT_EQ(session.spanDepth, 0);
}

TEST(TelemetrySession, TimeMarksMeasureFromTheLastMark) {
  SessionWorld w;
  w.drain();
  host::VirtualClock::advanceBy(7000);
  w.session.writeTime(".enter");
  host::VirtualClock::advanceBy(3000);
  w.session.writeTime(".enter");
  std::vector<Message> m = w.drain();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].cls, ".time");
  EXPECT_EQ(m[0].member("delta")->asInt(), 7);
  EXPECT_EQ(m[1].member("delta")->asInt(), 3);
}

TEST(TelemetrySession, FlushPolicyFollowsTheBufferLength) {
  SessionWorld w;
  w.session.tick();
  EXPECT_TRUE(w.transport.sends.empty()) << "at 1024 output waits up to a second";
  host::VirtualClock::advanceBy(host::kNanosPerSecond);
  w.session.tick();
  EXPECT_FALSE(w.transport.sends.empty());
  w.transport.sends.clear();
  w.request(".bufferLength.set", {TlmValue::integer(256)}, -1);
  w.session.writeInt(".x", 1);
  w.session.tick();
  EXPECT_FALSE(w.transport.sends.empty()) << "at 256 output leaves on every tick";
}

TEST(TelemetrySession, TxTimeOnlyAfterTimeSpentSending) {
  SessionWorld w;
  host::VirtualClock::advanceBy(host::kNanosPerSecond);
  w.session.tick();
  w.transport.sendTime = 12;
  host::VirtualClock::advanceBy(host::kNanosPerSecond);
  w.session.tick();
  std::vector<Message> m = w.drain();
  int txtimes = 0;
  for (const Message& x : m) txtimes += x.name == ".tlm.txtime";
  EXPECT_EQ(txtimes, 1);
}

TEST(TelemetrySession, BuiltinCommands) {
  SessionWorld w;
  w.drain();
  w.request(".metric.disable", {TlmValue::text(".rend")}, 7);
  w.session.flush();
  EXPECT_EQ(
      hexOf(w.transport.sent()),
      "0A 33 13 2E 72 65 73 70 6F 6E 73 65 0D 72 65 73 75 6C 74 0B 65 72 72 6F 72 05 69 64 03 01 04 07");
  w.drain();
  w.session.writeInt(".rend.update", 1);
  w.session.writeInt(".gc.Collect", 2);
  std::vector<Message> m = w.drain();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].name, ".gc.Collect");

  w.request(".metric.enable", {TlmValue::text(".rend")}, -1);
  EXPECT_TRUE(w.replies().empty()) << "a null id gets no reply";

  struct Case {
    const char* method;
    std::vector<TlmValue> params;
    int32_t code;
  };
  const Case errors[] = {
      {".bufferLength.set", {TlmValue::number(4096.0)}, -3}, {".metric.enable", {}, -3},
      {".metric.isEnabled", {TlmValue::integer(1)}, -3},     {".no.such", {}, -2},
      {".METRIC.ENABLE", {TlmValue::text(".rend")}, -2},
  };
  for (const Case& c : errors) {
    w.request(c.method, c.params, 4);
    std::vector<Message> r = w.replies();
    ASSERT_EQ(r.size(), 1u) << c.method;
    EXPECT_EQ(r[0].member("result")->type(), kTlmNull) << c.method;
    EXPECT_EQ(errorCode(r[0]), c.code) << c.method;
    EXPECT_EQ(r[0].member("id")->asInt(), 4);
  }

  w.request(".bufferLength.set", {TlmValue::integer(100)}, 1);
  w.request(".bufferLength.get", {}, 2);
  std::vector<Message> r = w.replies();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].member("result")->asInt(), 256);

  w.request(".metric.isEnabled", {TlmValue::text(".gc.Collect")}, 5);
  r = w.replies();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].member("result")->type(), kTlmTrue);

  struct Other : TelemetryCommandHandler {
    bool handle(TelemetryRequestEnvelope&) override { return true; }
  } other;
  EXPECT_FALSE(registerTelemetryCommand(w.session, ".metric.enable", &other));
  EXPECT_TRUE(registerTelemetryCommand(w.session, ".mine", &other));
  w.request(".mine", {}, 9);
  EXPECT_TRUE(w.replies().empty()) << "a handler that took the request answers for itself";
}

TEST(TelemetrySession, PeerClosingEndsTheSession) {
  SessionWorld w;
  w.drain();
  w.transport.listener->onClosed();
  EXPECT_FALSE(w.session.active);
  EXPECT_EQ(w.transport.closes, 1);
  w.session.writeInt(".x", 1);
  w.session.tick();
  EXPECT_TRUE(w.transport.sends.empty());
  EXPECT_EQ(w.transport.connects, 1) << "no reconnect";
  EXPECT_EQ(w.session.getBufferLength(), 0u);
}

TEST(TelemetrySession, WriteFromInsideTheSinkIsDropped) {
  SessionWorld w;
  w.drain();
  w.transport.onSend = [&] { w.session.writeInt(".nested", 1); };
  w.session.writeInt(".outer", 1);
  w.session.flush();
  w.transport.onSend = nullptr;
  std::vector<Message> m = w.peer.decode(w.transport.sent());
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].name, ".outer");
}

TEST(TelemetrySession, StructuredRecords) {
  SessionWorld w;
  w.drain();
  TlmRectRecord first(0, 640, 0, 480);
  w.session.writeRecord(".player.view.resize", &first, false);
  w.session.flush();
  Bytes a = w.transport.sent();
  w.drain();
  TlmRectRecord second(0, 320, 0, 240);
  w.session.writeRecord(".player.view.resize", &second, false);
  w.session.flush();
  Bytes b = w.transport.sent();
  EXPECT_NE(hexOf(a).find("2E 72 65 63 74"), std::string::npos) << "the .rect traits inline the first time";
  EXPECT_EQ(hexOf(b).find("2E 72 65 63 74"), std::string::npos) << "then by reference";
  w.peer.decode(b);
  w.transport.sends.clear();

  TlmBitmapDataRegionRecord bitmap(0, 100, 0, 50, 1);
  w.session.writeRecord(".player.bitmapdata", &bitmap, false);
  std::vector<Message> m = w.drain();
  ASSERT_EQ(m.size(), 1u);
  auto* region = static_cast<TlmGenericObject*>(m[0].member("value")->asCounted());
  ASSERT_NE(region, nullptr);
  EXPECT_STREQ(region->traits()->className(), ".bitmapDataRegion");
  int32_t expected[] = {0, 100, 0, 50, 1};
  for (int i = 0; i < 5; i++) EXPECT_EQ(region->sealedValue(i).asInt(), expected[i]) << i;

  uint32_t elements[] = {1, 2, 3};
  w.session.writeUIntVector(".v", elements, 3);
  uint8_t bytes[] = {9, 8};
  w.session.writeBytes(".b", bytes, 2);
  w.session.writeSpanString(".rend.surface.filter", 0, "vexil.filters.BlurFilter", true, false);
  m = w.drain();
  ASSERT_EQ(m.size(), 3u);
  auto* vector = static_cast<TlmUintVector*>(m[0].member("value")->asCounted());
  ASSERT_EQ(vector->count, 3u);
  EXPECT_TRUE(vector->fixed);
  EXPECT_EQ(vector->elements[2], 3u);
  EXPECT_EQ(static_cast<TlmMemoryStream*>(m[1].member("value")->asCounted())->length(), 2u);
  EXPECT_EQ(m[2].cls, ".spanValue");
  EXPECT_STREQ(m[2].member("value")->asText(), "vexil.filters.BlurFilter");
}

TEST(TelemetrySession, WritersRequestsAndTicksOnThreeThreads) {
  SessionWorld w;
  w.request(".bufferLength.set", {TlmValue::integer(256)}, -1);
  // 50 requests as the peer sends them, encoded up front on the peer's tables.
  std::vector<Bytes> requests;
  for (int i = 0; i < 50; i++) {
    TlmArray* params = tlmNew<TlmArray>(nullptr, true);
    params->appendValue(TlmValue::text(".gc.Collect"));
    tlmtest::RequestOut out;
    out.method = ".metric.isEnabled";
    out.params = params;
    out.id = TlmValue::integer(i);
    w.peerOut.writer.writeObject(&out);
    requests.push_back(w.peerOut.take());
    params->release();
  }
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; i++) w.session.writeInt(".app.value", i);
  });
  std::thread socket([&] {
    for (const Bytes& r : requests) w.session.onData(r.data(), static_cast<uint32_t>(r.size()));
  });
  std::thread player([&] {
    for (int i = 0; i < 200 && !done; i++) w.session.tick();
  });
  writer.join();
  socket.join();
  done = true;
  player.join();
  w.session.processCommands();
  std::vector<Message> m = w.drain();
  int values = 0, replies = 0;
  for (const Message& x : m) {
    values += x.name == ".app.value";
    replies += x.cls == ".response";
  }
  EXPECT_EQ(values, 2000);
  EXPECT_EQ(replies, 50);
}

TEST(TelemetrySession, NewSessionHoldsTheSixCommandsAndTouchesOnlyItsListener) {
  FakeTransport transport;
  {
    TelemetrySession session(&transport);
    EXPECT_FALSE(session.active);
    EXPECT_EQ(session.commandHandlers().entryCount(), 6);
    EXPECT_EQ(session.spanThreshold(), 5u);
    EXPECT_EQ(session.getBufferLength(), 0u);
    struct Other : TelemetryCommandHandler {
      bool handle(TelemetryRequestEnvelope&) override { return true; }
    } other;
    EXPECT_TRUE(registerTelemetryCommand(session, ".twice", &other));
    EXPECT_FALSE(registerTelemetryCommand(session, ".TWICE", &other));
    EXPECT_EQ(session.commandHandlers().entryCount(), 7);
    EXPECT_EQ(transport.listener, &session);
  }
  EXPECT_EQ(transport.listener, nullptr);
  EXPECT_EQ(transport.connects + transport.closes + transport.flushes, 0);
  EXPECT_TRUE(transport.sends.empty());
}

TEST(TelemetryRecords, TimeAndSpanMemberOrder) {
  tlmtest::WireWriter w;
  TlmTimeRecord time("a", 7);
  w.writer.writeObject(&time);
  // The .time traits (class and two member names), then "a" and 7.
  EXPECT_EQ(hexOf(w.take()), "0A 23 0B 2E 74 69 6D 65 09 6E 61 6D 65 0B 64 65 6C 74 61 06 03 61 04 07");
  TlmSpanRecord span("a", 5, 9);
  w.writer.writeObject(&span);
  // On the same connection: "name", "delta" and "a" are references now; then span 5 and delta 9.
  EXPECT_EQ(hexOf(w.take()), "0A 33 0B 2E 73 70 61 6E 02 09 73 70 61 6E 04 06 06 04 05 04 09");
}

TEST(TelemetryRecords, ErrorReplyForms) {
  tlmtest::WireWriter w;
  TlmErrorRecord error(-2, "Invalid method");
  TlmResponseRecord response(TlmRecordValue::none(), &error, 4);
  w.writer.writeObject(&response);
  Bytes bytes = w.take();
  // result null, then the .error object with code -2, the message and data null, then id 4.
  std::string h = hexOf(bytes);
  EXPECT_NE(h.find("69 64 01 0A 33 0D 2E 65 72 72 6F 72"), std::string::npos) << h;
  EXPECT_EQ(h.substr(h.size() - 5), "04 04") << h;
  EXPECT_NE(h.find("04 FF FF FF FE 06 1D"), std::string::npos) << h;
  EXPECT_NE(h.find("01 04 04"), std::string::npos) << "data null before the id: " << h;
}

}  // namespace
