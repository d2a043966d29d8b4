// The null device and its resources.
#include "render/stage3d/null_device3d.h"

#include "player/movie/canvas/canvas.h"

namespace coreplayer {

namespace {

class NullTexture final : public Texture3DResource {
 public:
  using Texture3DResource::Texture3DResource;
  bool uploadFromBitmap(Canvas*, uint32_t, uint32_t) override { return true; }
  void setCompressedEncoding(uint32_t) override { format = 1; }
  uint32_t compressedEncoding() const override { return 0; }
};

class NullCubeTexture final : public CubeTexture3DResource {
 public:
  using CubeTexture3DResource::CubeTexture3DResource;
  bool uploadFromBitmap(Canvas*, uint32_t, uint32_t) override { return true; }
  void setCompressedEncoding(uint32_t) override { format = 1; }
  uint32_t compressedEncoding() const override { return 0; }
};

class NullProgram final : public Program3DResource {
 public:
  explicit NullProgram(Device3D* device) : Program3DResource(device) { holdsCreationCharge = true; }
  bool isValid() const override { return true; }
  bool upload(const uint8_t*, size_t, const uint8_t*, size_t, korvex::Toplevel*, AgalErrorReport&) override {
    return true;
  }
  void raiseUploadError(const AgalErrorReport& report) override { raiseAgalError(report); }
};

class NullIndexBuffer final : public IndexBuffer3DResource {
 public:
  using IndexBuffer3DResource::IndexBuffer3DResource;
  bool uploadFromShorts(const uint16_t*, uint32_t, uint32_t) override { return true; }
  bool uploadFromInts(const uint32_t*, uint32_t, uint32_t) override { return true; }
  bool allocate(uint32_t, uint32_t) override { return true; }
};

class NullVertexBuffer final : public VertexBuffer3DResource {
 public:
  using VertexBuffer3DResource::VertexBuffer3DResource;
  bool uploadFromBytes(const uint8_t*, uint32_t, uint32_t, uint32_t) override { return true; }
  bool uploadFromNumbers(const double*, uint32_t, uint32_t) override { return true; }
  bool allocate(uint32_t, uint32_t, uint32_t) override { return true; }
};

// The read-back pattern's own generator: the C library's is global state shared with every other user.
class PatternGenerator {
 public:
  int32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return int32_t((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_ = 0;
};

template <class T>
T* added(Device3D* device, T* resource) {
  device->addResource(resource);
  return resource;
}

}  // namespace

NullDevice3D::NullDevice3D(bool disposed) : Device3D(kProfileNone, 0), disposed_(disposed) {}

NullDevice3D::~NullDevice3D() = default;

Texture3DBase* NullDevice3D::createTexture(int32_t width, int32_t height, uint32_t format, bool optimize,
                                           int32_t streamingLevels) {
  auto* t = added(this, new NullTexture(this, width, height, format));
  t->optimizeForRenderToTexture = optimize;
  t->streamingLevels = uint32_t(streamingLevels);
  return t;
}

Texture3DBase* NullDevice3D::createCubeTexture(int32_t size, uint32_t format, bool optimize,
                                               int32_t streamingLevels) {
  auto* t = added(this, new NullCubeTexture(this, size, format));
  t->optimizeForRenderToTexture = optimize;
  t->streamingLevels = uint32_t(streamingLevels);
  return t;
}

Program3DResource* NullDevice3D::createProgram() {
  return added(this, new NullProgram(this));
}

IndexBuffer3DResource* NullDevice3D::createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) {
  return added(this, new NullIndexBuffer(this, numIndices, bufferUsage));
}

VertexBuffer3DResource* NullDevice3D::createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex,
                                                         uint32_t bufferUsage, uint32_t instancesPerElement) {
  return added(this,
               new NullVertexBuffer(this, numVertices, data32PerVertex, bufferUsage, instancesPerElement));
}

bool NullDevice3D::readPixels(Canvas* canvas) {
  if (!disposed_) return true;
  if (!canvas || !canvas->lock()) return false;
  // The guarded reads end the process when a value and its check word disagree.
  const int32_t width = canvas->width(), height = canvas->height();
  const uint32_t format = canvas->format();
  const int32_t rowBytes = canvas->getRowBytes();
  uint8_t* row = canvas->getBaseAddress();
  PatternGenerator pattern;
  if (row && (format == kPixelRgb32 || format == kPixelArgb32) && rowBytes > 0) {
    const int32_t pixels = width < rowBytes / 4 ? width : rowBytes / 4;
    for (int32_t y = 0; y < height; y++, row += rowBytes) {
      const uint32_t value = uint32_t(pattern.next() & 0xFF) << 8;
      auto* p = reinterpret_cast<uint32_t*>(row);
      for (int32_t x = 0; x < pixels; x++) p[x] = value;
    }
  }
  canvas->unlock(false);
  return true;
}

}  // namespace coreplayer
