// The OpenGL ES 2/3 back end of the 3D device: `GlDevice3D` detects what the GL can do and fixes the
// profile, creates the GL resources, runs the clears and draws of the core's render state through a cache
// of the GL state (gl_draw.cpp), presents and reads back through the platform context. Every GL call is
// made inside a `GlContextScope`, which makes the shared platform context current under its lock and tells
// the device whether anybody else touched the GL state since its last draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_api.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/gl/platform_gl_context3d.h"
#include "render/stage3d/texture3d.h"

namespace korvex {
class Toplevel;
}

namespace coreplayer {

class DisplayGPULock;
class GlRenderTarget3D;
class GlTextureBinding;
class GlVertexBuffer3D;
class GlIndexBuffer3D;

// Whether the GPU may be used now and which script (if any) is running: the shell installs its answers
// (in the background the GPU may not be used); tests set them. Without an installed answer the GPU may be
// used and no script runs.
struct GpuUsePolicy3D {
  std::function<bool()> gpuAllowed;
  std::function<korvex::Toplevel*()> runningScript;
};
void installGpuUsePolicy3D(GpuUsePolicy3D policy);

// Claim kinds of the shared lock.
enum GlScopeKind : int32_t {
  kScopeReadback = 4,
  kScopeExecute = 5,
  kScopeResource = 6,
  kScopeTeardown = 10,
  kScopeNoClaim = 21,
  kScopeAnyOwner = 22,
};

// One use of the shared GL context, on the caller's stack. `notCurrent` or `lost` set: make no GL call.
class GlContextScope {
 public:
  // Raises Error 3768 through the running script when the GPU may not be used now.
  GlContextScope(PlatformGlContext3D* context, int32_t kind, const void* owner, int32_t expectedKind,
                 const void* expectedOwner, bool forceStateChanged = false);
  ~GlContextScope();
  GlContextScope(const GlContextScope&) = delete;
  GlContextScope& operator=(const GlContextScope&) = delete;

  bool failed() const { return notCurrent || lost; }

  bool notCurrent = false;
  bool lost = false;
  bool stateChanged = false;

 private:
  PlatformGlContext3D* context_ = nullptr;
  DisplayGPULock* lock_ = nullptr;
  bool madeCurrent_ = false;
};

// The GL upload triple of a texture format id.
struct GlFormatRow {
  uint32_t format;
  host::gfx::GLenum internalFormat;
  host::gfx::GLenum pixelFormat;
  host::gfx::GLenum pixelType;
};
inline constexpr uint32_t kGlFormatRows = 17;
// The constant tables of OpenGL ES 2 and 3 as `initialize` copies them (BGRA replaced by RGBA).
const GlFormatRow* glFormatTable(int32_t glesMajorVersion);

// Bits of `compressionFormats`.
enum GlCompressionBits : uint32_t {
  kCompressDxt1 = 0x01,
  kCompressPvrtcRgb = 0x04,
  kCompressEtc2Rgb = 0x08,
  kCompressDxt5 = 0x10,
  kCompressPvrtcRgba = 0x40,
  kCompressEtc2Rgba = 0x80,
};

// The GL state the device last sent (see gl_draw.cpp); `drop` gives the values after a state change.
struct GlStateCache {
  struct StreamPointer {
    int64_t pointer = 0;
    int32_t components = 0, stride = 0;
    uint32_t type = 0;
    bool normalized = false;
    uint32_t buffer = 0;
  };
  struct Stream {
    int32_t offset = 0;
    uint32_t buffer = 0;
    uint32_t format = 0;
  };
  int32_t unitTexture[32] = {};
  uint32_t colourMask = 0xFFFF;
  uint32_t blendSource = 0xFF, blendDestination = 0;
  uint32_t cullFace = 0xFF;
  int32_t stencilMode = 4;
  uint32_t stencilReference = 0, stencilWriteMask = 0, stencilReadMask = 0;
  uint32_t stencilBlocks[8] = {};
  uint32_t depthCompare = 255;
  bool depthTestOn = false, depthWriteOn = false;
  bool depthHasBuffer = false;
  uint32_t program = 0;
  Stream streams[16];
  uint32_t elementBuffer = 0, arrayBuffer = 0;
  int32_t viewportWidth = 0, viewportHeight = 0;
  int64_t framebuffer = 0;
  int32_t scissor[4] = {16385, 0, 16385, 0};
  bool targetIsTextureCached = false;
  int32_t streamEnabled[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  StreamPointer streamPointer[16];

  void drop() { *this = GlStateCache{}; }
  void invalidateViewport() { viewportWidth = viewportHeight = 16385; }
  void invalidateScissor() { scissor[0] = scissor[2] = 16385, scissor[1] = scissor[3] = 0; }
  // Forgets the units that hold the texture.
  void forgetTexture(uint32_t id) {
    for (int32_t& u : unitTexture)
      if (u == int32_t(id)) u = 0;
  }
};

class GlDevice3D : public Device3D {
 public:
  GlDevice3D(PlatformGlContext3D* platformContext, int32_t profile, int32_t swfVersion);
  ~GlDevice3D() override;

  bool initialize() override;
  void present() override;
  void setReadRectangle(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void setReadDestination(int32_t x, int32_t y) override;
  bool executeDraw() override;
  Texture3DBase* createTexture(int32_t width, int32_t height, uint32_t format,
                               bool optimizeForRenderToTexture, int32_t streamingLevels) override;
  Texture3DBase* createCubeTexture(int32_t size, uint32_t format, bool optimizeForRenderToTexture,
                                   int32_t streamingLevels) override;
  Texture3DBase* createRectangleTexture(int32_t width, int32_t height, uint32_t format,
                                        bool optimizeForRenderToTexture) override;
  Texture3DBase* createVideoTexture() override;
  // Over the platform context's share group, made on first use.
  TextureUploadContext* uploadContext() override;
  Program3DResource* createProgram() override;
  IndexBuffer3DResource* createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) override;
  VertexBuffer3DResource* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex,
                                             uint32_t bufferUsage, uint32_t instancesPerElement) override;
  bool presentToWindow(void* argument) override;
  bool readPixels(Canvas* canvas) override;
  int32_t backendCode() const override { return 2; }
  void driverInfo(std::string& text) const override;
  bool isContextLost() const override;
  int32_t maxBackBufferSize() const override { return int32_t(maxGlTextureSize); }
  int32_t contextStamp() const override { return int32_t(compressionFormats); }
  RenderTarget3D* createRenderTarget(bool isBackBuffer) override;
  void placeLayer(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    if (platformContext_) platformContext_->placeLayer(left, top, right, bottom);
  }

  // ---- for the resources
  PlatformGlContext3D* platformContext() const { return platformContext_; }
  GlStateCache& cache() { return cache_; }
  const GlFormatRow& glFormat(uint32_t format) const;
  GlRenderTarget3D* backBuffer() const { return backBuffer_; }
  // The render targets register themselves, so that the device can release them before it goes.
  void addRenderTarget(GlRenderTarget3D* target);
  void removeRenderTarget(GlRenderTarget3D* target);
  // Set during one draw on adrenoRebind devices when the draw switches programs.
  bool programChanged = false;

  uint32_t maxGlTextureSize = 0;
  uint32_t maxCubeTextureSize = 0;
  uint32_t compressionFormats = 0;
  bool useBufferObjects = false;
  bool keepShadowCopies = false;
  bool adrenoRebind = false;
  bool cubeMipWorkaround = false;
  bool sgx540 = false;
  int32_t glesMajor = 0;
  int32_t maxVertexAttribs = 16;

 private:
  bool detectCapabilities();
  // gl_draw.cpp
  bool targetIsTexture() const;
  bool bindTargetAndViewport(bool stateChanged, GlRenderTarget3D** target);
  void executeClear(GlRenderTarget3D* target);
  void executeTriangles(GlRenderTarget3D* target, bool stateChanged);
  void applySamplers();
  void applyVertexStreams(bool stateChanged);
  void sendConstants(bool targetTexture);
  void applyScissor(bool targetTexture, int32_t targetWidth, int32_t targetHeight);
  void bindIndexBuffer(const void** pointer);

  PlatformGlContext3D* platformContext_;
  GlRenderTarget3D* backBuffer_ = nullptr;  // owned by the core (its back-buffer target)
  std::vector<GlRenderTarget3D*> targets_;
  GlFormatRow glFormats_[kGlFormatRows] = {};
  GlStateCache cache_;
  std::unique_ptr<TextureUploadContext> uploadContext_;
};

// A GL string (GL_VENDOR …); a null string reads as empty.
const char* glStringOrEmpty(host::gfx::GLenum name);

// Uploads `pending` bytes of a shadowed buffer (whole buffer: glBufferData with the usage's hint).
void uploadPendingShadow(host::gfx::GLenum target, const uint8_t* shadow, uint64_t pending, uint64_t size,
                         uint32_t usage);

}  // namespace coreplayer
