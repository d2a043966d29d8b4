// The call records of the 3D natives: while the telemetry session is active and its "3D" category runs,
// every traced native sends one record of its arguments (the record's name, its parameters in order, each
// with its value type) as the value of a `.value` message under the native's metric. Otherwise nothing is
// built and no argument bytes are copied. Script objects go out as the session's masked ids, null as 0.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "diag/telemetry/tlm_records.h"

namespace diag {
class PlayerTelemetry;
class TelemetrySession;
}  // namespace diag

namespace korvex {
class ScriptObject;
}  // namespace korvex

namespace coreplayer {

// One value per traced operation, in the order of the record table.
enum class Stage3DCall : uint8_t {
  kConfigureBackBuffer,
  kClear,
  kDrawTriangles,
  kDrawTrianglesInstanced,
  kPresent,
  kSetVertexBufferAt,
  kSetProgram,
  kSetProgramConstantsDouble,
  kSetProgramConstants,
  kCreateIndexBuffer,
  kCreateVertexBuffer,
  kCreateVertexBufferForInstances,
  kCreateProgram,
  kCreateRectangleTexture,
  kCreateTexture,
  kCreateCubeTexture,
  kSetStencilActions,
  kSetStencilReferenceValue,
  kSetDepthTest,
  kSetScissorRectangle,
  kSetTextureAt,
  kSetSamplerStateAt,
  kSetCulling,
  kSetRenderToTexture,
  kSetBlendFactors,
  kSetColorMask,
  kDrawToBitmapData,
  kIndexBufferDispose,
  kIndexBufferUpload32,
  kIndexBufferUpload16,
  kProgramDispose,
  kProgramUpload,
  kRequestContext3D,
  kTextureDispose,
  kTextureUpload,
  kTextureBeginFullUpload,
  kTextureEndFullUpload,
  kCubeTextureDispose,
  kCubeTextureUpload,
  kCubeTextureBeginFullUpload,
  kCubeTextureEndFullUpload,
  kVertexBufferDispose,
  kVertexBufferUploadDouble,
  kVertexBufferUpload,
  kRectangleTextureUpload,
  kRectangleTextureDispose,
  kCount
};

// The record name, metric and parameters of a call. `types` holds one letter a parameter: b bool, i int,
// u uint, d double, x id, y bytes.
struct Stage3DCallSpec {
  const char* record;
  const char* metric;
  uint32_t count;
  const char* names[10];
  const char* types;
};
const Stage3DCallSpec& stage3DCallSpec(Stage3DCall call);

// One call's record, on the sending native's stack; the values follow the call's parameters in order.
class Stage3DCallRecord final : public diag::TlmRecord {
 public:
  static constexpr uint32_t kMaxValues = 10;
  Stage3DCallRecord(Stage3DCall call, std::initializer_list<diag::TlmRecordValue> values);
  void writeSealedMembers(diag::TlmAmfWriter& writer) override;

 private:
  diag::TlmRecordValue values_[kMaxValues];
  uint32_t count_;
};

// The gate of one native's records: on while the session is active and the "3D" category started.
class Stage3DRecords {
 public:
  explicit Stage3DRecords(diag::PlayerTelemetry* metrics);
  bool on() const { return session_ != nullptr; }
  // The id of a script object (0 for null); only while on.
  uint64_t id(const void* object) const;
  // Sends the call's record; only while on.
  void send(Stage3DCall call, std::initializer_list<diag::TlmRecordValue> values) const;

 private:
  diag::TelemetrySession* session_;
};

// The gate of the records of a native called on `object` (through its player's metrics).
Stage3DRecords stage3DRecordsOf(korvex::ScriptObject* object);

}  // namespace coreplayer
