// GLRenderer: the object the display list is drawn through with OpenGL ES 2, one per GPU display context.
// It holds the target stack (render passes over up to three dirty rectangles, nested off-screen targets from
// two pools), the clip stack on the GL scissor, the deferred clears that every draw performs just before its
// GL draw call, the stencil masks, stencil fills and depth layers, the vertex-attribute cache and draw
// calls, the pool of buffer names, the texture format table and the registry of texture owners, and the
// program cache with the GLSL text of every display-list program. Fill set-up, gradient ramps, shapes and
// glyph pages are built on it by later parts of the renderer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/gfx/gl_api.h"
#include "player/core/player/gl_resource.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "render/gl/programs/draw_setup.h"
#include "render/gl/programs/program_cache.h"
#include "render/gl/renderer/gl_buffer.h"
#include "render/gl/renderer/gl_texture.h"
#include "render/gl/renderer/render_target.h"
#include "render/gl/renderer/texture_formats.h"
#include "render/gl/vector/gpu_edge.h"
#include "render/gl/vector/gpu_styles.h"
#include "render/soft/filter_core.h"

namespace coreplayer {

struct CharacterDef;
class CorePlayer;
class FillBitmap;
class GLBitmapTexture;
class GLCanvasTexture;
class GLDisplayContext;
class GlslShaderBuilder;
class GLGradientCache;
class GLGradientTexture;
class GlyphAtlas;
class GPUObjectCache;
class GPUPathRecorder;
class GPUShapeBuilder;
class ScriptPlayer;
struct GPUGradientDefinition;

// Stencil fill modes.
enum StencilFillMode : int32_t {
  kStencilNone = 0,
  kStencilClear = 1,
  kStencilWinding = 2,
  kStencilCover = 3
};

class GpuShaderProgram;
struct Scale9Info;

// A rectangle in float pixels.
struct GLRectF {
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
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
  // A pooled target (best fit) at the renderer's anti-aliasing level, or of `samples` samples when given.
  GLRenderTarget* acquireTarget(bool singleSample, int32_t width, int32_t height, int32_t samples = 0);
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
  // Takes `buffer` off the buffer list, the others keeping their order.
  void releaseBuffer(GLBuffer* buffer);
  const std::vector<GLBuffer*>& buffers() const { return buffers_; }
  bool emptyClip() const { return emptyClip_; }

  // ---- textures
  std::unique_ptr<GLTexture> createTexture(GLTextureSource* owner) {
    return std::make_unique<GLTexture>(owner);
  }
  void registerTextureOwner(GLTextureSource* owner);
  void unregisterTextureOwner(GLTextureSource* owner);
  bool isTextureOwnerRegistered(GLTextureSource* owner) const;
  size_t textureOwnerCount() const { return textureOwners_.size(); }
  const GLTextureFormatTable& textureFormats() const { return formats_; }
  bool formatSwapsRedBlue(int32_t formatId) const { return formats_.row(formatId).swapRedBlue != 0; }
  void clampToMaxTextureSize(int32_t* width, int32_t* height) const;
  void setMaxTextureSize(int32_t size) { formats_.maxTextureSize = size; }
  // The ramp of `g` under `t` (none: the identity), from the gradient cache; never null.
  GLGradientTexture* gradientTexture(const GPUGradientDefinition& g, const ColorTransform* t);
  const GLGradientCache& gradientCache() const { return *gradients_; }
  // The cache of tessellated shape containers (budget 20 MiB), the one shape builder the readers drive and
  // the morph path recorder that rebuilds through it.
  GPUObjectCache& objectCache() { return *objectCache_; }
  GPUShapeBuilder& shapeBuilder() { return *shapeBuilder_; }
  GPUPathRecorder& pathRecorder() { return *pathRecorder_; }
  // The texture of a fill bitmap, uploaded when made: one per bitmap for as long as a fill holds it. None
  // when the bitmap has no pixels to upload.
  std::shared_ptr<GLTextureSource> fillBitmapTexture(const std::shared_ptr<FillBitmap>& bitmap);
  // The bitmap fills of shapes read from `movie`: the character of the id, when it is a bitmap, gives its
  // pixels through `lookup` (the player's, as the software fills find theirs), and they their texture. The
  // movie must outlive the resolver.
  using FillPixelsLookup =
      std::function<std::shared_ptr<FillBitmap>(const CharacterDef* bitmap, const void* source)>;
  GPUBitmapResolver bitmapResolver(const ScriptPlayer* movie, FillPixelsLookup lookup);
  // The glyph atlas, made on the first request as a resource of this renderer's list.
  GlyphAtlas& glyphAtlas();
  // The glyph atlas when a request made it, else null.
  GlyphAtlas* madeGlyphAtlas() const { return glyphAtlas_.get(); }
  // The render interface's vendor code (`GLVendor`; 1 without an interface).
  int32_t gpuVendor() const;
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
  void emitGradientFill(GlslShaderBuilder& b, uint32_t gradientType, bool repeat) const;
  void emitColorTransform(GlslShaderBuilder& b, bool hasTransform, bool alphaOnly, bool premultiplied) const;
  void emitBlendMode(GlslShaderBuilder& b, uint32_t mode) const;
  void emitFramebufferFetchBlend(GlslShaderBuilder& b, uint32_t mode) const;
  // The blend lines of a key: the destination form where the mode takes it, else `emitBlendMode`.
  void emitBlend(GlslShaderBuilder& b, uint32_t mode, uint32_t flags) const;
  // The blend of `mode` from the copy of the destination (see `blendsThroughDestination`).
  void emitDestinationBlend(GlslShaderBuilder& b, uint32_t mode) const;
  // The discard of fragments outside the clip box, for a key with `kKeyClipDiscard`.
  void emitClipDiscard(GlslShaderBuilder& b, uint32_t flags) const;

  // ---- draw set-up (programs/draw_setup.cpp)
  // Makes the fill's program current, loads its uniforms, binds its texture and sets the blend state; true
  // when the caller should issue its vertices (also with an empty clip, where the draws do nothing).
  bool setupFill(const DrawTransform& t, uint32_t strokeType, GPUFillStyle* fill, const GPULineStyle* line,
                 int32_t requestedBlend, const Scale9Info* scale9 = nullptr,
                 const MATRIX* scale9Mapping = nullptr);
  // The texture-copy program from `source` (pixels of the source) onto `target` (pixels of the current
  // target); the bind's result. The caller draws the unit quad.
  bool setupTextureCopy(GLTextureSource* src, const GLRectF& source, const GLRectF& target,
                        const DrawTransform* t, int32_t requestedBlend);
  // The offset-quad copy: one rectangle is both source and model rectangle.
  bool setupTextureCopyBatch(GLTextureSource* src, const GLRectF& rect, const DrawTransform* t,
                             int32_t requestedBlend);
  void setGlyphBlendMode(const BlendNesting* nesting, int32_t requested);
  int32_t glyphBlendMode() const { return glyphBlendMode_; }
  bool setupGlyphDraw(const DrawTransform& t, GLTextureSource* glyphs);
  static void setScale9Uniforms(GpuShaderProgram& p, const Scale9Info& s, const MATRIX* mapping);
  void applyBlendMode(int32_t mode);
  // Whether `mode` is drawn from a copy of the pixels under the draw, blended in the program as the
  // software renderer blends (multiply, screen, lighten, darken, difference, overlay and hardlight, which
  // fixed-function blending cannot express): where the GL has no framebuffer fetch.
  bool blendsThroughDestination(int32_t mode) const;
  // The key bits the current target adds to a draw of `mode`: on a multisampled target, the clip discard
  // while a scissor is on where the GL's multisampled scissor is not exact (`multisampleScissorExact`), and
  // the fixed-function form of a destination blend where the GL cannot resolve the target by a blit.
  uint32_t targetFeatures(int32_t mode) const;
  // The samples of the bound framebuffer (0: single-sampled).
  int32_t targetSamples() const;
  // The blend state of a set-up's draw: the table's, or blending off with the destination copied before
  // each draw call of the current program; and the scissor box as the clip box of a discarding program.
  void applyDrawBlend(int32_t mode, uint32_t features);
  // The scissor box as the clip box of the current program, when `features` has the clip discard.
  void applyClipBox(uint32_t features);
  // The draw reaches only `r` (units of the current target, as the texture copy's target rectangle): the
  // copy of the destination is bounded by it.
  void hintDestination(const GLRectF& r);
  // The same for `r` in render units (the fill set-up's), widened to whole pixels.
  void hintDestinationUnits(const SRECT& r);
  // Whether the current program blends from a copy of the destination.
  bool drawsFromDestination() const { return destinationProgram_ != nullptr; }
  // Copies of the destination made since the renderer was made.
  int64_t destinationCopies() const { return destinationCopies_; }
  int32_t blendId() const { return blendMode_; }
  bool blendEnabled() const { return blendEnabled_; }
  GPUSolidFill& solidFillStyle() { return solidFill_; }
  // The uniform loads, on any program (tests give a recording one).
  void setViewTransform(GpuShaderProgram& p, int32_t quality) const;
  // `model` receives the float form of `m`.
  void setModelUniforms(GpuShaderProgram& p, const MATRIX& m, bool scale9, float model[6]) const;
  static void setSolidColorUniform(GpuShaderProgram& p, uint32_t argb);
  static void setColorTransformUniforms(GpuShaderProgram& p, const ColorTransform* t);
  static void setYuvUniforms(GpuShaderProgram& p, uint32_t sourceKind);
  static int32_t bitmapLevelEstimate(int32_t halvings, const float model[6], const GPUBitmapFill& f);
  bool setBitmapFillUniforms(GpuShaderProgram& p, GPUBitmapFill& f, const ColorTransform* t,
                             const float model[6], bool world);
  // `corner` (device units, half a pixel at the renderer's quality) moves the gradient so that a fragment
  // takes the value at its pixel's top-left corner, where the software renderer evaluates gradients; 0
  // evaluates at the fragment itself.
  static void setGradientTextureMatrix(GpuShaderProgram& p, const float gradientMatrix[6],
                                       const float model[6], bool world, bool linear, bool radial,
                                       float corner = 0);
  bool setGradientUniforms(GpuShaderProgram& p, const GPUGradientFill& g, const ColorTransform* t,
                           const float model[6], bool world);
  static void setStrokeUniforms(GpuShaderProgram& p, const float model[6], int32_t quality,
                                uint32_t strokeType, const GPULineStyle& line);

  // ---- primitives and layers (programs/primitives.cpp); the program was prepared by `setupFill`
  // A solid rectangle in stage units (scaled by the quality).
  void fillRect(const SRECT& r, uint32_t argb);
  void drawQuad(float x0, float y0, float x1, float y1);
  // A hairline loop, or the 18-vertex strip the expanded-stroke program widens.
  void drawRectOutline(bool hairline, float x0, float y0, float x1, float y1);
  void drawLine(const float p0[2], const float p1[2], bool hairline);
  bool drawIndexedLines(const float* vertices, const uint16_t* indices, int32_t count);
  bool blendModeNeedsLayer(const BlendNesting* nesting, int32_t requested, bool force) const;
  // A cleared off-screen target of the current one's size on top of the stack (of `samples` samples when
  // given, else of the current target's when it is multisampled, else at the renderer's anti-aliasing
  // level); false: draw without it.
  bool beginLayer(const SRECT* clipRect, int32_t samples = 0);
  // Composites the open layer into the target below it with `mode` (under `t`'s colour transform when
  // given) and pools it.
  void endLayer(int32_t mode, const DrawTransform* t = nullptr);
  // How a smoothing layer samples where the quality asks for anti-aliasing (2 or more render units a pixel)
  // and the render targets draw single-sampled (the level tables keep off-screen targets so): 1 at quality
  // 2, a single-sampled layer of twice the size whose 2 x 2 pixels make a pixel, as the rasteriser's
  // coverage does; else the most samples the probe found up to four, unless the current target has as
  // many itself (a multisampled screen); 0: no layer.
  int32_t smoothingSamples() const;
  // A cleared smoothing layer over the current clip (see `smoothingSamples`; a multisampled one is resolved
  // and composited single-sampled, so that no multisampled draw meets the target's scissor, which a GL may
  // let multisampled draws pass early at its edges), composited by `endLayer`; false: draw without it.
  bool beginSmoothingLayer();
  // Whether every sample of the current target lies at the centre of a render unit: a pixel is one unit
  // (a supersampled smoothing layer at the quality's factor), or a pixel's samples are as many as the
  // quality's units across it (the GL's standard patterns put one at the centre of a unit in each row and
  // column of units).
  bool samplesRasterGrid() const;
  // A fan of 3 to 16 points (16 bytes apart) textured through a ready 4x4 texture matrix, sampled
  // linearly when `smooth`.
  bool drawTexturedPolygon(GLTextureSource* source, const DrawTransform& t, int32_t count,
                           const float* points, const float projective[16], bool smooth = false);
  // The texture of `surface` copied from `source` (its pixels) onto `target` (pixels of the current target)
  // under `t` with blend mode 1; nothing when the surface has no texture.
  void drawSurface(GLCanvasTexture* surface, const GLRectF& source, const GLRectF& target,
                   const DrawTransform* t);
  // `source` at scale q (flipped vertically when asked) under `t`.
  bool drawTextureRect(const DrawTransform& t, GLTextureSource* source, float q, bool flipped);

  // ---- filters (programs/gpu_filter.cpp)
  enum FilterScratch : int32_t { kKeptInput = 0, kCurrentResult = 1, kFreeResult = 2 };
  // Runs the chain from `first` over `source` (pixels of its texture, x0, y0, x1, y1) into `target` of the
  // current target; false when a filter has no GPU form (the caller then filters in software).
  bool applyFilters(GLTextureSource* source, const GLRectF& sourceRect, const GLRectF& targetRect,
                    BitmapFilterCore* first, const DrawTransform* t, float scaleX, float scaleY);
  // The GPU object of a filter type, or none (types without a GPU form).
  std::unique_ptr<FilterGpuObject> createFilter(BitmapFilterCore& filter);
  FilterGpuContext& filterContext() { return filterContext_; }
  FilterResourceList& filterResources() { return filterResources_; }
  GLRenderTarget* filterScratch(FilterScratch which) const;
  void swapFilterScratch() { std::swap(currentResult_, freeResult_); }
  void forgetProgram() { currentProgram_ = nullptr; }
  void makeProgramCurrent(GlShaderProgram* program);
  // Enters a program built outside `writeProgram` (the filter passes); none marks a failed build.
  GlShaderProgram* cacheProgram(const ProgramKey& key, std::unique_ptr<GlShaderProgram> program);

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
  // A layer `factor` times the current target's size each way (device units one to one into its pixels).
  bool openLayer(const SRECT* clipRect, int32_t samples, int32_t factor);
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
  bool setupCopy(GLTextureSource* src, const GLRectF& s, const GLRectF& d, const DrawTransform* t,
                 int32_t requestedBlend, bool batch);
  void applyClears(RenderTargetState* s);
  // Before a draw call of the destination program: the pixels it can reach (the viewport, the scissor box
  // and the hint) into the destination texture, and the program's mapping onto them.
  void copyDestination();
  // The multisampled target's pixels of `box` (framebuffer pixels) resolved into the destination texture at
  // the same place.
  void resolveDestination(const SRECT& box);
  void releaseDestinationTexture();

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

  static constexpr int32_t kDestinationUnit = 3;
  GlShaderProgram* destinationProgram_ = nullptr;  // the current program when it reads the destination
  host::gfx::GLuint destinationTexture_ = 0;
  host::gfx::GLuint destinationFramebuffer_ = 0;  // the texture as the resolve's target
  int32_t destinationWidth_ = 0, destinationHeight_ = 0;
  bool destinationHinted_ = false;
  SRECT destinationHint_{};  // framebuffer pixels
  int64_t destinationCopies_ = 0;

  AttributeRecord attributes_[kAttributeLocations];
  std::vector<GLTextureSource*> textureOwners_;
  std::vector<GLBuffer*> buffers_;
  std::unique_ptr<GLGradientCache> gradients_;
  std::unique_ptr<GPUObjectCache> objectCache_;
  std::unique_ptr<GPUShapeBuilder> shapeBuilder_;
  std::unique_ptr<GPUPathRecorder> pathRecorder_;
  std::unique_ptr<GlyphAtlas> glyphAtlas_;
  // Fill bitmap textures by bitmap; expired entries are swept when the table has doubled.
  std::unordered_map<const FillBitmap*, std::weak_ptr<GLBitmapTexture>> bitmapTextures_;
  size_t bitmapTexturesSwept_ = 0;
  GPUSolidFill solidFill_;  // what masks and stencil fills draw with
  int32_t glyphBlendMode_ = 0;
  std::vector<GLRenderTarget*> layers_;  // open layers, innermost last
  class FilterContext final : public FilterGpuContext {
   public:
    explicit FilterContext(GLRenderer* r) : renderer_(r) {}
    std::unique_ptr<FilterGpuObject> createObjectFor(BitmapFilterCore& f) override {
      return renderer_->createFilter(f);
    }
    FilterResourceList* resourceList() override { return &renderer_->filterResources_; }

   private:
    GLRenderer* renderer_;
  };
  FilterResourceList filterResources_;
  FilterContext filterContext_{this};
  int32_t currentResult_ = kCurrentResult;
  int32_t freeResult_ = kFreeResult;
  // Later parts of the renderer keep here: the shape
  // builder, the path recorder and the object cache; the glyph atlas and the text run texture caches. Each
  // is released in `releaseGLResources` at the place its comment there names.
  GLTextureFormatTable formats_;
  std::vector<host::gfx::GLuint> bufferNames_;
};

}  // namespace coreplayer
