// Object encoding 0 through ByteArray's writeObject and readObject on a toplevel whose streams take it:
// golden bytes per value kind, references, typed objects (registered aliases only), the switch to AMF3
// for what AMF0 cannot carry, and the reader's defences against hostile input.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/core/amf_world.h"
#include "vm/core/class_alias.h"
#include "vm/core/date_arithmetic.h"
#include "vm/lib/amf_stream_objects.h"
#include "vm/lib/date_object.h"

namespace scripts_core::testing {
namespace {

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kOne = {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
const Bytes kTwo = {0x00, 0x40, 0x00, 0, 0, 0, 0, 0, 0};
const Bytes kEnd = {0x00, 0x00, 0x09};

class Amf0Test : public AmfWorld {
 protected:
  void SetUp() override {
    AmfWorld::SetUp();
    toplevel->streams()->setAmf0Enabled(true);
    encoding = 0;
  }
};

TEST_F(Amf0Test, GoldenBytesOfPrimitives) {
  std::string longText(70000, 'x');
  const struct Case {
    const char* what;
    Atom value;
    Bytes bytes;
  } cases[] = {
      {"undefined", korvex::kUndefinedAtom, {0x06}},
      {"null", korvex::kNullObjectAtom, {0x05}},
      {"false", korvex::kFalseAtom, {0x01, 0x00}},
      {"true", korvex::kTrueAtom, {0x01, 0x01}},
      {"1", integer(1), kOne},
      {"1.5", num(1.5), {0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {"empty string", str(""), {0x02, 0x00, 0x00}},
      {"e acute", str("\u00e9"), {0x02, 0x00, 0x02, 0xC3, 0xA9}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.value), c.bytes) << c.what;
    EXPECT_EQ(text(decode(c.bytes)), text(c.value)) << c.what;
  }
  Bytes bytes = encode(str(longText.c_str()));
  ASSERT_EQ(bytes.size(), 5 + longText.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0x0C, 0x00, 0x01, 0x11, 0x70})) << "long string";
  EXPECT_EQ(text(decode(bytes)), longText);
  EXPECT_EQ(encode(global("isNaN")), (Bytes{0x06})) << "functions are undefined";
  EXPECT_EQ(encode(core->findPublicNamespace()->toAtom()), (Bytes{0x0D})) << "namespaces are unsupported";
  // A byte-order mark in front of a short string is dropped.
  EXPECT_EQ(text(decode({0x02, 0x00, 0x04, 0xEF, 0xBB, 0xBF, 'a'})), "a");
}

TEST_F(Amf0Test, ObjectsArraysAndReferences) {
  Atom o = newObject(3);
  set(o, "a", integer(1));
  EXPECT_EQ(encode(o), (Bytes{0x03, 0x00, 0x01, 'a'} + kOne + kEnd));

  Atom self = newObject(4);
  set(self, "self", self);
  Bytes bytes = encode(self);
  EXPECT_EQ(bytes, (Bytes{0x03, 0x00, 0x04, 's', 'e', 'l', 'f', 0x07, 0x00, 0x00} + kEnd));
  Atom back = decode(bytes);
  keep[5] = object(back);
  EXPECT_EQ(get(back, "self"), back) << "the reference reads as the same object";

  Atom dense = newArray({integer(1), integer(2)}, 6);
  EXPECT_EQ(encode(dense), (Bytes{0x0A, 0x00, 0x00, 0x00, 0x02} + kOne + kTwo)) << "strict array";
  set(dense, "f", global("isNaN"));
  EXPECT_EQ(encode(dense)[0], 0x0A) << "a function property does not make it an ECMA array";
  Atom named = newArray({integer(1)}, 7);
  set(named, "x", integer(2));
  EXPECT_EQ(encode(named), (Bytes{0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, '0'} + kOne +
                            Bytes{0x00, 0x01, 'x'} + kTwo + kEnd))
      << "ECMA array";

  Atom ecma = decode(Bytes{0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, '1'} + kTwo + kEnd);
  keep[8] = object(ecma);
  EXPECT_EQ(object(ecma)->getLengthProperty(), 3u);
  EXPECT_EQ(object(ecma)->getUintProperty(1), integer(2));
  Atom strict = decode(Bytes{0x0A, 0x00, 0x00, 0x00, 0x02} + kOne + Bytes{0x06});
  keep[9] = object(strict);
  EXPECT_EQ(object(strict)->getLengthProperty(), 2u);
  EXPECT_EQ(object(strict)->getUintProperty(0), integer(1));
}

TEST_F(Amf0Test, DatesCarryTheZoneOffset) {
  Atom date = construct(cls(ids::kClass_Date), {num(1.5e12)});
  keep[3] = object(date);
  Bytes bytes = encode(date);
  int16_t offset = int16_t(std::trunc(korvex::timeZoneOffsetMinutes(1.5e12)));
  EXPECT_EQ(bytes, (Bytes{0x0B, 0x42, 0x75, 0xD3, 0xEF, 0x79, 0x80, 0x00, 0x00,
                          uint8_t(uint16_t(offset) >> 8), uint8_t(offset)}));
  Atom back = decode(bytes);
  keep[4] = object(back);
  EXPECT_EQ(static_cast<korvex::DateObject*>(object(back))->time(), 1.5e12);
  Atom invalid = decode({0x0B, 0x43, 0x41, 0xC3, 0x79, 0x37, 0xE0, 0x80, 0x00, 0x00, 0x00});
  keep[5] = object(invalid);
  EXPECT_TRUE(std::isnan(static_cast<korvex::DateObject*>(object(invalid))->time())) << "1e16 is no date";
}

TEST_F(Amf0Test, XmlDocumentsAndTheSwitchToAmf3) {
  Atom xml = construct(cls(ids::kClass_XML), {str("<a b='1'/>")});
  keep[3] = object(xml);
  Bytes bytes = encode(xml);
  EXPECT_EQ(bytes, (Bytes{0x0F, 0x00, 0x00, 0x00, 0x0A, '<', 'a', ' ', 'b', '=', '"', '1', '"', '/', '>'}));
  Atom back = decode(bytes);
  keep[4] = object(back);
  EXPECT_TRUE(cls(ids::kClass_XML)->isType(back));
  EXPECT_EQ(text(callAs3(back, "toXMLString")), "<a b=\"1\"/>");

  // A byte array has no AMF0 form: it goes as one AMF3 value, and twice as one AMF0 reference.
  Atom b = newBytes({1, 2, 3}, 5);
  set(b, "objectEncoding", integer(3));
  Atom pair = newArray({b, b}, 6);
  bytes = encode(pair);
  EXPECT_EQ(bytes, (Bytes{0x0A, 0x00, 0x00, 0x00, 0x02, 0x11, 0x0C, 0x07, 1, 2, 3, 0x07, 0x00, 0x01}));
  back = decode(bytes);
  keep[7] = object(back);
  Atom first = object(back)->getUintProperty(0);
  EXPECT_TRUE(cls(ids::kClass_ByteArray)->isType(first));
  EXPECT_EQ(content(first), (Bytes{1, 2, 3}));
  EXPECT_EQ(object(back)->getUintProperty(1), first);
  EXPECT_EQ(decode({0x11, 0x04, 0x07}), integer(7)) << "any AMF3 value after the switch";
}

TEST_F(Amf0Test, TypedObjectsNeedARegisteredAlias) {
  Atom plain = decode(Bytes{0x10, 0x00, 0x03, 'F', 'o', 'o', 0x00, 0x01, 'x'} + kOne + kEnd);
  keep[3] = object(plain);
  EXPECT_EQ(object(plain)->traits(), cls(ids::kClass_Object)->ivtable()->traits()) << "unregistered alias";
  EXPECT_EQ(get(plain, "x"), integer(1));

  korvex::ClassClosure* error = cls(ids::kClass_Error);
  Atom e = construct(error, {str("boom")});
  keep[4] = object(e);
  EXPECT_EQ(encode(e)[0], 0x03) << "no alias: a plain object";
  toplevel->classAliases()->registerClassAlias(toplevel, name("Err"), error, nullptr);
  Bytes bytes = encode(e);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0x10, 0x00, 0x03, 'E', 'r', 'r'}));
  Atom back = decode(bytes);
  keep[5] = object(back);
  EXPECT_TRUE(error->isType(back));
  EXPECT_EQ(text(get(back, "message")), "boom");
}

TEST_F(Amf0Test, HostileInput) {
  const struct Case {
    const char* what;
    Bytes bytes;
    int32_t error;
  } cases[] = {
      {"no marker", {}, 2030},
      {"reference out of range", {0x07, 0x00, 0x00}, 2006},
      {"reference past the objects read", {0x0A, 0x00, 0x00, 0x00, 0x01, 0x07, 0x00, 0x01}, 2006},
      {"strict array longer than the input", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05}, 2030},
      {"long string longer than the input", {0x0C, 0x7F, 0xFF, 0xFF, 0xFF, 'a'}, 2030},
      {"string longer than the input", {0x02, 0xFF, 0xFF, 'a'}, 2030},
      {"XML longer than the input", {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, '<'}, 2030},
      {"object without its end", {0x03, 0x00, 0x01, 'a', 0x05}, 2030},
      {"truncated number", {0x00, 0x3F}, 2030},
      {"bad AMF3 after the switch", {0x11, 0x14}, 2006},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf([&] { decode(c.bytes); }), c.error) << c.what;
  // Markers without a value read as undefined and consume nothing more.
  for (uint8_t marker : {0x04, 0x09, 0x0D, 0x0E, 0x12, 0xFF})
    EXPECT_EQ(decode({marker}), korvex::kUndefinedAtom);
  // An ECMA array's count is only its length: nothing is reserved for it.
  Atom huge = decode(Bytes{0x08, 0xFF, 0xFF, 0xFF, 0xFF} + kEnd);
  keep[3] = object(huge);
  EXPECT_EQ(object(huge)->getLengthProperty(), 0xFFFFFFFFu);

  Bytes nested;
  for (int i = 0; i < 100000; i++) nested.insert(nested.end(), {0x0A, 0x00, 0x00, 0x00, 0x01});
  nested.push_back(0x05);
  EXPECT_EQ(errorOf([&] { decode(nested); }), 1023);
}

// A dynamic property writer replaces the enumeration of an object's dynamic members in both encodings:
// it is called with the object and an output that does nothing once the call returns. Here it is an
// Array whose writeDynamicProperties is push, so it records its arguments and writes nothing.
TEST_F(Amf0Test, ADynamicPropertyWriterReplacesTheDynamicMembers) {
  Atom recorder = newArray({}, 3);
  set(recorder, "writeDynamicProperties", get(recorder, "push"));
  auto* objectEncoding = static_cast<korvex::ObjectEncodingClass*>(cls(ids::kClass_ObjectEncoding));
  objectEncoding->setDynamicPropertyWriter(object(recorder));
  Atom o = newObject(4);
  set(o, "a", integer(1));
  EXPECT_EQ(encode(o), (Bytes{0x03} + kEnd));
  encoding = 3;
  EXPECT_EQ(encode(o), (Bytes{0x0A, 0x0B, 0x01, 0x01}));
  ASSERT_EQ(object(recorder)->getLengthProperty(), 4u);
  EXPECT_EQ(object(recorder)->getUintProperty(0), o);
  Atom output = object(recorder)->getUintProperty(1);
  EXPECT_TRUE(cls(ids::kClass_DynamicPropertyOutput)->isType(output));
  // Its writer is gone: the call must not reach it, and does nothing.
  EXPECT_EQ(errorOf([&] { call(output, "writeDynamicProperty", {str("b"), integer(2)}); }), -1);
  objectEncoding->setDynamicPropertyWriter(nullptr);
}

// Without the host's consent the stream refuses encoding 0, as the base toplevel does.
TEST_F(Amf0Test, TheBaseToplevelRefusesEncodingZero) {
  toplevel->streams()->setAmf0Enabled(false);
  EXPECT_EQ(errorOf([&] { encode(integer(1)); }), 1508);
  EXPECT_EQ(errorOf([&] { decode(kOne); }), 1508);
}

}  // namespace
}  // namespace scripts_core::testing
