// The draw and render-state natives of Context3D: each maps its strings through a fixed table, makes the
// script-visible checks, hands the values to the device and sends its call record. The device keeps all
// the state and checks the whole of it at draw time; its range errors (2006) come through the toplevel it
// is given.
#include <cmath>
#include <cstring>

#include "natives/display/matrix3d_object.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/context3d_resources.h"
#include "render/stage3d/natives/stage3d_error_ids.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "render/stage3d/natives/texture_objects.h"
#include "render/stage3d/natives/video_texture_object.h"
#include "render/stage3d/texture3d.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform::natives {

using namespace coreplayer;
using diag::TlmRecordValue;

namespace {

using Entry = PlayerToplevel::EnumEntry;

const Entry kVertexFormats[] = {{"float1", 16}, {"float2", 32}, {"float3", 48}, {"float4", 64},
                                {"rgba", 65},   {"bytes4", 65}, {nullptr, 0}};
const Entry kProgramTypes[] = {{"vertex", 0}, {"fragment", 1}, {nullptr, 0}};
const Entry kTriangleFaces[] = {{"none", 0}, {"front", 1}, {"back", 2}, {"frontAndBack", 3}, {nullptr, 0}};
const Entry kCompareModes[] = {{"always", 0},    {"never", 1},    {"less", 2},
                               {"lessEqual", 3}, {"equal", 4},    {"greaterEqual", 5},
                               {"greater", 6},   {"notEqual", 7}, {nullptr, 0}};
const Entry kStencilActions[] = {
    {"keep", 0},   {"zero", 1},          {"incrementSaturate", 2}, {"decrementSaturate", 3},
    {"invert", 4}, {"incrementWrap", 5}, {"decrementWrap", 6},     {"set", 7},
    {nullptr, 0}};
const Entry kBlendFactors[] = {{"zero", 0},
                               {"one", 1},
                               {"sourceColor", 2},
                               {"sourceAlpha", 3},
                               {"oneMinusSourceAlpha", 4},
                               {"oneMinusSourceColor", 5},
                               {"destinationColor", 6},
                               {"destinationAlpha", 7},
                               {"oneMinusDestinationAlpha", 8},
                               {"oneMinusDestinationColor", 9},
                               {nullptr, 0}};
const Entry kWrapModes[] = {
    {"repeat", 1}, {"clamp", 0}, {"clamp_u_repeat_v", 2}, {"repeat_u_clamp_v", 3}, {nullptr, 0}};
const Entry kFilters[] = {{"nearest", 0},       {"linear", 1},        {"anisotropic2x", 2},
                          {"anisotropic4x", 3}, {"anisotropic8x", 4}, {"anisotropic16x", 5},
                          {nullptr, 0}};
const Entry kMipFilters[] = {{"mipnone", 0}, {"mipnearest", 1}, {"miplinear", 2}, {nullptr, 0}};

uint32_t mapped(Context3DObject* self, const Entry* table, const char* name, korvex::String* text) {
  return uint32_t(self->playerToplevel()->enumValueOrThrow(table, name, text));
}

// The device buffer of a script buffer (null for null or a disposed one).
IndexBuffer3DResource* deviceBuffer(IndexBuffer3DObject* b) {
  return b ? b->buffer() : nullptr;
}

void draw(Context3DObject* self, IndexBuffer3DObject* indexBuffer, int32_t numInstances, int32_t firstIndex,
          int32_t numTriangles, bool instanced) {
  if (self->quietWhenDisposed()) return;
  PlayerToplevel::checkNull(self, indexBuffer, "indexBuffer");
  Device3D* device = self->device();
  if (!device->countDrawCall()) {
    if (self->errorChecking()) self->toplevel()->throwError(stage3d_errors::kTooManyDrawCalls);
    return;
  }
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on()) {
    if (instanced)
      rec.send(Stage3DCall::kDrawTrianglesInstanced,
               {TlmRecordValue::uint64(rec.id(indexBuffer)), TlmRecordValue::int32(numInstances),
                TlmRecordValue::int32(firstIndex), TlmRecordValue::int32(numTriangles)});
    else
      rec.send(Stage3DCall::kDrawTriangles,
               {TlmRecordValue::uint64(rec.id(indexBuffer)), TlmRecordValue::int32(firstIndex),
                TlmRecordValue::int32(numTriangles)});
  }
  device->drawTriangles(deviceBuffer(indexBuffer), firstIndex, numTriangles, instanced ? 1 : 0,
                        instanced ? numInstances : 0);
  if (self->errorChecking() && !device->lastCommandSucceeded()) self->raiseFailedOperation();
}

void sendConstants(Context3DObject* self, Stage3DCall call, uint32_t kind, int32_t first, const void* bytes,
                   uint32_t length, int32_t registers) {
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(call, {TlmRecordValue::int32(int32_t(kind)), TlmRecordValue::uint32(uint32_t(first)),
                    TlmRecordValue::bytes(bytes, length), TlmRecordValue::uint32(uint32_t(registers))});
}

Texture3DBase* deviceTexture(korvex::ScriptObject* texture) {
  auto* t = dynamic_cast<DeviceTexture3DObject*>(texture);
  return t ? t->texture() : nullptr;
}

void bindTexture(Context3DObject* self, int32_t sampler, korvex::ScriptObject* texture) {
  self->device()->setTextureSlot(uint32_t(sampler), deviceTexture(texture), self->toplevel());
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetTextureAt,
             {TlmRecordValue::int32(sampler), TlmRecordValue::uint64(rec.id(texture))});
}

}  // namespace

void Context3D_drawTriangles(Context3DObject* self, IndexBuffer3DObject* indexBuffer, int32_t firstIndex,
                             int32_t numTriangles) {
  draw(self, indexBuffer, 0, firstIndex, numTriangles, false);
}

void Context3D_drawTrianglesInstanced(Context3DObject* self, IndexBuffer3DObject* indexBuffer,
                                      int32_t numInstances, int32_t firstIndex, int32_t numTriangles) {
  self->playerToplevel()->checkNonNegative(double(numInstances), "numInstances");
  if (self->device()->profile() < kProfileStandardExtended)
    self->toplevel()->throwError(stage3d_errors::kNeedsStandardExtended);
  draw(self, indexBuffer, numInstances, firstIndex, numTriangles, true);
}

void Context3D_setProgram(Context3DObject* self, Program3DObject* program) {
  self->device()->setProgram(program ? program->program() : nullptr);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetProgram, {TlmRecordValue::uint64(rec.id(program))});
}

void Context3D_setProgramConstantsFromVector(Context3DObject* self, korvex::String* programType,
                                             int32_t firstRegister, korvex::DoubleVectorObject* data,
                                             int32_t numRegisters) {
  PlayerToplevel::checkNull(self, data, "data");
  int32_t n = int32_t(data->length() / 4);
  if (numRegisters >= 0) {
    if (numRegisters > n) self->toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
    n = numRegisters;
  }
  const uint32_t kind = mapped(self, kProgramTypes, "programType", programType);
  const auto values = data->elementRange(0, uint32_t(n) * 4);
  self->device()->setProgramConstants(kind, values.data(), firstRegister, n, self->toplevel());
  sendConstants(self, Stage3DCall::kSetProgramConstantsDouble, kind, firstRegister, values.data(),
                uint32_t(n) * 32, n);
}

void Context3D_setProgramConstantsFromMatrix(Context3DObject* self, korvex::String* programType,
                                             int32_t firstRegister, Matrix3DObject* matrix,
                                             bool transposedMatrix) {
  PlayerToplevel::checkNull(self, matrix, "matrix");
  const uint32_t kind = mapped(self, kProgramTypes, "programType", programType);
  float registers[16];
  for (int32_t r = 0; r < 4; r++) {
    for (int32_t c = 0; c < 4; c++)
      registers[r * 4 + c] = transposedMatrix ? matrix->matrix.m[c * 4 + r] : matrix->matrix.m[r * 4 + c];
  }
  self->device()->setProgramConstantBytes(kind, reinterpret_cast<const uint8_t*>(registers), firstRegister, 4,
                                          self->toplevel());
  sendConstants(self, Stage3DCall::kSetProgramConstants, kind, firstRegister, registers, 64, 4);
}

void Context3D_setProgramConstantsFromByteArray(Context3DObject* self, korvex::String* programType,
                                                int32_t firstRegister, int32_t numRegisters,
                                                korvex::ByteArrayObject* data, uint32_t byteArrayOffset) {
  PlayerToplevel::checkNull(self, data, "data");
  const uint32_t kind = mapped(self, kProgramTypes, "programType", programType);
  korvex::ByteArray& array = data->array();
  const uint64_t bytes = uint64_t(int64_t(std::max(numRegisters, 0))) * 16;
  if (byteArrayOffset >= array.length() || array.length() - byteArrayOffset < bytes)
    self->toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  const uint8_t* from = array.bytes() + byteArrayOffset;
  self->device()->setProgramConstantBytes(kind, from, firstRegister, numRegisters, self->toplevel());
  sendConstants(self, Stage3DCall::kSetProgramConstants, kind, firstRegister, from, uint32_t(bytes),
                numRegisters);
}

void Context3D_setVertexBufferAt(Context3DObject* self, int32_t index, VertexBuffer3DObject* buffer,
                                 int32_t bufferOffset, korvex::String* format) {
  VertexBuffer3DResource* device = buffer ? buffer->buffer() : nullptr;
  uint32_t code = 0;
  if (device) {
    code = mapped(self, kVertexFormats, "vertexStreamFormat", format);
  } else {
    bufferOffset = 0;
  }
  self->device()->setVertexStream(uint32_t(index), device, bufferOffset, code, self->toplevel());
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetVertexBufferAt,
             {TlmRecordValue::int32(index), TlmRecordValue::uint64(rec.id(device ? buffer : nullptr)),
              TlmRecordValue::int32(bufferOffset), TlmRecordValue::int32(int32_t(code))});
}

void Context3D_setBlendFactors(Context3DObject* self, korvex::String* sourceFactor,
                               korvex::String* destinationFactor) {
  const uint32_t source = mapped(self, kBlendFactors, "sourceFactor", sourceFactor);
  const uint32_t destination = mapped(self, kBlendFactors, "destinationFactor", destinationFactor);
  self->device()->setBlendFactors(source, destination);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetBlendFactors,
             {TlmRecordValue::int32(int32_t(source)), TlmRecordValue::int32(int32_t(destination))});
}

void Context3D_setColorMask(Context3DObject* self, bool red, bool green, bool blue, bool alpha) {
  self->device()->setColorMask(red, green, blue, alpha);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetColorMask, {TlmRecordValue::boolean(red), TlmRecordValue::boolean(green),
                                          TlmRecordValue::boolean(blue), TlmRecordValue::boolean(alpha)});
}

void Context3D_setDepthTest(Context3DObject* self, bool depthMask, korvex::String* passCompareMode) {
  const uint32_t mode = mapped(self, kCompareModes, "passCompareMode", passCompareMode);
  self->device()->setDepthTest(depthMask, mode);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetDepthTest,
             {TlmRecordValue::boolean(depthMask), TlmRecordValue::int32(int32_t(mode))});
}

void Context3D_setCulling(Context3DObject* self, korvex::String* triangleFaceToCull) {
  const uint32_t face = mapped(self, kTriangleFaces, "triangleFaceToCull", triangleFaceToCull);
  self->device()->setCulling(face);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetCulling, {TlmRecordValue::uint32(face)});
}

void Context3D_setStencilActions(Context3DObject* self, korvex::String* triangleFace,
                                 korvex::String* compareMode, korvex::String* actionOnBothPass,
                                 korvex::String* actionOnDepthFail,
                                 korvex::String* actionOnDepthPassStencilFail) {
  const uint32_t face = mapped(self, kTriangleFaces, "triangleFace", triangleFace);
  const uint32_t compare = mapped(self, kCompareModes, "compareMode", compareMode);
  const uint32_t bothPass = mapped(self, kStencilActions, "actionOnBothPass", actionOnBothPass);
  const uint32_t depthFail = mapped(self, kStencilActions, "actionOnDepthFail", actionOnDepthFail);
  const uint32_t stencilFail =
      mapped(self, kStencilActions, "actionOnDepthPassStencilFail", actionOnDepthPassStencilFail);
  self->device()->setStencilActions(face, compare, depthFail, stencilFail, bothPass);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetStencilActions,
             {TlmRecordValue::uint32(face), TlmRecordValue::uint32(compare), TlmRecordValue::uint32(bothPass),
              TlmRecordValue::uint32(depthFail), TlmRecordValue::uint32(stencilFail)});
}

void Context3D_setStencilReferenceValue(Context3DObject* self, uint32_t referenceValue, uint32_t readMask,
                                        uint32_t writeMask) {
  self->device()->setStencilReference(referenceValue & 0xFF, readMask & 0xFF, writeMask & 0xFF);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetStencilReferenceValue,
             {TlmRecordValue::uint32(referenceValue), TlmRecordValue::uint32(readMask),
              TlmRecordValue::uint32(writeMask)});
}

void Context3D_setScissorRectangle(Context3DObject* self, RectangleObject* rectangle) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (rectangle) {
    const double* r = scripts_platform::geom::fields(static_cast<korvex::ScriptObject*>(rectangle));
    const int32_t left = int32_t(std::lround(r[0])), top = int32_t(std::lround(r[1]));
    const int32_t right = int32_t(std::lround(r[0] + r[2])), bottom = int32_t(std::lround(r[1] + r[3]));
    x = left, y = top, w = right - left, h = bottom - top;
  }
  self->device()->setScissorRectangle(x, y, w, h);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetScissorRectangle, {TlmRecordValue::int32(x), TlmRecordValue::int32(y),
                                                 TlmRecordValue::int32(w), TlmRecordValue::int32(h)});
}

void Context3D_setSamplerStateAt(Context3DObject* self, int32_t sampler, korvex::String* wrap,
                                 korvex::String* filter, korvex::String* mipfilter) {
  const uint32_t w = mapped(self, kWrapModes, "wrap", wrap);
  const uint32_t f = mapped(self, kFilters, "filter", filter);
  const uint32_t m = mapped(self, kMipFilters, "mipfilter", mipfilter);
  self->device()->setSamplerState(uint32_t(sampler), w, f, m, self->toplevel());
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetSamplerStateAt,
             {TlmRecordValue::int32(sampler), TlmRecordValue::int32(int32_t(w)),
              TlmRecordValue::int32(int32_t(f)), TlmRecordValue::int32(int32_t(m))});
}

void Context3D_private_setTextureInternal(Context3DObject* self, int32_t sampler, Texture3DObject* texture) {
  bindTexture(self, sampler, texture);
}

void Context3D_private_setCubeTextureInternal(Context3DObject* self, int32_t sampler,
                                              TextureCube3DObject* texture) {
  bindTexture(self, sampler, texture);
}

void Context3D_private_setRectangleTextureInternal(Context3DObject* self, int32_t sampler,
                                                   TextureRectangle3DObject* texture) {
  bindTexture(self, sampler, texture);
}

void Context3D_private_setVideoTextureInternal(Context3DObject* self, int32_t sampler,
                                               TextureVideo3DObject* texture) {
  bindTexture(self, sampler, texture);
}

void Context3D_setRenderToBackBuffer(Context3DObject* self) {
  for (uint32_t slot = 0; slot < kRenderToTextureSlots3D; slot++) {
    self->device()->setRenderToTexture(nullptr, false, 0, 0, slot);
    if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
      rec.send(Stage3DCall::kSetRenderToTexture,
               {TlmRecordValue::uint64(0), TlmRecordValue::boolean(false), TlmRecordValue::uint32(0),
                TlmRecordValue::uint32(0), TlmRecordValue::uint32(slot)});
  }
}

void Context3D_private_setRenderToTextureInternal(Context3DObject* self, TextureBase3DObject* texture,
                                                  int32_t targetType, bool enableDepthAndStencil,
                                                  int32_t antiAlias, int32_t surfaceSelector,
                                                  int32_t colorOutputIndex) {
  CorePlayer* player = self->player();
  int32_t effective = std::min(antiAlias, 8);
  if (antiAlias < 0 || (player && player->maxSwfVersion < 36)) effective = 0;
  if (texture) {
    if (targetType == 1 && surfaceSelector != 0)
      self->toplevel()->throwArgumentError(stage3d_errors::k2DSurfaceSelector);
    if (targetType == 2 && (surfaceSelector < 0 || surfaceSelector > 5))
      self->toplevel()->throwArgumentError(stage3d_errors::kCubeSurfaceSelector);
    if (targetType == 3 && surfaceSelector != 0)
      self->toplevel()->throwArgumentError(stage3d_errors::kRectangleSurfaceSelector);
    if (targetType < 1 || targetType > 3) return;
  }
  if (colorOutputIndex < 0 || colorOutputIndex > 3)
    self->toplevel()->throwArgumentError(stage3d_errors::kColorOutputIndex);
  if (colorOutputIndex > 0 && self->device()->profile() < kProfileStandard)
    self->toplevel()->throwArgumentError(player && player->contentVersion() < 30
                                             ? stage3d_errors::kOldProfileOutputs
                                             : stage3d_errors::kNeedsStandard);
  self->device()->setRenderToTexture(deviceTexture(texture), enableDepthAndStencil, surfaceSelector,
                                     effective, uint32_t(colorOutputIndex));
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kSetRenderToTexture,
             {TlmRecordValue::uint64(rec.id(texture)), TlmRecordValue::boolean(enableDepthAndStencil),
              TlmRecordValue::uint32(uint32_t(surfaceSelector)), TlmRecordValue::uint32(uint32_t(effective)),
              TlmRecordValue::uint32(uint32_t(colorOutputIndex))});
}

}  // namespace scripts_platform::natives
