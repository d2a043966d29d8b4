// The script-value codec as network objects and shared-object bodies use it: one encoder's references
// span its values, the strict-array flag, dates in the local zone, and the decoder's checks.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/storage/shared_object_world.h"
#include "tests/vm/lib/date_zone.h"
#include "vm/lib/date_object.h"

namespace coreplayer::storage::testing {
namespace {

class ScriptValueCodecTest : public SharedObjectWorld {
 protected:
  Bytes write(std::initializer_list<Atom> values, uint32_t flags, uint32_t encoding = 0) {
    ScriptValueWriter writer(toplevel, flags);
    {
      ScriptValueEncoder encoder(writer, encoding);
      for (Atom v : values) encoder.writeValue(v);
    }
    return Bytes(writer.stream.data, writer.stream.data + writer.stream.position);
  }
  Atom read(const Bytes& bytes, uint32_t encoding = 0, int32_t contentVersion = 10) {
    ScriptValueReader reader(toplevel, bytes.data(), int32_t(bytes.size()), 0);
    reader.contentVersion = contentVersion;
    ScriptValueDecoder decoder(reader, encoding);
    return decoder.readValue();
  }
};

TEST_F(ScriptValueCodecTest, Amf0OfScriptValues) {
  const Bytes one = {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  Atom self = newObject(3);
  set(self, "s", self);
  EXPECT_EQ(write({self}, 0), (Bytes{0x03, 0x00, 0x01, 's', 0x07, 0x00, 0x00, 0x00, 0x00, 0x09}));
  // Two values of one encoder share the table: the second is a reference.
  Bytes twice = write({self, self}, 0);
  EXPECT_EQ(Bytes(twice.end() - 3, twice.end()), (Bytes{0x07, 0x00, 0x00}));

  Atom array = newArray({integer(1)}, 4);
  EXPECT_EQ(write({array}, 1)[0], 0x0A) << "strict with the flag";
  EXPECT_EQ(write({array}, 0)[0], 0x08) << "ECMA without it";
  set(array, "f", global("isNaN"));
  EXPECT_EQ(write({array}, 1)[0], 0x0A) << "a function-valued extra property does not count";
  set(array, "x", integer(2));
  EXPECT_EQ(write({array}, 1)[0], 0x08) << "a named extra property makes an ECMA array";

  tarro_testing::ScopedTimeZone zone("UTC-2");
  Atom date = construct(cls(scripts_core::testing::ids::kClass_Date), {num(0)});
  keep[5] = object(date);
  Bytes d = write({date}, 0);
  ASSERT_EQ(d.size(), 11u);
  EXPECT_EQ(int16_t(d[9] << 8 | d[10]), -120) << "minutes west of UTC";

  Bytes farDate = {0x0B, 0x43, 0x41, 0xC3, 0x79, 0x37, 0xE0, 0x80, 0x00, 0x00, 0x00};  // 1e16
  Atom back = read(farDate);
  EXPECT_TRUE(std::isnan(static_cast<korvex::DateObject*>(object(back))->time()));

  Bytes typed = {0x10, 0x00, 0x03, 'F', 'o', 'o', 0x00, 0x01, 'a'};
  typed.insert(typed.end(), one.begin(), one.end());
  typed.insert(typed.end(), {0x00, 0x00, 0x09});
  Atom plain = read(typed);
  EXPECT_EQ(object(plain)->traits(), toplevel->objectClass()->ivtable()->traits()) << "an unknown alias";
  EXPECT_EQ(number(get(plain, "a")), 1);

  EXPECT_EQ(errorOf([&] { read({0x07, 0x00, 0x05}); }), 2006) << "a reference beyond the table";
}

TEST_F(ScriptValueCodecTest, Amf3VectorsAndDictionariesNeedVersion10) {
  // An empty Vector.<int> (fixed flag 0) and an empty dictionary (weak keys 0).
  const Bytes vector = {0x0D, 0x01, 0x00};
  const Bytes dictionary = {0x11, 0x01, 0x00};
  for (const Bytes& bytes : {vector, dictionary}) {
    EXPECT_EQ(errorOf([&] { read(bytes, 3, 9); }), 2006) << int(bytes[0]);
    EXPECT_EQ(errorOf([&] { read(bytes, 3, 10); }), -1) << int(bytes[0]);
  }
}

TEST_F(ScriptValueCodecTest, NamesByEncoding) {
  ScriptValueWriter writer(toplevel, 0);
  {
    ScriptValueEncoder amf0(writer, 0);
    EXPECT_TRUE(amf0.writeName(core->newStringUTF8Cstr("ab")));
    std::string huge(65536, 'n');
    EXPECT_FALSE(amf0.writeName(core->newStringUTF8Cstr(huge.c_str()))) << "refused, not cut";
  }
  {
    ScriptValueEncoder amf3(writer, 3);
    amf3.writeName(core->newStringUTF8Cstr("ab"));
    amf3.writeName(core->newStringUTF8Cstr("ab"));
  }
  Bytes bytes(writer.stream.data, writer.stream.data + writer.stream.position);
  EXPECT_EQ(bytes, (Bytes{0x00, 0x02, 'a', 'b', 0x05, 'a', 'b', 0x00}));

  const Bytes withMark = {0x00, 0x05, 0xEF, 0xBB, 0xBF, 'h', 'i'};
  ScriptValueReader reader(toplevel, withMark.data(), int32_t(withMark.size()), 0);
  ScriptValueDecoder decoder(reader, 0);
  EXPECT_EQ(text(decoder.readName()->toAtom()), "hi") << "a byte-order mark is skipped";
}

}  // namespace
}  // namespace coreplayer::storage::testing
