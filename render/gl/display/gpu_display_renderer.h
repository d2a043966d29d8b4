// The GPU renderer of a GPU display context, as the player's window and nodes reach it: the update pass is a
// cleared pass of the GL renderer over the stage surface; shapes and morphs are read from their characters'
// records into shape containers of the renderer's object cache, which the characters' slots point to until
// the cache lets them go; drawing lists are exported through a path builder into shape containers of the
// same cache; clip masks and scissor clips are the renderer's stencil masks and clip stack, blend groups
// its layers.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/core/player/gpu_stage_renderer.h"
#include "render/gl/programs/draw_setup.h"
#include "render/gl/vector/gpu_shape_reader.h"

namespace coreplayer {

class GLRenderer;
class GLTextureSource;
class RenderTargetState;
struct DrawTransform;
class GPUDisplayContext;
class GPUDrawingPathBuilder;

class GPUDisplayRenderer final : public GpuStageRenderer, public NodeGpuRenderer, public GpuCompositing {
 public:
  explicit GPUDisplayRenderer(GPUDisplayContext* context);
  ~GPUDisplayRenderer() override;

  // WindowGpuRenderer
  void activate() override;
  // The renderer's quality follows the window's pixel scale, so that its device units are the walk's
  // render units.
  void setPixelScale(int32_t scale) override;
  // The render cache is the renderer's glyph atlas: its end of frame clears the pages' drawn marks and
  // merges small pages after a layout change.
  bool hasRenderCache() const override { return true; }
  void endOfFrameHousekeeping() override;
  void dropCaches() override;
  void strokeRect(const SRECT& rect, int32_t thickness, uint32_t argb) override;
  // Cached surfaces: a render into a render surface of the context is its target pushed over the update
  // pass's (clipped to the rectangle, cleared), popped and resolved at its end; the composite is the
  // renderer's texture copy of the surface.
  bool beginSurfaceRender(Canvas* surface, const SRECT& rect, uint32_t argb) override;
  void endSurfaceRender() override;
  uint32_t updatePass() const override { return uint32_t(updatePasses_); }
  // A projected surface: `drawTexturedPolygon` over the surface's texture, the mapping's fractions of the
  // surface carried into the texture's allocation.
  bool compositeProjected(Canvas* surface, int32_t width, int32_t height, int32_t count, const float* points,
                          const float projective[16], const ColorTransform& colorTransform,
                          const BlendStack* blend) override;
  bool compositeSurfaceThrough(Canvas* surface, int32_t width, int32_t height, const MATRIX& surfaceToDevice,
                               int32_t pixelScale, const ColorTransform& colorTransform,
                               const BlendStack* blend) override;
  // Filter surfaces: the chain through the renderer's GPU filters (`GLRenderer::applyFilters`) inside a
  // render into the filter surface; the software filters' read-back through a single-sampled target over
  // the surface's texture, and their result drawn back as a bitmap texture.
  bool filterSurface(Canvas* surface, const SRECT& source, Canvas* filtered, const SRECT& placed,
                     BitmapFilterCore* first, const FilterScale& scale) override;
  bool readSurface(Canvas* surface, Canvas* into) override;
  bool uploadSurface(Canvas* pixels, Canvas* surface) override;
  bool compositeSurface(Canvas* surface, const SRECT& source, const SRECT& target,
                        const ColorTransform& colorTransform, const BlendStack* blend) override;
  // A bitmap mask's alpha: the mask surface's texture copied into the surface rendered now in the "alpha"
  // blend mode, the rest of the area erased.
  void multiplyByMaskAlpha(Canvas* mask, const SRECT& placed, const SRECT& area) override;

  // GpuStageRenderer
  bool beginUpdate(const SRECT* rects, int count, uint32_t background) override;
  void endUpdate() override;
  bool clearsWholeSurface(SRECT* whole) const override;
  bool surfaceSize(int32_t* width, int32_t* height) const override;
  NodeGpuRenderer* nodeRenderer() override { return this; }
  GpuCompositing* compositing() override { return this; }

  // NodeGpuRenderer: masks and scissors in device pixels.
  int clipDepth() const override { return int(clips_.size()); }
  void beginClipMask(const SRECT& scissor) override;
  void endClipMask() override;
  void popClip() override;
  int16_t beginBlendLayer(const SRECT* scissor) override;
  void drawVideoPicture(const NodeVideoPicture& picture, const SRECT& bounds, const MATRIX& matrix,
                        bool smooth) override;
  void endBlendLayer(int32_t mode, const ColorTransform& transform) override;

  // GpuCompositing
  int cacheKind() const override { return 0; }
  bool tessellate(const GpuShapeRecords& records, bool morph, GpuCachedObject** slot) override;
  void drawShape(GpuCachedObject* shape, const RenderState& state, const Scale9Info* scale9) override;
  void drawMorph(GpuCachedObject* morph, const RenderState& state, float ratio,
                 const Scale9Info* scale9) override;
  void drawBitmap(const CharacterDef* character, const PlacedBitmapInfo& info, const RenderState& state,
                  GpuCachedObject** slot) override;
  void drawGlyph(const CharacterDef* font, int32_t index, const uint8_t* data, int32_t start, int32_t length,
                 const MATRIX& matrix, uint32_t argb, const RenderState& state) override;
  void drawOutlineGlyph(GpuCachedObject** slot, int32_t glyph,
                        const std::function<const std::vector<int32_t>*()>& outline, const MATRIX& matrix,
                        uint32_t argb, const RenderState& state) override;
  GpuPathBuilder* beginPaths() override;
  NodeResource* endPaths(DrawingList* owner) override;
  void drawPaths(NodeResource* paths, const RenderState& state, const Scale9Info* scale9) override;
  void fillRect(const SRECT& rect, const MATRIX& matrix, uint32_t argb, const RenderState& state) override;
  // The canvas's pixels are uploaded for the draw: the field draws them again whenever it is drawn.
  bool drawCanvas(Canvas* pixels, const SRECT& area, int32_t pixelScale, const RenderState& state) override;
  // Glyph bitmaps go to the renderer's glyph atlas, each page of it drawn in one call at the flush.
  void drawGlyphBitmap(textclassic::advanced::GlyphImage* image, const SRECT& box, uint32_t argb) override;
  void flushGlyphs() override;
  // Device text runs go to a run texture cache of their device, made on its first run and kept in its slot
  // until the device or the renderer goes.
  bool drawTextRun(GpuCachedObject** slot, TextRunFontSource* source, Canvas* scratch, SPOINT origin,
                   int32_t x, int32_t y, const uint16_t* chars, int32_t count, const TextRunFont& font,
                   uint32_t argb, const SRECT& clip, int32_t version) override;

  // Update passes begun since the renderer was made (one a frame that draws).
  int32_t updatePasses() const { return updatePasses_; }
  // Characters tessellated since the renderer was made (each shape once per cache life).
  int32_t tessellations() const { return tessellations_; }
  // How often the parts of a shape character's GPU object were flattened (0 without one).
  int32_t flattenings(const CharacterDef* character) const;
  // Blend layers opened since the renderer was made.
  int32_t blendLayers() const { return blendLayersTotal_; }
  // Drawing lists exported since the renderer was made (each once per cache life).
  int32_t pathExports() const { return pathExports_; }
  // Renders into cached surfaces since the renderer was made.
  int32_t surfaceRenders() const { return surfaceRendersTotal_; }
  // Cached surfaces composited since the renderer was made.
  int32_t surfaceComposites() const { return surfaceComposites_; }
  // Filter chains the GPU ran, and those the software filters ran for it, since the renderer was made.
  int32_t gpuFilterRuns() const { return gpuFilterRuns_; }
  int32_t softwareFilterRuns() const { return softwareFilterRuns_; }
  // Canvases drawn (text fields' cache canvases) since the renderer was made.
  int32_t canvasDraws() const { return canvasDraws_; }
  // Glyph bitmaps queued, glyph flushes and end-of-frame housekeeping runs since the renderer was made.
  int32_t glyphBitmaps() const { return glyphBitmaps_; }
  int32_t glyphFlushes() const { return glyphFlushes_; }
  int32_t housekeepingRuns() const { return housekeepingRuns_; }
  // Smoothing layers (runs of outline glyphs and text rectangles) opened since the renderer was made.
  int32_t smoothingLayers() const { return smoothingLayers_; }
  // Device text runs drawn, and those rasterised for it, since the renderer was made; run caches kept now.
  int32_t textRuns() const { return textRunsDrawn_; }
  int32_t textRunRasterisations() const { return textRunRasterisations_; }
  size_t textRunCaches() const { return textRuns_.size(); }

 private:
  GLRenderer* renderer() const;
  // A glyph shape filled in `argb` after the state's colour transform (as the rasteriser's colour record
  // takes it), through `matrix`, under the state's blend levels, in the smoothing layer.
  void drawGlyphShape(GLRenderer* r, GPUShape* shape, const MATRIX& matrix, uint32_t argb,
                      const RenderState& state);
  // Where the renderer's targets draw edges unsmoothed, consecutive glyphs and text rectangles under the
  // same blend levels (`t`'s, which the layer then takes, when they blend over what is below) are drawn
  // into one smoothing layer of the renderer, composited under those levels by the next call of another
  // kind (`closeSmoothingLayer`).
  void enterSmoothingLayer(GLRenderer* r, DrawTransform* t);
  void closeSmoothingLayer();
  // The `from` pixels of a 32-bit canvas in memory as a bitmap texture (null when they cannot be read), and
  // such a texture drawn one texel a pixel from (x, y) (pixels of the target) under t's colour transform and
  // blend levels.
  std::shared_ptr<GLTextureSource> uploadPixels(Canvas* pixels, const SRECT& from);
  bool drawUploaded(GLTextureSource* texture, int32_t width, int32_t height, int32_t x, int32_t y,
                    int32_t pixelScale, DrawTransform t);

  GPUDisplayContext* context_;
  GPUShapeReader reader_;
  std::unique_ptr<GPUDrawingPathBuilder> paths_;
  enum class ClipKind : uint8_t { kMask, kScissor };
  std::vector<ClipKind> clips_;
  bool inPass_ = false;
  int32_t tessellations_ = 0;
  int32_t updatePasses_ = 0;
  int32_t pathExports_ = 0;
  // Blend layers opened in this pass: their count numbers the next one's id.
  int32_t layersOpened_ = 0;
  int32_t openLayers_ = 0;
  int32_t blendLayersTotal_ = 0;
  // The surfaces rendered into now, innermost last, with the clip depth each began at.
  struct SurfaceRender {
    RenderTargetState* target;
    size_t clips;
    int32_t layers;
  };
  std::vector<SurfaceRender> surfaceRenders_;
  int32_t surfaceRendersTotal_ = 0;
  int32_t surfaceComposites_ = 0;
  int32_t gpuFilterRuns_ = 0;
  int32_t softwareFilterRuns_ = 0;
  int32_t canvasDraws_ = 0;
  int32_t glyphBitmaps_ = 0;
  int32_t glyphFlushes_ = 0;
  int32_t housekeepingRuns_ = 0;
  bool smoothingLayerOpen_ = false;
  BlendNesting smoothingLayerNesting_;
  int32_t smoothingLayers_ = 0;
  struct TextRuns;
  std::unordered_map<TextRuns*, std::unique_ptr<TextRuns>> textRuns_;
  int32_t textRunsDrawn_ = 0;
  int32_t textRunRasterisations_ = 0;
};

}  // namespace coreplayer
