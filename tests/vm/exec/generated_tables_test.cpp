// The generated tables of the test library, compiled against the record and table layouts: every field at
// its offset, indices matching the id header, the digest being the SHA-1 of the block, and the weak
// fallbacks raising "not implemented" until a strong definition replaces them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "testlib/testlib_ids.h"
#include "testlib/testlib_natives.h"
#include "tests/vm/exec/testlib_glue.h"
#include "vm/exec/native_thunks.h"

namespace {

namespace ids = testlib_ids;

// A plain SHA-1, so the digest is checked independently of the generator.
std::array<uint8_t, 20> sha1(const uint8_t* data, size_t size) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::vector<uint8_t> msg(data, data + size);
  msg.push_back(0x80);
  while (msg.size() % 64 != 56) msg.push_back(0);
  uint64_t bits = uint64_t(size) * 8;
  for (int i = 7; i >= 0; --i) msg.push_back(uint8_t(bits >> (i * 8)));
  auto rol = [](uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
  for (size_t chunk = 0; chunk < msg.size(); chunk += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = &msg[chunk + i * 4];
      w[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d), k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d, k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d, k = 0xCA62C1D6;
      }
      uint32_t t = rol(a, 5) + f + e + k + w[i];
      e = d, d = c, c = rol(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  std::array<uint8_t, 20> out;
  for (int i = 0; i < 20; ++i) out[i] = uint8_t(h[i / 4] >> (24 - (i % 4) * 8));
  return out;
}

template <typename T>
T wordAt(const void* base, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
  return v;
}

std::string notImplementedMessage(void (*call)()) {
  try {
    call();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

int printCalls = 0;

// The thunk the table must name for Probe.add(a:int, b:int = -1).
constexpr korvex::NativeThunk kAddThunk =
    &korvex::nativeThunk<&testlib::natives::Probe_add, false, korvex::NativeDefault::integer(-1)>;

}  // namespace

// The test writes this native, so its weak fallback must not be the one linked.
void testlib::natives::global_print(korvex::ScriptObject*, Atom*, uint32_t count) {
  printCalls += int(count);
}

TEST(GeneratedRecord, FieldsSitAtTheirOffsets) {
  const korvex::CompiledLibraryRecord& r = testlib::record;
  EXPECT_EQ(wordAt<const void*>(&r, 24), testlib::abcData);
  EXPECT_EQ(wordAt<uint64_t>(&r, 32), testlib::kAbcLength);
  EXPECT_EQ(wordAt<uint64_t>(&r, 40), 0u);
  EXPECT_EQ(wordAt<const void*>(&r, 48), static_cast<const void*>(r.compiledMethods));
  EXPECT_EQ(wordAt<uint64_t>(&r, 56), ids::kMethodCount);
  EXPECT_EQ(wordAt<const void*>(&r, 64), static_cast<const void*>(r.methodMarks));
  EXPECT_EQ(wordAt<const void*>(&r, 88), static_cast<const void*>(r.activations));
  EXPECT_EQ(wordAt<uint64_t>(&r, 104), 0u);
  for (size_t zero : {20u, 72u, 80u, 96u, 112u, 120u, 128u, 136u, 144u, 152u, 160u, 168u}) {
    EXPECT_EQ(wordAt<uint32_t>(&r, zero), 0u) << "offset " << zero;
  }
}

TEST(GeneratedRecord, DigestIsTheSha1OfTheBlock) {
  auto digest = sha1(testlib::abcData, testlib::kAbcLength);
  EXPECT_EQ(0, std::memcmp(testlib::record.digest, digest.data(), 20));
  EXPECT_EQ(wordAt<uint32_t>(testlib::abcData, 0), 0x002E0010u);
}

TEST(GeneratedRecord, PerMethodTables) {
  const korvex::CompiledLibraryRecord& r = testlib::record;
  for (uint32_t i = 0; i < ids::kMethodCount; ++i) {
    EXPECT_EQ(r.methodMarks[i], 0);
    EXPECT_EQ(r.activations[i].initializerIndex, -1);
    EXPECT_EQ(r.activations[i].initializer, nullptr);
    bool compiled = int32_t(i) == ids::kMethod_Probe_twice || int32_t(i) == ids::kMethod_SubProbe_area;
    EXPECT_EQ(r.compiledMethods[i] != nullptr, compiled) << "method " << i;
  }
  EXPECT_EQ(r.compiledMethods[ids::kMethod_Probe_twice],
            (&korvex::compiledAdapter<&testlib::compiled::Probe_twice, false>));
}

TEST(GeneratedTables, NativeMethodTable) {
  std::vector<int32_t> indices;
  const korvex::NativeMethodEntry* e = testlib::nativeMethods;
  for (; e->methodIndex != -1; ++e) {
    indices.push_back(e->methodIndex);
    EXPECT_EQ(e->implementation, 0u);
    EXPECT_EQ(e->adjustment, 0u);
    EXPECT_NE(e->thunk.word, nullptr);
  }
  EXPECT_EQ(e->thunk.word, nullptr);
  EXPECT_EQ(e->implementation, 0u);
  EXPECT_EQ(indices, (std::vector<int32_t>{
                         ids::kMethod_Object_construct, ids::kMethod_Object_AS3_hasOwnProperty,
                         ids::kMethod_Class_get_prototype, ids::kMethod_Probe_area, ids::kMethod_Probe_add,
                         ids::kMethod_Probe_greet, ids::kMethod_Probe_get_size, ids::kMethod_Probe_set_size,
                         ids::kMethod_Probe_protected_hidden, ids::kMethod_Probe_static_make,
                         ids::kMethod_Probe_AS3_tagged, ids::kMethod_SubProbe_protected_hidden,
                         ids::kMethod_SubProbe_extra, ids::kMethod_global_print}));
  // A method declared to return Number has the double-returning thunk.
  EXPECT_EQ(testlib::nativeMethods[3].thunk.number,
            (&korvex::nativeThunk<&testlib::natives::Probe_area, false>));
  EXPECT_EQ(testlib::nativeMethods[4].thunk.word, kAddThunk);
}

TEST(GeneratedTables, ClassManifest) {
  const korvex::ClassManifestEntry* m = testlib::classManifest;
  EXPECT_EQ(m[0].classIndex, ids::kClass_Object);
  EXPECT_EQ(m[0].classObjectSize, 0);
  EXPECT_EQ(m[0].instanceSize, sizeof(korvex::TestObject));
  EXPECT_EQ(m[1].classIndex, ids::kClass_Probe);
  EXPECT_EQ(m[1].create, &testlib::glue::create_Probe);
  EXPECT_EQ(m[1].classObjectSize, sizeof(korvex::ProbeClass));
  EXPECT_EQ(m[1].classSlotStart, sizeof(korvex::ProbeClass));
  EXPECT_EQ(m[1].instanceSize, sizeof(korvex::ProbeObject));
  EXPECT_EQ(m[1].instanceSlotStart, sizeof(korvex::ProbeObject));
  EXPECT_EQ(m[2].classIndex, -1);
  EXPECT_EQ(m[2].create, nullptr);
}

TEST(GeneratedTables, EntryBytesAtTheirOffsets) {
  const korvex::NativeMethodEntry& add = testlib::nativeMethods[4];
  EXPECT_EQ(wordAt<uint64_t>(&add, 0), 0u);
  EXPECT_EQ(wordAt<uint64_t>(&add, 8), 0u);
  EXPECT_EQ(wordAt<korvex::NativeThunk>(&add, 16), kAddThunk);
  EXPECT_EQ(wordAt<int32_t>(&add, 24), ids::kMethod_Probe_add);
  EXPECT_EQ(wordAt<int32_t>(&add, 28), 0);
  EXPECT_EQ(wordAt<int32_t>(&testlib::nativeMethods[14], 24), -1);

  const korvex::ClassManifestEntry& probe = testlib::classManifest[1];
  EXPECT_EQ(wordAt<korvex::ClassCreateProc>(&probe, 0), &testlib::glue::create_Probe);
  EXPECT_EQ(wordAt<int32_t>(&probe, 8), ids::kClass_Probe);
  EXPECT_EQ(wordAt<uint16_t>(&probe, 12), sizeof(korvex::ProbeClass));
  EXPECT_EQ(wordAt<uint16_t>(&probe, 16), sizeof(korvex::ProbeObject));
  EXPECT_EQ(wordAt<uint32_t>(&probe, 20), 0u);  // construct, restricted and abstract bytes, reserved
  EXPECT_EQ(wordAt<int32_t>(&testlib::classManifest[2], 8), -1);
}

TEST(GeneratedFallbacks, RaiseNotImplementedUntilWritten) {
  EXPECT_EQ(notImplementedMessage([] { testlib::natives::Probe_static_make(nullptr, 1); }),
            "not implemented: Probe.make");
  EXPECT_EQ(
      notImplementedMessage([] {
        uint64_t argv[1] = {0};
        testlib::nativeMethods[ids::kMethod_SubProbe_extra == testlib::nativeMethods[12].methodIndex ? 12 : 0]
            .thunk.word(nullptr, 0, argv);
      }),
      "not implemented: SubProbe.extra");
  EXPECT_EQ(notImplementedMessage([] { testlib::compiled::Probe_twice(nullptr, 1.0, nullptr); }),
            "not implemented: Probe.twice");
  EXPECT_EQ(notImplementedMessage([] { testlib::glue::create_Probe(nullptr); }),
            "not implemented: Probe.$create");
  printCalls = 0;
  testlib::natives::global_print(nullptr, nullptr, 3);
  EXPECT_EQ(printCalls, 3);
}
