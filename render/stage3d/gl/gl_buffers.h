// The vertex and index buffers of the GL 3D device. A buffer lives in a GL buffer object or, on GPUs that
// want it, in client memory; on some GPUs a small buffer object also keeps a CPU shadow copy, so that many
// small uploads between draws become one GL upload at the next draw.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"
#include "render/stage3d/device3d.h"

namespace coreplayer {

class GlDevice3D;

// What both buffers hold besides their abstract fields.
struct GlBufferStorage {
  bool inBufferObject = false;
  uint64_t pendingBytes = 0;
  host::gfx::GLuint glName = 0;
  uint8_t* memory = nullptr;  // client memory, or the shadow copy (QZgc::systemAlloc)
};

class GlVertexBuffer3D final : public VertexBuffer3DResource {
 public:
  GlVertexBuffer3D(GlDevice3D* device, uint32_t numVertices, uint32_t data32PerVertex, uint32_t bufferUsage,
                   uint32_t instancesPerElement);
  ~GlVertexBuffer3D() override;
  void detach() override;
  bool isValid() const override {
    return storage.inBufferObject ? storage.glName != 0 : storage.memory != nullptr;
  }
  bool uploadFromBytes(const uint8_t* source, uint32_t strideBytes, uint32_t startVertex,
                       uint32_t count) override;
  bool uploadFromNumbers(const double* values, uint32_t startVertex, uint32_t count) override;
  bool allocate(uint32_t numVertices, uint32_t data32PerVertex, uint32_t bufferUsage) override;
  uint64_t byteSize() const { return uint64_t(numVertices) * data32PerVertex * 4; }

  GlBufferStorage storage;

 private:
  bool upload(const uint8_t* bytes, uint32_t startVertex, uint32_t count);
  void releaseStorage();
};

class GlIndexBuffer3D final : public IndexBuffer3DResource {
 public:
  GlIndexBuffer3D(GlDevice3D* device, uint32_t numIndices, uint32_t bufferUsage);
  ~GlIndexBuffer3D() override;
  void detach() override;
  bool isValid() const override {
    return storage.inBufferObject ? storage.glName != 0 : storage.memory != nullptr;
  }
  bool uploadFromShorts(const uint16_t* source, uint32_t startIndex, uint32_t count) override;
  bool uploadFromInts(const uint32_t* source, uint32_t startIndex, uint32_t count) override;
  bool allocate(uint32_t numIndices, uint32_t bufferUsage) override;
  uint64_t byteSize() const { return uint64_t(numIndices) * 2; }

  GlBufferStorage storage;

 private:
  bool upload(const uint16_t* indices, uint32_t startIndex, uint32_t count);
  void releaseStorage();
};

// Binds the buffer to its target unless the device's cache already holds it (always while an adrenoRebind
// device switches programs).
void bindGlBuffer(GlDevice3D& device, host::gfx::GLenum target, host::gfx::GLuint name, uint32_t id);

}  // namespace coreplayer
