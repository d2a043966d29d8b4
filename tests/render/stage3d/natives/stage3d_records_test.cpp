// The 3D call records: the record table, the gate (the session active and the "3D" category started), the
// records as the peer decodes them (names, parameters in order, AMF 3 types) and the masked ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "diag/telemetry/player/player_telemetry.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "tests/diag/telemetry/session_world.h"

namespace coreplayer {
namespace {

using diag::TlmRecordValue;
using tlmtest::Message;

// A session and the player's metrics over it, without a player; `capture` is the "3D" setting.
struct RecordsWorld {
  explicit RecordsWorld(bool capture) {
    settings.stage3DCapture = capture;
    metrics = diag::tlmNew<diag::PlayerTelemetry>(nullptr, &world.session, settings);
  }
  ~RecordsWorld() { diag::tlmDelete(metrics); }
  // The `.value` messages of 3D metrics sent since the last call.
  std::vector<Message> sent() {
    std::vector<Message> out;
    for (const Message& m : world.drain())
      if (m.cls == ".value" && m.name.rfind(".3d.as.", 0) == 0) out.push_back(m);
    return out;
  }
  static diag::TlmGenericObject* record(const Message& m) {
    return static_cast<diag::TlmGenericObject*>(m.member("value")->asCounted());
  }

  tlmtest::SessionWorld world;
  diag::TelemetrySettings settings;
  diag::PlayerTelemetry* metrics;
};

TEST(Stage3DRecords, TableEntriesAreWellFormed) {
  std::set<std::string> records;
  for (uint32_t i = 0; i < static_cast<uint32_t>(Stage3DCall::kCount); i++) {
    const Stage3DCallSpec& spec = stage3DCallSpec(static_cast<Stage3DCall>(i));
    SCOPED_TRACE(spec.record);
    EXPECT_TRUE(records.insert(spec.record).second) << "record names are unique";
    EXPECT_EQ(std::string(spec.metric).rfind(".3d.as.", 0), 0u);
    EXPECT_EQ(std::strlen(spec.types), spec.count);
    EXPECT_EQ(std::strspn(spec.types, "biudxy"), spec.count);
    for (uint32_t p = 0; p < spec.count; p++) EXPECT_NE(spec.names[p], nullptr);
    if (spec.count < Stage3DCallRecord::kMaxValues) EXPECT_EQ(spec.names[spec.count], nullptr);
  }
  // The 44 of the context, its buffers, programs, textures and cubes, and the rectangle texture's two.
  EXPECT_EQ(records.size(), 46u);
  EXPECT_STREQ(stage3DCallSpec(Stage3DCall::kProgramDispose).metric, ".3d.as.VertexBuffer.dispose");
  EXPECT_STREQ(stage3DCallSpec(Stage3DCall::kCubeTextureUpload).names[9], "side");
}

TEST(Stage3DRecords, OnOnlyWhileTheSessionRunsTheCategory) {
  RecordsWorld off(false);
  off.metrics->startDetailedMetrics(nullptr);
  EXPECT_FALSE(Stage3DRecords(off.metrics).on()) << "3D capture not configured";

  RecordsWorld on(true);
  EXPECT_FALSE(Stage3DRecords(on.metrics).on()) << "category not started yet";
  on.metrics->startDetailedMetrics(nullptr);
  EXPECT_TRUE(Stage3DRecords(on.metrics).on());
  on.world.session.setActive(false);
  EXPECT_FALSE(Stage3DRecords(on.metrics).on()) << "session ended";
  EXPECT_FALSE(Stage3DRecords(nullptr).on()) << "no telemetry";
}

TEST(Stage3DRecords, RecordsArriveInCallOrderWithTheirNamesAndTypes) {
  RecordsWorld w(true);
  w.metrics->startDetailedMetrics(nullptr);
  w.sent();
  Stage3DRecords records(w.metrics);
  int program = 0;
  uint8_t agal[] = {0xA0, 1, 0, 0, 0};
  records.send(Stage3DCall::kConfigureBackBuffer, {TlmRecordValue::int32(64), TlmRecordValue::int32(32),
                                                   TlmRecordValue::int32(0), TlmRecordValue::boolean(true)});
  records.send(Stage3DCall::kClear,
               {TlmRecordValue::number(1), TlmRecordValue::number(0), TlmRecordValue::number(0),
                TlmRecordValue::number(1), TlmRecordValue::number(1), TlmRecordValue::uint32(255),
                TlmRecordValue::uint32(0xFFFFFFFF)});
  records.send(Stage3DCall::kProgramUpload, {TlmRecordValue::uint64(records.id(&program)),
                                             TlmRecordValue::bytes(agal, 5), TlmRecordValue::bytes(agal, 3)});
  records.send(Stage3DCall::kProgramDispose,
               {TlmRecordValue::uint64(records.id(&program)), TlmRecordValue::boolean(false)});
  records.send(Stage3DCall::kPresent, {});

  std::vector<Message> m = w.sent();
  ASSERT_EQ(m.size(), 5u);
  struct Expected {
    const char* metric;
    const char* record;
    std::vector<std::string> names;
    std::vector<diag::TlmValueType> types;
  } expected[] = {
      {".3d.as.Context3D.configureBackBuffer",
       "Context3D_configureBackBuffer",
       {"width", "height", "antialias", "depthstencil"},
       {diag::kTlmInteger, diag::kTlmInteger, diag::kTlmInteger, diag::kTlmTrue}},
      {".3d.as.Context3D.clear",
       "Context3D_clear",
       {"red", "green", "blue", "alpha", "depth", "stencil", "mask"},
       {diag::kTlmDouble, diag::kTlmDouble, diag::kTlmDouble, diag::kTlmDouble, diag::kTlmDouble,
        diag::kTlmInteger, diag::kTlmDouble}},
      {".3d.as.Program3D.upload",
       "Program3D_upload",
       {"programId", "vertexProgram", "fragmentProgram"},
       {diag::kTlmDouble, diag::kTlmByteArray, diag::kTlmByteArray}},
      {".3d.as.VertexBuffer.dispose",
       "Program3D_dispose",
       {"programId", "disposedByGC"},
       {diag::kTlmDouble, diag::kTlmFalse}},
      {".3d.as.Context3D.present", "Context3D_present", {}, {}},
  };
  for (size_t i = 0; i < m.size(); i++) {
    SCOPED_TRACE(expected[i].record);
    EXPECT_EQ(m[i].name, expected[i].metric);
    diag::TlmGenericObject* record = RecordsWorld::record(m[i]);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->traits()->className(), expected[i].record);
    ASSERT_EQ(record->sealedCount(), expected[i].names.size());
    for (uint32_t p = 0; p < record->sealedCount(); p++) {
      EXPECT_EQ(record->traits()->memberName(p), expected[i].names[p]);
      EXPECT_EQ(record->sealedValue(p).type(), expected[i].types[p]) << expected[i].names[p];
    }
  }
  EXPECT_EQ(RecordsWorld::record(m[1])->sealedValue(5).asInt(), 255);
  EXPECT_EQ(RecordsWorld::record(m[1])->sealedValue(6).asDouble(), 4294967295.0);
  EXPECT_EQ(
      static_cast<diag::TlmMemoryStream*>(RecordsWorld::record(m[2])->sealedValue(1).asCounted())->length(),
      5u);
  EXPECT_EQ(RecordsWorld::record(m[2])->sealedValue(0).asDouble(),
            RecordsWorld::record(m[3])->sealedValue(0).asDouble())
      << "one object, one id within the session";
}

TEST(Stage3DRecords, IdsAreMaskedAddressesThatSurviveAsDoubles) {
  RecordsWorld w(true);
  w.metrics->startDetailedMetrics(nullptr);
  Stage3DRecords records(w.metrics);
  int a = 0, b = 0;
  uint64_t idA = records.id(&a), idB = records.id(&b);
  EXPECT_EQ(records.id(nullptr), 0u);
  EXPECT_NE(idA, reinterpret_cast<uintptr_t>(&a)) << "the address itself never goes out";
  EXPECT_EQ(idA ^ idB, reinterpret_cast<uintptr_t>(&a) ^ reinterpret_cast<uintptr_t>(&b))
      << "one key for the session";
  EXPECT_LT(idA, uint64_t{1} << 53);
  EXPECT_EQ(static_cast<uint64_t>(static_cast<double>(idA)), idA);

  RecordsWorld other(true);
  other.metrics->startDetailedMetrics(nullptr);
  EXPECT_NE(Stage3DRecords(other.metrics).id(&a), idA) << "each session its own key";
}

}  // namespace
}  // namespace coreplayer
