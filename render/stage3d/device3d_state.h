// The render state a 3D device holds between script calls — the command of the next clear or draw, the
// render targets, samplers, streams, program, blend, depth and stencil settings and the constant registers —
// with the codes the script strings map to, and the render-target face the back ends implement. The
// setters, the draw checks and the render-target pool that work on it are members of `Device3D`
// (device3d.h, device3d_state.cpp).
#pragma once

#include <cstdint>

namespace coreplayer {

class Resource3D;
class Texture3DBase;
class IndexBuffer3DResource;
class VertexBuffer3DResource;
class Program3DResource;

enum BlendFactor3D : uint32_t {
  kBlendZero = 0,
  kBlendOne = 1,
  kBlendSourceColor = 2,
  kBlendSourceAlpha = 3,
  kBlendOneMinusSourceAlpha = 4,
  kBlendOneMinusSourceColor = 5,
  kBlendDestinationColor = 6,
  kBlendDestinationAlpha = 7,
  kBlendOneMinusDestinationAlpha = 8,
  kBlendOneMinusDestinationColor = 9,
};

enum TriangleFace3D : uint32_t { kFaceNone = 0, kFaceFront = 1, kFaceBack = 2, kFaceFrontAndBack = 3 };

enum CompareMode3D : uint32_t {
  kCompareAlways = 0,
  kCompareNever = 1,
  kCompareLess = 2,
  kCompareLessEqual = 3,
  kCompareEqual = 4,
  kCompareGreaterEqual = 5,
  kCompareGreater = 6,
  kCompareNotEqual = 7,
};

enum StencilAction3D : uint32_t {
  kStencilKeep = 0,
  kStencilZero = 1,
  kStencilIncrementSaturate = 2,
  kStencilDecrementSaturate = 3,
  kStencilInvert = 4,
  kStencilIncrementWrap = 5,
  kStencilDecrementWrap = 6,
  kStencilSet = 7,
};

enum VertexFormat3D : uint32_t {
  kVertexFloat1 = 16,
  kVertexFloat2 = 32,
  kVertexFloat3 = 48,
  kVertexFloat4 = 64,
  kVertexBytes4 = 65,
};
// Bytes of one element of a vertex format (0 for an unknown code).
uint32_t vertexFormatSize(uint32_t format);

enum SamplerWrap3D : uint32_t {
  kWrapClamp = 0,
  kWrapRepeat = 1,
  kWrapClampURepeatV = 2,
  kWrapRepeatUClampV = 3
};
// Filters 2 to 5 are anisotropic 2x to 16x.
enum SamplerFilter3D : uint32_t { kFilterNearest = 0, kFilterLinear = 1, kFilterAnisotropic2x = 2 };
enum MipFilter3D : uint32_t { kMipNone = 0, kMipNearest = 1, kMipLinear = 2 };
enum ProgramKind3D : uint32_t { kVertexProgram = 0, kFragmentProgram = 1 };

enum CommandKind3D : uint32_t { kCommandDraw = 0, kCommandClear = 1 };
// Bits of a clear mask and of the cleared-buffer masks.
enum ClearMask3D : uint8_t { kClearColor = 1, kClearDepth = 2, kClearStencil = 4 };

inline constexpr int32_t kFragmentRegisters3D = 200;
inline constexpr int32_t kVertexRegisters3D = 250;
inline constexpr int32_t kTextureSlots3D = 16;
inline constexpr int32_t kVertexTextureSlots3D = 4;
inline constexpr int32_t kVertexStreams3D = 16;
inline constexpr int32_t kRenderToTextureSlots3D = 4;
inline constexpr int32_t kRenderTargetPoolSize = 16;

struct DrawCommand3D {
  uint32_t kind = kCommandDraw;
  IndexBuffer3DResource* indexBuffer = nullptr;  // retained
  int32_t firstIndex = 0;
  int32_t triangleCount = 0;
  float clearRed = 0, clearGreen = 0, clearBlue = 0, clearAlpha = 0, clearDepth = 0;
  uint8_t clearStencil = 0;
  uint8_t clearMask = 0;
  int32_t instancing[2] = {};   // [1]: the instance count of an instanced draw
  Resource3D* extra = nullptr;  // retained
};

// The size and buffers of what a clear or draw writes: the back buffer or render-to-texture slot 0.
struct TargetConfig3D {
  int32_t width = 0;
  int32_t height = 0;
  bool depthAndStencil = false;
  uint8_t antialias = 0;
  float scaleX = 0;
  float scaleY = 0;
  bool operator==(const TargetConfig3D&) const = default;
};

struct RenderToTextureSlot3D {
  Texture3DBase* texture = nullptr;  // retained
  int32_t surface = 0;               // a cube texture's face
  TargetConfig3D target;             // the texture's size, the flags and scales 1.0 when set
};

struct VertexStream3D {
  int32_t offset = 0;                        // bytes: the script's bufferOffset x 4
  VertexBuffer3DResource* buffer = nullptr;  // retained
  uint32_t format = 0;
};

// One block of stencil codes: compare mode, action on depth fail, on depth pass with stencil fail, on both.
struct StencilBlock3D {
  uint32_t codes[4] = {};
  bool operator==(const StencilBlock3D&) const = default;
  bool anyNonZero() const { return codes[0] | codes[1] | codes[2] | codes[3]; }
};

struct Device3DState {
  DrawCommand3D command;
  TargetConfig3D current;
  RenderToTextureSlot3D renderToTexture[kRenderToTextureSlots3D];
  TargetConfig3D backBuffer;
  int32_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
  Texture3DBase* textures[kTextureSlots3D] = {};              // retained
  Texture3DBase* vertexTextures[kVertexTextureSlots3D] = {};  // retained
  uint64_t samplerWords[kTextureSlots3D] = {};
  uint64_t vertexSamplerWords[kVertexTextureSlots3D] = {};
  VertexStream3D streams[kVertexStreams3D];
  Program3DResource* program = nullptr;  // retained
  uint32_t blendSource = kBlendOne;
  uint32_t blendDestination = kBlendZero;
  uint32_t writeFlags = 0x1F;  // bits 0-3 red, green, blue, alpha; bit 4 depth write
  uint32_t depthCompare = kCompareLess;
  uint32_t culling = kFaceNone;
  uint32_t fillMode = 0;
  uint8_t stencilReference = 0;
  uint8_t stencilReadMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;
  StencilBlock3D stencilBack;
  StencilBlock3D stencilFront;
  float fragmentConstants[kFragmentRegisters3D][4] = {};
  float vertexConstants[kVertexRegisters3D][4] = {};
};

// A colour target of the back end (its framebuffer): the device's pool keeps up to 16, plus the back buffer.
class RenderTarget3D {
 public:
  virtual ~RenderTarget3D() = default;
  virtual bool matches(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil,
                       uint32_t format, bool optimizeForRenderToTexture) = 0;
  virtual bool configure(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil,
                         uint32_t format, bool optimizeForRenderToTexture, bool isBackBuffer) = 0;
  virtual void setReadRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {}
  virtual void setReadDestination(int32_t x, int32_t y) {}
  virtual void attachColor(Texture3DBase* texture, int32_t surface) = 0;
  virtual void detachColor(Texture3DBase* texture, int32_t surface) = 0;
  virtual void attachExtraColor(Texture3DBase* texture, int32_t surface, int32_t slot) = 0;
  virtual void detachExtraColor(Texture3DBase* texture, int32_t surface, int32_t slot) = 0;
  virtual void presentBackBuffer() {}

  // Set when a selection used the target; the first selection after a present destroys the unused ones.
  bool usedSincePresent = false;
};

}  // namespace coreplayer
