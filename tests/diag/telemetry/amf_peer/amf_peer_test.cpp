// The telemetry encoder and decoder against the core's object serialiser, which was written independently:
// each kind of message the encoder writes, as the first value of a fresh connection (the serialiser's
// tables are per value, a connection's are not), reads back there with the same member values (unknown
// class names read as plain objects); and values the serialiser writes decode here to the same values.
#include <cmath>
#include <string>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_ring_reader.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/scripts/core/amf_world.h"

namespace scripts_core::testing {
namespace {

using diag::TlmValue;

class TelemetryAmfPeer : public AmfWorld {
 protected:
  // The bytes of one message on a fresh connection.
  Bytes message(const char* name, TlmValue value) {
    tlmtest::WireWriter w;
    tlmtest::ValueMessage m(name, std::move(value));
    w.writer.writeObject(&m);
    return w.take();
  }
  // Decodes bytes that hold one top-level object through a connection's ring.
  diag::TlmObject* decodeHere(const Bytes& bytes) {
    ring_ = std::make_unique<diag::TlmRingReader>(&input_.context, nullptr, 1 << 16);
    ring_->append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    diag::TlmObject* object = nullptr;
    EXPECT_TRUE(ring_->parseNext(&object));
    EXPECT_EQ(ring_->available(), 0u);
    return object;
  }

  tlmtest::Connection input_;
  std::unique_ptr<diag::TlmRingReader> ring_;
};

TEST_F(TelemetryAmfPeer, MessagesReadBackAsPlainObjects) {
  diag::TlmArray* array = diag::tlmNew<diag::TlmArray>(nullptr, true);
  array->appendValue(TlmValue::integer(1));
  array->appendValue(TlmValue::text("x"));
  array->appendProperty("k", TlmValue::number(2.5));
  auto* bytes = diag::tlmNew<diag::TlmMemoryStream>();
  bytes->write("abc", 3);
  auto* date = diag::tlmNew<diag::TlmDate>(1.5e12);
  auto* vector = diag::tlmNew<diag::TlmIntVector>(2, false);
  vector->elements[0] = -3;
  vector->elements[1] = 9;
  struct Case {
    const char* what;
    TlmValue value;
    std::string (*check)(TelemetryAmfPeer& t, Atom value);
  };
  const Case cases[] = {
      {"string", TlmValue::text("3,2"), [](TelemetryAmfPeer& t, Atom v) { return t.text(v); }},
      {"integer", TlmValue::integer(-2), [](TelemetryAmfPeer& t, Atom v) { return t.text(v); }},
      {"double", TlmValue::number(0.25), [](TelemetryAmfPeer& t, Atom v) { return t.text(v); }},
      {"boolean", TlmValue::boolean(true), [](TelemetryAmfPeer& t, Atom v) { return t.text(v); }},
      {"array", TlmValue::counted(array),
       [](TelemetryAmfPeer& t, Atom v) {
         return t.text(t.get(v, "0")) + "," + t.text(t.get(v, "1")) + "," + t.text(t.get(v, "k")) + "," +
                t.text(t.get(v, "length"));
       }},
      {"byte array", TlmValue::counted(bytes),
       [](TelemetryAmfPeer& t, Atom v) {
         return t.text(t.get(v, "length")) + ":" + t.text(t.call(v, "toString"));
       }},
      {"date", TlmValue::counted(date),
       [](TelemetryAmfPeer& t, Atom v) { return t.text(t.call(v, "getTime")); }},
      {"int vector", TlmValue::counted(vector),
       [](TelemetryAmfPeer& t, Atom v) { return t.text(t.get(v, "0")) + "," + t.text(t.get(v, "1")); }},
  };
  const char* expected[] = {"3,2", "-2", "0.25", "true", "1,x,2.5,2", "3:abc", "1500000000000", "-3,9"};
  for (size_t i = 0; i < std::size(cases); i++) {
    Atom back = decode(message(".tlm.version", cases[i].value));
    keep[3] = object(back);
    EXPECT_EQ(object(back)->traits(), cls(ids::kClass_Object)->ivtable()->traits()) << cases[i].what;
    EXPECT_EQ(text(get(back, "name")), ".tlm.version") << cases[i].what;
    EXPECT_EQ(cases[i].check(*this, get(back, "value")), expected[i]) << cases[i].what;
  }
  array->release();
  bytes->release();
  date->release();
  vector->release();
}

TEST_F(TelemetryAmfPeer, SpanAndResponseMessages) {
  class Span : public diag::TlmObject {
   public:
    diag::TlmTraits* traits() const override { return diag::tlmMessageTraits(diag::TlmMessageClass::kSpan); }
    void writeSealedMembers(diag::TlmAmfWriter& w) override {
      w.writeString(".rend.update");
      w.writeUint64(uint64_t{1} << 30);
      w.writeUint64(17);
    }
    bool isTransient() const override { return true; }
  } span;
  tlmtest::WireWriter w;
  w.writer.writeObject(&span);
  Atom back = decode(w.take());
  keep[3] = object(back);
  EXPECT_EQ(text(get(back, "name")), ".rend.update");
  EXPECT_EQ(text(get(back, "span")), "1073741824");
  EXPECT_EQ(text(get(back, "delta")), "17");

  tlmtest::WireWriter r;
  tlmtest::TrueResponse response(7);
  r.writer.writeObject(&response);
  back = decode(r.take());
  keep[4] = object(back);
  EXPECT_EQ(text(get(back, "result")), "true");
  EXPECT_EQ(get(back, "error"), korvex::kNullObjectAtom);
  EXPECT_EQ(text(get(back, "id")), "7");
}

TEST_F(TelemetryAmfPeer, ValuesOfTheSerialiserDecodeHere) {
  Atom o = newObject(3);
  set(o, "a", integer(1));
  set(o, "b", str("s"));
  Atom list = newArray({integer(4), str("s")}, 4);
  set(o, "c", list);
  set(o, "self", o);
  Bytes bytes = encode(o);
  diag::TlmObject* decoded = decodeHere(bytes);
  auto* generic = dynamic_cast<diag::TlmGenericObject*>(decoded);
  ASSERT_NE(generic, nullptr);
  EXPECT_STREQ(generic->traits()->className(), "");
  ASSERT_EQ(generic->dynamicCount(), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    std::string key = generic->dynamicKey(i);
    const TlmValue& v = generic->dynamicValue(i);
    if (key == "a") {
      EXPECT_EQ(v.asInt(), 1);
    } else if (key == "b") {
      EXPECT_STREQ(v.asText(), "s");
    } else if (key == "c") {
      auto* a = static_cast<diag::TlmArray*>(v.asCounted());
      ASSERT_EQ(a->denseCount(), 2u);
    } else {
      EXPECT_EQ(key, "self");
      EXPECT_EQ(v.asCounted(), decoded);
    }
  }
  // Written back on a fresh connection, the same bytes as the serialiser's.
  tlmtest::WireWriter w;
  w.writer.writeObject(decoded);
  EXPECT_EQ(tlmtest::hexOf(w.take()), tlmtest::hexOf(bytes));
  decoded->release();
}

}  // namespace
}  // namespace scripts_core::testing
