// ByteArray as script code sees it: growth of the store, typed I/O in both byte orders, strings with and
// without byte-order marks, the stream settings, compression and its failures, the indexed bytes and the
// atomics.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/bytearray_object.h"

namespace scripts_core::testing {
namespace {

class ByteArrayTest : public BuiltinWorld {
 protected:
  // A new ByteArray, kept in keep[slot].
  Atom newBytes(int slot = 2) {
    Atom a = construct(cls(ids::kClass_ByteArray));
    keep[slot] = object(a);
    return a;
  }
  Atom newBytes(const std::vector<uint8_t>& content, int slot = 2) {
    Atom a = newBytes(slot);
    for (uint8_t b : content) call(a, "writeByte", {integer(b)});
    set(a, "position", integer(0));
    return a;
  }
  static korvex::ByteArray& record(Atom a) {
    return static_cast<korvex::ByteArrayObject*>(object(a))->array();
  }
  static std::vector<uint8_t> content(Atom a) {
    korvex::ByteArray& r = record(a);
    return r.length() ? std::vector<uint8_t>(r.bytes(), r.bytes() + r.length()) : std::vector<uint8_t>{};
  }
  uint32_t u32(Atom a) { return korvex::AvmCore::toUint32(a); }
};

TEST_F(ByteArrayTest, StoreGrowth) {
  Atom a = newBytes();
  call(a, "writeByte", {integer(1)});
  EXPECT_EQ(record(a).capacity(), 4096u) << "the first small write allocates the floor";

  Atom b = newBytes(3);
  set(b, "length", integer(5000));
  set(b, "position", integer(0));
  Atom c = newBytes(4);
  std::string big(5000, 'x');
  call(c, "writeUTFBytes", {str(big.c_str())});
  EXPECT_EQ(record(c).capacity(), 5000u) << "a first write of 5000 bytes allocates exactly them";
  call(c, "writeByte", {integer(1)});
  EXPECT_EQ(record(c).capacity(), 10000u) << "the next write doubles";

  Atom d = newBytes(5);
  set(d, "length", integer(10));
  EXPECT_EQ(record(d).capacity(), 10u) << "the script length setter sizes an empty store exactly";

  Atom e = newBytes(6);
  set(e, "length", integer(30 << 20));
  EXPECT_EQ(record(e).capacity(), 48u << 20) << "large arrays grow in 24 MiB steps";
}

TEST_F(ByteArrayTest, CopyOnWriteLeavesTheExternalBytesAlone) {
  static const uint8_t external[4] = {1, 2, 3, 4};
  Atom a = newBytes();
  record(a).setCopyOnWriteData(nullptr, external, 4);
  call(a, "writeByte", {integer(9)});
  EXPECT_EQ(external[0], 1);
  EXPECT_EQ(content(a), (std::vector<uint8_t>{9, 2, 3, 4}));
}

TEST_F(ByteArrayTest, TypedWritesInBothByteOrders) {
  struct Case {
    const char* method;
    Atom value;
    std::vector<uint8_t> big;
  };
  const Case cases[] = {
      {"writeInt", integer(1), {0, 0, 0, 1}},
      {"writeShort", integer(0x1234), {0x12, 0x34}},
      {"writeUnsignedInt", num(4294967295.0), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"writeDouble", num(1.5), {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {"writeFloat", num(1.5), {0x3F, 0xC0, 0, 0}},
      {"writeBoolean", korvex::kTrueAtom, {1}},
      {"writeByte", integer(-1), {0xFF}},
  };
  for (const Case& c : cases) {
    Atom a = newBytes();
    call(a, c.method, {c.value});
    EXPECT_EQ(content(a), c.big) << c.method;
    Atom b = newBytes(3);
    set(b, "endian", str("littleEndian"));
    call(b, c.method, {c.value});
    std::vector<uint8_t> little(c.big.rbegin(), c.big.rend());
    EXPECT_EQ(content(b), little) << c.method << " little-endian";
  }
}

TEST_F(ByteArrayTest, TypedReads) {
  Atom a = newBytes({0xFF, 0xFE});
  EXPECT_EQ(korvex::AvmCore::toInt32(call(a, "readShort")), -2);
  set(a, "position", integer(0));
  EXPECT_EQ(u32(call(a, "readUnsignedShort")), 65534u);
  set(a, "position", integer(0));
  EXPECT_EQ(korvex::AvmCore::toInt32(call(a, "readByte")), -1);
  EXPECT_EQ(u32(call(a, "readUnsignedByte")), 0xFEu);

  Atom b = newBytes({0x01, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 3);
  set(b, "endian", str("littleEndian"));
  EXPECT_EQ(korvex::AvmCore::toInt32(call(b, "readInt")), 1);
  Atom c = newBytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 4);
  set(c, "endian", str("littleEndian"));
  EXPECT_EQ(number(call(c, "readDouble")), 1.5);
}

TEST_F(ByteArrayTest, ReadsPastTheEndRaiseEOFErrorAndConsumeNothing) {
  Atom a = newBytes({1, 2, 3});
  set(a, "position", integer(1));
  EXPECT_EQ(errorOf([&] { call(a, "readInt"); }), 2030);
  EXPECT_TRUE(cls(ids::kClass_EOFError)->isType(thrown));
  EXPECT_EQ(u32(get(a, "position")), 1u);
  EXPECT_EQ(errorOf([&] { call(a, "readUTFBytes", {integer(3)}); }), 2030);
}

TEST_F(ByteArrayTest, Strings) {
  Atom a = newBytes({0xEF, 0xBB, 0xBF, 0x41, 0x00, 0x42});
  EXPECT_EQ(text(call(a, "readUTFBytes", {integer(6)})), "A") << "mark skipped, text ends at the zero";
  EXPECT_EQ(u32(get(a, "position")), 6u);

  Atom b = newBytes(3);
  call(b, "writeUTF", {str("h\xC3\xA9")});
  EXPECT_EQ(content(b), (std::vector<uint8_t>{0, 3, 'h', 0xC3, 0xA9}));
  set(b, "position", integer(0));
  EXPECT_EQ(text(call(b, "readUTF")), "h\xC3\xA9");

  Atom c = newBytes(4);
  std::string longText(70000, 'a');
  EXPECT_EQ(errorOf([&] { call(c, "writeUTF", {str(longText.c_str())}); }), 2006);
  EXPECT_TRUE(cls(ids::kClass_RangeError)->isType(thrown));
  EXPECT_EQ(u32(get(c, "length")), 0u) << "nothing written";

  EXPECT_EQ(errorOf([&] { call(c, "writeUTF", {korvex::kNullStringAtom}); }), 2007);
}

TEST_F(ByteArrayTest, TextConversionFollowsTheByteOrderMark) {
  EXPECT_EQ(text(call(newBytes({0xFF, 0xFE, 'A', 0, 'B', 0}), "toString")), "AB");
  EXPECT_EQ(text(call(newBytes({0xFE, 0xFF, 0, 'A', 0, 'B'}), "toString")), "AB");
  EXPECT_EQ(text(call(newBytes({0xEF, 0xBB, 0xBF, 'A', 'B'}), "toString")), "AB");
  EXPECT_EQ(text(call(newBytes({'A', 'B'}), "toString")), "AB");
}

TEST_F(ByteArrayTest, Settings) {
  Atom a = newBytes();
  EXPECT_EQ(text(get(a, "endian")), "bigEndian");
  EXPECT_EQ(errorOf([&] { set(a, "endian", str("middleEndian")); }), 2008);
  EXPECT_TRUE(cls(ids::kClass_ArgumentError)->isType(thrown));
  EXPECT_EQ(text(get(a, "endian")), "bigEndian") << "unchanged";
  EXPECT_EQ(errorOf([&] { set(a, "endian", korvex::kNullStringAtom); }), 2007);
  set(a, "endian", str("littleEndian"));
  EXPECT_EQ(text(get(a, "endian")), "littleEndian");

  EXPECT_EQ(u32(get(a, "objectEncoding")), 3u);
  EXPECT_EQ(errorOf([&] { set(a, "objectEncoding", integer(1)); }), 2008);
  set(a, "objectEncoding", integer(0));
  EXPECT_EQ(u32(get(a, "objectEncoding")), 0u);

  Atom byteArray = cls(ids::kClass_ByteArray)->toAtom();
  set(byteArray, "defaultObjectEncoding", integer(0));
  EXPECT_EQ(u32(get(newBytes(3), "objectEncoding")), 0u) << "new arrays take the class default";
  set(byteArray, "defaultObjectEncoding", integer(3));

  set(a, "position", integer(10));
  call(a, "writeByte", {integer(1)});
  EXPECT_EQ(u32(get(a, "length")), 11u);
  EXPECT_EQ(content(a)[9], 0);
  call(a, "clear");
  EXPECT_EQ(u32(get(a, "length")), 0u);
  EXPECT_EQ(u32(get(a, "position")), 0u);

  set(a, "shareable", korvex::kTrueAtom);
  set(a, "shareable", korvex::kFalseAtom);
  EXPECT_EQ(get(a, "shareable"), korvex::kTrueAtom) << "the flag never clears";
}

TEST_F(ByteArrayTest, BytesBetweenArrays) {
  Atom src = newBytes({1, 2, 3, 4, 5});
  Atom dst = newBytes(3);
  call(dst, "writeBytes", {src, integer(1), integer(3)});
  EXPECT_EQ(content(dst), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(errorOf([&] { call(dst, "writeBytes", {src, integer(1), integer(9)}); }), 2006);
  EXPECT_EQ(errorOf([&] { call(dst, "writeBytes", {korvex::kNullObjectAtom}); }), 2007);

  set(src, "position", integer(3));
  call(src, "readBytes", {dst, integer(5)});
  EXPECT_EQ(content(dst), (std::vector<uint8_t>{2, 3, 4, 0, 0, 4, 5}));
  EXPECT_EQ(u32(get(src, "position")), 5u);
}

TEST_F(ByteArrayTest, IndexedBytes) {
  Atom a = newBytes({7, 8});
  korvex::ScriptObject* o = object(a);
  EXPECT_EQ(o->getUintProperty(1), integer(8));
  EXPECT_EQ(o->getUintProperty(2), korvex::kUndefinedAtom);
  EXPECT_EQ(o->getAtomProperty(str("0")), integer(7));
  o->setUintProperty(4, integer(0x1FF));
  EXPECT_EQ(content(a), (std::vector<uint8_t>{7, 8, 0, 0, 0xFF}));
  EXPECT_TRUE(o->hasUintProperty(4));
  EXPECT_FALSE(o->hasUintProperty(5));
}

TEST_F(ByteArrayTest, Atomics) {
  Atom a = newBytes({0, 0, 0, 0});
  EXPECT_EQ(errorOf([&] {
              call(a, "atomicCompareAndSwapIntAt", {integer(2), integer(0), integer(1)});
            }),
            1506);
  EXPECT_EQ(
      korvex::AvmCore::toInt32(call(a, "atomicCompareAndSwapIntAt", {integer(0), integer(0), integer(5)})),
      0);
  EXPECT_EQ(content(a), (std::vector<uint8_t>{5, 0, 0, 0}));
  EXPECT_EQ(korvex::AvmCore::toInt32(call(a, "atomicCompareAndSwapLength", {integer(4), integer(8)})), 4);
  EXPECT_EQ(u32(get(a, "length")), 8u);
}

TEST_F(ByteArrayTest, CompressionRoundTrips) {
  std::vector<uint8_t> original;
  for (int i = 0; i < 3000; i++) original.push_back(uint8_t(i * 7 % 13));
  for (const char* algorithm : {"zlib", "deflate", "lzma"}) {
    Atom a = newBytes(original);
    call(a, "compress", {str(algorithm)});
    EXPECT_LT(u32(get(a, "length")), original.size()) << algorithm;
    EXPECT_EQ(u32(get(a, "position")), u32(get(a, "length"))) << algorithm;
    call(a, "uncompress", {str(algorithm)});
    EXPECT_EQ(content(a), original) << algorithm;
    EXPECT_EQ(u32(get(a, "position")), 0u) << algorithm;
  }
  Atom d = newBytes(original);
  call(d, "deflate");
  EXPECT_NE(content(d)[0], 0x78) << "raw deflate has no zlib header";
  call(d, "inflate");
  EXPECT_EQ(content(d), original);

  Atom l = newBytes({1, 2, 3});
  call(l, "compress", {str("lzma")});
  std::vector<uint8_t> lzma = content(l);
  ASSERT_GT(lzma.size(), 13u);
  EXPECT_EQ(std::vector<uint8_t>(lzma.begin() + 5, lzma.begin() + 13),
            (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ByteArrayTest, CompressionFailuresRestoreTheArray) {
  // Not a zlib or deflate stream; for LZMA a header claiming 16 bytes over a corrupt stream.
  const std::vector<uint8_t> junk = {0x5D, 0, 0, 0x10, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7};
  for (const char* algorithm : {"zlib", "deflate", "lzma"}) {
    Atom a = newBytes(junk);
    set(a, "position", integer(3));
    EXPECT_EQ(errorOf([&] { call(a, "uncompress", {str(algorithm)}); }), 2058) << algorithm;
    EXPECT_TRUE(cls(ids::kClass_IOError)->isType(thrown)) << algorithm;
    EXPECT_EQ(content(a), junk) << algorithm;
    EXPECT_EQ(u32(get(a, "position")), 3u) << algorithm;
  }
  std::vector<uint8_t> huge = junk;
  huge[9] = 1;
  Atom h = newBytes(huge, 3);
  EXPECT_EQ(errorOf([&] { call(h, "uncompress", {str("lzma")}); }), 1000) << "LZMA sizes of 4 GiB or more";
  EXPECT_TRUE(cls(ids::kClass_MemoryError)->isType(thrown));

  // A claimed size the store cannot take fails as MemoryError through the may-fail allocation.
  std::vector<uint8_t> greedy = junk;
  greedy[5] = greedy[6] = greedy[7] = greedy[8] = 0xFF;
  Atom g = newBytes(greedy, 4);
  EXPECT_EQ(errorOf([&] { call(g, "uncompress", {str("lzma")}); }), 1000);
  EXPECT_EQ(content(g), greedy);

  Atom s = newBytes(std::vector<uint8_t>(12, 1));
  call(s, "uncompress", {str("lzma")});
  EXPECT_EQ(content(s).size(), 12u) << "an LZMA array shorter than its header is left alone";
  EXPECT_EQ(errorOf([&] { call(s, "compress", {str("ZLIB")}); }), 2058) << "names are case-sensitive";
  EXPECT_EQ(errorOf([&] { call(s, "compress", {korvex::kNullStringAtom}); }), 2007);
}

// Our compressed forms against the standard tools: Python's zlib both ways (zlib and raw deflate) and the
// xz tool's LZMA-alone decoder on our LZMA output (its header is the 13-byte one we write).
TEST_F(ByteArrayTest, CompressionInteroperatesWithStandardTools) {
  if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0 ||
      std::system("xz --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 or xz missing";
  const std::string dir = ::testing::TempDir();
  auto save = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  auto load = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<uint8_t> original;
  for (int i = 0; i < 20000; i++) original.push_back(uint8_t((i * i) % 251));
  // Names of this process's own: test runs of other build trees share the temporary folder.
  const std::string stem = dir + "bytearray_" + std::to_string(getpid());
  const std::string plain = stem + "_plain.bin", packed = stem + "_packed.bin", out = stem + "_out.bin";
  save(plain, original);

  for (const auto& [algorithm, wbits] : {std::pair{"zlib", "15"}, std::pair{"deflate", "-15"}}) {
    Atom a = newBytes(original);
    call(a, "compress", {str(algorithm)});
    save(packed, content(a));
    std::string inflate = "python3 -c \"import zlib,sys; d=zlib.decompressobj(" + std::string(wbits) +
                          "); open(sys.argv[2],'wb').write(d.decompress(open(sys.argv[1],'rb').read()))\" " +
                          packed + " " + out;
    ASSERT_EQ(std::system(inflate.c_str()), 0) << algorithm;
    EXPECT_EQ(load(out), original) << "Python inflates our " << algorithm;

    std::string deflate =
        "python3 -c \"import zlib,sys; c=zlib.compressobj(6, zlib.DEFLATED, " + std::string(wbits) +
        "); open(sys.argv[2],'wb').write(c.compress(open(sys.argv[1],'rb').read())+c.flush())\" " + plain +
        " " + packed;
    ASSERT_EQ(std::system(deflate.c_str()), 0) << algorithm;
    Atom b = newBytes(load(packed), 3);
    call(b, "uncompress", {str(algorithm)});
    EXPECT_EQ(content(b), original) << "we inflate Python's " << algorithm;
  }

  Atom l = newBytes(original);
  call(l, "compress", {str("lzma")});
  save(packed, content(l));
  std::string unxz = "xz --format=lzma -dc " + packed + " > " + out;
  ASSERT_EQ(std::system(unxz.c_str()), 0);
  EXPECT_EQ(load(out), original) << "xz decodes our LZMA";
  for (const std::string& path : {plain, packed, out}) std::remove(path.c_str());
}

}  // namespace
}  // namespace scripts_core::testing
