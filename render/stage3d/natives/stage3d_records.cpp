// The table of the 3D call records, their traits (made once per process) and the gate that sends them.
#include "render/stage3d/natives/stage3d_records.h"

#include <cassert>
#include <cstring>

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

using Kind = diag::TlmRecordValue::Kind;

const Stage3DCallSpec kSpecs[] = {
    {"Context3D_configureBackBuffer",
     ".3d.as.Context3D.configureBackBuffer",
     4,
     {"width", "height", "antialias", "depthstencil"},
     "iiib"},
    {"Context3D_clear",
     ".3d.as.Context3D.clear",
     7,
     {"red", "green", "blue", "alpha", "depth", "stencil", "mask"},
     "ddddduu"},
    {"Context3D_drawTriangles",
     ".3d.as.Context3D.drawTriangles",
     3,
     {"indexBufferId", "firstIndex", "numTriangles"},
     "xii"},
    {"Context3D_drawTrianglesInstanced",
     ".3d.as.Context3D.drawTrianglesInstanced",
     4,
     {"indexBufferId", "numInstances", "firstIndex", "numTriangles"},
     "xiii"},
    {"Context3D_present", ".3d.as.Context3D.present", 0, {}, ""},
    {"Context3D_setVertexBufferAt",
     ".3d.as.Context3D.setVertexBufferAt",
     4,
     {"index", "vertexBufferId", "bufferOffset", "format"},
     "ixii"},
    {"Context3D_setProgram", ".3d.as.Context3D.setProgram", 1, {"programId"}, "x"},
    {"Context3D_setProgramConstantsDouble",
     ".3d.as.Context3D.setProgramConstantsDouble",
     4,
     {"programType", "firstRegister", "data", "numRegisters"},
     "iuyu"},
    {"Context3D_setProgramConstants",
     ".3d.as.Context3D.setProgramConstants",
     4,
     {"programType", "firstRegister", "data", "numRegisters"},
     "iuyu"},
    {"Context3D_createIndexBuffer", ".3d.as.Context3D.createIndexBuffer", 2, {"count", "resultId"}, "ix"},
    {"Context3D_createVertexBuffer",
     ".3d.as.Context3D.createVertexBuffer",
     3,
     {"count", "dwordsPerVertex", "resultId"},
     "iix"},
    {"Context3D_createVertexBufferForInstances",
     ".3d.as.Context3D.createVertexBufferForInstances",
     4,
     {"count", "dwordsPerVertex", "instancesPerElement", "resultId"},
     "iiix"},
    {"Context3D_createProgram", ".3d.as.Context3D.createProgram", 1, {"resultId"}, "x"},
    {"Context3D_createRectangleTexture",
     ".3d.as.Context3D.createRectangleTexture",
     5,
     {"width", "height", "format", "optimizeForRenderToTexture", "resultId"},
     "iiibx"},
    {"Context3D_createTexture",
     ".3d.as.Context3D.createTexture",
     6,
     {"width", "height", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"},
     "iiibux"},
    {"Context3D_createCubeTexture",
     ".3d.as.Context3D.createCubeTexture",
     5,
     {"size", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"},
     "iibux"},
    {"Context3D_setStencilActions",
     ".3d.as.Context3D.setStencilActions",
     5,
     {"triangleFace", "compareMode", "actionOnBothPass", "actionOnDepthFail", "actionOnDepthPassStencilFail"},
     "uuuuu"},
    {"Context3D_setStencilReferenceValue",
     ".3d.as.Context3D.setStencilReferenceValue",
     3,
     {"referenceValue", "readMask", "writeMask"},
     "uuu"},
    {"Context3D_setDepthTest", ".3d.as.Context3D.setDepthTest", 2, {"depthMask", "passCompareMode"}, "bi"},
    {"Context3D_setScissorRectangle",
     ".3d.as.Context3D.setScissorRectangle",
     4,
     {"x", "y", "w", "h"},
     "iiii"},
    {"Context3D_setTextureAt", ".3d.as.Context3D.setTextureAt", 2, {"sampler", "textureId"}, "ix"},
    {"Context3D_setSamplerStateAt",
     ".3d.as.Context3D.setSamplerStateAt",
     4,
     {"sampler", "wrapi", "filteri", "mipfilteri"},
     "iiii"},
    {"Context3D_setCulling", ".3d.as.Context3D.setCulling", 1, {"triangleFaceToCull"}, "u"},
    {"Context3D_setRenderToTexture",
     ".3d.as.Context3D.setRenderToTexture",
     5,
     {"textureId", "enableDepthAndStencil", "surfaceSelector", "antiAlias", "coloroutputindex"},
     "xbuuu"},
    {"Context3D_setBlendFactors",
     ".3d.as.Context3D.setBlendFactors",
     2,
     {"sourceFactor", "destFactor"},
     "ii"},
    {"Context3D_setColorMask", ".3d.as.Context3D.setColorMask", 4, {"red", "green", "blue", "alpha"}, "bbbb"},
    {"Context3D_drawToBitmapData", ".3d.as.Context3D.drawToBitmapData", 0, {}, ""},
    {"IndexBuffer3D_dispose", ".3d.as.IndexBuffer.dispose", 2, {"indexBufferId", "disposedByGC"}, "xb"},
    {"IndexBuffer3D_upload32",
     ".3d.as.IndexBuffer.upload32",
     4,
     {"indexBufferId", "source", "offset", "count"},
     "xyii"},
    {"IndexBuffer3D_upload16",
     ".3d.as.IndexBuffer.upload16",
     4,
     {"indexBufferId", "source", "offset", "count"},
     "xyuu"},
    {"Program3D_dispose", ".3d.as.VertexBuffer.dispose", 2, {"programId", "disposedByGC"}, "xb"},
    {"Program3D_upload",
     ".3d.as.Program3D.upload",
     3,
     {"programId", "vertexProgram", "fragmentProgram"},
     "xyy"},
    {"Stage3D_requestContext3D", ".3d.as.Stage3D.requestContext3D", 2, {"mode", "profile"}, "uu"},
    {"Texture3D_dispose", ".3d.as.Texture.dispose", 2, {"textureId", "disposedByGC"}, "xb"},
    {"Texture3D_upload",
     ".3d.as.Texture.Upload",
     9,
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch",
      "inverted", "miplevel"},
     "xyiiiiibu"},
    {"Texture3D_beginFullUpload", ".3d.as.Texture.beginFullUpload", 1, {"textureId"}, "x"},
    {"Texture3D_endFullUpload", ".3d.as.Texture.endFullUpload", 1, {"textureId"}, "x"},
    {"CubeTexture3D_dispose", ".3d.as.CubeTexture.dispose", 2, {"textureId", "disposedByGC"}, "xb"},
    {"CubeTexture3D_upload",
     ".3d.as.CubeTexture.Upload",
     10,
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch",
      "inverted", "miplevel", "side"},
     "xyiiiiibuu"},
    {"CubeTexture3D_beginFullUpload", ".3d.as.CubeTexture.beginFullUpload", 1, {"textureId"}, "x"},
    {"CubeTexture3D_endFullUpload", ".3d.as.CubeTexture.endFullUpload", 1, {"textureId"}, "x"},
    {"VertexBuffer3D_dispose", ".3d.as.VertexBuffer.dispose", 2, {"vertexBufferId", "disposedByGC"}, "xb"},
    {"VertexBuffer3D_uploadDouble",
     ".3d.as.VertexBuffer.uploadDouble",
     4,
     {"vertexBufferId", "source", "startVertex", "countVertices"},
     "xyii"},
    {"VertexBuffer3D_upload",
     ".3d.as.VertexBuffer.upload",
     5,
     {"vertexBufferId", "src", "bytesPerVertex", "startVertex", "numVertices"},
     "xyuuu"},
    {"RectangleTexture3D_upload",
     ".3d.as.RectangleTexture.Upload",
     7,
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch", "inverted"},
     "xyiiiib"},
    {"RectangleTexture3D_dispose", ".3d.as.RectangleTexture.dispose", 2, {"textureId", "disposedByGC"}, "xb"},
};
static_assert(sizeof kSpecs / sizeof kSpecs[0] == static_cast<size_t>(Stage3DCall::kCount));

// Read only by the record constructor's assertion.
[[maybe_unused]] Kind kindOf(char type) {
  switch (type) {
    case 'b':
      return Kind::kBool;
    case 'i':
      return Kind::kInt;
    case 'u':
      return Kind::kUint;
    case 'd':
      return Kind::kDouble;
    case 'x':
      return Kind::kUint64;
    default:
      return Kind::kBytes;
  }
}

diag::TlmStaticTraits* traitsOf(Stage3DCall call) {
  // Kept for the life of the process, like every record's traits.
  static diag::TlmStaticTraits* const* all = [] {
    constexpr size_t n = static_cast<size_t>(Stage3DCall::kCount);
    auto** traits = static_cast<diag::TlmStaticTraits**>(QZgc::systemAlloc(sizeof(void*) * n));
    for (size_t i = 0; i < n; i++)
      traits[i] = diag::tlmNew<diag::TlmStaticTraits>(kSpecs[i].record, kSpecs[i].names, kSpecs[i].count);
    return traits;
  }();
  return all[static_cast<size_t>(call)];
}

}  // namespace

const Stage3DCallSpec& stage3DCallSpec(Stage3DCall call) {
  return kSpecs[static_cast<size_t>(call)];
}

Stage3DCallRecord::Stage3DCallRecord(Stage3DCall call, std::initializer_list<diag::TlmRecordValue> values)
    : TlmRecord(traitsOf(call)), count_(static_cast<uint32_t>(values.size())) {
  const Stage3DCallSpec& spec = stage3DCallSpec(call);
  assert(count_ == spec.count);
  if (count_ > spec.count) count_ = spec.count;
  uint32_t i = 0;
  for (const diag::TlmRecordValue& v : values) {
    if (i == count_) break;
    assert(v.kind == kindOf(spec.types[i]));
    values_[i++] = v;
  }
}

void Stage3DCallRecord::writeSealedMembers(diag::TlmAmfWriter& w) {
  for (uint32_t i = 0; i < count_; i++) values_[i].write(w);
}

Stage3DRecords::Stage3DRecords(diag::PlayerTelemetry* metrics)
    : session_(metrics && metrics->stage3DActive() ? metrics->session() : nullptr) {}

Stage3DRecords stage3DRecordsOf(korvex::ScriptObject* object) {
  CorePlayer* player = static_cast<PlayerAvmCore*>(object->core())->player();
  return Stage3DRecords(player ? dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject())
                               : nullptr);
}

uint64_t Stage3DRecords::id(const void* object) const {
  return session_->maskedAddress(object);
}

void Stage3DRecords::send(Stage3DCall call, std::initializer_list<diag::TlmRecordValue> values) const {
  Stage3DCallRecord record(call, values);
  session_->writeRecord(stage3DCallSpec(call).metric, &record, false);
}

}  // namespace coreplayer
