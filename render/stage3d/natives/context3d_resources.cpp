// The creation natives of Context3D and the uploads and disposal of its buffers and programs. Sizes are
// checked before the device's accounting is charged, the charge before the device object is made; an
// upload into a disposed buffer returns quietly, one into a buffer whose context went raises 3694.
#include "render/stage3d/natives/context3d_resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "natives/instance_glue.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/stage3d_error_ids.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "render/stage3d/natives/texture_objects.h"
#include "render/stage3d/texture3d.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_object.h"

namespace coreplayer {

namespace {

constexpr uint32_t kMaxIndices = 0xF0000;
constexpr int32_t kMaxVertices = 65535;
constexpr int32_t kMaxData32PerVertex = 64;

const PlayerToplevel::EnumEntry kBufferUsages[] = {{"staticDraw", 0}, {"dynamicDraw", 1}, {nullptr, 0}};

using diag::TlmRecordValue;

// A new script object of platform class `index` around `resource` (the creation's reference handed over).
template <class T>
T* newObjectOf(Context3DObject* context, int32_t index) {
  return static_cast<T*>(korvex::createInstanceOf<T>(context->playerToplevel()->platformClass(index)));
}
template <class T>
T* wrapResource(Context3DObject* context, int32_t index, Resource3D* resource) {
  T* object = newObjectOf<T>(context, index);
  object->adopt(resource);
  return object;
}

void chargeOrThrow(Context3DObject* self, uint32_t kind, uint64_t bytes, uint32_t format = 0) {
  if (!self->device()->chargeResource(kind, bytes, format))
    self->toplevel()->throwError(stage3d_errors::kResourceLimit);
}

uint32_t usageOf(Context3DObject* self, korvex::String* usage) {
  return uint32_t(self->playerToplevel()->enumValueOrThrow(kBufferUsages, "bufferUsage", usage));
}

VertexBuffer3DObject* createVertexBuffer(Context3DObject* self, int32_t numVertices, int32_t data32PerVertex,
                                         int32_t instancesPerElement, korvex::String* usage) {
  if (numVertices < 0 || data32PerVertex < 0) self->toplevel()->throwError(stage3d_errors::kInvalidParameter);
  if (numVertices > kMaxVertices || data32PerVertex > kMaxData32PerVertex)
    self->toplevel()->throwArgumentError(stage3d_errors::kBufferTooBig);
  if (numVertices == 0 || data32PerVertex == 0)
    self->toplevel()->throwArgumentError(stage3d_errors::kBufferZeroSize);
  chargeOrThrow(self, kResourceVertexBuffer, uint64_t(numVertices) * uint64_t(data32PerVertex) * 4);
  const uint32_t mode = usageOf(self, usage);
  VertexBuffer3DResource* buffer = self->device()->createVertexBuffer(
      uint32_t(numVertices), uint32_t(data32PerVertex), mode, uint32_t(instancesPerElement));
  if (!buffer || !buffer->isValid()) {
    if (buffer) buffer->release();
    self->toplevel()->throwArgumentError(stage3d_errors::kBufferCreationFailed);
  }
  return wrapResource<VertexBuffer3DObject>(self, scripts_platform_ids::kClass_VertexBuffer3D, buffer);
}

// The bytes of a byte array from `offset` on (the array's own store, or a copy of a shared store).
struct ByteRun {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  std::vector<uint8_t> copy;
};
ByteRun bytesFrom(korvex::ByteArray& array, uint32_t offset) {
  ByteRun run;
  const uint32_t n = array.length();
  run.length = offset < n ? n - offset : 0;
  if (run.length == 0) return run;
  if (array.isSharedStore()) {
    run.copy.assign(array.bytes() + offset, array.bytes() + n);
    run.data = run.copy.data();
  } else {
    run.data = array.bytes() + offset;
  }
  return run;
}

}  // namespace

// ---- the objects

Resource3DObject::Resource3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : korvex::ScriptObject(vtable, delegate) {}

Resource3DObject::~Resource3DObject() {
  if (resource_) resource_->release();
  resource_ = nullptr;
}

void Resource3DObject::dispose(int32_t call) {
  if (!resource_) return;
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on())
    rec.send(Stage3DCall(call), {TlmRecordValue::uint64(rec.id(this)), TlmRecordValue::boolean(false)});
  resource_->waitUntilIdle();
  resource_->release();
  resource_ = nullptr;
}

bool Resource3DObject::checkUsable() {
  if (!resource_) return false;
  if (!resource_->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  return true;
}

IndexBuffer3DObject::~IndexBuffer3DObject() = default;
VertexBuffer3DObject::~VertexBuffer3DObject() = default;
Program3DObject::~Program3DObject() = default;

IndexBuffer3DResource* IndexBuffer3DObject::buffer() const {
  return static_cast<IndexBuffer3DResource*>(resource());
}
VertexBuffer3DResource* VertexBuffer3DObject::buffer() const {
  return static_cast<VertexBuffer3DResource*>(resource());
}
Program3DResource* Program3DObject::program() const {
  return static_cast<Program3DResource*>(resource());
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;
using diag::TlmRecordValue;

// ---- creation

IndexBuffer3DObject* Context3D_createIndexBuffer(Context3DObject* self, int32_t numIndices,
                                                 korvex::String* bufferUsage) {
  self->checkNotDisposed();
  if (numIndices < 0) self->toplevel()->throwError(stage3d_errors::kInvalidParameter);
  if (numIndices == 0) self->toplevel()->throwArgumentError(stage3d_errors::kBufferZeroSize);
  if (uint32_t(numIndices) >= kMaxIndices)
    self->toplevel()->throwArgumentError(stage3d_errors::kBufferTooBig);
  chargeOrThrow(self, kResourceIndexBuffer, uint64_t(numIndices) * 2);
  const uint32_t mode = usageOf(self, bufferUsage);
  IndexBuffer3DResource* buffer = self->device()->createIndexBuffer(uint32_t(numIndices), mode);
  if (!buffer || !buffer->isValid()) {
    if (buffer) buffer->release();
    self->toplevel()->throwArgumentError(stage3d_errors::kBufferCreationFailed);
  }
  auto* object = wrapResource<IndexBuffer3DObject>(self, scripts_platform_ids::kClass_IndexBuffer3D, buffer);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kCreateIndexBuffer,
             {TlmRecordValue::int32(numIndices), TlmRecordValue::uint64(rec.id(object))});
  return object;
}

VertexBuffer3DObject* Context3D_createVertexBuffer(Context3DObject* self, int32_t numVertices,
                                                   int32_t data32PerVertex, korvex::String* bufferUsage) {
  self->checkNotDisposed();
  VertexBuffer3DObject* object = createVertexBuffer(self, numVertices, data32PerVertex, 0, bufferUsage);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kCreateVertexBuffer,
             {TlmRecordValue::int32(numVertices), TlmRecordValue::int32(data32PerVertex),
              TlmRecordValue::uint64(rec.id(object))});
  return object;
}

VertexBuffer3DObject* Context3D_createVertexBufferForInstances(Context3DObject* self, int32_t numVertices,
                                                               int32_t data32PerVertex,
                                                               int32_t instancesPerElement,
                                                               korvex::String* bufferUsage) {
  if (self->device()->profile() < kProfileStandardExtended)
    self->toplevel()->throwError(stage3d_errors::kNeedsStandardExtended);
  self->checkNotDisposed();
  if (numVertices < 0 || data32PerVertex < 0) self->toplevel()->throwError(stage3d_errors::kInvalidParameter);
  if (instancesPerElement <= 0) self->toplevel()->throwError(stage3d_errors::kInstancesPerElement);
  VertexBuffer3DObject* object =
      createVertexBuffer(self, numVertices, data32PerVertex, instancesPerElement, bufferUsage);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kCreateVertexBufferForInstances,
             {TlmRecordValue::int32(numVertices), TlmRecordValue::int32(data32PerVertex),
              TlmRecordValue::int32(instancesPerElement), TlmRecordValue::uint64(rec.id(object))});
  return object;
}

Program3DObject* Context3D_createProgram(Context3DObject* self) {
  self->checkNotDisposed();
  chargeOrThrow(self, kResourceProgram, 1);
  Program3DResource* program = self->device()->createProgram();
  program->holdsCreationCharge = true;
  auto* object = wrapResource<Program3DObject>(self, scripts_platform_ids::kClass_Program3D, program);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kCreateProgram, {TlmRecordValue::uint64(rec.id(object))});
  return object;
}

// ---- textures

namespace {

constexpr int32_t kMaxCubeSize = 1024;

// The script names of the texture formats (the format table's rows 1 .. 15).
const PlayerToplevel::EnumEntry* textureFormatNames() {
  static const auto table = [] {
    std::vector<PlayerToplevel::EnumEntry> t;
    for (uint32_t f = 1; f < kTextureFormatCount; f++)
      t.push_back({kTextureFormats[f].scriptName, int32_t(f)});
    t.push_back({nullptr, 0});
    return t;
  }();
  return table.data();
}

// The checks both texture kinds share after their sizes: the profile, the streaming levels, the charge. The
// answer is the effective render-to-texture flag.
bool checkTextureRequest(Context3DObject* self, uint32_t kind, int32_t width, int32_t height, uint32_t format,
                         bool optimize, int32_t streamingLevels) {
  Device3D* device = self->device();
  if (device->profile() < textureFormatInfo(format).minimumProfile)
    self->toplevel()->throwArgumentError(stage3d_errors::kFormatNotInProfile);
  if (streamingLevels < 0) self->toplevel()->throwError(stage3d_errors::kInvalidParameter);
  if (uint32_t(streamingLevels) >= mipLevelCount(uint32_t(width), uint32_t(height), 0))
    self->toplevel()->throwArgumentError(stage3d_errors::kStreamingLevelsTooLarge);
  chargeOrThrow(self, kind, Device3D::textureCharge(kind, width, height, format), format);
  return optimize && textureFormatInfo(format).renderable && streamingLevels == 0;
}

}  // namespace

Texture3DObject* Context3D_createTexture(Context3DObject* self, int32_t width, int32_t height,
                                         korvex::String* format, bool optimizeForRenderToTexture,
                                         int32_t streamingLevels) {
  self->checkNotDisposed();
  const uint32_t f =
      uint32_t(self->playerToplevel()->enumValueOrThrow(textureFormatNames(), "textureFormat", format));
  if (width < 1 || height < 1) self->toplevel()->throwArgumentError(stage3d_errors::kTextureSizeZero);
  if (!isPowerOfTwo(uint32_t(width)) || !isPowerOfTwo(uint32_t(height)))
    self->toplevel()->throwArgumentError(stage3d_errors::kTextureNotPowerOfTwo);
  const int32_t limit = self->device()->maxTextureSize();
  if (width > limit || height > limit)
    raiseDeviceError(self->toplevel(), korvex::kArgumentErrorClassIndex, stage3d_errors::kTextureTooBig,
                     {limit});
  const bool optimize = checkTextureRequest(self, kResourceTexture, width, height, f,
                                            optimizeForRenderToTexture, streamingLevels);
  Texture3DBase* texture = self->device()->createTexture(width, height, f, optimize, streamingLevels);
  auto* object = newObjectOf<Texture3DObject>(self, scripts_platform_ids::kClass_Texture);
  // The charge goes with the device texture; without one it is given back at once.
  const uint64_t charge = Device3D::textureCharge(kResourceTexture, width, height, f);
  if (texture)
    texture->setChargedMemory(charge);
  else
    self->device()->releaseResourceCharge(kResourceTexture, charge, f);
  object->initialize(self, texture);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kCreateTexture,
             {TlmRecordValue::int32(width), TlmRecordValue::int32(height), TlmRecordValue::int32(int32_t(f)),
              TlmRecordValue::boolean(optimize), TlmRecordValue::uint32(uint32_t(streamingLevels)),
              TlmRecordValue::uint64(rec.id(object))});
  return object;
}

TextureCube3DObject* Context3D_createCubeTexture(Context3DObject* self, int32_t size, korvex::String* format,
                                                 bool optimizeForRenderToTexture, int32_t streamingLevels) {
  self->checkNotDisposed();
  const uint32_t f =
      uint32_t(self->playerToplevel()->enumValueOrThrow(textureFormatNames(), "textureFormat", format));
  if (size < 1) self->toplevel()->throwArgumentError(stage3d_errors::kTextureSizeZero);
  if (!isPowerOfTwo(uint32_t(size)))
    self->toplevel()->throwArgumentError(stage3d_errors::kTextureNotPowerOfTwo);
  if (size > kMaxCubeSize) self->toplevel()->throwArgumentError(stage3d_errors::kCubeTooBig);
  const bool optimize = checkTextureRequest(self, kResourceCubeTexture, size, size, f,
                                            optimizeForRenderToTexture, streamingLevels);
  Texture3DBase* texture = self->device()->createCubeTexture(size, f, optimize, streamingLevels);
  auto* object = newObjectOf<TextureCube3DObject>(self, scripts_platform_ids::kClass_CubeTexture);
  // The charge goes with the device texture; without one it is given back at once.
  const uint64_t charge = Device3D::textureCharge(kResourceCubeTexture, size, size, f);
  if (texture)
    texture->setChargedMemory(charge);
  else
    self->device()->releaseResourceCharge(kResourceCubeTexture, charge, f);
  object->initialize(self, texture);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(
        Stage3DCall::kCreateCubeTexture,
        {TlmRecordValue::int32(size), TlmRecordValue::int32(int32_t(f)), TlmRecordValue::boolean(optimize),
         TlmRecordValue::uint32(uint32_t(streamingLevels)), TlmRecordValue::uint64(rec.id(object))});
  return object;
}

TextureRectangle3DObject* Context3D_createRectangleTexture(Context3DObject* self, int32_t width,
                                                           int32_t height, korvex::String* format,
                                                           bool optimizeForRenderToTexture) {
  self->checkNotDisposed();
  const uint32_t f =
      uint32_t(self->playerToplevel()->enumValueOrThrow(textureFormatNames(), "textureFormat", format));
  if (width < 1 || height < 1) self->toplevel()->throwArgumentError(stage3d_errors::kTextureSizeZero);
  Device3D* device = self->device();
  if (device->profile() == kProfileBaselineConstrained) {
    CorePlayer* p = self->player();
    self->toplevel()->throwError(p && p->contentVersion() >= 30 ? stage3d_errors::kNeedsBaseline
                                                                : stage3d_errors::kNeedsBaselineOrExtended);
  }
  if (device->profile() < textureFormatInfo(f).minimumProfile)
    self->toplevel()->throwArgumentError(stage3d_errors::kFormatNotInProfile);
  if (!textureFormatInfo(f).renderable)
    self->toplevel()->throwArgumentError(stage3d_errors::kRectangleFormat);
  const int32_t limit =
      std::max({device->maxTextureSize(), device->maxBackBufferWidth(), device->maxBackBufferHeight()});
  if (width > limit || height > limit)
    raiseDeviceError(self->toplevel(), korvex::kArgumentErrorClassIndex, stage3d_errors::kRectangleTooBig,
                     {limit});
  const uint64_t charge = Device3D::textureCharge(kResourceRectangleTexture, width, height, f);
  chargeOrThrow(self, kResourceRectangleTexture, charge, f);
  Texture3DBase* texture = device->createRectangleTexture(width, height, f, optimizeForRenderToTexture);
  auto* object = newObjectOf<TextureRectangle3DObject>(self, scripts_platform_ids::kClass_RectangleTexture);
  // The charge goes with the device texture; without one it is given back at once.
  if (texture)
    texture->setChargedMemory(charge);
  else
    device->releaseResourceCharge(kResourceRectangleTexture, charge, f);
  object->initialize(self, texture);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kCreateRectangleTexture,
             {TlmRecordValue::int32(width), TlmRecordValue::int32(height), TlmRecordValue::int32(int32_t(f)),
              TlmRecordValue::boolean(optimizeForRenderToTexture), TlmRecordValue::uint64(rec.id(object))});
  return object;
}

// ---- index buffers

void IndexBuffer3D_uploadFromVector(IndexBuffer3DObject* self, korvex::UIntVectorObject* data,
                                    int32_t startOffset, int32_t count) {
  PlayerToplevel::checkNull(self, data, "data");
  if (!self->resource()) return;
  if (count < 0 || uint32_t(count) > data->length())
    self->toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  self->checkUsable();
  IndexBuffer3DResource* buffer = self->buffer();
  buffer->waitUntilIdle();
  buffer->renewId();
  if (uint64_t(uint32_t(startOffset)) + uint32_t(count) > buffer->numIndices)
    self->toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  const auto values = data->elementRange(0, uint32_t(count));
  buffer->uploadFromInts(values.data(), uint32_t(startOffset), uint32_t(count));
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kIndexBufferUpload32,
             {TlmRecordValue::uint64(rec.id(self)), TlmRecordValue::bytes(values.data(), uint32_t(count) * 4),
              TlmRecordValue::int32(startOffset), TlmRecordValue::int32(count)});
}

void IndexBuffer3D_uploadFromByteArray(IndexBuffer3DObject* self, korvex::ByteArrayObject* data,
                                       int32_t byteArrayOffset, int32_t startOffset, int32_t count) {
  PlayerToplevel::checkNull(self, data, "data");
  if (!self->checkUsable()) return;
  korvex::ByteArray& array = data->array();
  IndexBuffer3DResource* buffer = self->buffer();
  if (byteArrayOffset < 0 || startOffset < 0 || count < 0 || uint32_t(byteArrayOffset) >= array.length() ||
      array.length() - uint32_t(byteArrayOffset) < uint64_t(count) * 2 ||
      uint64_t(startOffset) + uint32_t(count) > buffer->numIndices)
    self->toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  buffer->waitUntilIdle();
  buffer->renewId();
  const ByteRun run = bytesFrom(array, uint32_t(byteArrayOffset));
  std::vector<uint16_t> indices(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    uint16_t v;
    std::memcpy(&v, run.data + size_t(i) * 2, 2);
    indices[size_t(i)] = array.littleEndian() ? v : __builtin_bswap16(v);
  }
  buffer->uploadFromShorts(indices.data(), uint32_t(startOffset), uint32_t(count));
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kIndexBufferUpload16,
             {TlmRecordValue::uint64(rec.id(self)), TlmRecordValue::bytes(run.data, uint32_t(count) * 2),
              TlmRecordValue::uint32(uint32_t(startOffset)), TlmRecordValue::uint32(uint32_t(count))});
}

void IndexBuffer3D_dispose(IndexBuffer3DObject* self) {
  self->dispose(int32_t(Stage3DCall::kIndexBufferDispose));
}

// ---- vertex buffers

void VertexBuffer3D_uploadFromVector(VertexBuffer3DObject* self, korvex::DoubleVectorObject* data,
                                     int32_t startVertex, int32_t numVertices) {
  PlayerToplevel::checkNull(self, data, "data");
  if (!self->checkUsable()) return;
  VertexBuffer3DResource* buffer = self->buffer();
  const uint64_t words = uint64_t(buffer->data32PerVertex) * uint32_t(numVertices);
  if (startVertex < 0 || numVertices < 0 || data->length() < words ||
      uint64_t(startVertex) + uint32_t(numVertices) > buffer->numVertices)
    self->toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  buffer->waitUntilIdle();
  buffer->renewId();
  const auto values = data->elementRange(0, uint32_t(words));
  buffer->uploadFromNumbers(values.data(), uint32_t(startVertex), uint32_t(numVertices));
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kVertexBufferUploadDouble,
             {TlmRecordValue::uint64(rec.id(self)), TlmRecordValue::bytes(values.data(), uint32_t(words) * 8),
              TlmRecordValue::int32(startVertex), TlmRecordValue::int32(numVertices)});
}

void VertexBuffer3D_uploadFromByteArray(VertexBuffer3DObject* self, korvex::ByteArrayObject* data,
                                        int32_t byteArrayOffset, int32_t startVertex, int32_t numVertices) {
  PlayerToplevel::checkNull(self, data, "data");
  if (!self->checkUsable()) return;
  korvex::ByteArray& array = data->array();
  VertexBuffer3DResource* buffer = self->buffer();
  const uint32_t stride = buffer->data32PerVertex * 4;
  const uint64_t bytes = uint64_t(stride) * uint32_t(numVertices);
  if (byteArrayOffset < 0 || startVertex < 0 || numVertices < 0 ||
      uint32_t(byteArrayOffset) >= array.length() || array.length() - uint32_t(byteArrayOffset) < bytes ||
      uint64_t(startVertex) + uint32_t(numVertices) > buffer->numVertices)
    self->toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  buffer->waitUntilIdle();
  buffer->renewId();
  const ByteRun run = bytesFrom(array, uint32_t(byteArrayOffset));
  buffer->uploadFromBytes(run.data, stride, uint32_t(startVertex), uint32_t(numVertices));
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kVertexBufferUpload,
             {TlmRecordValue::uint64(rec.id(self)), TlmRecordValue::bytes(run.data, uint32_t(bytes)),
              TlmRecordValue::uint32(stride), TlmRecordValue::uint32(uint32_t(startVertex)),
              TlmRecordValue::uint32(uint32_t(numVertices))});
}

void VertexBuffer3D_dispose(VertexBuffer3DObject* self) {
  self->dispose(int32_t(Stage3DCall::kVertexBufferDispose));
}

// ---- programs

void Program3D_upload(Program3DObject* self, korvex::ByteArrayObject* vertexProgram,
                      korvex::ByteArrayObject* fragmentProgram) {
  if (!self->checkUsable()) return;
  PlayerToplevel::checkNull(self, vertexProgram, "source_vertex");
  PlayerToplevel::checkNull(self, fragmentProgram, "source_fragment");
  korvex::ByteArray& vertex = vertexProgram->array();
  korvex::ByteArray& fragment = fragmentProgram->array();
  if (vertex.isShareable() || fragment.isShareable())
    self->toplevel()->throwArgumentError(stage3d_errors::kSharedByteArray);
  // The arrays are in native use until the upload ends: a script cannot change them under it.
  struct NativeUse {
    korvex::ByteArray& a;
    korvex::ByteArray& b;
    NativeUse(korvex::ByteArray& x, korvex::ByteArray& y) : a(x), b(y) {
      a.setNativeLock(true);
      b.setNativeLock(true);
    }
    ~NativeUse() {
      a.setNativeLock(false);
      b.setNativeLock(false);
    }
  } use(vertex, fragment);
  if (vertex.length() == 0 || fragment.length() == 0)
    self->toplevel()->throwArgumentError(stage3d_errors::kProgramTooShort);
  if (!vertex.littleEndian() || !fragment.littleEndian())
    self->toplevel()->throwArgumentError(stage3d_errors::kLittleEndianPrograms);
  if (Stage3DRecords rec = stage3DRecordsOf(self); rec.on())
    rec.send(Stage3DCall::kProgramUpload,
             {TlmRecordValue::uint64(rec.id(self)), TlmRecordValue::bytes(vertex.bytes(), vertex.length()),
              TlmRecordValue::bytes(fragment.bytes(), fragment.length())});
  Program3DResource* program = self->program();
  program->waitUntilIdle();
  program->renewId();
  program->device()->uploadProgram(program, vertex.bytes(), vertex.length(), fragment.bytes(),
                                   fragment.length(), self->toplevel());
}

void Program3D_dispose(Program3DObject* self) {
  self->dispose(int32_t(Stage3DCall::kProgramDispose));
}

}  // namespace scripts_platform::natives
