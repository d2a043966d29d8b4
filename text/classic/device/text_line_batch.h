// The direct path of a text-line node: each batch of embedded-font glyphs (or of all glyphs, when the line
// draws every glyph directly) is drawn through the node's glyph-run render node, by the advanced renderer
// when the line has its rendering-mode flag (up to 100 pixels on screen; its outline and image caches keyed
// by the font's glyphs) and otherwise as the font engine's glyph bitmaps (up to 100 pixels), and as the
// engine's outlines from the face's glyph shape cache, filled in the batch's colour, above that or inside a
// cached surface; on a GPU renderer the glyph records are its glyph bitmaps and the outlines the fonts' GPU
// shapes. Faces whose user data is another's, or that the engine cannot scale, draw nothing here; batches of
// faces without a font character (device faces, the engine's own font) take outlines on the advanced
// renderer's path.
#pragma once

#include <cstdint>

#include "player/movie/node/render_state.h"
#include "text/classic/device/text_line_node.h"

namespace coreplayer {
class CorePlayer;
class GpuCompositing;
class NodeRenderObjects;
class RasterContext;
struct ShapeColor;
}  // namespace coreplayer

namespace textclassic {

namespace advanced {
class GlyphRunNode;
class Mardle;
}  // namespace advanced

class TextLineBatchDrawer {
 public:
  TextLineBatchDrawer(TextLineNode* node, coreplayer::RasterContext* raster,
                      const coreplayer::RenderState& state);
  TextLineBatchDrawer(const TextLineBatchDrawer&) = delete;
  TextLineBatchDrawer& operator=(const TextLineBatchDrawer&) = delete;

  // The three 2 x 2 matrices of a batch drawn with rotation R (0 to 3) at `size` (1/2048 pixels), as
  // (a, b, c, d): the outline's (1024-pixel em to layout pixels), the orientation's, and the bitmap's
  // (the em to layout pixels, y up).
  struct BatchMatrices {
    double outline[4], orientation[4], bitmap[4];
  };
  static BatchMatrices matrices(int32_t rotation, int32_t size, bool syntheticItalic);

  void draw(const TextLineBatch& batch);
  // Hands what the batches drew to the raster under `clip`; true when anything was added.
  bool finish(coreplayer::ShapeColor* clip);

 private:
  uint32_t batchColor(uint32_t argb) const;
  // The node's glyph-run render node, prepared once for the draw; false without one.
  bool prepareRun();
  void drawAdvanced(const TextLineBatch& batch, const BatchMatrices& m, uint32_t color);
  void drawBitmaps(const TextLineBatch& batch, const BatchMatrices& m, uint32_t color);
  void drawOutlines(const TextLineBatch& batch, const BatchMatrices& m, uint32_t color);

  TextLineNode* node_;
  coreplayer::RasterContext* raster_;
  const coreplayer::RenderState& state_;
  coreplayer::CorePlayer* player_ = nullptr;
  advanced::Mardle* mardle_ = nullptr;
  advanced::GlyphRunNode* run_ = nullptr;
  coreplayer::NodeRenderObjects* outlines_ = nullptr;
  int32_t rasterFactor_ = 1;
  bool gpu_ = false;
  // On a GPU renderer outlines go to its context as the fonts' GPU shapes, drawn at once, and the glyph
  // records as its glyph bitmaps at the end.
  coreplayer::GpuCompositing* gpuDraw_ = nullptr;
  bool drewOnGpu_ = false;
  bool inCachedSurface_ = false;
};

}  // namespace textclassic
