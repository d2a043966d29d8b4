// Script values turned into telemetry values over the booted builtin library: the kind of each value, the
// dense and associative parts of arrays, shared and self-containing values through the identity map, and a
// converted tree through the telemetry wire and back.
#include "diag/telemetry/player/script_values.h"

#include <gtest/gtest.h>

#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_reader.h"
#include "diag/telemetry/tlm_writer.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/scripts/core/amf_world.h"
#include "vm/core/inline_hashtable.h"

namespace scripts_core::testing {
namespace {

using diag::TlmValue;

class ScriptValues : public AmfWorld {
 protected:
  diag::ScriptValueSource source(int32_t contentVersion = 10) {
    diag::ScriptValueSource s;
    s.toplevel = toplevel;
    // Error stands in for the player's display class: instances of the class given are never sent.
    s.movieClipClass = cls(ids::kClass_Error);
    s.contentVersion = contentVersion;
    return s;
  }
  TlmValue convert(Atom a, diag::TelemetryIdentityMap* map = nullptr, int32_t version = 10) {
    return diag::convertToTelemetryValue(source(version), a, map);
  }
  Atom newDictionary(int slot) {
    Atom d = construct(cls(ids::kClass_Dictionary));
    keep[slot] = object(d);
    return d;
  }
  // The dense values of a converted array, read back from its dense part.
  static std::vector<TlmValue> denseOf(diag::TlmArray* array) {
    std::vector<TlmValue> out;
    array->dense().setReadPosition(0);
    for (uint32_t i = 0; i < array->denseCount(); i++) {
      TlmValue v;
      EXPECT_TRUE(array->dense().readValue(&v));
      out.push_back(v);
    }
    array->dense().setReadPosition(0);
    return out;
  }
  // The associative part: each key with its value's text form ("?" for a value not a scalar).
  static std::vector<std::string> membersOf(diag::TlmArray* array) {
    std::vector<std::string> out;
    while (const char* key = array->nextKey()) {
      TlmValue v;
      EXPECT_TRUE(array->associative().readValue(&v));
      std::string text = v.type() == diag::kTlmInteger ? std::to_string(v.asInt())
                         : v.asText()                  ? v.asText()
                                                       : "?";
      out.push_back(std::string(key) + "=" + text);
    }
    return out;
  }
};

TEST_F(ScriptValues, KindsOfScalarsAndUnsendableObjects) {
  const struct {
    const char* what;
    Atom value;
    diag::TlmValueType kind;
  } cases[] = {
      {"undefined", korvex::kUndefinedAtom, diag::kTlmNull},
      {"null", korvex::kNullObjectAtom, diag::kTlmNull},
      {"a function", construct(cls(ids::kClass_Function)), diag::kTlmNull},
      {"a display object", construct(cls(ids::kClass_Error)), diag::kTlmNull},
      {"false", korvex::kFalseAtom, diag::kTlmFalse},
      {"true", korvex::kTrueAtom, diag::kTlmTrue},
      {"2^31 - 1", integer(INT32_MAX), diag::kTlmInteger},
      {"2^31", korvex::integerAtom(int64_t{1} << 31), diag::kTlmDouble},
      {"a Number", num(0.5), diag::kTlmDouble},
      {"a String", str("h\u00e9"), diag::kTlmString},
  };
  for (const auto& c : cases) {
    TlmValue v = convert(c.value);
    EXPECT_EQ(v.type(), c.kind) << c.what;
  }
  EXPECT_EQ(convert(integer(INT32_MAX)).asInt(), INT32_MAX);
  EXPECT_EQ(convert(korvex::integerAtom(int64_t{1} << 31)).asDouble(), 2147483648.0);
  EXPECT_STREQ(convert(str("h\u00e9")).asText(), "h\u00e9");
}

TEST_F(ScriptValues, ArraysSplitIntoDenseValuesAndNamedMembers) {
  Atom a = newArray({integer(1), integer(2), integer(3)}, 3);
  set(a, "name", str("x"));
  TlmValue v = convert(a);
  ASSERT_EQ(v.type(), diag::kTlmArray);
  auto* array = static_cast<diag::TlmArray*>(v.asCounted());
  std::vector<TlmValue> dense = denseOf(array);
  ASSERT_EQ(dense.size(), 3u);
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(dense[i].asInt(), i + 1);
  EXPECT_EQ(membersOf(array), std::vector<std::string>{"name=x"}) << "one associative member";

  // A function ends the dense part, and is no member either.
  Atom cut = newArray({integer(1), construct(cls(ids::kClass_Function)), integer(3)}, 4);
  TlmValue w = convert(cut);
  auto* cutArray = static_cast<diag::TlmArray*>(w.asCounted());
  EXPECT_EQ(cutArray->denseCount(), 1u);
  EXPECT_EQ(membersOf(cutArray), std::vector<std::string>{"2=3"})
      << "the element after the function is a named member";
}

TEST_F(ScriptValues, AnObjectMetTwiceIsOneValue) {
  Atom shared = newObject(4);
  Atom a = newArray({shared, shared}, 3);
  TlmValue v = convert(a);
  std::vector<TlmValue> dense = denseOf(static_cast<diag::TlmArray*>(v.asCounted()));
  ASSERT_EQ(dense.size(), 2u);
  ASSERT_EQ(dense[0].type(), diag::kTlmObject);
  EXPECT_EQ(dense[0].asCounted(), dense[1].asCounted());

  // With one map given, the same vector twice: the same value, one more reference each time.
  Atom ints = construct(cls(ids::kClass_Vector_int));
  keep[5] = object(ints);
  object(ints)->setUintProperty(0, integer(7));
  diag::TelemetryIdentityMap map;
  TlmValue first = convert(ints, &map);
  ASSERT_EQ(first.type(), diag::kTlmIntVector);
  const int32_t count = first.asCounted()->refCount();
  TlmValue second = convert(ints, &map);
  EXPECT_EQ(second.asCounted(), first.asCounted());
  EXPECT_EQ(second.asCounted()->refCount(), count + 1);
  EXPECT_EQ(static_cast<diag::TlmIntVector*>(first.asCounted())->elements[0], 7);
}

// Self-containing structures end, and form one group that goes away whole (the leak check sees the rest).
TEST_F(ScriptValues, SelfContainingArraysAndDictionariesEnd) {
  Atom a = newArray({integer(1)}, 3);
  object(a)->setUintProperty(1, a);
  TlmValue v = convert(a);
  ASSERT_EQ(v.type(), diag::kTlmArray);
  std::vector<TlmValue> dense = denseOf(static_cast<diag::TlmArray*>(v.asCounted()));
  ASSERT_EQ(dense.size(), 2u);
  EXPECT_EQ(dense[1].asCounted(), v.asCounted());
  EXPECT_NE(v.asCounted()->group(), nullptr);

  Atom d = newDictionary(4);
  set(d, "self", d);
  TlmValue w = convert(d);
  ASSERT_EQ(w.type(), diag::kTlmDictionary);
  auto* dictionary = static_cast<diag::TlmDictionary*>(w.asCounted());
  const TlmValue* self = dictionary->get(TlmValue::text("self"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->asCounted(), dictionary);
}

TEST_F(ScriptValues, DictionaryKeysAndTheContentVersion) {
  Atom d = newDictionary(3);
  object(d)->setUintProperty(5, str("five"));
  TlmValue v = convert(d);
  ASSERT_EQ(v.type(), diag::kTlmDictionary);
  auto* dictionary = static_cast<diag::TlmDictionary*>(v.asCounted());
  EXPECT_EQ(dictionary->entryCount(), 1u);
  const TlmValue* five = dictionary->get(TlmValue::text("5"));
  ASSERT_NE(five, nullptr) << "an integer key is sent as its digits";
  EXPECT_STREQ(five->asText(), "five");
  EXPECT_EQ(convert(d, nullptr, 9).type(), diag::kTlmObject);
}

TEST_F(ScriptValues, VectorsAndTheOtherObjectKinds) {
  Atom doubles = construct(cls(ids::kClass_Vector_double));
  keep[3] = object(doubles);
  TlmValue empty = convert(doubles);
  ASSERT_EQ(empty.type(), diag::kTlmDoubleVector);
  EXPECT_EQ(static_cast<diag::TlmDoubleVector*>(empty.asCounted())->count, 0u);

  Atom objects = construct(cls(ids::kClass_Vector_object));
  keep[4] = object(objects);
  object(objects)->setUintProperty(0, str("s"));
  TlmValue ov = convert(objects);
  ASSERT_EQ(ov.type(), diag::kTlmObjectVector);
  auto* vector = static_cast<diag::TlmObjectVector*>(ov.asCounted());
  ASSERT_EQ(vector->count(), 1u);
  EXPECT_STREQ(vector->typeName, "") << "no element type";

  Atom bytes = newBytes({1, 2, 3}, 5);
  TlmValue b = convert(bytes);
  ASSERT_EQ(b.type(), diag::kTlmByteArray);
  EXPECT_EQ(static_cast<diag::TlmMemoryStream*>(b.asCounted())->length(), 3u);

  Atom date = construct(cls(ids::kClass_Date), {num(1000)});
  keep[6] = object(date);
  TlmValue dv = convert(date);
  ASSERT_EQ(dv.type(), diag::kTlmDate);
  EXPECT_EQ(static_cast<diag::TlmDate*>(dv.asCounted())->milliseconds, 1000);

  Atom xml = construct(cls(ids::kClass_XML), {str("<a b='1'/>")});
  keep[7] = object(xml);
  TlmValue xv = convert(xml);
  ASSERT_EQ(xv.type(), diag::kTlmXml);
  EXPECT_STREQ(static_cast<diag::TlmXml*>(xv.asCounted())->text, "<a b=\"1\"/>");
}

// A converted tree on the wire: kinds, values and the shared reference survive, and once the written and
// the read trees are released nothing is left (the leak check).
TEST_F(ScriptValues, ATreeGoesThroughTheWireAndBack) {
  Atom inner = newObject(4);
  set(inner, "n", integer(4));
  Atom a = newArray({inner, inner, num(1.5), str("s"), korvex::kTrueAtom}, 3);
  set(a, "k", integer(-2));
  tlmtest::Connection connection;
  diag::TlmMemoryStream stream(&connection.context);
  {
    TlmValue v = convert(a);
    stream.writeValue(v);
  }
  stream.setReadPosition(0);
  TlmValue back;
  ASSERT_TRUE(stream.readValue(&back));
  ASSERT_EQ(back.type(), diag::kTlmArray);
  auto* array = static_cast<diag::TlmArray*>(back.asCounted());
  std::vector<TlmValue> dense = denseOf(array);
  ASSERT_EQ(dense.size(), 5u);
  ASSERT_EQ(dense[0].type(), diag::kTlmObject);
  EXPECT_EQ(dense[0].asCounted(), dense[1].asCounted()) << "one shared object";
  auto* object = static_cast<diag::TlmGenericObject*>(dense[0].asCounted());
  ASSERT_EQ(object->dynamicCount(), 1u);
  EXPECT_STREQ(object->dynamicKey(0), "n");
  EXPECT_EQ(object->dynamicValue(0).asInt(), 4);
  EXPECT_EQ(dense[2].asDouble(), 1.5);
  EXPECT_STREQ(dense[3].asText(), "s");
  EXPECT_EQ(dense[4].type(), diag::kTlmTrue);
  EXPECT_EQ(membersOf(array), std::vector<std::string>{"k=-2"});
}

}  // namespace
}  // namespace scripts_core::testing
