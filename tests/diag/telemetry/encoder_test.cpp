// The encoder: the connection's first messages byte for byte, the integer rule of every typed writer,
// absent and empty strings, and when the buffered writer hands bytes to its sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_records.h"
#include "tests/diag/telemetry/tlm_test_support.h"

namespace {

using namespace diag;
using tlmtest::Bytes;
using tlmtest::hex;
using tlmtest::hexOf;

TEST(TelemetryEncoder, FirstMessagesOfAConnection) {
  tlmtest::WireWriter w;
  tlmtest::ValueMessage version(".tlm.version", TlmValue::text("3,2"));
  w.writer.writeObject(&version);
  EXPECT_EQ(hexOf(w.take()),
            "0A 23 0D 2E 76 61 6C 75 65 09 6E 61 6D 65 0B 76 61 6C 75 65 06 19 2E 74 6C 6D 2E 76 65 72 73 69 "
            "6F 6E 06 07 33 2C 32");
  const char* expected[] = {".value", "name", "value", ".tlm.version", "3,2"};
  for (int i = 0; i < 5; i++) EXPECT_EQ(w.connection.writerTables.findString(expected[i]), i) << expected[i];
  EXPECT_EQ(w.connection.writerTables.findTraits(tlmMessageTraits(TlmMessageClass::kValue)), 0);

  tlmtest::ValueMessage meta(".tlm.meta", TlmValue::number(0.0));
  w.writer.writeObject(&meta);
  EXPECT_EQ(hexOf(w.take()), "0A 01 06 13 2E 74 6C 6D 2E 6D 65 74 61 05 00 00 00 00 00 00 00 00");

  tlmtest::ValueMessage minusTwo(".tlm.version", TlmValue::integer(-2));
  w.writer.writeObject(&minusTwo);
  EXPECT_EQ(hexOf(w.take()), "0A 01 06 06 04 FF FF FF FE");
  EXPECT_EQ(w.writer.valueCount(), 3);
  EXPECT_EQ(w.writer.depth(), 0);
}

TEST(TelemetryEncoder, FirstResponseOfAConnection) {
  tlmtest::WireWriter w;
  tlmtest::TrueResponse response(7);
  w.writer.writeObject(&response);
  Bytes bytes = w.take();
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(
      hexOf(bytes),
      "0A 33 13 2E 72 65 73 70 6F 6E 73 65 0D 72 65 73 75 6C 74 0B 65 72 72 6F 72 05 69 64 03 01 04 07");
}

TEST(TelemetryEncoder, IntegerRuleOfEveryWriter) {
  struct Case {
    const char* what;
    void (*write)(TlmAmfWriter&);
    const char* bytes;
  };
  const Case cases[] = {
      {"int 2^28-1", [](TlmAmfWriter& w) { w.writeInt(0x0FFFFFFF); }, "04 BF FF FF FF"},
      {"int 2^28", [](TlmAmfWriter& w) { w.writeInt(0x10000000); }, "05 41 B0 00 00 00 00 00 00"},
      {"int -2^28", [](TlmAmfWriter& w) { w.writeInt(-0x10000000); }, "04 C0 80 80 00"},
      {"int -2^28-1", [](TlmAmfWriter& w) { w.writeInt(-0x10000001); }, "05 C1 B0 00 00 01 00 00 00"},
      {"uint 2^28-1", [](TlmAmfWriter& w) { w.writeUint(0x0FFFFFFF); }, "04 BF FF FF FF"},
      {"uint 2^28", [](TlmAmfWriter& w) { w.writeUint(0x10000000); }, "05 41 B0 00 00 00 00 00 00"},
      {"int64 2^28-1", [](TlmAmfWriter& w) { w.writeInt64(0x0FFFFFFF); }, "04 BF FF FF FF"},
      {"int64 -2^28", [](TlmAmfWriter& w) { w.writeInt64(-0x10000000); }, "04 C0 80 80 00"},
      {"int64 -2^28-1", [](TlmAmfWriter& w) { w.writeInt64(-0x10000001); }, "05 C1 B0 00 00 01 00 00 00"},
      {"int64 2^40", [](TlmAmfWriter& w) { w.writeInt64(int64_t{1} << 40); }, "05 42 70 00 00 00 00 00 00"},
      {"uint64 2^28", [](TlmAmfWriter& w) { w.writeUint64(0x10000000); }, "05 41 B0 00 00 00 00 00 00"},
      {"uint64 max", [](TlmAmfWriter& w) { w.writeUint64(~uint64_t{0}); }, "05 43 F0 00 00 00 00 00 00"},
      {"small", [](TlmAmfWriter& w) { w.writeInt(0x7F); }, "04 7F"},
      {"two bytes", [](TlmAmfWriter& w) { w.writeInt(0x80); }, "04 81 00"},
      {"three bytes", [](TlmAmfWriter& w) { w.writeInt(0x4000); }, "04 81 80 00"},
      {"bools", [](TlmAmfWriter& w) { w.writeBool(true), w.writeBool(false); }, "03 02"},
      {"absent string", [](TlmAmfWriter& w) { w.writeString(nullptr); }, "01"},
      {"empty string", [](TlmAmfWriter& w) { w.writeString(""); }, "06 01"},
      {"absent object", [](TlmAmfWriter& w) { w.writeObject(nullptr); }, "01"},
      {"absent array", [](TlmAmfWriter& w) { w.writeArray(nullptr); }, "01"},
  };
  for (const Case& c : cases) {
    tlmtest::WireWriter w;
    c.write(w.writer);
    EXPECT_EQ(hexOf(w.take()), c.bytes) << c.what;
  }
}

TEST(TelemetryEncoder, EmptyStringNeverEntersTheTable) {
  tlmtest::WireWriter w;
  w.writer.writeString("");
  w.writer.writeString("a");
  w.writer.writeString("a");
  EXPECT_EQ(hexOf(w.take()), "06 01 06 03 61 06 00");
  EXPECT_EQ(w.connection.writerTables.findString("a"), 0);
  EXPECT_EQ(w.connection.writerTables.nextStringIndex(), 1);
}

TEST(TelemetryEncoder, ArrayOfThreeDenseValues) {
  tlmtest::WireWriter w;
  TlmArray* array = tlmNew<TlmArray>(&w.connection.context, true);
  array->appendValue(TlmValue::integer(1));
  array->appendValue(TlmValue::text("x"));
  array->appendValue(TlmValue::boolean(true));
  EXPECT_EQ(array->denseCount(), 3u);
  w.writer.writeArray(array);
  EXPECT_EQ(hexOf(w.take()), "09 07 01 04 01 06 03 78 03");
  array->release();
}

TEST(TelemetryEncoder, ArrayWithPropertiesWritesKeysBeforeTheEndMark) {
  tlmtest::WireWriter w;
  TlmArray* array = tlmNew<TlmArray>(&w.connection.context, true);
  array->appendProperty("a", TlmValue::integer(1));
  array->appendProperty("b", TlmValue::text("s"));
  array->appendValue(TlmValue::integer(2));
  w.writer.writeArray(array);
  EXPECT_EQ(hexOf(w.take()), "09 03 03 61 04 01 03 62 06 03 73 01 04 02");
  array->release();
}

TEST(TelemetryEncoder, ObjectRepeatedInOneMessageIsAReferenceButNotAcrossMessages) {
  tlmtest::WireWriter w;
  TlmArray* inner = tlmNew<TlmArray>(&w.connection.context, true);
  inner->appendValue(TlmValue::integer(5));
  TlmArray* outer = tlmNew<TlmArray>(&w.connection.context, true);
  outer->appendValue(TlmValue::counted(inner));
  outer->appendValue(TlmValue::counted(inner));
  w.writer.writeArray(outer);
  // outer is object 0, inner object 1 and then the reference 1 << 1.
  EXPECT_EQ(hexOf(w.take()), "09 05 01 09 03 01 04 05 09 02");
  w.writer.writeArray(inner);
  EXPECT_EQ(hexOf(w.take()), "09 03 01 04 05");
  outer->release();
  inner->release();
}

// A record's vector is made for its one write and freed at once, so the next one in the same message may
// get its address: a transient vector takes a placeholder index and is never found again, where a kept
// one met twice becomes a reference.
TEST(TelemetryEncoder, TransientVectorIsNeverFoundAgain) {
  class TwoVectors : public TlmRecord {
   public:
    TwoVectors(TlmUintVector* v, bool transient)
        : TlmRecord(tlmMessageTraits(TlmMessageClass::kTime)), vector_(v), transient_(transient) {}
    void writeSealedMembers(TlmAmfWriter& w) override {
      w.writeUintVector(vector_, transient_);
      w.writeUintVector(vector_, transient_);
    }

   private:
    TlmUintVector* vector_;
    bool transient_;
  };
  TlmUintVector* vector = tlmNew<TlmUintVector>(1, true);
  vector->elements[0] = 9;
  tlmtest::WireWriter w;
  TwoVectors kept(vector, false);
  w.writer.writeObject(&kept);
  const std::string traits = "0A 23 0B 2E 74 69 6D 65 09 6E 61 6D 65 0B 64 65 6C 74 61 ";
  EXPECT_EQ(hexOf(w.take()), traits + "0E 03 01 00 00 00 09 0E 02");
  TwoVectors made(vector, true);
  w.writer.writeObject(&made);
  EXPECT_EQ(hexOf(w.take()), "0A 01 0E 03 01 00 00 00 09 0E 03 01 00 00 00 09");
  vector->release();
}

// A value made for one member and freed before its message ends (as script values converted while the
// writer walks them are) stays alive until the message ends: the object table keeps what it names, so a
// value made later in the message cannot get its address and go out as a reference to it.
TEST(TelemetryEncoder, AValueFreedInsideItsMessageLivesUntilTheMessageEnds) {
  class MadeAndFreed : public TlmRecord {
   public:
    explicit MadeAndFreed(TlmContext* context)
        : TlmRecord(tlmMessageTraits(TlmMessageClass::kTime)), context_(context) {}
    void writeSealedMembers(TlmAmfWriter& w) override {
      for (int32_t i = 5; i <= 6; i++) {
        TlmArray* array = tlmNew<TlmArray>(context_, true);
        array->appendValue(TlmValue::integer(i));
        w.writeArray(array);
        countsWhileWriting.push_back(array->refCount());
        array->release();
      }
    }
    std::vector<int32_t> countsWhileWriting;

   private:
    TlmContext* context_;
  };
  tlmtest::WireWriter w;
  MadeAndFreed message(&w.connection.context);
  w.writer.writeObject(&message);
  const std::string traits = "0A 23 0B 2E 74 69 6D 65 09 6E 61 6D 65 0B 64 65 6C 74 61 ";
  EXPECT_EQ(hexOf(w.take()), traits + "09 03 01 04 05 09 03 01 04 06");
  // Each array was held by the table besides its maker while the message was written.
  EXPECT_EQ(message.countsWhileWriting, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(w.connection.writerTables.nextObjectIndex(), 0) << "object table emptied after the message";
}

TEST(TelemetryEncoder, TransientMessageTakesAPlaceholderIndex) {
  tlmtest::WireWriter w;
  TlmArray* y = tlmNew<TlmArray>(&w.connection.context, true);
  y->appendValue(TlmValue::integer(5));
  TlmArray* x = tlmNew<TlmArray>(&w.connection.context, true);
  x->appendValue(TlmValue::counted(y));
  x->appendValue(TlmValue::counted(y));
  tlmtest::ValueMessage message("m", TlmValue::counted(x));
  w.writer.writeObject(&message);
  // The message is object 0 without an entry, x is 1, y is 2: the second y is the reference 2 << 1.
  Bytes bytes = w.take();
  EXPECT_EQ(hexOf(Bytes(bytes.end() - 10, bytes.end())), "09 05 01 09 03 01 04 05 09 04") << hexOf(bytes);
  EXPECT_EQ(w.connection.writerTables.nextObjectIndex(), 0) << "object table emptied after the value";
  x->release();
  y->release();
}

class DynamicTraits : public TlmStaticTraits {
 public:
  using TlmStaticTraits::TlmStaticTraits;
  bool isDynamic() const override { return true; }
};
DynamicTraits gDynamicTraits("d", nullptr, 0);

TEST(TelemetryEncoder, DynamicTraitsWithoutKeysEndWithTheEmptyKey) {
  class EmptyDynamic : public TlmObject {
   public:
    TlmTraits* traits() const override { return &gDynamicTraits; }
    bool isTransient() const override { return true; }
  } object;
  tlmtest::WireWriter w;
  w.writer.writeObject(&object);
  EXPECT_EQ(hexOf(w.take()), "0A 0B 03 64 01");
}

// The session's records (a name written in the program is found by its address) and the same messages
// written member by member give the same bytes: wherever a message meets the end of a small buffer, for a
// name that another text at another address sent first, for names built at run time, and after the
// string and traits tables were emptied.
TEST(TelemetryEncoder, RecordsWriteTheBytesOfTheirMembers) {
  class Members : public TlmObject {
   public:
    Members(TlmMessageClass c, const char* name, uint64_t a, uint64_t b)
        : class_(c), name_(name), a_(a), b_(b) {}
    TlmTraits* traits() const override { return tlmMessageTraits(class_); }
    void writeSealedMembers(TlmAmfWriter& w) override {
      w.writeString(name_);
      if (class_ == TlmMessageClass::kValue) {
        if (a_ & 1) {
          w.writeDouble(static_cast<double>(a_) + 0.5);
        } else {
          w.writeInt(static_cast<int32_t>(a_));
        }
        return;
      }
      if (class_ == TlmMessageClass::kSpan) w.writeUint64(a_);
      w.writeUint64(b_);
    }
    bool isTransient() const override { return true; }

   private:
    TlmMessageClass class_;
    const char* name_;
    uint64_t a_, b_;
  };
  const std::string copy = ".gc.Collect";
  auto run = [&](bool records) {
    tlmtest::Connection c;
    tlmtest::RecordingSink sink;
    TlmBufferedWriter w(&c.context, &sink, 256);
    const char* names[] = {".rend.update", ".gc.Collect", ".as.doactions"};
    for (uint64_t i = 0; i < 400; i++) {
      if (i == 200) {
        c.writerTables.clearStrings();
        c.writerTables.clearTraits();
      }
      if (i % 7 == 3) w.writeString(copy.c_str());
      const TlmRecordName name(names[i % 3], i % 5 != 0);
      const uint64_t a = i * i * 97, b = i % 11;
      switch (i % 3) {
        case 0: {
          TlmSpanRecord span(name, a, b);
          Members members(TlmMessageClass::kSpan, name.text, a, b);
          w.writeObject(records ? static_cast<TlmObject*>(&span) : &members);
          break;
        }
        case 1: {
          TlmValueRecord value(name, a & 1 ? TlmRecordValue::number(static_cast<double>(a) + 0.5)
                                           : TlmRecordValue::int32(static_cast<int32_t>(a)));
          Members members(TlmMessageClass::kValue, name.text, a, 0);
          w.writeObject(records ? static_cast<TlmObject*>(&value) : &members);
          break;
        }
        case 2: {
          TlmTimeRecord time(name, b);
          Members members(TlmMessageClass::kTime, name.text, 0, b);
          w.writeObject(records ? static_cast<TlmObject*>(&time) : &members);
          break;
        }
      }
    }
    w.flush();
    return sink.all();
  };
  const Bytes expected = run(false);
  EXPECT_GT(expected.size(), 3000u);
  EXPECT_EQ(hexOf(run(true)), hexOf(expected));
}

TEST(TelemetryBufferedWriter, WhenBytesReachTheSink) {
  tlmtest::Connection c;
  tlmtest::RecordingSink sink;
  TlmBufferedWriter w(&c.context, &sink, 256);
  uint8_t bytes[600];
  for (int i = 0; i < 600; i++) bytes[i] = static_cast<uint8_t>(i);
  w.write(bytes, 100);
  w.write(bytes, 156);  // exactly the free space
  EXPECT_TRUE(sink.chunks.empty());
  EXPECT_EQ(w.pendingCount(), 256u);
  w.write(bytes, 1);  // one byte more flushes first
  ASSERT_EQ(sink.chunks.size(), 1u);
  EXPECT_EQ(sink.chunks[0].size(), 256u);
  EXPECT_EQ(w.pendingCount(), 1u);
  w.write(bytes, 300);  // larger than the capacity: pending bytes, then the chunk itself
  ASSERT_EQ(sink.chunks.size(), 3u);
  EXPECT_EQ(sink.chunks[1].size(), 1u);
  EXPECT_EQ(sink.chunks[2], Bytes(bytes, bytes + 300));
  EXPECT_EQ(w.pendingCount(), 0u);
}

// The typed writers fill the buffer in place: wherever a message meets the end of the buffer, the sink
// and the pending bytes together hold exactly the bytes a writer that never fills up sends.
TEST(TelemetryBufferedWriter, MessagesAcrossTheEndOfTheBufferKeepTheirBytes) {
  auto messages = [](TlmAmfWriter& w) {
    for (int i = 0; i < 3; i++) {
      tlmtest::ValueMessage value(i == 1 ? ".gc.Collect" : ".rend.update", TlmValue::number(i + 0.5));
      w.writeObject(&value);
      w.writeInt(0x0FFFFFFF - i);
      w.writeString(".tlm.version");
    }
  };
  tlmtest::WireWriter reference;
  messages(reference.writer);
  const Bytes expected = reference.take();
  for (uint32_t prefill = 200; prefill <= 256; prefill++) {
    tlmtest::Connection c;
    tlmtest::RecordingSink sink;
    TlmBufferedWriter w(&c.context, &sink, 256);
    const Bytes filler(prefill, 0xEE);
    w.write(filler.data(), prefill);
    messages(w);
    Bytes sent = sink.all();
    sent.insert(sent.end(), w.pending(), w.pending() + w.pendingCount());
    ASSERT_EQ(sent.size(), prefill + expected.size()) << "prefill " << prefill;
    EXPECT_EQ(Bytes(sent.begin() + prefill, sent.end()), expected) << "prefill " << prefill;
    for (const Bytes& chunk : sink.chunks) EXPECT_LE(chunk.size(), 256u);
  }
}

TEST(TelemetryBufferedWriter, ResizeClampsAndFlushesOnlyWhenShrinkingBelowThePending) {
  tlmtest::Connection c;
  tlmtest::RecordingSink sink;
  TlmBufferedWriter w(&c.context, &sink, 1024);
  uint8_t bytes[600] = {};
  w.write(bytes, 600);
  w.setBufferLength(5000000);
  EXPECT_EQ(w.capacity(), 1048576u);
  EXPECT_EQ(w.requestedLength(), 5000000);
  EXPECT_TRUE(sink.chunks.empty()) << "growing never flushes";
  EXPECT_EQ(w.pendingCount(), 600u);
  w.setBufferLength(1048576);  // the current capacity: nothing happens
  EXPECT_TRUE(sink.chunks.empty());
  w.setBufferLength(0);
  EXPECT_EQ(w.capacity(), 256u);
  ASSERT_EQ(sink.chunks.size(), 1u) << "shrinking below the pending count flushes";
  EXPECT_EQ(sink.chunks[0].size(), 600u);
  w.write(bytes, 10);
  w.setBufferLength(512);
  EXPECT_EQ(w.pendingCount(), 10u);
  EXPECT_EQ(sink.chunks.size(), 1u);
}

TEST(TelemetryBufferedWriter, AbsentStringAtTopLevelFinishesAValue) {
  tlmtest::WireWriter w;
  TlmArray* array = tlmNew<TlmArray>(&w.connection.context, true);
  w.connection.writerTables.addObject(array);
  w.writer.writeString(nullptr);
  EXPECT_EQ(w.writer.valueCount(), 1);
  EXPECT_EQ(w.connection.writerTables.findObject(array), -1);
  EXPECT_EQ(hexOf(w.take()), "01");
  array->release();
}

// The first 16 bytes of a growable stream are kept in the stream itself: growing past them keeps every
// byte, and the capacity grows by the same steps.
TEST(TelemetryValues, GrowableStreamKeepsItsBytesPastItsOwnRoom) {
  TlmMemoryStream* s = tlmNew<TlmMemoryStream>();
  Bytes written;
  std::vector<uint32_t> capacities;
  for (uint8_t n : {2, 3, 8, 1, 20, 40}) {
    Bytes chunk;
    for (uint8_t i = 0; i < n; i++) chunk.push_back(static_cast<uint8_t>(written.size() + i));
    s->write(chunk.data(), n);
    written.insert(written.end(), chunk.begin(), chunk.end());
    capacities.push_back(s->capacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 6, 14, 30, 62, 126}));
  EXPECT_EQ(Bytes(s->data(), s->data() + s->length()), written);
  s->release();
}

TEST(TelemetryValues, GrowableStreamCapacity) {
  TlmMemoryStream* s = tlmNew<TlmMemoryStream>();
  uint8_t bytes[11] = {};
  s->write(bytes, 10);
  EXPECT_EQ(s->capacity(), 10u);
  s->write(bytes, 1);
  EXPECT_EQ(s->capacity(), 22u);
  EXPECT_EQ(s->length(), 11u);
  s->release();
  uint8_t own[4] = {1, 2, 3, 4};
  TlmMemoryStream fixed(own, 4);
  fixed.write(bytes, 1);
  EXPECT_EQ(fixed.length(), 4u) << "a stream over the caller's bytes does not grow";
}

}  // namespace
