// The AMF3 object encoding through ByteArray's writeObject and readObject: golden bytes per value kind,
// references, class aliases, and the reader's defences against hostile input (bad markers, references
// out of range, sizes beyond the input, deep nesting).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/scripts/core/amf_world.h"
#include "vm/core/class_alias.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/platform_services.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/date_object.h"

namespace scripts_core::testing {
namespace {

class AmfTest : public AmfWorld {
 protected:
  // An array (root slot 3) of count plain Objects {id: i, <name>: text(i)}.
  template <class Text>
  Atom graphOf(uint32_t count, const char* name, Text text) {
    Atom graph = newArray({}, 3);
    for (uint32_t i = 0; i < count; i++) {
      Atom o = newObject(4);
      set(o, "id", integer(int32_t(i)));
      set(o, name, str(text(i).c_str()));
      object(graph)->setUintProperty(i, o);
    }
    keep[4] = nullptr;
    return graph;
  }
  // The enumeration of each of the first count elements of an array: name=value, "self" for the element
  // itself, "object" for another object, and "|" after each element.
  std::vector<std::string> membersOf(Atom array, uint32_t count) {
    std::vector<std::string> out;
    for (uint32_t o = 0; o < count; o++) {
      korvex::ScriptObject* x = object(object(array)->getUintProperty(o));
      for (int32_t i = x->nextNameIndex(0); i; i = x->nextNameIndex(i)) {
        Atom value = x->nextValue(i);
        out.push_back(text(x->nextName(i)) + "=" +
                      (korvex::isObject(value) ? (object(value) == x ? "self" : "object") : text(value)));
      }
      out.push_back("|");
    }
    return out;
  }
  // The value of bytes as a reader through the byte array's own reads stores it: each member of a plain
  // Object in turn (root slot `slot`).
  Atom decodeMemberByMember(const Bytes& bytes, int slot) {
    Atom a = newBytes(bytes, slot);
    Atom v = korvex::kUndefinedAtom;
    {
      korvex::AmfReader reader(toplevel, &record(a));
      v = reader.readAtom();
    }
    keep[slot] = korvex::isObject(v) && !korvex::isNull(v) ? object(v) : nullptr;
    return v;
  }
  // What reading input leaves: the error (-1 for none), the byte array's position and the value written
  // again; read directly (readObject, bytes from the array's memory, members gathered) or through a reader
  // on the array's own calls (root slots 7 and 8).
  struct Read {
    int32_t error;
    uint32_t position;
    Bytes again;
    Atom value;  // kept (keep[8]) until the next read
  };
  Read read(const Bytes& input, bool direct) {
    Atom a = newBytes(input, 7);
    Atom v = korvex::kUndefinedAtom;
    Read r{};
    r.error = errorOf([&] {
      if (direct) {
        v = call(a, "readObject");
      } else {
        korvex::AmfReader reader(toplevel, &record(a));
        v = reader.readAtom();
      }
    });
    r.position = record(a).position();
    keep[8] = korvex::isObject(v) && !korvex::isNull(v) ? object(v) : nullptr;
    if (r.error == -1) r.again = encode(v);
    r.value = v;
    return r;
  }
  // Every cut of full from its byte `from` on, read both ways, ends alike.
  void expectEveryCutReadAlike(const Bytes& full, size_t from = 0) {
    for (size_t n = from; n <= full.size(); n++) {
      Bytes cut(full.begin(), full.begin() + ptrdiff_t(n));
      Read direct = read(cut, true);
      Read reference = read(cut, false);
      EXPECT_EQ(direct.error, reference.error) << n;
      EXPECT_EQ(direct.position, reference.position) << n;
      EXPECT_EQ(direct.again, reference.again) << n;
    }
  }
};

TEST_F(AmfTest, GoldenBytesOfPrimitives) {
  struct Case {
    const char* what;
    Atom value;
    Bytes bytes;
  };
  const Case cases[] = {
      {"undefined", korvex::kUndefinedAtom, {0x00}},
      {"null", korvex::kNullObjectAtom, {0x01}},
      {"false", korvex::kFalseAtom, {0x02}},
      {"true", korvex::kTrueAtom, {0x03}},
      {"7", integer(7), {0x04, 0x07}},
      {"-1", integer(-1), {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"200", integer(200), {0x04, 0x81, 0x48}},
      {"127", integer(127), {0x04, 0x7F}},
      {"128", integer(128), {0x04, 0x81, 0x00}},
      {"16383", integer(16383), {0x04, 0xFF, 0x7F}},
      {"16384", integer(16384), {0x04, 0x81, 0x80, 0x00}},
      {"2097151", integer(2097151), {0x04, 0xFF, 0xFF, 0x7F}},
      {"2097152", integer(2097152), {0x04, 0x80, 0xC0, 0x80, 0x00}},
      {"2^28 - 1", integer(268435455), {0x04, 0xBF, 0xFF, 0xFF, 0xFF}},
      {"-2^28", integer(-268435456), {0x04, 0xC0, 0x80, 0x80, 0x00}},
      {"2^28", num(268435456.0), {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
      {"1.5", num(1.5), {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {"empty string", str(""), {0x06, 0x01}},
      {"a", str("a"), {0x06, 0x03, 0x61}},
      // Texts as UTF-8: a 7-bit one as it is (also a part of a longer text), others converted.
      {"a part of a text",
       core->newStringLatin1("the middle part")->substring(4, 10)->toAtom(),
       {0x06, 0x0D, 'm', 'i', 'd', 'd', 'l', 'e'}},
      {"e acute", str("\u00e9"), {0x06, 0x05, 0xC3, 0xA9}},
      {"euro sign", str("\u20ac"), {0x06, 0x07, 0xE2, 0x82, 0xAC}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.value), c.bytes) << c.what;
    Atom back = decode(c.bytes);
    EXPECT_EQ(text(back), text(c.value)) << c.what;
    // With bytes after it the value's integers are read from the input at once, not byte by byte.
    Bytes padded = c.bytes;
    padded.insert(padded.end(), {0x01, 0x01, 0x01, 0x01});
    EXPECT_EQ(text(decode(padded)), text(c.value)) << c.what << " before other bytes";
  }
}

// The bytes of an array of integers of every length, doubles and strings (each new one, then again as a
// reference, one met lately or long ago), long enough that the writer's runs end inside every form, against
// the forms written out by hand here.
TEST_F(AmfTest, PrimitivesInLongArraysAreWrittenWholeWhereverARunEnds) {
  auto u29 = [](Bytes& out, uint32_t v) {
    if (v < 0x80) return out.push_back(uint8_t(v));
    if (v < 0x4000) return out.insert(out.end(), {uint8_t(v >> 7 | 0x80), uint8_t(v & 0x7F)}), void();
    if (v < 0x200000)
      return out.insert(out.end(),
                        {uint8_t(v >> 14 | 0x80), uint8_t((v >> 7 & 0x7F) | 0x80), uint8_t(v & 0x7F)}),
             void();
    out.insert(out.end(), {uint8_t(v >> 22 | 0x80), uint8_t((v >> 15 & 0x7F) | 0x80),
                           uint8_t((v >> 8 & 0x7F) | 0x80), uint8_t(v)});
  };
  constexpr uint32_t kCount = 6000;
  const int32_t ints[] = {5, 300, 70000, 40000000, -3};
  Atom array = newArray({}, 3);
  Bytes element;
  uint32_t strings = 0;
  for (uint32_t i = 0; i < kCount; i++) {
    switch (i % 4) {
      case 0: {
        int32_t v = ints[i / 4 % 5];
        object(array)->setUintProperty(i, integer(v));
        element.push_back(0x04);
        u29(element, uint32_t(v) & 0x1FFFFFFF);
        break;
      }
      case 1: {
        double d = 0.25 + i;
        object(array)->setUintProperty(i, num(d));
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        element.push_back(0x05);
        for (int b = 7; b >= 0; b--) element.push_back(uint8_t(bits >> (8 * b)));
        break;
      }
      default: {
        // Every other string is new; the rest repeat one of the strings written lately.
        bool fresh = i % 4 == 2;
        uint32_t index = fresh ? strings : (i / 7) % strings;
        std::string t = "s" + std::to_string(index);
        // Interned (as table keys are) and not, alternately.
        object(array)->setUintProperty(
            i, i / 4 % 2 ? str(t.c_str()) : core->internStringLatin1(t.c_str())->toAtom());
        element.push_back(0x06);
        if (fresh) {
          u29(element, uint32_t(t.size()) << 1 | 1);
          element.insert(element.end(), t.begin(), t.end());
          strings++;
        } else {
          u29(element, index << 1);
        }
      }
    }
  }
  Bytes expected{0x09};
  u29(expected, kCount << 1 | 1);
  expected.push_back(0x01);
  expected.insert(expected.end(), element.begin(), element.end());
  ASSERT_GT(expected.size(), 8u * 4096) << "runs end inside every form";
  EXPECT_EQ(encode(array), expected);
}

// The byte order a script sets on the writer inside a value (writeExternal's ObjectOutput) holds for the
// doubles written after it, in arrays and members too.
TEST_F(AmfTest, DoublesFollowTheWritersOwnByteOrder) {
  Atom array = newArray({num(1.5), integer(7)}, 3);
  Atom o = newObject(4);
  set(o, "d", num(-2.5));
  object(array)->setUintProperty(2, o);
  Atom target = newBytes({}, 5);
  {
    korvex::AmfWriter writer(toplevel, &record(target));
    writer.setEndian(korvex::DataIOBase::kLittleEndian);
    writer.writeAtom(array);
  }
  const Bytes expected = {0x09, 0x07, 0x01,                                      // three dense elements
                          0x05, 0,    0,    0,    0,   0, 0, 0xF8, 0x3F,         // 1.5, low byte first
                          0x04, 0x07,                                            // 7
                          0x0A, 0x0B, 0x01, 0x03, 'd',                           // a plain Object, member "d"
                          0x05, 0,    0,    0,    0,   0, 0, 0x04, 0xC0, 0x01};  // -2.5, the end of members
  EXPECT_EQ(content(target), expected);
}

TEST_F(AmfTest, GoldenBytesOfObjectsAndArrays) {
  EXPECT_EQ(encode(newArray({str("a"), str("a")}, 3)),
            (Bytes{0x09, 0x05, 0x01, 0x06, 0x03, 0x61, 0x06, 0x00}))
      << "the second string is reference 0";
  EXPECT_EQ(encode(newObject(3)), (Bytes{0x0A, 0x0B, 0x01, 0x01}));
  EXPECT_EQ(encode(newArray({newObject(4), newObject(5)}, 3)),
            (Bytes{0x09, 0x05, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x01, 0x01}))
      << "the second object refers to traits 0";
  EXPECT_EQ(encode(global("isNaN")), (Bytes{0x00})) << "functions are undefined";

  // A hole at 2: the dense part stops there and index 3 goes to the associative part.
  Atom holey = newArray({integer(0), integer(1)}, 3);
  set(holey, "3", integer(3));
  EXPECT_EQ(encode(holey), (Bytes{0x09, 0x05, 0x03, 0x33, 0x04, 0x03, 0x01, 0x04, 0x00, 0x04, 0x01}));

  // A function at 1 cuts the dense part to one element and is itself left out; the enumeration goes on
  // with index 2 and then the named members, in that order.
  Atom cut = newArray({integer(0), global("isNaN"), integer(2)}, 3);
  set(cut, "x", integer(1));
  EXPECT_EQ(encode(cut), (Bytes{0x09, 0x03, 0x03, '2', 0x04, 0x02, 0x03, 'x', 0x04, 0x01, 0x01, 0x04, 0x00}));
  // A function as the first element: nothing is dense (the value "y" is string reference 1).
  Atom named = newArray({global("isNaN"), integer(5)}, 3);
  set(named, "y", str("y"));
  EXPECT_EQ(encode(named), (Bytes{0x09, 0x01, 0x03, '1', 0x04, 0x05, 0x03, 'y', 0x06, 0x02, 0x01}));
}

TEST_F(AmfTest, SelfReferenceIsWrittenAsAReferenceAndReadAsTheSameObject) {
  Atom o = newObject(3);
  set(o, "self", o);
  Bytes bytes = encode(o);
  EXPECT_EQ(bytes, (Bytes{0x0A, 0x0B, 0x01, 0x09, 's', 'e', 'l', 'f', 0x0A, 0x00, 0x01}));
  Atom back = decode(bytes);
  keep[4] = object(back);
  EXPECT_EQ(get(back, "self"), back);
}

// One string entry read as a value and as a member name, in either order: every use reads the same text
// and the graph writes back to the same bytes.
TEST_F(AmfTest, AStringReadAsAValueAndAsANameIsTheSameText) {
  const Bytes bytes{0x09, 0x07, 0x01,                                 // three elements
                    0x06, 0x05, 'a',  'b',                            // "ab", string 0
                    0x0A, 0x0B, 0x01, 0x00, 0x06, 0x00, 0x01,         // {ab: "ab"} by reference
                    0x0A, 0x01, 0x05, 'c',  'd',  0x06, 0x02, 0x01};  // {cd: "cd"}, the name read first
  Atom back = decode(bytes);
  keep[4] = object(back);
  EXPECT_EQ(text(object(back)->getUintProperty(0)), "ab");
  EXPECT_EQ(text(get(object(back)->getUintProperty(1), "ab")), "ab");
  EXPECT_EQ(text(get(object(back)->getUintProperty(2), "cd")), "cd");
  EXPECT_EQ(encode(back), bytes);
}

// A plain Object's table is walked without an enumeration cache until something that may run script
// comes (here a byte array member, whose bytes are read through its own calls): then every table being
// walked gets the cache, as the step-by-step enumeration would have made it, and the walk ends with it at
// its start, (0, 0). Tables whose walk met no such point get none; the bytes are the same either way.
TEST_F(AmfTest, TablesBeingWalkedGetTheirCacheBeforeAnythingMayRunScript) {
  using korvex::InlineHashtable;
  // 0: no cache; 1: a cache at its start; 2: a cache elsewhere.
  auto cacheOf = [](Atom o) {
    InlineHashtable* t = object(o)->existingTable();
    if (!(t->flags() & InlineHashtable::kHasIterCache)) return 0;
    return t->entries()[t->words()] == 0 && t->entries()[t->words() + 1] == 0 ? 1 : 2;
  };
  Atom outer = newObject(3);
  Atom inner = newObject(4);
  Atom before = newObject(5);
  Atom quiet = newObject(6);
  for (int i = 0; i < 6; i++) set(outer, ("n" + std::to_string(i)).c_str(), integer(i));
  set(inner, "x", integer(1));
  set(inner, "bytes", newBytes({1, 2, 3}, 7));
  set(before, "y", integer(2));
  set(quiet, "z", integer(3));
  set(outer, "inner", inner);
  set(outer, "sibling", before);
  Atom values = newArray({quiet, outer, quiet}, 8);
  Bytes bytes = encode(values);
  EXPECT_EQ(cacheOf(outer), 1);
  EXPECT_EQ(cacheOf(inner), 1);
  EXPECT_EQ(cacheOf(before), 0) << "a sibling walked before or after the byte array";
  EXPECT_EQ(cacheOf(quiet), 0);
  // A second time every step reads the cache the first left.
  EXPECT_EQ(encode(values), bytes);
  Atom back = decode(bytes);
  keep[9] = object(back);
  Atom outerBack = object(back)->getUintProperty(1);
  for (int i = 0; i < 6; i++) EXPECT_EQ(get(outerBack, ("n" + std::to_string(i)).c_str()), integer(i));
  EXPECT_EQ(content(get(get(outerBack, "inner"), "bytes")), (Bytes{1, 2, 3}));
  EXPECT_EQ(get(get(outerBack, "sibling"), "y"), integer(2));
  EXPECT_EQ(object(back)->getUintProperty(2), object(back)->getUintProperty(0));
}

TEST_F(AmfTest, NumbersAreBigEndianWhateverTheTargetsOrder) {
  Atom a = newBytes();
  set(a, "endian", str("littleEndian"));
  call(a, "writeObject", {num(1.5)});
  EXPECT_EQ(content(a), (Bytes{0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AmfTest, DictionariesAndByteArrays) {
  Atom d = decode({0x11, 0x03, 0x00, 0x06, 0x03, 'k', 0x04, 0x01});
  keep[3] = object(d);
  EXPECT_TRUE(cls(ids::kClass_Dictionary)->isType(d));
  EXPECT_EQ(get(d, "k"), integer(1));
  EXPECT_EQ(encode(d), (Bytes{0x11, 0x03, 0x00, 0x06, 0x03, 'k', 0x04, 0x01}));

  Atom b = decode({0x0C, 0x07, 1, 2, 3});
  keep[4] = object(b);
  EXPECT_EQ(content(b), (Bytes{1, 2, 3}));
  EXPECT_EQ(korvex::AvmCore::toUint32(get(b, "position")), 0u);
  EXPECT_EQ(encode(b), (Bytes{0x0C, 0x07, 1, 2, 3}));
  // A byte array written into itself holds its marker by then.
  Atom self = newBytes({}, 5);
  call(self, "writeObject", {self});
  EXPECT_EQ(content(self), (Bytes{0x0C, 0x03, 0x0C}));

  EXPECT_EQ(errorOf([&] {
              decode({0x11, 0x03, 0x00, 0x04, 0x01, 0x04, 0x01});
            }),
            2004)
      << "a number is no dictionary key";
}

TEST_F(AmfTest, Dates) {
  Atom epoch = construct(cls(ids::kClass_Date), {num(1.5e12)});
  keep[3] = object(epoch);
  Bytes bytes = encode(epoch);
  EXPECT_EQ(bytes, (Bytes{0x08, 0x01, 0x42, 0x75, 0xD3, 0xEF, 0x79, 0x80, 0x00, 0x00}));
  Atom back = decode(bytes);
  keep[4] = object(back);
  EXPECT_TRUE(cls(ids::kClass_Date)->isType(back));
  EXPECT_EQ(static_cast<korvex::DateObject*>(object(back))->time(), 1.5e12);
  // 1e16 is beyond the date range: an invalid date.
  Atom invalid = decode({0x08, 0x01, 0x43, 0x41, 0xC3, 0x79, 0x37, 0xE0, 0x80, 0x00});
  keep[5] = object(invalid);
  EXPECT_TRUE(std::isnan(static_cast<korvex::DateObject*>(object(invalid))->time()));
}

// XML goes as its markup text (marker 0x0B, UTF-8 with a U29 length) and comes back parsed; the legacy
// document marker 0x07 reads the same way.
TEST_F(AmfTest, XmlIsWrittenAsItsMarkup) {
  Atom xml = construct(cls(ids::kClass_XML), {str("<a b='1'>\u00e9</a>")});
  keep[3] = object(xml);
  Bytes bytes = encode(xml);
  EXPECT_EQ(bytes,
            (Bytes{0x0B, 0x1F, '<', 'a', ' ', 'b', '=', '"', '1', '"', '>', 0xC3, 0xA9, '<', '/', 'a', '>'}));
  for (uint8_t marker : {uint8_t(0x0B), uint8_t(0x07)}) {
    bytes[0] = marker;
    Atom back = decode(bytes);
    keep[4] = object(back);
    EXPECT_TRUE(cls(ids::kClass_XML)->isType(back));
    EXPECT_EQ(text(callAs3(back, "toXMLString")), text(callAs3(xml, "toXMLString")));
  }
}

TEST_F(AmfTest, OnlyRegisteredAliasesAreInstantiated) {
  // Traits with one sealed member "x" under the alias "Foo", which nothing registered.
  Atom plain = decode({0x0A, 0x13, 0x07, 'F', 'o', 'o', 0x03, 'x', 0x04, 0x05});
  keep[3] = object(plain);
  EXPECT_EQ(object(plain)->traits(), cls(ids::kClass_Object)->ivtable()->traits());
  EXPECT_EQ(get(plain, "x"), integer(5)) << "the sealed member became a dynamic property";

  korvex::ClassClosure* error = cls(ids::kClass_Error);
  toplevel->classAliases()->registerClassAlias(toplevel, name("Err"), error, nullptr);
  Atom e = construct(error, {str("boom")});
  keep[4] = object(e);
  Bytes bytes = encode(e);
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 6), (Bytes{0x07, 'E', 'r', 'r'}))
      << "the alias is written";
  Atom back = decode(bytes);
  keep[5] = object(back);
  EXPECT_TRUE(error->isType(back));
  EXPECT_EQ(text(get(back, "message")), "boom");
}

// Objects of an unregistered class read as plain Objects whose members wait and go into the table at the
// end: the tables enumerate as the reader that stores each member as it comes leaves them, for sealed
// members alone, sealed and dynamic ones (a dynamic one repeating a sealed name), more members than wait
// together, names that meet in one pair, a member that refers to its own object, and a second object by
// the first one's traits.
TEST_F(AmfTest, SealedMembersOfPlainObjectsGoInAsEachStoredInTurn) {
  auto string = [](Bytes& out, const std::string& s) {
    uint32_t h = uint32_t(s.size()) << 1 | 1;
    if (h >= 0x80) out.push_back(uint8_t(h >> 7 | 0x80));
    out.push_back(uint8_t(h & 0x7F));
    out.insert(out.end(), s.begin(), s.end());
  };
  auto objectOf = [&](uint32_t sealed, bool dynamic, const std::vector<std::string>& extra) {
    Bytes b{0x09, 0x05, 0x01, 0x0A};  // an array of two objects, the first with its traits
    uint32_t h = sealed << 4 | (dynamic ? 8 : 0) | 3;
    if (h >= 0x80) b.push_back(uint8_t(h >> 7 | 0x80));
    b.push_back(uint8_t(h & 0x7F));
    string(b, "NotRegistered");
    // Half the names are array indexes that meet in one pair at every size.
    for (uint32_t i = 0; i < sealed; i++) {
      uint32_t k = i * 7 % sealed;
      string(b, k % 2 ? std::to_string(k * 1024) : "s" + std::to_string(k));
    }
    for (int o = 0; o < 2; o++) {
      if (o == 1) b.insert(b.end(), {0x0A, 0x01});  // traits 0
      for (uint32_t i = 0; i < sealed; i++) {
        if (i == 1) {
          b.insert(b.end(), {0x0A, uint8_t(o == 0 ? 0x02 : 0x04)});  // the object itself
        } else {
          b.insert(b.end(), {0x04, uint8_t(i + o)});
        }
      }
      if (!dynamic) continue;
      for (const std::string& name : extra) {
        string(b, name);
        b.insert(b.end(), {0x04, 0x63});
      }
      b.push_back(0x01);
    }
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 12; i++) many.push_back("d" + std::to_string(i));
  const Case cases[] = {
      {"sealed members alone", objectOf(3, false, {})},
      {"sealed and dynamic members", objectOf(4, true, {"z", "s2", "y"})},
      {"more than wait together", objectOf(40, true, many)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Atom gathered = decode(c.bytes);
    keep[3] = object(gathered);
    Atom each = decodeMemberByMember(c.bytes, 5);
    EXPECT_EQ(membersOf(gathered, 2), membersOf(each, 2));
    EXPECT_EQ(object(object(gathered)->getUintProperty(0))->traits(),
              cls(ids::kClass_Object)->ivtable()->traits());
  }
}

// Plain Objects of one graph whose member lists repeat, differ only in the middle, change order, grow by
// one, repeat a name, look like indexes, run past what a kept list holds, or come back after others: each
// goes into its table as the stores one by one put it there, and the names, read in full or by reference
// (one byte and two), are the same names.
TEST_F(AmfTest, MemberListsMetAgainGoWhereTheirStoresPutThem) {
  std::vector<std::string> strings;  // the reader's string table, as the bytes build it
  auto name = [&](Bytes& out, const std::string& s) {
    if (s.empty()) return out.push_back(0x01);  // never in the table
    auto at = std::find(strings.begin(), strings.end(), s);
    uint32_t h = at != strings.end() ? uint32_t(at - strings.begin()) << 1 : uint32_t(s.size()) << 1 | 1;
    if (h >= 0x80) out.push_back(uint8_t(h >> 7 | 0x80));
    out.push_back(uint8_t(h & 0x7F));
    if (at != strings.end()) return;
    out.insert(out.end(), s.begin(), s.end());
    strings.push_back(s);
  };
  auto series = [](const char* prefix, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back(prefix + std::to_string(i));
    return names;
  };
  const std::vector<std::vector<std::string>> lists = {
      {"id", "name", "score"},
      {"id", "name", "score"},
      {"id", "tag", "score"},  // the first and last names and the count of the list before
      {"score", "name", "id"},
      {"id", "name"},
      {"id", "name", "score", "extra"},
      {"a", "b", "a"},
      {"a", "b", "a"},
      {"0", "x", "7"},
      {"0", "x", "7"},
      series("m", 33),
      series("m", 33),
      series("n", 40),
      series("p", 90),
      series("p", 90),
      {},
      {"id", "name", "score"},
      {"id", "tag", "score"},
  };
  Bytes bytes{0x09};
  bytes.push_back(uint8_t(lists.size() << 1 | 1));
  bytes.push_back(0x01);
  for (size_t o = 0; o < lists.size(); o++) {
    if (o == 0) {
      bytes.insert(bytes.end(), {0x0A, 0x0B});  // dynamic, no sealed members
      name(bytes, "");
    } else {
      bytes.insert(bytes.end(), {0x0A, 0x01});  // traits 0
    }
    for (size_t m = 0; m < lists[o].size(); m++) {
      name(bytes, lists[o][m]);
      bytes.insert(bytes.end(), {0x04, uint8_t((o * 7 + m) & 0x7F)});
    }
    bytes.push_back(0x01);
  }
  ASSERT_GT(strings.size(), 160u) << "names go by two-byte references, whose first byte is odd and even";
  Atom gathered = decode(bytes);
  keep[3] = object(gathered);
  Atom each = decodeMemberByMember(bytes, 5);
  EXPECT_EQ(membersOf(gathered, uint32_t(lists.size())), membersOf(each, uint32_t(lists.size())));
  // The values by name, where enumeration order could hide a pair in the wrong place.
  for (size_t o = 0; o < lists.size(); o++) {
    Atom x = object(gathered)->getUintProperty(uint32_t(o));
    for (size_t m = 0; m < lists[o].size(); m++) {
      size_t last = lists[o].rend() - std::find(lists[o].rbegin(), lists[o].rend(), lists[o][m]) - 1;
      EXPECT_EQ(get(x, lists[o][m].c_str()), integer(int32_t((o * 7 + last) & 0x7F))) << o << " " << m;
    }
  }
}

// A dense part longer than a new array's initial room (its list grows as it is filled), alone, after a
// longer one and inside a short one: every element in its place.
TEST_F(AmfTest, LongArraysReadWholeAloneAndNested) {
  constexpr uint32_t kLong = (1u << 16) + 100;
  auto header = [](Bytes& out, uint32_t dense) {
    uint32_t h = dense << 1 | 1;
    out.push_back(0x09);
    if (h >= 0x4000) out.push_back(uint8_t(h >> 14 | 0x80));
    if (h >= 0x80) out.push_back(uint8_t((h >> 7 & 0x7F) | 0x80));
    out.insert(out.end(), {uint8_t(h & 0x7F), 0x01});
  };
  auto integers = [](Bytes& out, uint32_t count, uint32_t from) {
    for (uint32_t i = 0; i < count; i++) out.insert(out.end(), {0x04, uint8_t((from + i) & 0x7F)});
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes alone, nested, inner;
  header(alone, kLong);
  integers(alone, kLong, 0);
  // An outer array of kLong + 1 whose first element is one of kLong and whose others are integers.
  header(nested, kLong + 1);
  header(nested, kLong);
  integers(nested, kLong, 5);
  integers(nested, kLong, 9);
  // A short outer array whose element is a long one.
  header(inner, 2);
  header(inner, kLong);
  integers(inner, kLong, 3);
  inner.insert(inner.end(), {0x04, 0x11});
  const Case cases[] = {{"alone", alone}, {"nested", nested}, {"inside a short one", inner}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Atom v = decode(c.bytes);
    keep[3] = object(v);
    Bytes again = encode(v);
    EXPECT_EQ(again, c.bytes);
  }
}

// Vectors: numeric elements as big-endian runs after the fixed byte, object vectors with their element
// type's alias ("*" for none given, "" for an unaliased class) and each element as a value.
class AmfVectorTest : public AmfWorld {
 protected:
  // Vector.<T> for the class `element` (null for Vector.<*>).
  korvex::ClassClosure* vectorOf(korvex::ClassClosure* element) {
    Atom argv[1] = {element ? element->toAtom() : korvex::kNullObjectAtom};
    return object(cls(ids::kClass_Vector)->applyTypeArgs(1, argv))->asClassClosure();
  }
  Atom newVector(korvex::ClassClosure* c, std::initializer_list<Atom> values, int slot, bool fixed = false) {
    Atom v = construct(c);
    keep[slot] = object(v);
    uint32_t i = 0;
    for (Atom x : values) object(v)->setUintProperty(i++, x);
    if (fixed) set(v, "fixed", korvex::kTrueAtom);
    return v;
  }
  bool fixedOf(Atom v) { return korvex::AvmCore::toBoolean(get(v, "fixed")); }
  korvex::Namespace* as3() { return packageNs("http://tarro.org/AS3/2006/builtin"); }
};

TEST_F(AmfVectorTest, GoldenBytesOfNumericVectors) {
  Atom ints = newVector(cls(ids::kClass_Vector_int), {integer(1), integer(-1)}, 3);
  Bytes bytes = encode(ints);
  EXPECT_EQ(bytes, (Bytes{0x0D, 0x05, 0x00, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  Atom back = decode(bytes);
  keep[4] = object(back);
  EXPECT_TRUE(cls(ids::kClass_Vector_int)->isType(back));
  EXPECT_FALSE(fixedOf(back));
  EXPECT_EQ(text(call(back, "join", {str(",")}, as3())), "1,-1");

  Atom uints = newVector(cls(ids::kClass_Vector_uint), {num(4294967295.0)}, 5);
  bytes = encode(uints);
  EXPECT_EQ(bytes, (Bytes{0x0E, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  back = decode(bytes);
  keep[6] = object(back);
  EXPECT_TRUE(cls(ids::kClass_Vector_uint)->isType(back));
  EXPECT_EQ(korvex::AvmCore::toNumber(object(back)->getUintProperty(0)), 4294967295.0);

  Atom doubles = newVector(cls(ids::kClass_Vector_double), {num(1.5)}, 7, true);
  bytes = encode(doubles);
  EXPECT_EQ(bytes, (Bytes{0x0F, 0x03, 0x01, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
  back = decode(bytes);
  keep[8] = object(back);
  EXPECT_TRUE(cls(ids::kClass_Vector_double)->isType(back));
  EXPECT_TRUE(fixedOf(back)) << "the fixed flag comes back";
  EXPECT_EQ(korvex::AvmCore::toNumber(object(back)->getUintProperty(0)), 1.5);
  EXPECT_EQ(errorOf([&] { call(back, "push", {num(2)}, as3()); }), 1126);
}

TEST_F(AmfVectorTest, ObjectVectorsCarryTheirElementType) {
  korvex::ClassClosure* strings = vectorOf(cls(ids::kClass_String));
  korvex::ClassClosure* errors = vectorOf(cls(ids::kClass_Error));
  korvex::ClassClosure* objects = vectorOf(cls(ids::kClass_Object));
  korvex::ClassClosure* any = cls(ids::kClass_Vector_object);
  toplevel->classAliases()->registerClassAlias(toplevel, name("S"), cls(ids::kClass_String), nullptr);

  Atom s = newVector(strings, {str("a"), str("a")}, 3, true);
  Bytes bytes = encode(s);
  EXPECT_EQ(bytes, (Bytes{0x10, 0x05, 0x01, 0x03, 'S', 0x06, 0x03, 'a', 0x06, 0x02}))
      << "the alias, then the second \"a\" as string reference 1";
  Atom back = decode(bytes);
  keep[4] = object(back);
  EXPECT_TRUE(strings->isType(back));
  EXPECT_TRUE(fixedOf(back));
  EXPECT_EQ(text(object(back)->getUintProperty(1)), "a");

  // Error has no alias: the empty name, read back as Vector.<Object> with the elements as plain objects.
  Atom e = construct(cls(ids::kClass_Error), {str("boom")});
  keep[5] = object(e);
  Atom ev = newVector(errors, {e}, 6);
  bytes = encode(ev);
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0x10, 0x03, 0x00, 0x01, 0x0A}));
  back = decode(bytes);
  keep[7] = object(back);
  EXPECT_EQ(object(back)->traits(), objects->ivtable()->traits()) << "Vector.<Object>";
  EXPECT_FALSE(fixedOf(back));
  Atom element = object(back)->getUintProperty(0);
  EXPECT_EQ(object(element)->traits(), cls(ids::kClass_Object)->ivtable()->traits());

  // Vector.<*> writes "*" and Vector.<Object> the empty name; each reads back as itself.
  for (korvex::ClassClosure* c : {any, objects}) {
    Atom v = newVector(c, {integer(1), str("x")}, 8);
    bytes = encode(v);
    EXPECT_EQ(bytes[3], c == any ? 0x03 : 0x01);
    back = decode(bytes);
    keep[9] = object(back);
    EXPECT_EQ(object(back)->traits(), c->ivtable()->traits());
    EXPECT_EQ(object(back)->getUintProperty(0), integer(1));
    EXPECT_EQ(text(object(back)->getUintProperty(1)), "x");
  }
}

TEST_F(AmfVectorTest, AVectorTwiceIsAReference) {
  Atom v = newVector(cls(ids::kClass_Vector_int), {integer(7)}, 3);
  Atom pair = newArray({v, v}, 4);
  Bytes bytes = encode(pair);
  EXPECT_EQ(bytes, (Bytes{0x09, 0x05, 0x01, 0x0D, 0x03, 0x00, 0, 0, 0, 7, 0x0D, 0x02}));
  Atom back = decode(bytes);
  keep[5] = object(back);
  EXPECT_EQ(object(back)->getUintProperty(0), object(back)->getUintProperty(1));
}

// Long arrays and vectors written by writeObject grow the byte array once, ahead of their elements. A writer
// that grows it write by write is the reference: the same bytes and, where the rest of a run is like its
// start, the same capacity, also after earlier content; a rest lighter than the start costs at most three
// doublings more.
TEST_F(AmfVectorTest, LongRunsGrowTheTargetAsTheirOwnWritesWould) {
  constexpr uint32_t kCount = 6000;
  Atom objects = newArray({}, 3);
  Atom doubles = newVector(cls(ids::kClass_Vector_double), {}, 4);
  Atom ints = newVector(cls(ids::kClass_Vector_int), {}, 5);
  Atom anys = newVector(cls(ids::kClass_Vector_object), {}, 6);
  Atom heavyFirst = newArray({}, 7);
  for (uint32_t i = 0; i < kCount; i++) {
    Atom o = construct(cls(ids::kClass_Object));
    keep[8] = object(o);
    set(o, "id", integer(int32_t(i)));
    set(o, "tag", str(("t" + std::to_string(i % 300)).c_str()));
    object(objects)->setUintProperty(i, o);
    object(doubles)->setUintProperty(i, num(i + 0.5));
    object(ints)->setUintProperty(i, integer(int32_t(i)));
    object(anys)->setUintProperty(i, integer(int32_t(i * 1000)));
    object(heavyFirst)
        ->setUintProperty(i, i < kCount / 8 ? str((std::to_string(i) + std::string(200, 'x')).c_str())
                                            : integer(int32_t(i % 100)));
  }
  keep[8] = nullptr;
  struct Case {
    const char* what;
    Atom value;
    Bytes before;
    bool sameCapacity;
  };
  const Case cases[] = {
      {"objects", objects, {}, true},
      {"objects after earlier content", objects, Bytes(5000, 1), true},
      {"a Vector.<Number>", doubles, {}, true},
      {"a Vector.<int> after earlier content", ints, Bytes(3, 1), true},
      {"a Vector.<*>", anys, {}, true},
      {"long strings first, then small integers", heavyFirst, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Atom a = newBytes(c.before, 10);
    record(a).setPosition(uint32_t(c.before.size()));
    call(a, "writeObject", {c.value});
    Atom b = newBytes(c.before, 11);
    record(b).setPosition(uint32_t(c.before.size()));
    {
      korvex::AmfWriter writer(toplevel, &record(b));
      writer.writeAtom(c.value);
    }
    EXPECT_EQ(content(a), content(b));
    EXPECT_EQ(record(a).position(), record(b).position());
    if (c.sameCapacity)
      EXPECT_EQ(record(a).capacity(), record(b).capacity());
    else
      EXPECT_LE(record(a).capacity(), 8 * record(b).capacity());
  }
}

TEST_F(AmfTest, HostileInput) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t error;
  };
  // 200 arrays, each the first element of the one before, each claiming the same 2^16 + 100 nulls.
  Bytes claiming;
  for (int i = 0; i < 200; i++) claiming.insert(claiming.end(), {0x09, 0x88, 0x81, 0x49, 0x01});
  claiming.insert(claiming.end(), (1u << 16) + 100, 0x01);
  const Case cases[] = {
      {"marker above 0x13", {0x14}, 2006},
      {"marker 0x12", {0x12}, 2004},
      {"marker 0x13", {0x13}, 2004},
      {"no marker", {}, 2030},
      {"object reference out of range", {0x0A, 0x02}, 2006},
      {"string reference out of range", {0x06, 0x00}, 2006},
      {"traits reference out of range", {0x0A, 0x05}, 2006},
      {"string longer than the input", {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}, 2030},
      {"array longer than the input", {0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 2030},
      {"int vector longer than the input", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 2030},
      {"object vector longer than the input", {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, '*'}, 2030},
      {"byte array longer than the input", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, 2030},
      {"dictionary longer than the input", {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 2030},
      {"member names beyond the input", {0x0A, 0xF3, 0xFF, 0xFF, 0xFF, 0x01}, 2030},
      {"truncated double", {0x05, 0x3F}, 2030},
      {"nested arrays claiming the same bytes", claiming, 2030},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { decode(c.bytes); }), c.error) << c.what;
  }
  EXPECT_EQ(errorOf([&] { decode({0x06, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}); }), 2030);
  EXPECT_TRUE(cls(ids::kClass_EOFError)->isType(thrown));
}

// A byte array's bytes are read directly; a reader through the array's own reads is the reference. For
// every cut of an encoding, and with a byte after it, both give the same value or error and leave the array
// at the same position. The whole encoding reads back to the graph written; its members are compared one
// by one, since a read object may enumerate them in another order than the written one (two names whose
// first pairs collide swap places when added in the written order instead of the original one, and where
// names lie in memory decides that).
TEST_F(AmfTest, DirectReadsOfAByteArrayMatchReadsThroughItsOwnCalls) {
  Atom o = newObject(3);
  set(o, "id", integer(300000));
  set(o, "name", str("caf\xC3\xA9"));
  set(o, "score", num(-2.5));
  Atom inner = newObject(4);
  set(inner, "name", str("name"));
  set(inner, "back", o);
  Atom bytes = newBytes({1, 2, 3}, 5);
  Atom graph = newArray({o, inner, str("name"), bytes, inner, integer(-1), num(0.1)}, 6);
  Bytes full = encode(graph);
  full.push_back(0x01);
  expectEveryCutReadAlike(full);
  Read whole = read(full, true);
  EXPECT_EQ(whole.position, full.size() - 1);
  EXPECT_EQ(whole.again.size(), full.size() - 1);
  auto element = [&](uint32_t i) { return object(whole.value)->getUintProperty(i); };
  EXPECT_EQ(get(whole.value, "length"), integer(7));
  EXPECT_EQ(get(element(0), "id"), integer(300000));
  EXPECT_EQ(text(get(element(0), "name")), "caf\xC3\xA9");
  EXPECT_EQ(number(get(element(0), "score")), -2.5);
  EXPECT_EQ(text(get(element(1), "name")), "name");
  EXPECT_EQ(get(element(1), "back"), element(0));
  EXPECT_EQ(text(element(2)), "name");
  EXPECT_EQ(content(element(3)), (Bytes{1, 2, 3}));
  EXPECT_EQ(element(4), element(1));
  EXPECT_EQ(element(5), integer(-1));
  EXPECT_EQ(number(element(6)), 0.1);
}

// The members' integers, doubles and strings are read in place from a byte array's memory: every length of
// integer (and the sign of the longest), doubles that box or not, strings new, empty and by one- and
// two-byte reference, and markers read the general way, each as a member of a plain Object; read whole and
// cut anywhere, and with references out of range, they end as reads through the array's own calls do.
TEST_F(AmfTest, MemberScalarsReadInPlaceMatchReadsThroughTheArraysOwnCalls) {
  const Bytes values[] = {
      {0x04, 0x00},
      {0x04, 0x7F},
      {0x04, 0x81, 0x00},
      {0x04, 0xFF, 0x7F},
      {0x04, 0x80, 0xC0, 0x80, 0x00},
      {0x04, 0xBF, 0xFF, 0xFF, 0xFF},
      {0x04, 0xC0, 0x80, 0x80, 0x00},
      {0x04, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0},  // 1.5
      {0x05, 0x40, 0x00, 0, 0, 0, 0, 0, 0},  // 2
      {0x05, 0x80, 0x00, 0, 0, 0, 0, 0, 0},  // -0
      {0x05, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0},  // NaN
      {0x06, 0x01},                          // empty
      {0x06, 0x05, 'h', 'i'},                // new: string 71
      {0x06, 0x04},                          // string 2, one byte
      {0x06, 0x81, 0x0E},                    // string 71, two bytes
      {0x06, 0x00},                          // "v", the members' name
      {0x01},
      {0x03},
      {0x0A, 0x02},  // the array
  };
  // An array of a plain Object {v: first} (its name string 0), 70 strings (strings 1 to 70), and one plain
  // Object {v: value} a value (by the first's class description) and one more {v: last}.
  auto graph = [&](const Bytes& first, const Bytes& last) {
    uint32_t h = uint32_t(1 + 70 + std::size(values) + 1) << 1 | 1;
    Bytes b{0x09, uint8_t(0x80 | h >> 7), uint8_t(h & 0x7F), 0x01};
    b.insert(b.end(), {0x0A, 0x0B, 0x01, 0x03, 'v'});
    b.insert(b.end(), first.begin(), first.end());
    b.push_back(0x01);
    for (int i = 0; i < 70; i++)
      b.insert(b.end(), {0x06, 0x05, uint8_t('a' + i / 26), uint8_t('a' + i % 26)});
    auto member = [&](const Bytes& value) {
      b.insert(b.end(), {0x0A, 0x01, 0x00});
      b.insert(b.end(), value.begin(), value.end());
      b.push_back(0x01);
    };
    for (const Bytes& v : values) member(v);
    member(last);
    return b;
  };
  Bytes full = graph({0x04, 0x01}, {0x04, 0x05});
  Read whole = read(full, true);
  ASSERT_EQ(whole.error, -1);
  EXPECT_EQ(whole.position, full.size());
  // Cut from the first value object on (the array's header, the first object and the strings before it
  // take the general path): 4 + 5 + 2 + 1 bytes, then 4 a string.
  expectEveryCutReadAlike(full, 12 + 4 * 70);
  struct Bad {
    const char* what;
    Bytes first, last;
  };
  const Bad bad[] = {
      {"string 1 before there is one, one byte", {0x06, 0x02}, {0x01}},
      {"string 72, two bytes", {0x01}, {0x06, 0x81, 0x10}},
      {"string 2^27", {0x01}, {0x06, 0xC0, 0x80, 0x80, 0x00}},
  };
  for (const Bad& c : bad) {
    Read direct = read(graph(c.first, c.last), true);
    Read reference = read(graph(c.first, c.last), false);
    EXPECT_EQ(direct.error, 2006) << c.what;
    EXPECT_EQ(direct.error, reference.error) << c.what;
    EXPECT_EQ(direct.position, reference.position) << c.what;
  }
}

// Members a table at its size limit cannot take are reported on the console and skipped, and reading goes
// on: also the members of a plain Object that wait to go into its table together at its end.
TEST_F(AmfTest, MembersBeyondTheLargestTableAreReportedAndReadingGoesOn) {
  Atom o = newObject(3);
  for (int i = 0; i < 20; i++) set(o, ("m" + std::to_string(i)).c_str(), integer(i));
  Bytes bytes = encode(newArray({o, str("after")}, 4));
  static std::string console;
  console.clear();
  korvex::setConsoleOutputHook([](const char* line) { console += line; });
  korvex::InlineHashtable::setMaxWordsForTesting(16);
  Atom back = korvex::kUndefinedAtom;
  int32_t error = errorOf([&] { back = decode(bytes); });
  korvex::InlineHashtable::setMaxWordsForTesting(0);
  korvex::setConsoleOutputHook(nullptr);
  ASSERT_EQ(error, -1);
  keep[5] = object(back);
  EXPECT_NE(console.find("1000"), std::string::npos) << console;
  EXPECT_EQ(text(object(back)->getUintProperty(1)), "after");
  // The members before the refused growth stay.
  Atom first = object(back)->getUintProperty(0);
  int kept = 0;
  for (int i = 0; i < 20; i++) {
    Atom v = get(first, ("m" + std::to_string(i)).c_str());
    if (v == korvex::kUndefinedAtom) continue;
    EXPECT_EQ(v, integer(i));
    kept++;
  }
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 20);
}

TEST_F(AmfTest, DeepNestingRaisesTheStackOverflowError) {
  Bytes nested;
  for (int i = 0; i < 100000; i++) nested.insert(nested.end(), {0x09, 0x03, 0x01});
  nested.push_back(0x01);
  EXPECT_EQ(errorOf([&] { decode(nested); }), 1023);
}

// Many objects of one shape: one class description, each repeated string once, and everything back.
// The writer's position tables over address patterns like a heap's: one run of objects made one after
// another, runs in many windows of the table's size written in turn (their slots overlap), and addresses
// scattered over the whole space. Every key is found at its position through the growth from the
// smallest array, nothing else is found, and the next table of the kind (which takes the kept array)
// starts empty.
TEST_F(AmfTest, PositionTablesFindEveryKeyAndNothingElse) {
  using korvex::AmfPositions;
  constexpr uint32_t kKeys = 100000;
  const uintptr_t base = uintptr_t{0x10eae3c070};
  struct Case {
    const char* what;
    uintptr_t (*key)(uintptr_t base, uint32_t i);
  } cases[] = {
      {"one run", [](uintptr_t b, uint32_t i) { return b + uintptr_t{48} * i; }},
      {"runs in 21 windows in turn",
       [](uintptr_t b, uint32_t i) {
         return b + uintptr_t{i % 21} * (uintptr_t{2} << 20) + uintptr_t{48} * (i / 21);
       }},
      {"scattered",
       [](uintptr_t, uint32_t i) -> uintptr_t {
         return uintptr_t((i + 1) * 0x9E3779B97F4A7C15ull) & 0x7FFFFFFFFFF8ull;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 2; round++) {
      AmfPositions table(AmfPositions::kObjects);
      for (uint32_t i = 0; i < kKeys; i++) {
        const void* key = reinterpret_cast<const void*>(c.key(base, i));
        ASSERT_EQ(table.find(key), AmfPositions::kAbsent) << i;
        ASSERT_EQ(table.findOrAdd(key, i), AmfPositions::kAbsent) << i;
      }
      EXPECT_EQ(table.count(), kKeys);
      EXPECT_LE(uint64_t{table.count()} * 2, table.capacity());
      for (uint32_t i = 0; i < kKeys; i++) {
        const void* key = reinterpret_cast<const void*>(c.key(base, i));
        ASSERT_EQ(table.find(key), i);
        ASSERT_EQ(table.findOrAdd(key, kKeys + i), i);
        EXPECT_EQ(table.find(reinterpret_cast<const void*>(c.key(base, i) + 8)), AmfPositions::kAbsent);
      }
    }
  }
}

TEST_F(AmfTest, AGraphOfObjectsRoundTrips) {
  constexpr uint32_t kCount = 2000;
  Atom graph = graphOf(kCount, "name", [](uint32_t i) { return std::string(i % 2 ? "odd" : "even"); });
  Bytes bytes = encode(graph);
  // About ten bytes an object: marker, traits reference, two name references, two values, the end mark.
  EXPECT_LT(bytes.size(), kCount * 11) << "names, strings and traits go by reference";
  Atom back = decode(bytes);
  keep[5] = object(back);
  ASSERT_EQ(object(back)->getLengthProperty(), kCount);
  for (uint32_t i : {0u, 1u, kCount - 1}) {
    Atom o = object(back)->getUintProperty(i);
    EXPECT_EQ(get(o, "id"), integer(int32_t(i)));
    EXPECT_EQ(text(get(o, "name")), i % 2 ? "odd" : "even");
  }
}

// The reference tables belong to one top-level value, also where a thread reuses a large table's storage
// for the next value: objects and strings of an earlier value are written in full again, by a large value
// after a large one, a small one after a large one and a large one after a small one.
TEST_F(AmfTest, EveryValueStartsWithEmptyReferenceTables) {
  constexpr uint32_t kCount = 3000;
  Atom graph = graphOf(kCount, "tag", [](uint32_t i) { return "t" + std::to_string(i % 700); });
  Atom a = object(graph)->getUintProperty(5);
  Atom b = object(graph)->getUintProperty(7);
  // Array, count 3, no associative part; a: traits of one dynamic class (no alias), its two members;
  // a again (object 1); b: traits 0, its names by reference, its own new "t7". A plain Object enumerates
  // its members in the order of their table slots, which the names' addresses choose (collections change
  // where strings are made): a and b, of one table size and with the same names, share that order.
  const Bytes idFirst{0x09, 0x07, 0x01, 0x0A, 0x0B, 0x01, 0x05, 'i',  'd',  0x04, 0x05,
                      0x07, 't',  'a',  'g',  0x06, 0x05, 't',  '5',  0x01, 0x0A, 0x02,
                      0x0A, 0x01, 0x00, 0x04, 0x07, 0x02, 0x06, 0x05, 't',  '7',  0x01};
  const Bytes tagFirst{0x09, 0x07, 0x01, 0x0A, 0x0B, 0x01, 0x07, 't',  'a',  'g',  0x06,
                       0x05, 't',  '5',  0x05, 'i',  'd',  0x04, 0x05, 0x01, 0x0A, 0x02,
                       0x0A, 0x01, 0x00, 0x06, 0x05, 't',  '7',  0x04, 0x04, 0x07, 0x01};
  const Bytes& small = text(object(a)->nextName(object(a)->nextNameIndex(0))) == "id" ? idFirst : tagFirst;
  Atom pair = newArray({a, a, b}, 5);
  EXPECT_EQ(encode(pair), small);
  Bytes first = encode(graph);
  EXPECT_EQ(encode(graph), first) << "a large value after a large one";
  EXPECT_EQ(encode(pair), small) << "a small value after a large one";
  EXPECT_EQ(encode(graph), first) << "a large value after a small one";
  Atom back = decode(first);
  keep[6] = object(back);
  for (uint32_t i : {0u, 699u, 700u, kCount - 1}) {
    Atom o = object(back)->getUintProperty(i);
    EXPECT_EQ(get(o, "id"), integer(int32_t(i)));
    EXPECT_EQ(text(get(o, "tag")), "t" + std::to_string(i % 700));
  }
}

// The objects read are each counted once by the reader's reference list, which may be all that holds one:
// here a plain Object whose only store fails (a sealed class has no member of that name) outlives a reap
// for a later reference to it, and goes with the reader.
TEST_F(AmfTest, TheReferenceListAloneKeepsAnObjectForLaterReferences) {
  toplevel->classAliases()->registerClassAlias(toplevel, name("BA"), cls(ids::kClass_ByteArray), nullptr);
  // A "BA" (sealed, one member "zzz") whose member is a new plain Object; then, read on its own, object 1.
  Atom a = newBytes({0x0A, 0x13, 0x05, 'B', 'A', 0x07, 'z', 'z', 'z', 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x02}, 3);
  object(a)->incrementRef();  // the root slots do not keep counted objects out of the reaps below
  korvex::ScriptObject* held = nullptr;
  {
    korvex::AmfReader reader(toplevel, &record(a));
    Atom first = reader.readAtom();
    EXPECT_TRUE(cls(ids::kClass_ByteArray)->isType(first));
    first = korvex::kUndefinedAtom;
    gc->reapZeroCountTable(false);
    Atom again = reader.readAtom();
    ASSERT_TRUE(korvex::isObject(again));
    held = object(again);
    EXPECT_EQ(held->traits(), cls(ids::kClass_Object)->ivtable()->traits());
    EXPECT_EQ(held->refCount(), 1u) << "one count, the list's";
    set(again, "x", integer(7));
    EXPECT_EQ(get(again, "x"), integer(7));
    EXPECT_EQ(record(a).position(), record(a).length());
  }
  gc->reapZeroCountTable(false);
  EXPECT_EQ(*QZgc::bitsOf(held) & QZgc::kFreeItem, QZgc::kFreeItem) << "released with the reader";
  object(a)->decrementRef();
}

TEST_F(AmfTest, UnwritableValues) {
  EXPECT_EQ(errorOf([&] { encode(core->findPublicNamespace()->toAtom()); }), 2004);
  // What was written before the failure stays in the target, after the bytes it held.
  Atom a = newBytes({0xEE}, 10);
  set(a, "position", integer(1));
  Atom values = newArray({integer(7), str("ab"), core->findPublicNamespace()->toAtom()}, 3);
  EXPECT_EQ(errorOf([&] { call(a, "writeObject", {values}); }), 2004);
  EXPECT_EQ(content(a), (Bytes{0xEE, 0x09, 0x07, 0x01, 0x04, 0x07, 0x06, 0x05, 'a', 'b'}));
}

}  // namespace
}  // namespace scripts_core::testing
