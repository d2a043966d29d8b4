// Values and reference tables: the hashes, equality, counted copies, the writer tables' growth and
// placeholders, and the reader tables' mark and rollback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_tables.h"
#include "diag/telemetry/tlm_value.h"

namespace {

using namespace diag;

TEST(TelemetryValues, HashAndEquality) {
  EXPECT_EQ(tlmStringHash("abc"), 0x6743u);
  EXPECT_EQ(tlmStringHash(""), 0u);
  EXPECT_NE(TlmValue::integer(7).hash(), TlmValue::number(7.0).hash());
  EXPECT_FALSE(TlmValue::equals(TlmValue::integer(7), TlmValue::number(7.0)));
  EXPECT_TRUE(TlmValue::equals(TlmValue::undefined(), TlmValue::null()));
  EXPECT_FALSE(TlmValue::equals(TlmValue::boolean(false), TlmValue::boolean(true)));
  EXPECT_TRUE(TlmValue::equals(TlmValue::text("a"), TlmValue::text("a")));
  EXPECT_EQ(TlmValue::integer(1).hash(), TlmValue::text("1").hash());
  EXPECT_FALSE(TlmValue::equals(TlmValue::integer(1), TlmValue::text("1")));
  EXPECT_TRUE(TlmValue::equals(TlmValue(), TlmValue()));
  EXPECT_FALSE(TlmValue::equals(TlmValue(), TlmValue::null()));
}

TEST(TelemetryValues, CopiesOwnTheirTextAndCountTheirValue) {
  TlmValue a = TlmValue::text("metric");
  {
    TlmValue b = a;
    EXPECT_NE(b.asText(), a.asText());
  }
  EXPECT_STREQ(a.asText(), "metric");
  TlmArray* array = tlmNew<TlmArray>(nullptr, true);
  {
    TlmValue v = TlmValue::counted(array);
    TlmValue w = v;
    EXPECT_EQ(array->refCount(), 3);
  }
  EXPECT_EQ(array->refCount(), 1);
  array->release();
}

TEST(TelemetryTables, WriterStringTableGrowsAndChains) {
  TlmWriterTables t;
  for (int i = 0; i < 128; i++) t.addString(("s" + std::to_string(i)).c_str());
  EXPECT_EQ(t.stringBucketCount(), 128u);
  t.addString("s128");
  EXPECT_EQ(t.stringBucketCount(), 256u);
  for (int i = 0; i <= 128; i++) EXPECT_EQ(t.findString(("s" + std::to_string(i)).c_str()), i);
  // Two texts in one bucket of 256.
  std::string a = "x0", b;
  for (int i = 1; b.empty(); i++) {
    std::string c = "x" + std::to_string(i);
    if (tlmStringHash(c.c_str()) % 256 == tlmStringHash(a.c_str()) % 256) b = c;
  }
  int32_t ia = t.addString(a.c_str());
  int32_t ib = t.addString(b.c_str());
  EXPECT_EQ(t.findString(a.c_str()), ia);
  EXPECT_EQ(t.findString(b.c_str()), ib);
  EXPECT_EQ(t.findString("absent"), -1);
}

TEST(TelemetryTables, PlaceholdersAndClearing) {
  TlmWriterTables t;
  TlmArray* a = tlmNew<TlmArray>(nullptr, true);
  TlmArray* b = tlmNew<TlmArray>(nullptr, true);
  EXPECT_EQ(t.addObject(a), 0);
  EXPECT_EQ(t.skipObject(), 1);
  EXPECT_EQ(t.addObject(b), 2);
  EXPECT_EQ(t.findObject(b), 2);
  t.addString("one");
  t.clearObjects();
  EXPECT_EQ(t.findObject(a), -1);
  EXPECT_EQ(t.addObject(b), 0);
  EXPECT_EQ(t.addString("two"), 1) << "strings keep counting";
  a->release();
  b->release();
}

// Lookups are remembered by the caller's key address: a text changed in place, a cleared table and a
// key entered again after a clear must each still give the table's own answer.
TEST(TelemetryTables, RepeatedLookupsFollowTheTable) {
  TlmWriterTables t;
  char name[16] = ".rend.update";
  EXPECT_EQ(t.addString(name), 0);
  EXPECT_EQ(t.addString(".gc.Collect"), 1);
  EXPECT_EQ(t.findString(name), 0);
  EXPECT_EQ(t.findString(name), 0);
  std::strcpy(name, ".gc.Collect");
  EXPECT_EQ(t.findString(name), 1) << "same address, other text";
  std::strcpy(name, ".absent");
  EXPECT_EQ(t.findString(name), -1);
  t.clearStrings();
  std::strcpy(name, ".rend.update");
  EXPECT_EQ(t.findString(name), -1) << "cleared";
  EXPECT_EQ(t.addString(".other"), 0);
  EXPECT_EQ(t.addString(name), 1);
  EXPECT_EQ(t.findString(name), 1);

  TlmArray* a = tlmNew<TlmArray>(nullptr, true);
  EXPECT_EQ(t.addObject(a), 0);
  EXPECT_EQ(t.findObject(a), 0);
  for (int message = 1; message <= 3; message++) {
    t.clearObjects();
    EXPECT_EQ(t.findObject(a), -1) << "message " << message;
    EXPECT_EQ(t.skipObject(), 0);
    EXPECT_EQ(t.addObject(a), 1);
    EXPECT_EQ(t.findObject(a), 1) << "message " << message;
  }
  t.clearObjects();
  a->release();
}

// A table keeps its first three entries in itself and moves them into buckets at the fourth: across that
// step, after clears and with entries added again after a clear, every key keeps its own index.
TEST(TelemetryTables, EntriesKeepTheirIndicesAcrossTheStepIntoBuckets) {
  for (int count : {1, 3, 4, 5, 9, 130}) {
    TlmWriterTables t;
    std::vector<std::string> texts;
    std::vector<TlmArray*> values;
    for (int i = 0; i < count; i++) {
      texts.push_back("s" + std::to_string(i * 7));
      values.push_back(tlmNew<TlmArray>(nullptr, true));
    }
    for (int round = 0; round < 3; round++) {
      for (int i = 0; i < count; i++) {
        ASSERT_EQ(t.findObject(values[i]), -1) << count << " round " << round;
        EXPECT_EQ(t.addObject(values[i]), i);
      }
      for (int i = count - 1; i >= 0; i--)
        EXPECT_EQ(t.findObject(values[i]), i) << count << " round " << round;
      t.clearObjects();
    }
    for (int i = 0; i < count; i++) EXPECT_EQ(t.addString(texts[i].c_str()), i);
    for (int i = 0; i < count; i++) {
      EXPECT_EQ(t.findString(texts[i].c_str()), i) << count;
      EXPECT_EQ(t.findFixedString(texts[i].c_str()), i) << count;
    }
    EXPECT_EQ(t.findString("s1"), -1);
    EXPECT_EQ(t.addString(texts[0].c_str()), count) << "a present text takes the new index";
    EXPECT_EQ(t.findString(texts[0].c_str()), count);
    t.clearStrings();
    EXPECT_EQ(t.findFixedString(texts[0].c_str()), -1) << "remembered entries are gone with the clear";
    EXPECT_EQ(t.addString(texts[count - 1].c_str()), 0);
    EXPECT_EQ(t.findFixedString(texts[count - 1].c_str()), 0);
    for (TlmArray* v : values) v->release();
  }
}

// An array's string table borrows its texts from the array's reader tables: many distinct strings, each
// stored twice, are each one entry, and read back as written.
TEST(TelemetryTables, ArrayStringsAreEnteredOnceAndReadBack) {
  TlmArray* array = tlmNew<TlmArray>(nullptr, true);
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 9; i++) array->appendValue(TlmValue::text(("t" + std::to_string(i)).c_str()));
  }
  EXPECT_EQ(array->denseCount(), 18u);
  array->dense().setReadPosition(0);
  for (int i = 0; i < 18; i++) {
    char* text = nullptr;
    ASSERT_TRUE(array->dense().readString(&text)) << i;
    EXPECT_EQ(std::string(text), "t" + std::to_string(i % 9));
    tlmFree(text);
  }
  EXPECT_EQ(array->dense().length(), 36u) << "each string a marker and a one-byte reference";
  array->release();
}

TEST(TelemetryTables, RollbackRemovesExactlyWhatFollowedTheMark) {
  TlmReaderTables t(true, true);
  TlmArray* kept = tlmNew<TlmArray>(nullptr, true);
  TlmArray* dropped = tlmNew<TlmArray>(nullptr, true);
  t.addString("a");
  t.addTraits(tlmNew<TlmGenericTraits>(coreplayer::duplicateString("K"), 0, false));
  t.addObject(kept);
  t.mark();
  t.addString("b");
  t.addTraits(tlmNew<TlmGenericTraits>(coreplayer::duplicateString("D"), 0, false));
  t.addObject(dropped);
  EXPECT_EQ(dropped->refCount(), 2);
  EXPECT_EQ(dropped->tally(), 1u);
  t.rollback();
  EXPECT_EQ(t.stringCount(), 1u);
  EXPECT_EQ(t.traitsCount(), 1u);
  EXPECT_EQ(t.objectCount(), 1u);
  EXPECT_EQ(dropped->refCount(), 1);
  char* s = t.getString(0);
  EXPECT_STREQ(s, "a");
  tlmFree(s);
  EXPECT_EQ(t.getString(1), nullptr);
  EXPECT_STREQ(t.getTraits(0)->className(), "K");
  EXPECT_EQ(t.getObject(0), kept);
  EXPECT_EQ(t.getObject(1), nullptr);
  kept->release();
  dropped->release();
}

TEST(TelemetryTables, ArrayStorageHoldsValuesByReference) {
  TlmArray* inner = tlmNew<TlmArray>(nullptr, true);
  TlmArray* outer = tlmNew<TlmArray>(nullptr, true);
  outer->appendValue(TlmValue::text("same"));
  outer->appendValue(TlmValue::text("same"));
  outer->appendValue(TlmValue::counted(inner));
  EXPECT_EQ(outer->denseCount(), 3u);
  EXPECT_EQ(inner->refCount(), 3) << "held by the array's writer and reader tables";
  // "same" inline once would be 7 bytes; as references each value is 2 bytes.
  EXPECT_EQ(outer->dense().length(), 6u);
  outer->dense().setReadPosition(0);
  TlmValue a, b, c;
  ASSERT_TRUE(outer->dense().readValue(&a));
  ASSERT_TRUE(outer->dense().readValue(&b));
  ASSERT_TRUE(outer->dense().readValue(&c));
  EXPECT_STREQ(b.asText(), "same");
  EXPECT_EQ(c.asCounted(), inner);
  c.destroy();
  outer->release();
  EXPECT_EQ(inner->refCount(), 1);
  inner->release();
}

}  // namespace
