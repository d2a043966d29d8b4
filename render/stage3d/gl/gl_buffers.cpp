// Vertex and index buffers of the GL 3D device: allocation in a GL buffer object or client memory, the
// shadow copy that collects small uploads until the next draw, and the uploads themselves. Sizes a script
// chose are allocated with a failing allocator: a failure fails the operation, never the process.
#include "render/stage3d/gl/gl_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/upload_ranges.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

constexpr uint32_t kUsageDynamicDraw = 1;

GLenum usageHint(uint32_t usage) {
  return usage == kUsageDynamicDraw ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

uint8_t* allocateBytes(uint64_t size, bool zeroed) {
  if (size == 0 || size > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(QZgc::systemAlloc(size_t(size), zeroed ? 3u : 2u));
}

// Makes the GL buffer object of a new allocation; false (and no name) on failure.
bool createBufferObject(GlDevice3D& device, GlBufferStorage& s, GLenum target, uint64_t size,
                        uint32_t usage) {
  const GLFunctions& g = gl();
  if (target == GL_ARRAY_BUFFER) {
    device.cache().arrayBuffer = 0;
  } else {
    device.cache().elementBuffer = 0;
  }
  g.glGenBuffers(1, &s.glName);
  if (s.glName == 0) return false;
  g.glBindBuffer(target, s.glName);
  g.glBufferData(target, GLsizeiptr(size), nullptr, usageHint(usage));
  g.glBindBuffer(target, 0);
  if (g.glGetError() != GL_NO_ERROR) {
    g.glDeleteBuffers(1, &s.glName);
    s.glName = 0;
    return false;
  }
  return true;
}

// The storage of an allocation; false when it fails.
bool allocateStorage(GlDevice3D* device, GlBufferStorage& s, GLenum target, uint64_t size, bool small,
                     uint32_t usage, bool zeroed) {
  if (device && device->useBufferObjects) {
    s.inBufferObject = true;
    GlContextScope scope(device->platformContext(), kScopeResource, device, kScopeExecute, device);
    if (scope.failed()) return false;
    if (device->keepShadowCopies && small) {
      s.memory = allocateBytes(size, zeroed);
      if (!s.memory) return false;
    }
    return createBufferObject(*device, s, target, size, usage);
  }
  s.inBufferObject = false;
  s.memory = allocateBytes(size, zeroed);
  return s.memory != nullptr;
}

void releaseBufferObject(GlDevice3D* device, GlBufferStorage& s) {
  if (s.inBufferObject && s.glName != 0 && device) {
    GlContextScope scope(device->platformContext(), kScopeResource, device, kScopeExecute, device);
    if (!scope.failed() && device->platformContext()->prepareForDelete()) gl().glDeleteBuffers(1, &s.glName);
  }
  s.glName = 0;
  QZgc::systemFree(s.memory);
  s.memory = nullptr;
  s.pendingBytes = 0;
}

// Bytes into a bound buffer object: into the shadow (sent at the next draw), or straight to GL.
void writeBufferObject(GlBufferStorage& s, GLenum target, const uint8_t* bytes, uint64_t offset,
                       uint64_t length, uint64_t size, uint32_t usage) {
  if (s.memory) {
    std::memcpy(s.memory + offset, bytes, size_t(length));
    s.pendingBytes = std::max(s.pendingBytes, offset + length);
    return;
  }
  if (offset == 0 && length == size) {
    gl().glBufferData(target, GLsizeiptr(size), bytes, usageHint(usage));
  } else {
    gl().glBufferSubData(target, GLintptr(offset), GLsizeiptr(length), bytes);
  }
}

}  // namespace

void bindGlBuffer(GlDevice3D& device, GLenum target, GLuint name, uint32_t id) {
  uint32_t& cached = target == GL_ARRAY_BUFFER ? device.cache().arrayBuffer : device.cache().elementBuffer;
  if (cached != id || (device.adrenoRebind && device.programChanged)) {
    gl().glBindBuffer(target, name);
    cached = id;
  }
}

void uploadPendingShadow(GLenum target, const uint8_t* shadow, uint64_t pending, uint64_t size,
                         uint32_t usage) {
  if (pending == size) {
    gl().glBufferData(target, GLsizeiptr(size), shadow, usageHint(usage));
  } else {
    gl().glBufferSubData(target, 0, GLsizeiptr(pending), shadow);
  }
}

// ---- vertex buffers

GlVertexBuffer3D::GlVertexBuffer3D(GlDevice3D* device, uint32_t numVertices, uint32_t data32PerVertex,
                                   uint32_t bufferUsage, uint32_t instancesPerElement)
    : VertexBuffer3DResource(device, numVertices, data32PerVertex, bufferUsage, instancesPerElement) {}

GlVertexBuffer3D::~GlVertexBuffer3D() {
  releaseStorage();
}

void GlVertexBuffer3D::detach() {
  releaseStorage();
  VertexBuffer3DResource::detach();
}

void GlVertexBuffer3D::releaseStorage() {
  auto* d = static_cast<GlDevice3D*>(device());
  releaseBufferObject(d, storage);
  storage.inBufferObject = false;
  if (instancesPerElement && d) {
    GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
    if (!scope.failed()) {
      for (GLuint i = 0; i < 16; i++) gl().glVertexAttribDivisor(i, 0);
    }
  }
  if (numVertices && data32PerVertex && d) d->releaseResourceCharge(kResourceVertexBuffer, byteSize());
  numVertices = data32PerVertex = 0;
}

bool GlVertexBuffer3D::allocate(uint32_t count, uint32_t perVertex, uint32_t usage) {
  if (count == numVertices && perVertex == data32PerVertex && isValid()) return true;
  releaseStorage();
  if (count == 0 || perVertex == 0) return false;
  bufferUsage = usage;
  const uint64_t size = uint64_t(count) * perVertex * 4;
  auto* d = static_cast<GlDevice3D*>(device());
  if (!allocateStorage(d, storage, GL_ARRAY_BUFFER, size, uint64_t(count) * perVertex < 8192, usage, false)) {
    releaseBufferObject(d, storage);
    return false;
  }
  numVertices = count;
  data32PerVertex = perVertex;
  resetUploadRanges(ranges, count);
  return true;
}

bool GlVertexBuffer3D::upload(const uint8_t* bytes, uint32_t start, uint32_t count) {
  const uint64_t vertexSize = uint64_t(data32PerVertex) * 4;
  if (!storage.inBufferObject) {
    std::memcpy(storage.memory + start * vertexSize, bytes, size_t(count * vertexSize));
    return markRangeUploaded(ranges, start, count);
  }
  auto* d = static_cast<GlDevice3D*>(device());
  if (!storage.glName || !d) return false;
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  if (scope.failed()) return false;
  if (!storage.memory) bindGlBuffer(*d, GL_ARRAY_BUFFER, storage.glName, id());
  writeBufferObject(storage, GL_ARRAY_BUFFER, bytes, start * vertexSize, count * vertexSize, byteSize(),
                    bufferUsage);
  return markRangeUploaded(ranges, start, count);
}

bool GlVertexBuffer3D::uploadFromBytes(const uint8_t* source, uint32_t strideBytes, uint32_t start,
                                       uint32_t count) {
  if (!source || count == 0 || strideBytes == 0 || uint64_t(start) + count > numVertices ||
      strideBytes / 4 < data32PerVertex || !isValid()) {
    return false;
  }
  const uint32_t vertexSize = data32PerVertex * 4;
  if (!storage.inBufferObject && strideBytes != vertexSize) {
    for (uint32_t i = 0; i < count; i++)
      std::memcpy(storage.memory + (uint64_t(start) + i) * vertexSize, source + uint64_t(i) * strideBytes,
                  vertexSize);
    return markRangeUploaded(ranges, start, count);
  }
  return upload(source, start, count);
}

bool GlVertexBuffer3D::uploadFromNumbers(const double* values, uint32_t start, uint32_t count) {
  if (!values || count == 0 || uint64_t(start) + count > numVertices || !isValid()) return false;
  const uint64_t floats = uint64_t(count) * data32PerVertex;
  std::unique_ptr<float, void (*)(void*)> narrowed(
      static_cast<float*>(QZgc::systemAlloc(size_t(floats * 4), 2)), QZgc::systemFree);
  if (!narrowed) return false;
  for (uint64_t i = 0; i < floats; i++) narrowed.get()[i] = float(values[i]);
  return upload(reinterpret_cast<const uint8_t*>(narrowed.get()), start, count);
}

// ---- index buffers

GlIndexBuffer3D::GlIndexBuffer3D(GlDevice3D* device, uint32_t numIndices, uint32_t bufferUsage)
    : IndexBuffer3DResource(device, numIndices, bufferUsage) {}

GlIndexBuffer3D::~GlIndexBuffer3D() {
  releaseStorage();
}

void GlIndexBuffer3D::detach() {
  releaseStorage();
  IndexBuffer3DResource::detach();
}

void GlIndexBuffer3D::releaseStorage() {
  auto* d = static_cast<GlDevice3D*>(device());
  releaseBufferObject(d, storage);
  if (numIndices && d) d->releaseResourceCharge(kResourceIndexBuffer, byteSize());
  numIndices = 0;
}

bool GlIndexBuffer3D::allocate(uint32_t count, uint32_t usage) {
  if (count == numIndices && isValid()) return true;
  releaseStorage();
  if (count == 0) return false;
  bufferUsage = usage;
  auto* d = static_cast<GlDevice3D*>(device());
  if (!allocateStorage(d, storage, GL_ELEMENT_ARRAY_BUFFER, uint64_t(count) * 2, count < 16384, usage,
                       true)) {
    releaseBufferObject(d, storage);
    return false;
  }
  numIndices = count;
  smallestIndex = 0;
  largestIndex = 0;
  resetUploadRanges(ranges, count);
  return true;
}

bool GlIndexBuffer3D::upload(const uint16_t* indices, uint32_t start, uint32_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(indices);
  if (!storage.inBufferObject) {
    std::memcpy(storage.memory + uint64_t(start) * 2, bytes, size_t(count) * 2);
    return markRangeUploaded(ranges, start, count);
  }
  auto* d = static_cast<GlDevice3D*>(device());
  if (!storage.glName || !d) return false;
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  if (scope.failed()) return false;
  if (!storage.memory) bindGlBuffer(*d, GL_ELEMENT_ARRAY_BUFFER, storage.glName, id());
  writeBufferObject(storage, GL_ELEMENT_ARRAY_BUFFER, bytes, uint64_t(start) * 2, uint64_t(count) * 2,
                    byteSize(), bufferUsage);
  return markRangeUploaded(ranges, start, count);
}

bool GlIndexBuffer3D::uploadFromShorts(const uint16_t* source, uint32_t start, uint32_t count) {
  if (!source || uint64_t(start) + count > numIndices || !isValid()) return false;
  if (!trackIndexBounds(*this, source, nullptr, count)) return false;
  return upload(source, start, count);
}

bool GlIndexBuffer3D::uploadFromInts(const uint32_t* source, uint32_t start, uint32_t count) {
  if (!source || uint64_t(start) + count > numIndices || !isValid()) return false;
  std::unique_ptr<uint16_t, void (*)(void*)> narrowed(
      static_cast<uint16_t*>(QZgc::systemAlloc(std::max<size_t>(size_t(count) * 2, 2), 2)), QZgc::systemFree);
  if (!narrowed) return false;
  if (!trackIndexBounds(*this, source, narrowed.get(), count)) return false;
  return upload(narrowed.get(), start, count);
}

}  // namespace coreplayer
