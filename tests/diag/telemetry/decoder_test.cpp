// The decoder and its ring: requests as the peer sends them (whole, a byte at a time, larger than the
// ring), values that are ignored, input that stops the connection's decoding, the number conversions, and
// the lifetimes of decoded values that refer to each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_ring_reader.h"
#include "tests/diag/telemetry/tlm_test_support.h"

namespace {

using namespace diag;
using tlmtest::Bytes;
using tlmtest::hex;
using tlmtest::hexOf;

// A connection's input side: the ring over a connection's tables; a full ring runs one step of the loop,
// as the session's listener does.
struct Input : TlmRingListener {
  explicit Input(uint32_t length = 1024) : ring(&connection.context, this, length) {}
  ~Input() {
    for (TlmObject* o : decoded) o->release();
  }
  void ringFull(TlmRingReader&) override {
    step();
    capacities.push_back(ring.capacity());
  }
  bool step() {
    TlmObject* object = nullptr;
    if (!ring.parseNext(&object)) return false;
    decoded.push_back(object);
    return true;
  }
  void feed(const Bytes& bytes) { ring.append(bytes.data(), static_cast<uint32_t>(bytes.size())); }
  TlmRequest* request(size_t i) const { return dynamic_cast<TlmRequest*>(decoded.at(i)); }

  tlmtest::Connection connection;
  TlmRingReader ring;
  std::vector<TlmObject*> decoded;
  std::vector<uint32_t> capacities;  // after each full-ring notice
};

// The first dense value of an array as a string (the params of a request).
std::string firstText(TlmArray* array) {
  array->dense().setReadPosition(0);
  char* text = nullptr;
  array->dense().readString(&text);
  std::string s = text ? text : "<none>";
  tlmFree(text);
  return s;
}

// A `.request` written by this library's encoder: method, params (one string), id.
Bytes encodeRequest(const std::string& method, const char* param, int32_t id) {
  class RequestOut : public TlmObject {
   public:
    RequestOut(const char* m, TlmArray* p, int32_t i) : method(m), params(p), id(i) {}
    TlmTraits* traits() const override { return TlmRequest::requestTraits(); }
    void writeSealedMembers(TlmAmfWriter& w) override {
      w.writeString(method);
      w.writeArray(params);
      w.writeInt(id);
    }
    bool isTransient() const override { return true; }
    const char* method;
    TlmArray* params;
    int32_t id;
  };
  tlmtest::WireWriter w;
  TlmArray* params = tlmNew<TlmArray>(&w.connection.context, true);
  params->appendValue(TlmValue::text(param));
  RequestOut out(method.c_str(), params, id);
  w.writer.writeObject(&out);
  params->release();
  return w.take();
}

TEST(TelemetryDecoder, RequestOfTheWireFormat) {
  Input in;
  in.feed(hex(tlmtest::kDisableRendRequest));
  ASSERT_TRUE(in.step());
  TlmRequest* r = in.request(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->method(), ".metric.disable");
  ASSERT_NE(r->params(), nullptr);
  EXPECT_TRUE(r->params()->isRealArray());
  EXPECT_EQ(r->params()->denseCount(), 1u);
  EXPECT_EQ(firstText(r->params()), ".rend");
  EXPECT_EQ(r->id(), 7);
  EXPECT_TRUE(r->hasId());
  EXPECT_EQ(in.ring.available(), 0u);
  EXPECT_FALSE(in.step());
  EXPECT_FALSE(in.ring.stopped());
}

TEST(TelemetryDecoder, RequestArrivingOneByteAtATimeIsDecodedOnceAtItsLastByte) {
  Input in;
  Bytes bytes = hex(tlmtest::kDisableRendRequest);
  for (size_t i = 0; i < bytes.size(); i++) {
    in.ring.append(&bytes[i], 1);
    bool decoded = in.step();
    EXPECT_EQ(decoded, i + 1 == bytes.size()) << "byte " << i;
    if (!decoded) {
      EXPECT_EQ(in.connection.readerTables.stringCount(), 0u) << "byte " << i;
    }
  }
  ASSERT_EQ(in.decoded.size(), 1u);
  EXPECT_STREQ(in.request(0)->method(), ".metric.disable");
  EXPECT_EQ(in.connection.readerTables.stringCount(), 6u);
}

TEST(TelemetryDecoder, RequestLargerThanTheRingGrowsItWhileItArrives) {
  Input in(1024);
  Bytes bytes = encodeRequest(".metric.enable", std::string(2920, 'x').c_str(), 3);
  ASSERT_GE(bytes.size(), 2950u);
  ASSERT_LE(bytes.size(), 3050u);
  in.feed(bytes);
  EXPECT_EQ(in.capacities, (std::vector<uint32_t>{2048, 4096}));
  EXPECT_TRUE(in.decoded.empty());
  ASSERT_TRUE(in.step());
  EXPECT_EQ(firstText(in.request(0)->params()).size(), 2920u);
  EXPECT_EQ(in.request(0)->id(), 3);
}

// The ring lends its held bytes up to the end of its buffer to the readers: requests read across the end
// of the buffer, across the ends of the pieces they arrive in and across a growth of the ring decode the
// same as when they arrive whole.
TEST(TelemetryDecoder, RequestsDecodeTheSameWhateverPiecesTheyArriveIn) {
  tlmtest::WireWriter peer;
  const std::string longText(300, 'q');
  for (int i = 0; i < 40; i++) {
    TlmArray* params = tlmNew<TlmArray>(&peer.connection.context, true);
    TlmArray* inner = tlmNew<TlmArray>(&peer.connection.context, true);
    inner->appendValue(TlmValue::text(".rend"));
    inner->appendValue(TlmValue::integer(i * 1000));
    switch (i % 5) {
      case 0:
        params->appendValue(TlmValue::text(".rend.update"));
        break;
      case 1:
        params->appendValue(TlmValue::integer(i * 70000));
        break;
      case 2:
        params->appendValue(TlmValue::number(i + 0.25));
        break;
      case 3:
        params->appendValue(TlmValue::counted(inner));
        break;
      case 4:
        params->appendValue(TlmValue::text(i == 9 ? longText.c_str() : ".gc.Collect"));
        break;
    }
    tlmtest::RequestOut out;
    out.method = i % 2 ? ".metric.enable" : ".metric.isEnabled";
    out.params = params;
    out.id = i % 3 ? TlmValue::integer(i) : TlmValue::null();
    peer.writer.writeObject(&out);
    inner->release();
    params->release();
  }
  const Bytes stream = peer.take();
  // Each request as method, id and its params written again.
  auto decodeIn = [&](size_t piece, uint32_t ringLength) {
    Input in(ringLength);
    for (size_t at = 0; at < stream.size(); at += piece) {
      in.ring.append(stream.data() + at, static_cast<uint32_t>(std::min(piece, stream.size() - at)));
    }
    while (in.step()) {
    }
    EXPECT_FALSE(in.ring.stopped());
    std::vector<std::string> requests;
    for (size_t i = 0; i < in.decoded.size(); i++) {
      TlmRequest* r = in.request(i);
      tlmtest::WireWriter again;
      again.writer.writeArray(r->params());
      requests.push_back(std::string(r->method()) + " " + (r->hasId() ? std::to_string(r->id()) : "null") +
                         " " + hexOf(again.take()));
    }
    return requests;
  };
  const std::vector<std::string> whole = decodeIn(stream.size(), 1 << 16);
  ASSERT_EQ(whole.size(), 40u);
  for (size_t piece : {1, 2, 5, 13, 64, 1000}) {
    EXPECT_EQ(decodeIn(piece, 64), whole) << "pieces of " << piece;
  }
}

TEST(TelemetryDecoder, ParamsStringsReferringToTheConnectionsStringTable) {
  Input in;
  in.feed(hex(tlmtest::kDisableRendRequest));
  // The same request by references: traits 0, method string 4, params with the key string 5 (its value 7)
  // and the dense string 5, id 9; then one whose params string is the empty string, id 10.
  in.feed(hex("0A 01 06 08 09 03 0A 04 07 01 06 0A 04 09"));
  in.feed(hex("0A 01 06 08 09 03 01 06 01 04 0A"));
  ASSERT_TRUE(in.step());
  ASSERT_TRUE(in.step());
  ASSERT_TRUE(in.step());
  TlmRequest* r = in.request(1);
  EXPECT_STREQ(r->method(), ".metric.disable");
  ASSERT_NE(r->params(), nullptr);
  EXPECT_EQ(r->params()->denseCount(), 1u);
  EXPECT_EQ(firstText(r->params()), ".rend");
  EXPECT_STREQ(r->params()->nextKey(), ".rend");
  int32_t value = 0;
  EXPECT_TRUE(r->params()->associative().readInt(&value));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(r->params()->nextKey(), nullptr);
  EXPECT_EQ(r->id(), 9);
  EXPECT_EQ(firstText(in.request(2)->params()), "");
  EXPECT_EQ(in.request(2)->id(), 10);
  EXPECT_EQ(in.connection.readerTables.stringCount(), 6u);
  // A params string past the table stops the decoding.
  in.feed(hex("0A 01 06 08 09 03 01 06 0C 04 0B"));
  EXPECT_FALSE(in.step());
  EXPECT_TRUE(in.ring.stopped());
  EXPECT_EQ(in.decoded.size(), 3u);
}

TEST(TelemetryDecoder, TopLevelScalarsAndStringsAreIgnored) {
  Input in;
  in.feed(hex("04 05 06 03 61 03 05 40 00 00 00 00 00 00 00"));
  in.feed(hex(tlmtest::kDisableRendRequest));
  ASSERT_TRUE(in.step());
  EXPECT_STREQ(in.request(0)->method(), ".metric.disable");
}

TEST(TelemetryDecoder, MalformedInputStopsTheConnectionsDecoding) {
  struct Case {
    const char* what;
    const char* bytes;
  };
  const Case cases[] = {
      {"string reference past the table", "06 03 61 06 03 62 06 03 63 06 0A"},
      {"marker above 0x11", "12"},
      {"id given as a string",
       "0A 33 11 2E 72 65 71 75 65 73 74 0D 6D 65 74 68 6F 64 0D 70 61 72 61 6D 73 05 69 64 06 03 6D 01 06 "
       "03 37"},
      {"traits reference past the table", "0A 05"},
      {"object reference past the table", "0A 02"},
      {"reference to a value of another kind", "09 03 01 0A 00"},
      {"externalizable traits", "0A 07 03 45"},
      {"declared length past the value bound", "06 FF FF FF FF"},
      {"declared dense count past the value bound", "09 FF FF FF FF"},
  };
  for (const Case& c : cases) {
    Input in;
    in.feed(hex(c.bytes));
    EXPECT_FALSE(in.step()) << c.what;
    EXPECT_TRUE(in.ring.stopped()) << c.what;
    in.feed(hex(tlmtest::kDisableRendRequest));
    EXPECT_FALSE(in.step()) << c.what << ": nothing is decoded after a stop";
  }
}

TEST(TelemetryDecoder, NestingDeeperThanTheBoundStops) {
  Input in;
  Bytes deep;
  for (int i = 0; i < 70; i++) deep.insert(deep.end(), {0x09, 0x03, 0x01});
  deep.push_back(0x01);
  in.feed(deep);
  EXPECT_FALSE(in.step());
  EXPECT_TRUE(in.ring.stopped());
  Input shallow;
  Bytes ok;
  for (int i = 0; i < 60; i++) ok.insert(ok.end(), {0x09, 0x03, 0x01});
  ok.push_back(0x01);
  shallow.feed(ok);
  EXPECT_FALSE(shallow.step());
  EXPECT_FALSE(shallow.ring.stopped());
  EXPECT_EQ(shallow.ring.available(), 0u);
}

TEST(TelemetryDecoder, StringTableBoundStops) {
  Input in(1 << 20);
  Bytes strings;
  for (uint32_t i = 0; i <= kTlmMaxReaderStrings; i++) {
    char text[8];
    std::snprintf(text, sizeof text, "%05x", i);
    strings.insert(strings.end(), {0x06, 0x0B});
    strings.insert(strings.end(), text, text + 5);
  }
  in.feed(strings);
  EXPECT_FALSE(in.step());
  EXPECT_TRUE(in.ring.stopped());
  EXPECT_EQ(in.connection.readerTables.stringCount(), kTlmMaxReaderStrings);
}

TEST(TelemetryDecoder, ValueLargerThanTheRingBoundStops) {
  Input in;
  // A string declared just under the bound never completes: the ring stops growing at the bound.
  Bytes head = hex("06 FF FF 7F");
  in.feed(head);
  Bytes chunk(65536, 'a');
  for (int i = 0; i < 20 && !in.ring.stopped(); i++) in.feed(chunk);
  EXPECT_TRUE(in.ring.stopped());
  EXPECT_EQ(in.ring.capacity(), kTlmMaxValueBytes);
}

TEST(TelemetryDecoder, ParamsGivenAsASingleValue) {
  // {method "m", params <value>, id 1} with params a string, then an object.
  const char* head =
      "0A 33 11 2E 72 65 71 75 65 73 74 0D 6D 65 74 68 6F 64 0D 70 61 72 61 6D 73 05 69 64 06 03 6D ";
  Input in;
  in.feed(hex(std::string(head) + "06 0B 2E 72 65 6E 64 04 01"));
  in.feed(hex("0A 01 06 00 0A 0B 01 03 6B 04 05 01 04 02"));
  ASSERT_TRUE(in.step());
  TlmArray* p = in.request(0)->params();
  EXPECT_FALSE(p->isRealArray());
  EXPECT_EQ(p->denseCount(), 1u);
  EXPECT_EQ(firstText(p), ".rend");
  ASSERT_TRUE(in.step());
  p = in.request(1)->params();
  EXPECT_EQ(p->denseCount(), 1u);
  p->dense().setReadPosition(0);
  TlmObject* o = nullptr;
  ASSERT_TRUE(p->dense().readObject(&o));
  auto* generic = dynamic_cast<TlmGenericObject*>(o);
  ASSERT_NE(generic, nullptr);
  EXPECT_STREQ(generic->dynamicKey(0), "k");
  EXPECT_EQ(generic->dynamicValue(0).asInt(), 5);
  o->release();
  EXPECT_EQ(in.request(1)->id(), 2);
}

TEST(TelemetryDecoder, ClassNamesCompareWithCase) {
  Input in;
  in.feed(
      hex("0A 33 11 2E 52 65 71 75 65 73 74 0D 6D 65 74 68 6F 64 0D 70 61 72 61 6D 73 05 69 64 06 03 6D 01 "
          "04 01"));
  ASSERT_TRUE(in.step());
  EXPECT_EQ(in.request(0), nullptr);
  auto* generic = dynamic_cast<TlmGenericObject*>(in.decoded[0]);
  ASSERT_NE(generic, nullptr);
  EXPECT_STREQ(generic->traits()->className(), ".Request");
  EXPECT_EQ(generic->sealedValue(2).asInt(), 1);
}

TEST(TelemetryDecoder, NumberConversions) {
  struct Case {
    const char* bytes;
    int32_t asInt;
    uint32_t asUint;
  };
  const Case cases[] = {
      {"05 40 0F 33 33 33 33 33 33", 3, 3},                   // 3.9
      {"05 C0 0F 33 33 33 33 33 33", -3, 0},                  // -3.9
      {"05 7F F8 00 00 00 00 00 00", 0, 0},                   // NaN
      {"05 42 02 A0 5F 20 00 00 00", INT32_MAX, UINT32_MAX},  // 1e10
      {"05 C2 02 A0 5F 20 00 00 00", INT32_MIN, 0},           // -1e10
      {"04 FF FF FF FF", -1, 0x1FFFFFFF},                     // U29 all ones
      {"04 C0 80 80 00", -0x10000000, 0x10000000},
  };
  for (const Case& c : cases) {
    Bytes b = hex(c.bytes);
    TlmMemoryStream s1(b.data(), static_cast<uint32_t>(b.size()));
    s1.setReadPosition(0);
    int32_t i = 12345;
    EXPECT_TRUE(s1.readInt(&i)) << c.bytes;
    EXPECT_EQ(i, c.asInt) << c.bytes;
    TlmMemoryStream s2(b.data(), static_cast<uint32_t>(b.size()));
    s2.setReadPosition(0);
    uint32_t u = 12345;
    EXPECT_TRUE(s2.readUint(&u)) << c.bytes;
    EXPECT_EQ(u, c.asUint) << c.bytes;
  }
  Bytes shortDouble = hex("05 40 0F");
  TlmMemoryStream s(shortDouble.data(), 3);
  s.setReadPosition(0);
  int32_t i = 0;
  EXPECT_FALSE(s.readInt(&i));
  EXPECT_EQ(i, -1);
  EXPECT_EQ(s.errorCode(), kTlmErrorIncomplete);
}

TEST(TelemetryDecoder, SelfReferenceIsFreedWithTheLastOutsideReference) {
  Input in;
  // Dynamic class "X" with the member self referring to the object itself.
  in.feed(hex("0A 0B 03 58 09 73 65 6C 66 0A 00 01"));
  ASSERT_TRUE(in.step());
  auto* x = dynamic_cast<TlmGenericObject*>(in.decoded[0]);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->dynamicValue(0).asCounted(), x);
  ASSERT_NE(x->group(), nullptr);
  EXPECT_EQ(x->group()->count(), 1) << "only the caller's reference is outside the group";
  // The leak checker of the sanitizer build sees it when the group is not freed here.
}

TEST(TelemetryDecoder, SkippedValueThatRefersIntoACycleJoinsIt) {
  Input in;
  // {.request method "m", x B{self: B}, y C{b: B}}: the request takes neither x nor y; C, read while B's
  // group was being formed, refers to B and so joins the group instead of holding an uncounted reference
  // that would free B (and the request) when C goes with the object table.
  in.feed(
      hex("0A 33 11 2E 72 65 71 75 65 73 74 0D 6D 65 74 68 6F 64 03 78 03 79 06 03 6D "
          "0A 0B 03 42 09 73 65 6C 66 0A 02 01 "
          "0A 0B 03 43 03 62 0A 02 01"));
  ASSERT_TRUE(in.step());
  TlmRequest* r = in.request(0);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->group(), nullptr);
  EXPECT_EQ(r->group()->memberCount(), 3u);
  EXPECT_EQ(r->group()->count(), 1);
  EXPECT_STREQ(r->method(), "m");
}

TEST(TelemetryDecoder, IncompleteCycleIsUndoneAndDecodedLater) {
  Input in;
  Bytes bytes = hex("0A 0B 03 58 09 73 65 6C 66 0A 00 01");
  in.feed(Bytes(bytes.begin(), bytes.end() - 1));
  EXPECT_FALSE(in.step());
  EXPECT_EQ(in.connection.readerTables.objectCount(), 0u);
  in.feed(Bytes(bytes.end() - 1, bytes.end()));
  ASSERT_TRUE(in.step());
  EXPECT_EQ(in.decoded.size(), 1u);
}

TEST(TelemetryDecoder, DictionaryKeys) {
  struct Case {
    const char* bytes;
    uint32_t entries;
  };
  // {1: 10, 1: 20} holds one entry (the later value); {1: 10, "1": 20} two.
  const Case cases[] = {{"11 05 00 04 01 04 0A 04 01 04 14", 1}, {"11 05 00 04 01 04 0A 06 03 31 04 14", 2}};
  for (const Case& c : cases) {
    Bytes b = hex(c.bytes);
    TlmMemoryStream s(b.data(), static_cast<uint32_t>(b.size()));
    s.setReadPosition(0);
    TlmDictionary* d = nullptr;
    ASSERT_TRUE(s.readDictionary(&d)) << c.bytes;
    EXPECT_EQ(d->entryCount(), c.entries) << c.bytes;
    const TlmValue* v = d->get(TlmValue::integer(1));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->asInt(), c.entries == 1 ? 20 : 10);
    d->release();
  }
}

TEST(TelemetryDecoder, GenericObjectIsWrittenBackAsRead) {
  // Class "G", sealed a = 1 and b = 2, dynamic c = 3: on a fresh connection the same bytes come back.
  const char* bytes = "0A 2B 03 47 03 61 03 62 04 01 04 02 03 63 04 03 01";
  Input in;
  in.feed(hex(bytes));
  ASSERT_TRUE(in.step());
  tlmtest::WireWriter w;
  w.writer.writeObject(in.decoded[0]);
  EXPECT_EQ(hexOf(w.take()), bytes);
}

}  // namespace
