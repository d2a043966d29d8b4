// GLRenderer: the object the display list is drawn through with OpenGL ES 2, one per GPU display context.
// It holds the target stack (render passes over up to three dirty rectangles, nested off-screen targets from
// two pools), the clip stack on the GL scissor, the deferred clears that every draw performs just before its
// GL draw call, the stencil masks, stencil fills and depth layers, the vertex-attribute cache and draw
// calls, the pool of buffer names, the texture format table and the registry of texture owners, and the
// program cache with the GLSL text of every display-list program. Fill set-up, gradient ramps, shapes and
// glyph pages are built on it by later parts of the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_api.h"
#include "player/core/player/gl_resource.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "render/gl/programs/program_cache.h"
#include "render/gl/renderer/gl_buffer.h"
#include "render/gl/renderer/gl_texture.h"
#include "render/gl/renderer/render_target.h"
#include "render/gl/renderer/texture_formats.h"

namespace coreplayer {

class CorePlayer;
class GLDisplayContext;
class GlslShaderBuilder;

// Stencil fill modes.
enum StencilFillMode : int32_t {
  kStencilNone = 0,
  kStencilClear = 1,
  kStencilWinding = 2,
  kStencilCover = 3
};

class GLRenderer : public GLResourceList {
 public:
  static constexpr int32_t kStencilBits = 8;
  static constexpr uint32_t kAllStencilBits = 0xFF;
  static constexpr int32_t kMaxPassRects = 3;
  static constexpr int32_t kAttributeLocations = 6;

  explicit GLRenderer(GLDisplayContext* context);
  virtual ~GLRenderer();
  GLRenderer(const GLRenderer&) = delete;
  GLRenderer& operator=(const GLRenderer&) = delete;

  bool makeCurrent();
  // Fills the texture format table from the render interface; false when there is none.
  bool initTextureFormats();
  void setFlipY(bool on) { flipY_ = on; }
  bool flipY() const { return flipY_; }

  // ---- passes
  // One rectangle; `keep`: the previous content (depth and stencil too) stays. No clear.
  bool beginPass(RenderTargetState* target, const SRECT& rect, bool keep);
  // Up to three rectangles cleared to `argb`.
  bool beginClearedPass(RenderTargetState* target, const SRECT* rects, int32_t count, uint32_t argb);
  void endPass();
  void resetGLState();
  // Deferred clear of `rect` (none: the current clip) to `argb`.
  void clearToColor(const SRECT* rect, uint32_t argb);
  void setQuality(int32_t quality);
  int32_t quality() const { return quality_; }
  int32_t antiAliasLevel() const { return antiAliasLevel_; }
  int32_t qualityHalvings() const { return halvings_; }

  // ---- clips and targets
  void clipToRect(const SRECT& rect) { pushClip(rect, false); }
  void pushClip(const SRECT& rect, bool forceScissor);
  void popClip();
  GLRenderTarget* acquireTarget(bool singleSample, int32_t width, int32_t height);
  void returnTarget(GLRenderTarget* target);
  bool pushTarget(RenderTargetState* target);
  RenderTargetState* popTarget();
  RenderTargetState* currentTarget() const { return targets_.empty() ? nullptr : targets_.back(); }
  SRECT mapRect(const SRECT& r) const;
  void requestDepthClear(const SRECT* rect, bool base);
  void requestStencilClear(const SRECT* rect, uint32_t mask);
  void applyPendingClears();

  // ---- stencil masks, stencil fills and depth layers
  void applyStencilState(RenderTargetState* s);
  void beginMask(const SRECT& bounds);
  void endMaskContent();
  void beginRectMask(const SRECT& rect, const MATRIX* transform);
  void endMask();
  bool isDrawingMask() const { return drawingMask_; }
  int32_t maskDepth() const { return maskDepth_; }
  void setColourWritesInMask(bool on) { colourWritesInMask_ = on; }
  void beginStencilClear(bool evenOdd);
  void beginStencilWinding();
  void beginStencilCover();
  void endStencilFill();
  int32_t stencilMode() const { return stencilMode_; }
  bool stencilEvenOdd() const { return stencilEvenOdd_; }
  void beginDepthLayer();
  void endDepthLayer();
  bool depthLayerActive() const { return depthLayer_; }

  // ---- vertex streams and draws
  void drawUnitQuad();
  void drawIndexedTriangles(const float* positions, const float* normals, const uint16_t* indices,
                            int32_t indexCount);
  void drawTexturedTriangles(const float* positions, const float* texCoords, const uint8_t* colours,
                             const uint16_t* indices, int32_t indexCount);
  void drawUVTTriangles(const float* vertices, int32_t vertexCount, const uint16_t* indices,
                        int32_t indexCount, int32_t culling);
  void drawOffsetQuads(const float* vertices, int32_t vertexCount);
  void drawBufferTriangles(const GLBuffer* positions, const GLBuffer* normals, const GLBuffer* joinIds,
                           const GLBuffer* indices);
  std::unique_ptr<GLBuffer> createBuffer();
  host::gfx::GLuint takeBufferName();
  void returnBufferName(host::gfx::GLuint name);
  void forgetBuffer(GLBuffer* buffer);
  bool emptyClip() const { return emptyClip_; }

  // ---- textures
  std::unique_ptr<GLTexture> createTexture(GLTextureSource* owner) {
    return std::make_unique<GLTexture>(owner);
  }
  void registerTextureOwner(GLTextureSource* owner);
  void unregisterTextureOwner(GLTextureSource* owner);
  bool isTextureOwnerRegistered(GLTextureSource* owner) const;
  const GLTextureFormatTable& textureFormats() const { return formats_; }
  bool formatSwapsRedBlue(int32_t formatId) const { return formats_.row(formatId).swapRedBlue != 0; }
  void clampToMaxTextureSize(int32_t* width, int32_t* height) const;
  void setMaxTextureSize(int32_t size) { formats_.maxTextureSize = size; }
  bool unpackSubimage() const { return unpackSubimage_; }
  void setUnpackSubimage(bool on) { unpackSubimage_ = on; }

  // ---- programs
  // The program of `key` from the cache, built on a miss; none when it does not build (the failure stays
  // cached). Makes it current when it differs from the current one.
  GlShaderProgram* useProgram(const ProgramKey& key);
  GlShaderProgram* lookupProgram(const ProgramKey& key) const;
  // Writes the text and bindings of `key`'s program into `builder`; false for a family it does not know.
  bool writeProgram(GlslShaderBuilder& builder, const ProgramKey& key) const;
  GlShaderProgram* buildProgram(const ProgramKey& key);
  ProgramKey fillKey(uint32_t fillKind, uint32_t flags) const { return {fillFamily(fillKind), flags, this}; }
  const ProgramCache& programCache() const { return programs_; }
  bool usesFramebufferFetch() const { return framebufferFetch_; }
  void setUsesFramebufferFetch(bool on) { framebufferFetch_ = on; }
  bool projectiveLookup() const { return projectiveLookup_; }

  // The GLSL fragments (each appends to the builder).
  void emitVertexStage(GlslShaderBuilder& b, bool scale9, bool scale9Mapping, uint32_t strokeType,
                       bool projective, bool needsTexCoords, bool perVertexUvt) const;
  void emitBitmapFill(GlslShaderBuilder& b, bool projective, bool swapRedBlue, bool repeat,
                      uint32_t yuvMode) const;
  void emitGradientFill(GlslShaderBuilder& b, uint32_t gradientType) const;
  void emitColorTransform(GlslShaderBuilder& b, bool hasTransform, bool alphaOnly, bool premultiplied) const;
  void emitBlendMode(GlslShaderBuilder& b, uint32_t mode) const;
  void emitFramebufferFetchBlend(GlslShaderBuilder& b, uint32_t mode) const;

  // ---- resources
  void releaseGLResources();
  CorePlayer* player() const;
  GLDisplayContext* displayContext() const { return context_; }
  GLResourceList* resourceList() { return this; }
  int32_t passRectCount() const { return passRectCount_; }
  const SRECT* passRects() const { return passRects_; }
  bool inPass() const { return inPass_; }
  const std::vector<GLRenderTarget*>& targetPool(bool singleSample) const {
    return singleSample ? singlePool_ : pool_;
  }

  // The attribute cache, for tests of what is sent.
  struct AttributeRecord {
    const void* pointer = nullptr;
    int32_t components = 0;
    int32_t stride = 0;
    host::gfx::GLenum type = 0;
    bool normalised = false;
    bool enabled = false;
  };
  const AttributeRecord& attribute(int32_t location) const { return attributes_[location]; }

 private:
  bool beginPassWith(RenderTargetState* target, const SRECT* rects, int32_t count, bool keep, bool clear,
                     uint32_t argb);
  void setAttribute(int32_t location, int32_t components, host::gfx::GLenum type, bool normalised,
                    int32_t stride, const void* pointer);
  void disableOptionalAttributes();
  void forgetAttributes();
  void clearBuffers(RenderTargetState* s, uint32_t bits);
  // Writes the mask bits being written (and the colour, when asked) over the current clip.
  void writeMaskBit(RenderTargetState* s, bool colour, uint32_t argb);
  void fillMaskRect(RenderTargetState* s, const SRECT& r, uint32_t argb);
  bool scissorEmpty() const;
  void refreshEmptyClip();
  void beginMaskContent(RenderTargetState* s);
  void setDisplayTarget(RenderTargetState* s);

  GLDisplayContext* context_;
  std::vector<RenderTargetState*> targets_;
  std::vector<GLRenderTarget*> pool_;
  std::vector<GLRenderTarget*> singlePool_;
  std::vector<std::unique_ptr<GLRenderTarget>> ownedTargets_;
  std::unique_ptr<GLRenderTarget> scratch_[3];
  int32_t passRectCount_ = 0;
  SRECT passRects_[kMaxPassRects];

  bool inPass_ = false;
  bool flipY_ = true;
  bool tearingDown_ = false;
  bool emptyClip_ = false;
  bool depthLayer_ = false;
  bool drawingMask_ = false;
  bool colourWritesInMask_ = false;
  bool passThroughMask_ = false;
  bool unpackSubimage_ = false;
  bool framebufferFetch_ = false;
  bool coverageSample_ = false;
  bool projectiveLookup_ = false;

  int32_t stencilMode_ = kStencilNone;
  bool stencilEvenOdd_ = false;
  int32_t maskDepth_ = 0;
  std::vector<uint8_t> maskHasContent_;  // per open mask, innermost last: it received stencil content

  bool blendEnabled_ = false;
  int32_t blendMode_ = -1;

  int32_t quality_ = 0;
  int32_t antiAliasLevel_ = 0;
  int32_t halvings_ = 0;

  GlShaderProgram* currentProgram_ = nullptr;
  ProgramCache programs_;

  AttributeRecord attributes_[kAttributeLocations];
  std::vector<GLTextureSource*> textureOwners_;
  std::vector<GLBuffer*> buffers_;
  // Later parts of the renderer keep here: the 512 gradient buckets and the solid fill style; the shape
  // builder, the path recorder and the object cache; the glyph atlas and the text run texture caches. Each
  // is released in `releaseGLResources` at the place its comment there names.
  GLTextureFormatTable formats_;
  std::vector<host::gfx::GLuint> bufferNames_;
};

}  // namespace coreplayer
