// The sampler's records as they go out (AMF 3 bytes of their members, and decoded by a peer as the value of
// a `.value` message), and the method-id table's probing, growth, shrinking and reuse of deletion marks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "diag/telemetry/address_int_map.h"
#include "diag/telemetry/sampler/telemetry_memory_sampler.h"
#include "diag/telemetry/tlm_sampler_records.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace {

using namespace diag;
using namespace tlmtest;

// The members of one record as bytes, over one connection's tables (made before the writer that uses them).
struct ConnectionFirst {
  Connection connection;
};
struct MemberBytes : ConnectionFirst, TlmAmfWriter {
  MemberBytes() : TlmAmfWriter(&connection.context) {}
  void write(const void* p, uint32_t n) override {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  static std::string of(TlmRecord& record) {
    MemberBytes w;
    record.writeSealedMembers(w);
    return hexOf(w.bytes);
  }
  Bytes bytes;
};

TEST(SamplerRecords, TimeIsAnIntegerUpTo2To28MinusOne) {
  struct Case {
    uint64_t time;
    const char* bytes;
  } cases[] = {
      {268435455, "04 BF FF FF FF"},
      {268435456, "05 41 B0 00 00 00 00 00 00"},
      {0, "04 00"},
  };
  for (const Case& c : cases) {
    TlmDeallocationRecord record(c.time, 2);
    std::string bytes = MemberBytes::of(record);
    EXPECT_EQ(bytes.substr(0, std::string(c.bytes).size()), c.bytes) << c.time;
  }
}

TEST(SamplerRecords, SampleVectorsAndNulls) {
  // numticks 0: the tick times are null; depth 0 with a stack: an empty fixed Vector.<uint>.
  uint32_t none[1] = {0};
  TlmSamplerSampleRecord empty(5, 0, nullptr, 0, none, 0);
  EXPECT_EQ(MemberBytes::of(empty), "04 05 04 00 01 0E 01 01");

  TlmSamplerSampleRecord noStack(5, 0, nullptr, 0, nullptr, 0);
  EXPECT_EQ(MemberBytes::of(noStack), "04 05 04 00 01 01");

  double ticks[] = {1.5};
  uint32_t stack[] = {1, 0xFFFFFFFF};
  TlmSamplerSampleRecord full(5, 1, ticks, 1, stack, 2);
  EXPECT_EQ(MemberBytes::of(full),
            "04 05 04 01 0F 03 01 3F F8 00 00 00 00 00 00 0E 05 01 00 00 00 01 FF FF FF FF");
}

TEST(SamplerRecords, MemoryRecordMembers) {
  // The id is the address as a number; a missing type name is the null marker.
  TlmObjectAllocationRecord untyped(1, 0x0000000100000000ull, 32, 3, nullptr);
  EXPECT_EQ(MemberBytes::of(untyped), "04 01 05 41 F0 00 00 00 00 00 00 04 20 04 03 01");
  TlmObjectAllocationRecord typed(1, 16, 32, 3, "A");
  EXPECT_EQ(MemberBytes::of(typed), "04 01 05 40 30 00 00 00 00 00 00 04 20 04 03 06 03 41");
  TlmReallocationRecord resized(1, 16, 0x10000000, 3);
  EXPECT_EQ(MemberBytes::of(resized), "04 01 05 40 30 00 00 00 00 00 00 05 41 B0 00 00 00 00 00 00 04 03");
}

TEST(SamplerRecords, PeerReadsRecordNamesAndMembers) {
  WireWriter out;
  Peer peer;
  uint32_t stack[] = {7};
  TlmSamplerSampleRecord sample(9, 0, nullptr, 0, stack, 1);
  TlmValueRecord sampleMessage(kSampleMetric, TlmRecordValue::record(&sample));
  out.writer.writeObject(&sampleMessage);
  TlmObjectAllocationRecord allocation(9, 64, 24, 1, "Foo");
  TlmValueRecord allocationMessage(kNewObjectMetric, TlmRecordValue::record(&allocation));
  out.writer.writeObject(&allocationMessage);
  TlmDeallocationRecord release(10, 64);
  TlmValueRecord releaseMessage(kDeleteObjectMetric, TlmRecordValue::record(&release));
  out.writer.writeObject(&releaseMessage);

  std::vector<Message> m = peer.decode(out.take());
  ASSERT_EQ(m.size(), 3u);
  struct Expected {
    const char* metric;
    const char* record;
    std::vector<std::string> members;
  } expected[] = {
      {".sampler.sample", "Sampler_sample", {"time", "numticks", "ticktimes", "callstack"}},
      {".memory.newObject", ".memory.objectAllocation", {"time", "id", "size", "stackid", "type"}},
      {".memory.deleteObject", ".memory.deallocation", {"time", "id"}},
  };
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(m[i].cls, ".value");
    EXPECT_EQ(m[i].name, expected[i].metric);
    auto* record = static_cast<TlmGenericObject*>(m[i].member("value")->asCounted());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->traits()->className(), expected[i].record);
    ASSERT_EQ(record->sealedCount(), expected[i].members.size());
    for (uint32_t j = 0; j < record->sealedCount(); j++) {
      EXPECT_EQ(record->traits()->memberName(j), expected[i].members[j]);
    }
  }
  auto* sampleValue = static_cast<TlmGenericObject*>(m[0].member("value")->asCounted());
  EXPECT_EQ(sampleValue->sealedValue(2).type(), kTlmNull);
  auto* ids = static_cast<TlmUintVector*>(sampleValue->sealedValue(3).asCounted());
  ASSERT_EQ(ids->count, 1u);
  EXPECT_TRUE(ids->fixed);
  EXPECT_EQ(ids->elements[0], 7u);
  auto* allocationValue = static_cast<TlmGenericObject*>(m[1].member("value")->asCounted());
  EXPECT_EQ(allocationValue->sealedValue(1).asDouble(), 64.0);
  EXPECT_STREQ(allocationValue->sealedValue(4).asText(), "Foo");
}

// Keys 8·i have home slot i & mask (the shifted-left half falls outside the low 32 bits).
constexpr uint64_t keyAt(uint32_t home, uint32_t round = 0) {
  return uint64_t{8} * (home + 16 * round);
}

TEST(AddressIntMap, GrowsWhenThreeQuartersAreUsed) {
  struct Case {
    uint32_t keysBefore;
    uint32_t capacityAfterOneMore;
  } cases[] = {{11, 16}, {12, 32}};
  for (const Case& c : cases) {
    AddressIntMap map(16);
    for (uint32_t i = 0; i < c.keysBefore; i++) map.put(0x10000 + 0x40 * i, i + 1);
    EXPECT_EQ(map.capacity(), 16u);
    map.put(0x90000, 99);
    EXPECT_EQ(map.capacity(), c.capacityAfterOneMore) << c.keysBefore;
    EXPECT_EQ(map.used(), c.keysBefore + 1);
    for (uint32_t i = 0; i < c.keysBefore; i++) EXPECT_EQ(map.lookup(0x10000 + 0x40 * i), i + 1);
    EXPECT_EQ(map.lookup(0x90000), 99u);
  }
}

TEST(AddressIntMap, RebuildHalvesASparseTableButNeverBelow16) {
  AddressIntMap big(64);
  for (uint32_t i = 0; i < 8; i++) big.put(0x1000 + 0x100 * i, i + 1);
  ASSERT_TRUE(big.remove(0x1000));
  ASSERT_TRUE(big.remove(0x1100));
  EXPECT_EQ(big.used(), 8u);
  EXPECT_EQ(big.deleted(), 2u);
  big.rebuild(false);
  EXPECT_EQ(big.capacity(), 32u);
  EXPECT_EQ(big.used(), 6u);
  EXPECT_EQ(big.deleted(), 0u);
  EXPECT_EQ(big.lookup(0x1000), 0u);
  for (uint32_t i = 2; i < 8; i++) EXPECT_EQ(big.lookup(0x1000 + 0x100 * i), i + 1);

  AddressIntMap small(16);
  small.put(0x5000, 1);
  small.rebuild(true);
  EXPECT_EQ(small.capacity(), 16u);
  EXPECT_EQ(small.lookup(0x5000), 1u);
}

TEST(AddressIntMap, PutReusesTheFirstDeletedSlotOfItsPath) {
  AddressIntMap map(16);
  map.put(keyAt(1, 0), 1);  // slot 1
  map.put(keyAt(1, 1), 2);  // slot 2
  map.put(keyAt(1, 2), 3);  // slot 4
  EXPECT_EQ(map.find(keyAt(1, 1)), 2u);
  EXPECT_EQ(map.find(keyAt(1, 2)), 4u);
  ASSERT_TRUE(map.remove(keyAt(1, 1)));

  map.put(keyAt(1, 2), 30);  // already present further on: updated in place
  EXPECT_EQ(map.find(keyAt(1, 2)), 4u);
  EXPECT_EQ(map.deleted(), 1u);

  map.put(keyAt(1, 3), 4);
  EXPECT_EQ(map.find(keyAt(1, 3)), 2u);
  EXPECT_EQ(map.used(), 3u);
  EXPECT_EQ(map.deleted(), 0u);
  EXPECT_EQ(map.lookup(keyAt(1, 2)), 30u);
  EXPECT_EQ(map.lookup(keyAt(1, 3)), 4u);
}

// Keys in the order they go in, and the slot each takes: its home, then steps of 1, 2, 3, … past the taken
// slots, wrapping at the end of the table.
TEST(AddressIntMap, HomeSlotsAndProbeSteps) {
  const struct {
    uint64_t key;
    uint32_t slot;
  } cases[] = {{keyAt(5), 5},   {keyAt(5, 1), 6},  {keyAt(5, 2), 8},  {keyAt(5, 3), 11},
               {keyAt(15), 15}, {keyAt(15, 1), 0}, {keyAt(15, 2), 2}, {0x1239, 7}};
  AddressIntMap map(16);
  for (const auto& c : cases) {
    map.put(c.key, c.slot + 1);
    EXPECT_EQ(map.find(c.key), c.slot) << std::hex << c.key;
  }
  for (const auto& c : cases) EXPECT_EQ(map.lookup(c.key), c.slot + 1u) << std::hex << c.key;
}

// While the page heap is out of memory a table that may fail is left as it is, deletion marks and all;
// afterwards the same rebuild halves it.
TEST(AddressIntMap, NoRebuildWhileTheHeapIsOutOfMemory) {
  ASSERT_EQ(QZgc::GCHeap::instance(), nullptr);
  // On a thread of its own: the abort stays pending for the thread that saw it.
  std::thread([&] {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 512;
    config.heapLimit = 1000;
    config.heapSoftLimit = 0;
    QZgc::GCHeap::create(config);
    QZgc::GCHeap* heap = QZgc::GCHeap::instance();
    heap->addHolder();  // the aborted heap stays for the test
    AddressIntMap map(64);
    for (uint32_t i = 1; i <= 8; i++) map.put(keyAt(i), i);
    for (uint32_t i = 1; i <= 6; i++) ASSERT_TRUE(map.remove(keyAt(i)));
    EXPECT_FALSE(
        QZgc::runEntry([&] { heap->addExternalPressure((1020 - heap->heapSizePages()) * QZgc::kPageSize); }));
    EXPECT_EQ(heap->status(), QZgc::kMemoryAborting);
    map.rebuild(true);
    EXPECT_EQ(map.capacity(), 64u);
    EXPECT_EQ(map.deleted(), 6u);
    map.rebuild(false);
    EXPECT_EQ(map.capacity(), 32u);
    EXPECT_EQ(map.deleted(), 0u);
    EXPECT_EQ(map.lookup(keyAt(8)), 8u);
    heap->removeHolder();
    if (QZgc::GCHeap::instance()) QZgc::GCHeap::destroy();
  }).join();
}

// The stack groups' table: a group [n, numbers…] with s the sum of its numbers (32-bit) starts at
// (n·2^29 | ((n XOR s·64) >> 3)) AND (capacity − 1).
TEST(StackGroupTable, HomeSlotOfAGroup) {
  const struct {
    std::vector<uint32_t> group;
    uint32_t capacity, home;
  } cases[] = {
      {{1, 5}, 1024, 40},
      {{2, 3, 4}, 1024, 56},
      {{3, 100, 200, 300}, 1024, 704},
      {{3, 100, 200, 300}, 8192, 4800},
      {{1, 0x4000000}, 1024, 0},       // s·64 wraps to 0
      {{2, 0xFFFFFFFFu, 1}, 1024, 0},  // the sum wraps to 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(TelemetryMemorySampler::stackGroupHome(c.group.data(), c.capacity), c.home)
        << c.group.size() << " words, capacity " << c.capacity;
}

TEST(AddressIntMap, AbsentAddressReadsZero) {
  AddressIntMap map(16);
  EXPECT_EQ(map.lookup(0x7F00'0000'1234ull), 0u);
  map.put(0x7F00'0000'1234ull, 5);
  EXPECT_EQ(map.lookup(0x7F00'0000'1238ull), 0u);
  EXPECT_FALSE(map.remove(0x7F00'0000'1238ull));
}

}  // namespace
